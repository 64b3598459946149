#pragma once
// A title bar drawn by the window itself: a horizontal gradient from a start colour to the
// system's active title colour, the icon, the caption text and a close box. Drawing it in our
// own area looks the same on every Windows, under DWM and under Wine alike. In high contrast it
// is the system's plain title bar instead.
#include "win/Handles.h"

#include <functional>
#include <string>

namespace shellforge::win {

class GradientCaption {
public:
    // highContrast says whether the system's high-contrast mode is on, asked at every paint.
    GradientCaption(COLORREF startColour, int steps, std::function<bool()> highContrast);

    // Called for each of the window's messages first; true when the caption answered it.
    bool HandleMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result);

    // The bar occupies the top of the window's own area.
    int Height() const { return height_; }
    void Paint(HWND window, HDC dc) const;
    void SetDpi(int dpi);
    // The icon to draw, loaded at this DPI's small-icon size; borrowed from the window.
    void SetIcon(HICON icon) { icon_ = icon; }
    int IconSize() const;

    bool Active() const { return active_; }
    HFONT Font() const { return font_.get(); }
    COLORREF StartColour() const { return startColour_; }
    // The colour of the bar at x, as painted.
    COLORREF ColourAt(int x, int width) const;

private:
    RECT Bar(HWND window) const;
    RECT CloseBox(HWND window) const;
    RECT IconBox(HWND window) const;
    bool InCloseBox(HWND window, LPARAM clientPoint) const;
    void SetClosePressed(HWND window, bool pressed);
    void PaintCloseBox(HDC dc, RECT box) const;

    COLORREF startColour_;
    int steps_;
    std::function<bool()> highContrast_;
    int dpi_ = 96;
    int height_ = 0;
    bool active_ = false;
    bool tracking_ = false;
    bool closePressed_ = false;
    UniqueFont font_;
    HICON icon_ = nullptr; // borrowed
};

} // namespace shellforge::win
