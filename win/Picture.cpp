/*
 * Shows an image stored as a resource in a subclassed STATIC control. OnShowing runs the decode
 * once. Decode reads the resource bytes, decodes the first frame through WIC into 32-bit BGR, and
 * copies the pixels into a top-down DIB section kept in bitmap_. Paint copies that bitmap at its
 * own size, stretches it when the control's size differs, or fills the control with the
 * button-face colour while there is none. Subclass routes the painting messages to Paint.
 */
#include "win/Picture.h"

#include "win/Application.h"
#include "win/Com.h"
#include "win/Form.h"

#include <commctrl.h>
#include <wincodec.h>

namespace shellforge::win {
namespace {

// The resource's bytes stay mapped for the life of the module; nothing to free.
bool ResourceBytes(HINSTANCE instance, int resourceId, const void*& data, DWORD& size) {
    HRSRC found = FindResourceW(instance, MAKEINTRESOURCEW(resourceId), MAKEINTRESOURCEW(10));
    if (!found)
        return false;
    HGLOBAL loaded = LoadResource(instance, found);
    data = loaded ? LockResource(loaded) : nullptr;
    size = SizeofResource(instance, found);
    // A missing resource, a failed lock or a zero size all report false, and the picture stays
    // blank.
    return data && size;
}

} // namespace

void Picture::OnShowing() {
    if (decoded_)
        return;
    Decode();
    // Set even when decoding failed, so a bad picture is not tried again at the next showing.
    decoded_ = true;
    if (bitmap_) {
        // Only a decoded picture resizes the control and repaints; after a failure the control
        // keeps bounds' size and the face-colour fill.
        SetDesignSize(size_);
        InvalidateRect(Handle(), nullptr, TRUE);
    }
}

void Picture::Decode() {
    const void* data = nullptr;
    DWORD length = 0;
    if (!ResourceBytes(Owner().App().Instance(), resourceId_, data, length))
        return;

    const Ole32Functions ole32 = Owner().App().Dlls().Ole32();
    // Declared first, so that it ends after every interface below is released.
    ComScope com(ole32);
    ComPtr<IWICImagingFactory> factory;
    ComPtr<IWICStream> stream;
    ComPtr<IWICBitmapDecoder> decoder;
    ComPtr<IWICBitmapFrameDecode> frame;
    ComPtr<IWICFormatConverter> converter;
    UINT width = 0, height = 0;
    // Each step runs only if every earlier one succeeded; any failure returns with bitmap_ still
    // empty. The converter turns the frame into 32bpp BGR, the layout the 32-bit BI_RGB section
    // below expects.
    if (FAILED(ole32.CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER,
                                      __uuidof(IWICImagingFactory),
                                      reinterpret_cast<void**>(factory.put()))) ||
        FAILED(factory->CreateStream(stream.put())) ||
        // WIC only reads the bytes; its signature lacks the const.
        FAILED(stream->InitializeFromMemory(static_cast<BYTE*>(const_cast<void*>(data)), length)) ||
        FAILED(factory->CreateDecoderFromStream(stream.get(), nullptr,
                                                WICDecodeMetadataCacheOnDemand, decoder.put())) ||
        FAILED(decoder->GetFrame(0, frame.put())) ||
        FAILED(factory->CreateFormatConverter(converter.put())) ||
        FAILED(converter->Initialize(frame.get(), GUID_WICPixelFormat32bppBGR,
                                     WICBitmapDitherTypeNone, nullptr, 0,
                                     WICBitmapPaletteTypeCustom)) ||
        FAILED(converter->GetSize(&width, &height)) || width == 0 || height == 0)
        return;

    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = static_cast<LONG>(width);
    info.bmiHeader.biHeight = -static_cast<LONG>(height); // top-down, as WIC delivers rows
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    // CopyPixels writes straight into the section's bits.
    UniqueBitmap bitmap(CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0));
    if (!bitmap)
        return;
    // Four bytes per pixel with packed rows: a 640-pixel row takes 2560 bytes, and the whole
    // buffer 2560 * height.
    const UINT stride = width * 4;
    if (FAILED(converter->CopyPixels(nullptr, stride, stride * height, static_cast<BYTE*>(bits))))
        return;
    GdiFlush();
    // bitmap_ and size_ are set only after the pixels are in, so a failure midway leaves both
    // empty.
    bitmap_ = std::move(bitmap);
    size_ = {static_cast<LONG>(width), static_cast<LONG>(height)};
}

Picture::Picture(Form& form, HWND parent, Bounds bounds, int resourceId)
    : Control(form, parent, L"STATIC", L"", SS_LEFT, 0, bounds), resourceId_(resourceId) {
    // this goes to Subclass as its reference data, and the subclass stays until WM_NCDESTROY.
    SetWindowSubclass(Handle(), Subclass, 0, reinterpret_cast<DWORD_PTR>(this));
}

void Picture::Paint(HDC dc) const {
    RECT client;
    GetClientRect(Handle(), &client);
    if (!bitmap_) {
        FillRect(dc, &client, GetSysColorBrush(COLOR_BTNFACE));
        return;
    }
    MemoryDc source(CreateCompatibleDC(dc));
    SelectObjectScope selected(source.get(), bitmap_.get());
    // An exact size match copies the pixels one to one.
    if (client.right == size_.cx && client.bottom == size_.cy) {
        BitBlt(dc, 0, 0, size_.cx, size_.cy, source.get(), 0, 0, SRCCOPY);
    } else {
        // Another DPI than 96: the form scaled our place, the picture follows.
        SetStretchBltMode(dc, HALFTONE);
        // HALFTONE stretching needs the brush origin reset after the mode is set.
        SetBrushOrgEx(dc, 0, 0, nullptr);
        StretchBlt(dc, 0, 0, client.right, client.bottom, source.get(), 0, 0, size_.cx, size_.cy,
                   SRCCOPY);
    }
}

LRESULT CALLBACK Picture::Subclass(HWND window, UINT message, WPARAM wParam, LPARAM lParam,
                                   UINT_PTR, DWORD_PTR self) {
    const auto* picture = reinterpret_cast<const Picture*>(self);
    switch (message) {
    case WM_ERASEBKGND:
        return 1; // the picture covers it all
    case WM_PAINT: {
        PaintScope paint(window);
        picture->Paint(paint.dc());
        return 0;
    }
    case WM_PRINTCLIENT:
        // WM_PRINTCLIENT brings its target DC in wParam.
        picture->Paint(reinterpret_cast<HDC>(wParam));
        return 0;
    case WM_NCDESTROY:
        // Removed on the window's last message, then passed on so default processing still runs.
        RemoveWindowSubclass(window, Subclass, 0);
        break;
    }
    return DefSubclassProc(window, message, wParam, lParam);
}

} // namespace shellforge::win
