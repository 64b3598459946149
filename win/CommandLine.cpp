/*
 * Turns the raw argument text after the program's name into one absolute path: FirstArgument cuts
 * out the first argument and FullPath resolves it against the current folder.
 */
#include "win/CommandLine.h"

#include <windows.h>

namespace shellforge::win {

std::wstring FirstArgument(std::wstring_view arguments) {
    std::wstring argument;
    bool quoted = false;
    // All blanks gives npos, so the loop never runs and the result is empty.
    std::size_t i = arguments.find_first_not_of(L" \t");
    for (; i < arguments.size(); ++i) {
        const wchar_t c = arguments[i];
        if (c == L'"')
            quoted = !quoted;
        else if (!quoted && (c == L' ' || c == L'\t'))
            break;
        else
            argument += c;
    }
    return argument;
}

std::wstring FullPath(const std::wstring& name) {
    if (name.empty())
        return name;
    std::wstring full(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length =
            GetFullPathNameW(name.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
        if (length == 0)
            return name;
        // A fitting result counts no NUL; a too-small buffer gets the needed size, so the loop
        // retries once.
        if (length < full.size()) {
            full.resize(length);
            return full;
        }
        full.resize(length); // the size it needs, with the NUL
    }
}

} // namespace shellforge::win
