/*
 * Draws and runs a custom title bar across the top rows of a window's client area. The window
 * passes each message to HandleMessage first, which maps points in the bar to HTCLOSE, HTSYSMENU
 * or HTCAPTION so the system drags the window and opens its menu. A press on the close box is
 * tracked with mouse capture, and the window closes only when the button is released inside the
 * box. Paint fills the bar in steps_ bands coloured by ColourAt, then draws the icon, the window
 * text and the close box. Bar, IconBox and CloseBox are recomputed from height_ and dpi_ on each
 * call, so SetDpi must run before painting at a new DPI.
 */
#include "win/GradientCaption.h"

#include "win/Dpi.h"

#include <windowsx.h>

namespace shellforge::win {
namespace {

// The far end of the active gradient is the second gradient colour when the system draws gradient
// captions, and otherwise the plain active caption colour.
COLORREF ActiveEndColour() {
    BOOL gradients = FALSE;
    SystemParametersInfoW(SPI_GETGRADIENTCAPTIONS, 0, &gradients, 0);
    return GetSysColor(gradients ? COLOR_GRADIENTACTIVECAPTION : COLOR_ACTIVECAPTION);
}

// Linear step between two channel values: from 0 to 255 at step 2 of last 3 gives 0 + 255*2/3 =
// 170. last must not be zero.
int Blend(int from, int to, int step, int last) {
    return from + (to - from) * step / last;
}

} // namespace

// Fewer than two steps is raised to two, so ColourAt's last is at least 1 and Blend never divides
// by zero.
GradientCaption::GradientCaption(COLORREF startColour, int steps,
                                 std::function<bool()> highContrast)
    : startColour_(startColour), steps_(steps < 2 ? 2 : steps),
      highContrast_(std::move(highContrast)) {
    // Sets height_ and the font, without which the bar can be neither measured nor painted.
    SetDpi(kDesignDpi);
}

void GradientCaption::SetDpi(int dpi) {
    dpi_ = dpi;
    // height_ follows the system caption height at this DPI; reset frees the previous font once
    // the new one is stored.
    height_ = SystemMetric(SM_CYCAPTION, dpi);
    // Tahoma 8 pt bold, -11 pixels at 96 DPI, scaled like the layout.
    font_.reset(CreateFontW(-Scale(11, dpi), 0, 0, 0, FW_BOLD, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                            OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                            DEFAULT_PITCH | FF_DONTCARE, L"Tahoma"));
}

RECT GradientCaption::Bar(HWND window) const {
    RECT client;
    GetClientRect(window, &client);
    // The bar spans the full client width and the top height_ rows.
    return {0, 0, client.right, height_};
}

RECT GradientCaption::CloseBox(HWND window) const {
    const RECT bar = Bar(window);
    // Two scaled pixels narrower than a system caption button and four shorter than the bar,
    // centred vertically and inset two scaled pixels from the right edge.
    const int width = SystemMetric(SM_CXSIZE, dpi_) - Scale(2, dpi_);
    const int height = height_ - Scale(4, dpi_);
    const int top = (height_ - height) / 2;
    return {bar.right - Scale(2, dpi_) - width, top, bar.right - Scale(2, dpi_), top + height};
}

int GradientCaption::IconSize() const {
    return SystemMetric(SM_CXSMICON, dpi_);
}

// The icon sits two scaled pixels from the left, centred in the bar's height. Its room is kept
// even with no icon set, so the text always starts after it.
RECT GradientCaption::IconBox(HWND window) const {
    (void)window;
    const int size = IconSize();
    const int top = (height_ - size) / 2;
    return {Scale(2, dpi_), top, Scale(2, dpi_) + size, top + size};
}

COLORREF GradientCaption::ColourAt(int x, int width) const {
    // Inactive and high-contrast windows get a flat colour; only an active window shows the
    // gradient.
    if (!active_)
        return GetSysColor(COLOR_INACTIVECAPTION);
    // A gradient of our own colour could make the text unreadable.
    if (highContrast_ && highContrast_())
        return GetSysColor(COLOR_ACTIVECAPTION);
    const COLORREF end = ActiveEndColour();
    // x becomes a band index. With 4 steps over 400 pixels, x 200 gives step 2 of last 3, two
    // thirds of the way to the end colour; x 399 still gives step 3, and a width of 0 gives step
    // 0.
    const int step = width > 0 ? x * steps_ / width : 0;
    const int last = steps_ - 1;
    return RGB(Blend(GetRValue(startColour_), GetRValue(end), step, last),
               Blend(GetGValue(startColour_), GetGValue(end), step, last),
               Blend(GetBValue(startColour_), GetBValue(end), step, last));
}

void GradientCaption::Paint(HWND window, HDC dc) const {
    const RECT bar = Bar(window);
    const int width = bar.right - bar.left;
    // Band edges come from the full width, so consecutive bands meet with no gap; each band is
    // coloured at its left edge.
    for (int step = 0; step < steps_; ++step) {
        RECT band{bar.left + width * step / steps_, bar.top, bar.left + width * (step + 1) / steps_,
                  bar.bottom};
        // When the bar is narrower than the step count, some bands round to zero width: width 3
        // with 8 steps makes band 0 [0, 0).
        if (band.right <= band.left)
            continue;
        UniqueBrush brush(CreateSolidBrush(ColourAt(band.left, width)));
        FillRect(dc, &band, brush.get());
    }

    const RECT icon = IconBox(window);
    if (icon_)
        DrawIconEx(dc, icon.left, icon.top, icon_, icon.right - icon.left, icon.bottom - icon.top,
                   0, nullptr, DI_NORMAL);

    const RECT close = CloseBox(window);
    wchar_t text[256];
    // Titles longer than 255 characters are cut to fit the buffer.
    GetWindowTextW(window, text, 256);
    // The text runs from three scaled pixels after the icon box to two before the close box.
    // DT_END_ELLIPSIS shortens a long title, and DT_NOPREFIX keeps an ampersand literal.
    RECT textBox{icon.right + Scale(3, dpi_), bar.top, close.left - Scale(2, dpi_), bar.bottom};
    SelectObjectScope font(dc, font_.get());
    // Transparent so the gradient shows behind the letters.
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, GetSysColor(active_ ? COLOR_CAPTIONTEXT : COLOR_INACTIVECAPTIONTEXT));
    DrawTextW(dc, text, -1, &textBox, DT_SINGLELINE | DT_VCENTER | DT_END_ELLIPSIS | DT_NOPREFIX);

    PaintCloseBox(dc, close);
}

void GradientCaption::PaintCloseBox(HDC dc, RECT box) const {
    DrawFrameControl(dc, &box, DFC_BUTTON, DFCS_BUTTONPUSH | (closePressed_ ? DFCS_PUSHED : 0));
    // The cross is drawn, not taken from the Marlett font, which Wine may lack.
    const int height = box.bottom - box.top;
    // The cross is half the box height rounded down to even (height 15 gives 7, then 6). It shifts
    // one pixel right and down while pressed, like a pushed button.
    const int size = height / 2 - (height / 2) % 2;
    const int shift = closePressed_ ? 1 : 0;
    const int left = box.left + (box.right - box.left - size) / 2 + shift;
    const int top = box.top + (height - size) / 2 + shift;
    // The pen is one pixel narrower than two scaled pixels, but never under 1.
    UniquePen pen(CreatePen(PS_SOLID, Scale(2, dpi_) > 2 ? Scale(2, dpi_) - 1 : 1,
                            GetSysColor(COLOR_BTNTEXT)));
    SelectObjectScope selected(dc, pen.get());
    // Each diagonal is drawn twice, one pixel apart, for a thicker stroke. LineTo leaves out its
    // end point, hence the ends at size and at -1.
    for (int thickness = 0; thickness < 2; ++thickness) {
        MoveToEx(dc, left + thickness, top, nullptr);
        LineTo(dc, left + size + thickness, top + size);
        MoveToEx(dc, left + size - 1 + thickness, top, nullptr);
        LineTo(dc, left - 1 + thickness, top + size);
    }
}

bool GradientCaption::InCloseBox(HWND window, LPARAM clientPoint) const {
    // Client coordinates, as mouse messages carry them while the window holds the capture.
    const POINT point{GET_X_LPARAM(clientPoint), GET_Y_LPARAM(clientPoint)};
    const RECT close = CloseBox(window);
    return PtInRect(&close, point) != FALSE;
}

void GradientCaption::SetClosePressed(HWND window, bool pressed) {
    // An unchanged state skips the repaint; otherwise only the close box is invalidated, without
    // erasing.
    if (closePressed_ == pressed)
        return;
    closePressed_ = pressed;
    const RECT close = CloseBox(window);
    InvalidateRect(window, &close, FALSE);
}

bool GradientCaption::HandleMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam,
                                    LRESULT& result) {
    switch (message) {
    case WM_NCHITTEST: {
        // WM_NCHITTEST carries screen coordinates.
        POINT point{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
        ScreenToClient(window, &point);
        const RECT bar = Bar(window);
        // Points outside the bar fall through, so the default hit test still finds the borders and
        // client area.
        if (!PtInRect(&bar, point))
            return false;
        const RECT close = CloseBox(window);
        const RECT icon = IconBox(window);
        // HTCLOSE makes presses on the box arrive as the nonclient button messages handled below.
        result = PtInRect(&close, point) ? HTCLOSE : PtInRect(&icon, point) ? HTSYSMENU : HTCAPTION;
        return true;
    }
    case WM_NCLBUTTONDOWN:
    case WM_NCLBUTTONDBLCLK:
        if (wParam != HTCLOSE)
            return false;
        // The close box acts on the release, like the system's own.
        tracking_ = true;
        // With capture, the following moves and the release arrive here as client messages, even
        // from outside the window.
        SetCapture(window);
        SetClosePressed(window, true);
        result = 0;
        return true;
    case WM_MOUSEMOVE:
        if (!tracking_)
            return false;
        // Moving off the box pops it up again, and moving back on presses it.
        SetClosePressed(window, InCloseBox(window, lParam));
        result = 0;
        return true;
    case WM_LBUTTONUP:
        if (!tracking_)
            return false;
        {
            // Read before ReleaseCapture, because its WM_CAPTURECHANGED clears tracking_ and
            // releases the box.
            const bool inside = InCloseBox(window, lParam);
            ReleaseCapture();
            // Posted, not sent, so the close runs after this handler has returned.
            if (inside)
                PostMessageW(window, WM_SYSCOMMAND, SC_CLOSE, 0);
        }
        result = 0;
        return true;
    case WM_CAPTURECHANGED:
        // Also reached when capture is lost in some other way, so the box never stays pressed.
        // Returning false lets default handling run as well.
        if (tracking_) {
            tracking_ = false;
            SetClosePressed(window, false);
        }
        return false;
    case WM_NCACTIVATE: {
        // The bar is repainted in the new state; returning false leaves the message to default
        // handling too.
        active_ = wParam != FALSE;
        const RECT bar = Bar(window);
        InvalidateRect(window, &bar, FALSE);
        return false;
    }
    case WM_SETTEXT:
    case WM_SYSCOLORCHANGE:
    case WM_SETTINGCHANGE: {
        // Default handling runs first, so that WM_SETTEXT has stored the new text before the bar
        // repaints with it.
        result = DefWindowProcW(window, message, wParam, lParam);
        const RECT bar = Bar(window);
        InvalidateRect(window, &bar, FALSE);
        return true;
    }
    default:
        return false;
    }
}

} // namespace shellforge::win
