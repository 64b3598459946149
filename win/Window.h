#pragma once
// The base of our own window classes: the static window procedure finds the C++ object that
// the window was created for and hands it every message.
#include <windows.h>

namespace shellforge::win {

class Window {
public:
    Window() = default;
    virtual ~Window();
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    HWND Handle() const { return hwnd_; }

protected:
    // Registers the class once per process and creates the window for this object.
    void Create(const wchar_t* className, const WNDCLASSEXW& classTemplate, DWORD exStyle,
                const wchar_t* text, DWORD style, RECT bounds, HWND parent);
    virtual LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam);
    // Called when a message handler threw; the exception must not reach Windows.
    virtual void OnUnhandledException() noexcept {}

    HWND hwnd_ = nullptr;

private:
    static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
};

} // namespace shellforge::win
