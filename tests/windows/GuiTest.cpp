/*
 * Fixture for driving the program's real windows from tests. The constructor makes a fresh
 * temporary folder and replaces the program's message box with one that records each box and
 * answers OK. The destructor removes that folder. TearDown saves a screenshot only when a test has
 * failed. The helpers act on controls by sending them their own messages, and AcceptOpen and
 * CancelOpen give the open dialog a runner that records what the program asked for.
 */
#include "GuiTest.h"

#include "TestPlatform.h"

#include "base/Utf8.h"
#include "win/Handles.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>

namespace shellforge::test {
namespace {

// The whole screen as a 32-bit top-down BMP file.
void SaveScreenshot(const fs::path& file) {
    // The virtual screen covers every monitor, so left and top can be negative when a monitor sits
    // left of or above the primary one.
    const int left = GetSystemMetrics(SM_XVIRTUALSCREEN);
    const int top = GetSystemMetrics(SM_YVIRTUALSCREEN);
    const int width = GetSystemMetrics(SM_CXVIRTUALSCREEN);
    const int height = GetSystemMetrics(SM_CYVIRTUALSCREEN);
    BITMAPINFOHEADER header{};
    header.biSize = sizeof header;
    header.biWidth = width;
    // A negative height makes the bitmap top-down, so the BMP's first row is the top of the
    // screen.
    header.biHeight = -height;
    header.biPlanes = 1;
    header.biBitCount = 32;
    header.biCompression = BI_RGB;
    void* bits = nullptr;
    win::WindowDc screen(nullptr);
    win::MemoryDc memory(CreateCompatibleDC(screen.get()));
    win::UniqueBitmap bitmap(CreateDIBSection(screen.get(), reinterpret_cast<BITMAPINFO*>(&header),
                                              DIB_RGB_COLORS, &bits, nullptr, 0));
    // If either the memory context or the bitmap could not be made, no file is written.
    if (!memory || !bitmap)
        return;
    {
        // The scope keeps the bitmap selected only for the copy, and GdiFlush makes sure the copy
        // is finished before the pixels are read.
        win::SelectObjectScope selected(memory.get(), bitmap.get());
        BitBlt(memory.get(), 0, 0, width, height, screen.get(), left, top, SRCCOPY | CAPTUREBLT);
        GdiFlush();
    }
    // At 4 bytes a pixel, rows need no padding; for example, 1920 by 1080 gives 8,294,400 bytes.
    const DWORD pixels = static_cast<DWORD>(width) * static_cast<DWORD>(height) * 4;
    BITMAPFILEHEADER fileHeader{};
    fileHeader.bfType = 0x4D42; // "BM"
    // The pixels start after the 14-byte file header and the 40-byte info header, at byte 54.
    fileHeader.bfOffBits = sizeof fileHeader + sizeof header;
    fileHeader.bfSize = fileHeader.bfOffBits + pixels;
    std::error_code ignored;
    fs::create_directories(file.parent_path(), ignored);
    std::ofstream out(file, std::ios::binary);
    out.write(reinterpret_cast<const char*>(&fileHeader), sizeof fileHeader);
    out.write(reinterpret_cast<const char*>(&header), sizeof header);
    out.write(static_cast<const char*>(bits), pixels);
}

// A named CALLBACK: a lambda would get the wrong calling convention on 32-bit Windows.
BOOL CALLBACK CollectWindow(HWND window, LPARAM list) {
    // The LPARAM carries the vector, and returning TRUE keeps the enumeration going.
    reinterpret_cast<std::vector<HWND>*>(list)->push_back(window);
    return TRUE;
}

} // namespace

GuiTest::GuiTest() : app(GetModuleHandleW(nullptr)), dir(MakeTempDir()) {
    app.SetTitle(L"Shellforge");
    // Recording every box and answering at once means no modal box ever waits for a click.
    app.SetMessageBoxFunction(
        [this](HWND owner, const std::wstring& text, const std::wstring& caption, UINT flags) {
            boxes.push_back({owner, text, caption, flags});
            return IDOK;
        });
}

GuiTest::~GuiTest() {
    std::error_code ignored;
    // Granting the owner full permissions first lets remove_all delete entries a test left without
    // write permission; this reaches only the folder's top level.
    for (const auto& entry : fs::directory_iterator(dir, ignored))
        fs::permissions(entry.path(), fs::perms::owner_all, ignored);
    fs::remove_all(dir, ignored);
}

void GuiTest::TearDown() {
    // Nobody watches a CI machine's desktop: a failure leaves a picture of it behind.
    const char* folder = std::getenv("SHELLFORGE_TEST_SCREENSHOTS");
    // No picture is taken when the variable is unset or empty, or when the test passed.
    if (!folder || !*folder || !HasFailure())
        return;
    const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string(test->test_suite_name()) + "." + test->name();
    // Test names can contain '/', which would otherwise be read as a folder separator.
    std::replace(name.begin(), name.end(), '/', '_');
    // The test drives the windows with sent messages; what they have not painted yet, they
    // paint now.
    std::vector<HWND> windows;
    // This collects only the top-level windows of this thread.
    EnumThreadWindows(GetCurrentThreadId(), CollectWindow, reinterpret_cast<LPARAM>(&windows));
    for (HWND window : windows)
        RedrawWindow(window, nullptr, nullptr,
                     RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN | RDW_UPDATENOW);
    GdiFlush();
    SaveScreenshot(fs::u8path(folder) / (name + ".bmp"));
}

void GuiTest::Click(const win::Control& button) {
    SendMessageW(button.Handle(), BM_CLICK, 0, 0);
}

void GuiTest::Type(const win::Control& edit, const std::wstring& text) {
    SetFocus(edit.Handle());
    // Selecting everything and then sending one backspace empties the edit through its own
    // handling; the characters after that arrive as if typed.
    SendMessageW(edit.Handle(), EM_SETSEL, 0, -1);
    SendMessageW(edit.Handle(), WM_CHAR, VK_BACK, 0);
    for (wchar_t c : text)
        SendMessageW(edit.Handle(), WM_CHAR, c, 0);
}

void GuiTest::Pick(const win::ComboBox& list, int index) {
    SendMessageW(list.Handle(), CB_SETCURSEL, static_cast<WPARAM>(index), 0);
    // CB_SETCURSEL sends no notification, so the parent is sent the CBN_SELENDOK that a user's
    // pick would send.
    SendMessageW(GetParent(list.Handle()), WM_COMMAND,
                 MAKEWPARAM(GetDlgCtrlID(list.Handle()), CBN_SELENDOK),
                 reinterpret_cast<LPARAM>(list.Handle()));
}

void GuiTest::PumpMessages() {
    MSG message;
    // PeekMessageW does not wait, so this returns as soon as the queue is empty.
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
}

std::string GuiTest::CreateFile(const std::string& name,
                                const std::vector<unsigned char>& bytes) const {
    const fs::path path = dir / name;
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
    return Utf8(path);
}

std::vector<unsigned char> GuiTest::Contents(const std::string& fileName) const {
    std::ifstream in(fs::u8path(fileName), std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void GuiTest::AcceptOpen(win::OpenDialog& dialog, const std::string& fileName, int filterIndex) {
    dialog.SetRunner([this, fileName, filterIndex](OPENFILENAMEW& request) {
        lastRequest = request;
        lastRequestFile = request.lpstrFile;
        // The filter is a run of null-terminated strings that ends with a second null. For
        // "A\0*.a\0\0", end stops at the null after "*.a", and "A\0*.a\0" is stored.
        const wchar_t* end = request.lpstrFilter;
        while (end[0] || end[1])
            ++end;
        lastRequestFilter.assign(request.lpstrFilter, end + 1);
        lastRequestTitle = request.lpstrTitle ? request.lpstrTitle : L"";
        const std::wstring chosen = Widen(fileName);
        // The chosen name goes into the program's own buffer, where the program will read the
        // result.
        chosen.copy(request.lpstrFile, request.nMaxFile - 1);
        request.lpstrFile[chosen.size()] = L'\0';
        request.nFilterIndex = static_cast<DWORD>(filterIndex);
        // Returning true reports the dialog as accepted; CancelOpen's runner returns false.
        return true;
    });
}

void GuiTest::CancelOpen(win::OpenDialog& dialog) {
    dialog.SetRunner([this](OPENFILENAMEW& request) {
        lastRequest = request;
        lastRequestFile = request.lpstrFile;
        return false;
    });
}

RECT PlaceInParent(HWND control) {
    RECT rect;
    GetWindowRect(control, &rect);
    // Treating the rectangle as two points converts both corners from screen coordinates to the
    // parent's client coordinates.
    MapWindowPoints(nullptr, GetParent(control), reinterpret_cast<POINT*>(&rect), 2);
    return rect;
}

SIZE FormClientSize(HWND form, int captionHeight) {
    RECT client;
    GetClientRect(form, &client);
    // GetClientRect always puts the top left at 0,0. For example, a 400 by 300 client area with a
    // 20-pixel caption gives 400 by 280.
    return {client.right, client.bottom - captionHeight};
}

std::vector<HWND> Descendants(HWND window) {
    std::vector<HWND> all;
    // EnumChildWindows also visits the children of children.
    EnumChildWindows(window, CollectWindow, reinterpret_cast<LPARAM>(&all));
    return all;
}

} // namespace shellforge::test
