// Start-up when Windows will not make a window (out of desktop heap, a hook that refuses it):
// the error box says so, and the program ends with an error, not a crash.
#include "Startup.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

namespace shellforge::test {
namespace {

// Refuses every window this thread asks for.
LRESULT CALLBACK RefuseWindows(int code, WPARAM wParam, LPARAM lParam) {
    return code == HCBT_CREATEWND ? 1 : CallNextHookEx(nullptr, code, wParam, lParam);
}

TEST(Startup, AWindowThatCannotBeCreatedIsReportedAndTheProgramFails) {
    win::Application application(GetModuleHandleW(nullptr));
    std::vector<std::wstring> shown;
    application.SetMessageBoxFunction(
        [&](HWND, const std::wstring& text, const std::wstring&, UINT flags) {
            EXPECT_EQ(flags & MB_ICONMASK, UINT(MB_ICONERROR));
            shown.push_back(text);
            return IDOK;
        });
    const HHOOK hook = SetWindowsHookExW(WH_CBT, RefuseWindows, nullptr, GetCurrentThreadId());
    ASSERT_NE(hook, nullptr);
    const int exitCode = RunShellforge(application, L"");
    UnhookWindowsHookEx(hook);
    EXPECT_NE(exitCode, 0);
    EXPECT_EQ(shown, std::vector<std::wstring>{L"Cannot create the window."});
}

} // namespace
} // namespace shellforge::test
