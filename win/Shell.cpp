#include "win/Shell.h"

#include "win/Com.h"

namespace shellforge::win {

std::wstring TakeFirstDroppedFile(HDROP drop) {
    std::wstring file;
    const UINT length = DragQueryFileW(drop, 0, nullptr, 0);
    if (DragQueryFileW(drop, 0xFFFFFFFF, nullptr, 0) > 0 && length > 0) {
        file.resize(length + 1);
        file.resize(DragQueryFileW(drop, 0, file.data(), length + 1));
    }
    DragFinish(drop);
    return file;
}

bool ShellOpen(const std::wstring& target) {
    // The shell may hand the target to a COM handler.
    ComScope com;
    const HINSTANCE result =
        ShellExecuteW(nullptr, L"open", target.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
    return reinterpret_cast<INT_PTR>(result) > 32;
}

} // namespace shellforge::win
