#pragma once
// What screen readers get for a control where the system's own answer says too little: a
// name, a description, a role, a default action. Each WM_GETOBJECT for the control's client
// area is answered with the system's standard object for it, wrapped so that these come first.
#include "win/SystemDlls.h"

#include <windows.h>

#include <string>

namespace shellforge::win {

// Empty texts and a role of 0 leave the system's answer as it is.
struct Accessibility {
    std::wstring name{};
    std::wstring description{};
    // Said by the screen reader; the action itself is the window's kDefaultActionMessage.
    std::wstring defaultAction{};
    long role = 0;
};

// Posted to the control when a client asks for the default action, so that it runs from the
// message loop as a click would, not inside the client's call.
inline constexpr UINT kDefaultActionMessage = WM_APP + 0x41;

// Answers WM_GETOBJECT(wParam, lParam) for window into result. False leaves the answer to the
// system: a request for another part than the client area, or oleacc not there.
bool AnswerGetObject(SystemDlls& dlls, HWND window, WPARAM wParam, LPARAM lParam,
                     const Accessibility& accessibility, LRESULT& result) noexcept;

} // namespace shellforge::win
