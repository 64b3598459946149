/*
 * Wraps the common open-file dialog. Execute builds the request from the public fields and runs it
 * through runner_; on acceptance it writes the chosen path and filter back into them.
 */
#include "win/OpenDialog.h"

#include <vector>

namespace shellforge::win {

OpenDialog::OpenDialog(SystemDlls& dlls)
    : runner_([&dlls](OPENFILENAMEW& request) {
          return dlls.Comdlg32().GetOpenFileNameW(&request) != FALSE;
      }) {}

bool OpenDialog::Execute(HWND owner) {
    // The dialog wants the entries separated and ended by NULs.
    std::wstring filter = Filter;
    for (auto& c : filter)
        if (c == L'|')
            c = L'\0';
    // The list must end in a double NUL, so Text|*.txt becomes Text, *.txt and two NULs.
    filter.append(2, L'\0');

    std::vector<wchar_t> file(32768, L'\0');
    // Longer names are cut to 32767 characters, which keeps a terminating NUL.
    FileName.copy(file.data(), file.size() - 1);

    OPENFILENAMEW request{};
    request.lStructSize = sizeof request;
    request.hwndOwner = owner;
    request.lpstrFilter = filter.c_str();
    request.nFilterIndex = static_cast<DWORD>(FilterIndex);
    request.lpstrFile = file.data();
    request.nMaxFile = static_cast<DWORD>(file.size());
    request.lpstrTitle = Title.empty() ? nullptr : Title.c_str();
    request.Flags = Options;
    if (!runner_(request))
        return false;
    FileName = request.lpstrFile;
    FilterIndex = static_cast<int>(request.nFilterIndex);
    return true;
}

} // namespace shellforge::win
