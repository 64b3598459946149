#pragma once
// A picture stored in the program as an RCDATA resource (a JPEG, or anything else the Windows
// Imaging Component decodes), shown at its own size at 96 DPI and scaled with the form. It is
// decoded when its form is first shown: a form created at start-up loads COM and WIC only if
// it is ever opened.
#include "win/Controls.h"
#include "win/Handles.h"

namespace shellforge::win {

class Picture : public Control {
public:
    // Until decoded, the control has bounds' size. Decoded, it takes the picture's size; a
    // picture that cannot be decoded leaves it empty at bounds' size.
    Picture(Form& form, HWND parent, Bounds bounds, int resourceId);

    // Decodes the picture unless done already; throws when COM cannot be loaded.
    void OnShowing() override;

    // In pixels; {0, 0} until decoded, and when nothing could be decoded.
    SIZE ImageSize() const { return size_; }
    // The decoded picture at its own size; borrowed, it stays with the control.
    HBITMAP Image() const { return bitmap_.get(); }

private:
    static LRESULT CALLBACK Subclass(HWND window, UINT message, WPARAM wParam, LPARAM lParam,
                                     UINT_PTR id, DWORD_PTR self);
    void Decode();
    void Paint(HDC dc) const;

    int resourceId_;
    bool decoded_ = false;
    UniqueBitmap bitmap_;
    SIZE size_{0, 0};
};

} // namespace shellforge::win
