#pragma once
// A picture stored in the program as an RCDATA resource (a JPEG, or anything else the Windows
// Imaging Component decodes), shown at its own size at 96 DPI and scaled with the form.
#include "win/Controls.h"
#include "win/Handles.h"

namespace shellforge::win {

class Picture : public Control {
public:
    // The control takes the picture's size; bounds' size stays only if the picture cannot be
    // decoded, which leaves the control empty.
    Picture(Form& form, HWND parent, Bounds bounds, int resourceId);

    // In pixels; {0, 0} when nothing could be decoded.
    SIZE ImageSize() const { return size_; }
    // The decoded picture at its own size; borrowed, it stays with the control.
    HBITMAP Image() const { return bitmap_.get(); }

private:
    struct Decoded {
        UniqueBitmap bitmap;
        SIZE size;
    };
    static Decoded Decode(HINSTANCE instance, int resourceId);
    static Bounds Fitted(Bounds bounds, SIZE size);
    Picture(Form& form, HWND parent, Bounds bounds, Decoded decoded);

    static LRESULT CALLBACK Subclass(HWND window, UINT message, WPARAM wParam, LPARAM lParam,
                                     UINT_PTR id, DWORD_PTR self);
    void Paint(HDC dc) const;

    UniqueBitmap bitmap_;
    SIZE size_;
};

} // namespace shellforge::win
