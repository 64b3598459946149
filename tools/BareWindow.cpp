// The smallest program that shows a window, built like Shellforge: the baseline that the
// start-up figures (scripts/figures.sh) compare the editor with.
#include <windows.h>

#ifdef SHELLFORGE_BARE_COMCTL
#include <commctrl.h>
#endif

namespace {

constexpr wchar_t kClassName[] = L"ShellforgeBareWindow";

LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_DESTROY) {
        PostQuitMessage(0);
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

} // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int show) {
#ifdef SHELLFORGE_BARE_COMCTL
    // As Shellforge starts: common controls 6 (from the manifest) and the classes it uses.
    INITCOMMONCONTROLSEX controls{sizeof controls, ICC_STANDARD_CLASSES | ICC_WIN95_CLASSES};
    InitCommonControlsEx(&controls);
#endif
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = WindowProc;
    windowClass.hInstance = instance;
    windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    windowClass.lpszClassName = kClassName;
    if (!RegisterClassExW(&windowClass))
        return 1;
    // About the editor's size. The window is destroyed by its own close (DefWindowProc).
    const HWND window = CreateWindowExW(
        0, kClassName, L"Bare window", WS_POPUP | WS_DLGFRAME | WS_SYSMENU, CW_USEDEFAULT,
        CW_USEDEFAULT, 451, 253, nullptr, nullptr, instance, nullptr);
    if (!window)
        return 1;
    ShowWindow(window, show);
    UpdateWindow(window);
    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    return static_cast<int>(message.wParam);
}
