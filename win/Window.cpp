/*
 * Binds each C++ window object to its HWND and routes messages to it. Create passes the object as
 * the creation parameter, and WindowProc stores it in GWLP_USERDATA on WM_NCCREATE, then hands
 * each later message to the virtual HandleMessage. On WM_NCDESTROY the link is cut both ways, so
 * the destructor does not destroy the window a second time.
 */
#include "win/Window.h"

namespace shellforge::win {

Window::~Window() {
    if (hwnd_) {
        // Cleared first, so messages sent during DestroyWindow go to DefWindowProcW and not to an
        // object being destroyed.
        SetWindowLongPtrW(hwnd_, GWLP_USERDATA, 0);
        DestroyWindow(hwnd_);
    }
}

void Window::Create(const wchar_t* className, const WNDCLASSEXW& classTemplate, DWORD exStyle,
                    const wchar_t* text, DWORD style, RECT bounds, HWND parent) {
    WNDCLASSEXW windowClass = classTemplate;
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = WindowProc;
    windowClass.lpszClassName = className;
    WNDCLASSEXW existing{};
    existing.cbSize = sizeof existing;
    // A class name already registered for this instance keeps its first template; later templates
    // are ignored.
    if (!GetClassInfoExW(windowClass.hInstance, className, &existing))
        RegisterClassExW(&windowClass);
    CreateWindowExW(exStyle, className, text, style, bounds.left, bounds.top,
                    bounds.right - bounds.left, bounds.bottom - bounds.top, parent, nullptr,
                    windowClass.hInstance, this);
}

LRESULT Window::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    return DefWindowProcW(hwnd_, message, wParam, lParam);
}

LRESULT CALLBACK Window::WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_NCCREATE) {
        auto* self = static_cast<Window*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
        self->hwnd_ = window;
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
    }
    auto* self = reinterpret_cast<Window*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    // Messages that arrive before WM_NCCREATE, and any after the link is cut, find no object here.
    if (!self)
        return DefWindowProcW(window, message, wParam, lParam);
    try {
        const LRESULT result = self->HandleMessage(message, wParam, lParam);
        // The handler still sees WM_NCDESTROY; only after it returns do later messages go to the
        // default procedure.
        if (message == WM_NCDESTROY) {
            SetWindowLongPtrW(window, GWLP_USERDATA, 0);
            self->hwnd_ = nullptr;
        }
        return result;
    } catch (...) {
        self->OnUnhandledException();
        return DefWindowProcW(window, message, wParam, lParam);
    }
}

} // namespace shellforge::win
