#include "base/LongPath.h"

#include <vector>

namespace shellforge {
namespace {

bool IsSeparator(wchar_t c) {
    return c == L'\\' || c == L'/';
}

bool IsDriveLetter(wchar_t c) {
    return (c >= L'A' && c <= L'Z') || (c >= L'a' && c <= L'z');
}

// The parts from position on, with . and .. resolved as Windows does.
std::vector<std::wstring> Parts(const std::wstring& path, std::size_t position) {
    std::vector<std::wstring> parts;
    while (position < path.size()) {
        std::size_t end = position;
        while (end < path.size() && !IsSeparator(path[end]))
            ++end;
        std::wstring part = path.substr(position, end - position);
        // Steps over the separator; after the last part this goes past the end and ends the loop.
        position = end + 1;
        if (part.empty() || part == L".")
            continue;
        if (part == L"..") {
            // A .. with nothing before it is dropped, so "C:\..\a" becomes "\\?\C:\a" and never
            // climbs above the root.
            if (!parts.empty())
                parts.pop_back();
            continue;
        }
        // A part that a separator follows is a folder and loses one trailing dot only, so "a."
        // becomes "a" while "a.." stays. The last part loses every trailing dot and space, so "b.
        // ." becomes "b", and a part made only of them vanishes.
        if (end < path.size()) {
            // A single trailing dot of a folder name goes.
            if (part.size() >= 2 && part.back() == L'.' && part[part.size() - 2] != L'.')
                part.pop_back();
        } else {
            while (!part.empty() && (part.back() == L'.' || part.back() == L' '))
                part.pop_back();
            if (part.empty())
                continue;
        }
        parts.push_back(part);
    }
    return parts;
}

} // namespace

std::wstring ExtendedLengthPath(const std::wstring& path) {
    std::wstring root;
    std::size_t rest = 0;
    // Only a letter, a colon and a separator make a drive root; drive-relative "C:a" falls through
    // and comes back unchanged.
    if (path.size() >= 3 && IsDriveLetter(path[0]) && path[1] == L':' && IsSeparator(path[2])) {
        root = L"\\\\?\\" + path.substr(0, 2);
        rest = 3;
    } else if (path.size() >= 2 && IsSeparator(path[0]) && IsSeparator(path[1])) {
        // \\?\ and \\.\ are device paths already; anything else is \\server\share.
        if (path.size() >= 4 && (path[2] == L'?' || path[2] == L'.') && IsSeparator(path[3]))
            return path;
        std::size_t server = 2;
        std::size_t serverEnd = server;
        while (serverEnd < path.size() && !IsSeparator(path[serverEnd]))
            ++serverEnd;
        std::size_t shareEnd = serverEnd + 1;
        while (shareEnd < path.size() && !IsSeparator(path[shareEnd]))
            ++shareEnd;
        // No server ("\\\x"), no separator after the server ("\\server") or an empty share
        // ("\\server\\x" or "\\server\") is malformed, and the path is returned as given.
        if (serverEnd == server || serverEnd >= path.size() || shareEnd == serverEnd + 1)
            return path;
        root = L"\\\\?\\UNC\\" + path.substr(server, serverEnd - server) + L"\\" +
               path.substr(serverEnd + 1, shareEnd - serverEnd - 1);
        // rest points at the separator after the share or at the end; Parts skips the empty part
        // that this gives.
        rest = shareEnd;
    } else {
        return path;
    }
    std::wstring result = root;
    const std::vector<std::wstring> parts = Parts(path, rest);
    for (const std::wstring& part : parts)
        result += L"\\" + part;
    // Keeps a trailing separator and gives a bare root one, so "C:\" becomes "\\?\C:\" and "C:\a\"
    // becomes "\\?\C:\a\".
    if (parts.empty() || IsSeparator(path.back()))
        result += L"\\";
    return result;
}

} // namespace shellforge
