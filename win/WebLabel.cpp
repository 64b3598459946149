#include "win/WebLabel.h"

#include "win/Application.h"
#include "win/Form.h"
#include "win/Handles.h"
#include "win/Shell.h"

#include <commctrl.h>
#include <windowsx.h>

namespace shellforge::win {
namespace {

TTTOOLINFOW ToolFor(HWND label, wchar_t* text) {
    TTTOOLINFOW tool{};
    // The version-2 size is understood by every comctl32 that has TTF_SUBCLASS.
    tool.cbSize = TTTOOLINFOW_V2_SIZE;
    tool.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
    tool.hwnd = GetParent(label);
    tool.uId = reinterpret_cast<UINT_PTR>(label);
    tool.lpszText = text;
    return tool;
}

} // namespace

WebLabel::WebLabel(Form& form, HWND parent, Bounds bounds, const std::wstring& caption,
                   const std::wstring& target)
    // SS_NOTIFY: a plain static lets the mouse through to its parent.
    : Control(form, parent, L"STATIC", caption, SS_CENTER | SS_NOTIFY | SS_NOPREFIX, 0, bounds),
      target_(target) {
    SetWindowSubclass(Handle(), Subclass, 0, reinterpret_cast<DWORD_PTR>(this));

    INITCOMMONCONTROLSEX classes{sizeof classes, ICC_BAR_CLASSES};
    InitCommonControlsEx(&classes);
    // TTS_ALWAYSTIP: the tip shows whatever the rest of the window does about tips.
    tooltip_ = CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr,
                               WS_POPUP | TTS_ALWAYSTIP | TTS_NOPREFIX, CW_USEDEFAULT,
                               CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, form.Handle(), nullptr,
                               form.App().Instance(), nullptr);
    std::wstring text = caption;
    TTTOOLINFOW tool = ToolFor(Handle(), text.data());
    SendMessageW(tooltip_, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
}

WebLabel::~WebLabel() {
    if (IsWindow(Handle()))
        RemoveWindowSubclass(Handle(), Subclass, 0);
    if (IsWindow(tooltip_))
        DestroyWindow(tooltip_);
}

void WebLabel::SetCaption(const std::wstring& caption) {
    SetText(caption);
}

void WebLabel::SetTextColour(COLORREF colour) {
    if (colour_ == colour)
        return;
    colour_ = colour;
    InvalidateRect(Handle(), nullptr, FALSE);
}

void WebLabel::MouseEntered() {
    hovering_ = true;
    // While the button is down the text keeps the pressed colour; the release shows this one.
    if (pressed_)
        remembered_ = hoverColour_;
    else
        SetTextColour(hoverColour_);
}

void WebLabel::MouseLeft() {
    hovering_ = false;
    if (pressed_)
        remembered_ = kNormalColour;
    else
        SetTextColour(kNormalColour);
}

void WebLabel::Open() {
    if (!ShellOpen(target_) && onError)
        Owner().App().RunCommand([this] { onError(kBrowserError); });
}

void WebLabel::Paint(HDC dc) const {
    // Every change to the DC below is undone before it goes back to its owner.
    const int saved = SaveDC(dc);
    RECT client;
    GetClientRect(Handle(), &client);
    // The static class paints with its parent's DC; keep to our own box.
    IntersectClipRect(dc, 0, 0, client.right, client.bottom);

    // Transparent: the parent paints its own background under the text first.
    const HWND parent = GetParent(Handle());
    POINT origin{0, 0};
    MapWindowPoints(Handle(), parent, &origin, 1);
    POINT previous;
    OffsetWindowOrgEx(dc, origin.x, origin.y, &previous);
    SendMessageW(parent, WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc), 0);
    SetWindowOrgEx(dc, previous.x, previous.y, nullptr);

    // In high contrast our own colours could vanish into the scheme's background: the link is
    // drawn as the system draws links, and lit or pressed as it draws a selection.
    COLORREF textColour = colour_;
    if (Owner().App().HighContrast()) {
        if (colour_ == kNormalColour) {
            textColour = GetSysColor(COLOR_HOTLIGHT);
        } else {
            FillRect(dc, &client, GetSysColorBrush(COLOR_HIGHLIGHT));
            textColour = GetSysColor(COLOR_HIGHLIGHTTEXT);
        }
    }
    const std::wstring text = Text();
    SelectObject(dc, reinterpret_cast<HGDIOBJ>(SendMessageW(Handle(), WM_GETFONT, 0, 0)));
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, textColour);
    DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &client,
              DT_CENTER | DT_WORDBREAK | DT_NOPREFIX);
    RestoreDC(dc, saved);
}

LRESULT WebLabel::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    const HWND window = Handle();
    switch (message) {
    case WM_ERASEBKGND:
        return 1; // painted with the text
    case WM_PAINT: {
        PaintScope paint(window);
        Paint(paint.dc());
        return 0;
    }
    case WM_PRINTCLIENT:
        Paint(reinterpret_cast<HDC>(wParam));
        return 0;
    case WM_SETCURSOR:
        SetCursor(LoadCursorW(nullptr, IDC_HAND));
        return TRUE;
    case WM_MOUSEMOVE: {
        RECT client;
        GetClientRect(window, &client);
        const POINT point{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
        const bool inside = PtInRect(&client, point) != FALSE;
        if (inside) {
            // Asked again on every move: a request made while the system still had the mouse
            // elsewhere is dropped (Wine), and the leave would never come.
            TRACKMOUSEEVENT track{sizeof track, TME_LEAVE, window, 0};
            TrackMouseEvent(&track);
            if (!hovering_)
                MouseEntered();
        } else if (hovering_) {
            // Only while we hold the capture do moves arrive from outside.
            MouseLeft();
        }
        break;
    }
    case WM_MOUSELEAVE:
        if (hovering_)
            MouseLeft();
        return 0;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
        if (!pressed_) {
            pressed_ = true;
            remembered_ = colour_;
            SetTextColour(pressedColour_);
            SetCapture(window);
        }
        return 0;
    case WM_LBUTTONUP:
        if (pressed_) {
            // Cleared first, so that giving up the capture is not taken for a cancel.
            pressed_ = false;
            ReleaseCapture();
            SetTextColour(remembered_);
            Open();
        }
        return 0;
    case WM_CAPTURECHANGED:
        // Someone else took the mouse: the press is over and opens nothing.
        if (pressed_) {
            pressed_ = false;
            SetTextColour(remembered_);
        }
        break;
    case WM_SETTEXT: {
        // However the text changes, the tooltip follows.
        const LRESULT result = DefSubclassProc(window, message, wParam, lParam);
        std::wstring text = Text();
        TTTOOLINFOW tool = ToolFor(window, text.data());
        SendMessageW(tooltip_, TTM_UPDATETIPTEXTW, 0, reinterpret_cast<LPARAM>(&tool));
        InvalidateRect(window, nullptr, FALSE);
        return result;
    }
    }
    return DefSubclassProc(window, message, wParam, lParam);
}

LRESULT CALLBACK WebLabel::Subclass(HWND window, UINT message, WPARAM wParam, LPARAM lParam,
                                    UINT_PTR, DWORD_PTR self) {
    if (message == WM_NCDESTROY) {
        RemoveWindowSubclass(window, Subclass, 0);
        return DefSubclassProc(window, message, wParam, lParam);
    }
    try {
        return reinterpret_cast<WebLabel*>(self)->HandleMessage(message, wParam, lParam);
    } catch (...) {
        // The exception must not reach Windows; the static's own handling is the fallback.
        return DefSubclassProc(window, message, wParam, lParam);
    }
}

} // namespace shellforge::win
