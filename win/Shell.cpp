/*
 * Wraps shell32 calls for dropped files and the open action. The functions are taken from
 * SystemDlls, or passed in directly, as tests do.
 */
#include "win/Shell.h"

#include "win/Com.h"

namespace shellforge::win {

std::wstring TakeFirstDroppedFile(SystemDlls& dlls, HDROP drop) {
    return TakeFirstDroppedFile(dlls.Shell32(), drop);
}

std::wstring TakeFirstDroppedFile(const Shell32Functions& shell, HDROP drop) {
    // Freed however the reading ends, a throw included.
    struct Finish {
        const Shell32Functions& shell;
        HDROP drop;
        ~Finish() { shell.DragFinish(drop); }
    } finish{shell, drop};
    std::wstring file;
    // Index 0 with no buffer gives the first name's length without its NUL; the count check
    // handles a drop with no files.
    const UINT length = shell.DragQueryFileW(drop, 0, nullptr, 0);
    if (shell.DragQueryFileW(drop, 0xFFFFFFFF, nullptr, 0) > 0 && length > 0) {
        file.resize(length + 1);
        // Shrunk to the count of characters copied, which drops the NUL.
        file.resize(shell.DragQueryFileW(drop, 0, file.data(), length + 1));
    }
    return file;
}

bool ShellOpen(SystemDlls& dlls, const std::wstring& target) {
    const Shell32Functions& shell = dlls.Shell32();
    // The shell may hand the target to a COM handler.
    ComScope com(dlls.Ole32());
    const HINSTANCE result =
        shell.ShellExecuteW(nullptr, L"open", target.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
    // ShellExecuteW reports success with values above 32.
    return reinterpret_cast<INT_PTR>(result) > 32;
}

} // namespace shellforge::win
