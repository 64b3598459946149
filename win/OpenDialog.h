#pragma once
// The common open-file dialog, remembering what was accepted last so that it opens there again.
#include <windows.h>

#include <commdlg.h>

#include <functional>
#include <string>

namespace shellforge::win {

class OpenDialog {
public:
    // Runs the dialog; tests replace it to answer the modal dialog themselves.
    using Runner = std::function<bool(OPENFILENAMEW& request)>;

    OpenDialog();

    std::wstring Title;
    // Entries as "Name|pattern|Name|pattern".
    std::wstring Filter;
    // 0 or 1 shows the first entry; after an accept, the 1-based entry the user picked.
    int FilterIndex = 0;
    // The full path accepted last; offered again the next time.
    std::wstring FileName;
    // OFN_NOCHANGEDIR: on Windows the current folder would stay in use (a USB stick could not
    // be ejected); FileName and FilterIndex remember where the dialog was instead.
    DWORD Options = OFN_HIDEREADONLY | OFN_ENABLESIZING | OFN_EXPLORER | OFN_NOCHANGEDIR;

    // True when the user accepted a file name.
    bool Execute(HWND owner);
    void SetRunner(Runner runner) { runner_ = std::move(runner); }

private:
    Runner runner_;
};

} // namespace shellforge::win
