// The About box, shown over the real editor window: its texts and places, how it opens and
// closes, and its links, which go through the real ShellExecuteW to Wine's winebrowser.
#include "FakeBrowser.h"
#include "GuiTest.h"
#include "Wine.h"

#include "about/AboutNEStenRockNES.h"
#include "about/Links.h"
#include "base/Utf8.h"
#include "editor/TMNT.h"
#include "win/Dpi.h"
#include "win/Handles.h"
#include "win/SystemDlls.h"

#include <windowsx.h>
#include <commctrl.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <sstream>

namespace shellforge::test {
namespace {
namespace fs = std::filesystem;

using about::TfrmAboutNEStenRockNES;
using win::WebLabel;

// The link colours the tests expect from a WebLabel: kBlue at rest, kFuchsia under the mouse and
// kRed while the left button is held. They are checked both through the label's getters and in the
// pixels it paints.
constexpr COLORREF kBlue = RGB(0, 0, 255);
constexpr COLORREF kFuchsia = RGB(255, 0, 255);
constexpr COLORREF kRed = RGB(255, 0, 0);

// Runs steps from inside a form's modal loop, one per timer tick. A form still open well after
// the last step is ended with kStuck, so that a box that does not close fails one test only.
class ModalScript {
public:
    // ShowModal returns this when the script forces the box shut, so the caller gets it instead of
    // the mrOk or mrCancel a step was meant to produce.
    static constexpr int kStuck = -1;

    // The timer belongs to the form's window, so the form must already have its handle. It fires
    // every 20 ms, but only while messages are pumped, which in these tests means inside the modal
    // loop that Click or ShowModal starts after the script is built.
    ModalScript(win::Form& form, std::vector<std::function<void()>> steps)
        : form_(form), steps_(std::move(steps)) {
        SetTimer(form_.Handle(), Id(), 20, Tick);
    }
    // The timer must die with the script, because Tick turns its id back into a pointer to this
    // object. For the same reason copies are deleted: a copy would have a different address from
    // the one the timer carries.
    ~ModalScript() { KillTimer(form_.Handle(), Id()); }
    ModalScript(const ModalScript&) = delete;
    ModalScript& operator=(const ModalScript&) = delete;

    // This counts steps started, including one that is still running. The tests expect 1 after
    // ShowModal or Click returns, which shows that the modal loop really ran the step.
    std::size_t StepsRun() const { return next_; }

private:
    // The object's own address serves as the timer id. Tick can then find its script without any
    // shared table, and two live scripts on one window never share an id.
    UINT_PTR Id() const { return reinterpret_cast<UINT_PTR>(this); }

    // SetTimer with a TIMERPROC calls this with the id it was given. Each tick runs at most one
    // step, so every step sees the messages that earlier steps caused already handled.
    static void CALLBACK Tick(HWND, UINT, UINT_PTR id, DWORD) {
        auto& self = *reinterpret_cast<ModalScript*>(id);
        // The post-increment happens before the call. A step that closes the box and ends the loop
        // is therefore already counted by StepsRun.
        if (self.next_ < self.steps_.size()) {
            self.steps_[self.next_++]();
        } else if (++self.idleTicks_ == 250 && self.form_.Visible()) {
            ADD_FAILURE() << "the box was still open after its last step";
            self.form_.SetModalResult(kStuck);
        }
    }

    // This holds only a reference, so the form must outlive the script. Every test here builds the
    // script on a form that lives longer.
    win::Form& form_;
    std::vector<std::function<void()>> steps_;
    std::size_t next_ = 0;
    int idleTicks_ = 0;
};

// Presses the gradient caption's close box the way the mouse does: found by hit-testing.
void ClickCloseBox(const win::Form& form) {
    // The scan runs along the row half the caption's height below the client origin. It starts at
    // the right edge of the window rectangle, because the close box is searched from that side.
    const HWND window = form.Handle();
    RECT frame;
    GetWindowRect(window, &frame);
    POINT middle{0, form.Caption().Height() / 2};
    ClientToScreen(window, &middle);
    for (int x = frame.right - 1; x > frame.left; --x) {
        const LPARAM screen = MAKELPARAM(x, middle.y);
        // Asking the window itself with WM_NCHITTEST finds the close box wherever the form's own
        // caption code places it, at any DPI.
        if (SendMessageW(window, WM_NCHITTEST, 0, screen) != HTCLOSE)
            continue;
        // WM_NCLBUTTONDOWN takes screen coordinates and WM_LBUTTONUP takes client coordinates, so
        // the same point is converted before the release is sent.
        SendMessageW(window, WM_NCLBUTTONDOWN, HTCLOSE, screen);
        POINT client{x, middle.y};
        ScreenToClient(window, &client);
        SendMessageW(window, WM_LBUTTONUP, 0, MAKELPARAM(client.x, client.y));
        return;
    }
    // This is reached only when no point in the scanned row hit-tests as HTCLOSE.
    ADD_FAILURE() << "no close box on the title bar";
}

// The centre is in client coordinates, with integer halves: a 193×33 client gives (96, 16).
POINT Centre(HWND window) {
    RECT client;
    GetClientRect(window, &client);
    return {client.right / 2, client.bottom / 2};
}

// Each coordinate is cut to its low 16 bits. That lets a point off the control such as {-20, -20}
// be packed into the LPARAM as mouse messages carry it.
LPARAM At(POINT point) {
    return MAKELPARAM(static_cast<WORD>(point.x), static_cast<WORD>(point.y));
}

// A whole click on a link, as the mouse delivers it.
void ClickLink(const WebLabel& link) {
    // The move comes before the press so the link is hovered first, as with a real mouse. A press
    // with no move before it behaves differently, as the colour-step test shows.
    const LPARAM centre = At(Centre(link.Handle()));
    SendMessageW(link.Handle(), WM_MOUSEMOVE, 0, centre);
    SendMessageW(link.Handle(), WM_LBUTTONDOWN, MK_LBUTTON, centre);
    SendMessageW(link.Handle(), WM_LBUTTONUP, 0, centre);
}

// What a control paints, read back through WM_PRINTCLIENT.
struct Pixels {
    // Colours are stored row by row from the top. At indexes y*width+x, so with a width of 313,
    // pixel (1, 1) is entry 314.
    int width = 0, height = 0;
    std::vector<COLORREF> colours;
    COLORREF At(int x, int y) const { return colours[static_cast<std::size_t>(y * width + x)]; }
    // This looks for an exact match. Near is the comparison that allows for blending.
    bool Contains(COLORREF colour) const {
        return std::find(colours.begin(), colours.end(), colour) != colours.end();
    }
};

// What paint draws into a width x height bitmap compatible with window.
Pixels Draw(HWND window, int width, int height, const std::function<void(HDC)>& paint) {
    // The negative height makes a top-down DIB, so row 0 of the bits is the top row. That matches
    // the order At reads.
    Pixels pixels{width, height, {}};
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = pixels.width;
    info.bmiHeader.biHeight = -pixels.height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    void* bits = nullptr;
    // The window's DC is used only to make the memory DC and bitmap compatible. The RAII wrappers
    // release all three when Draw returns.
    win::WindowDc screen(window);
    win::MemoryDc memory(CreateCompatibleDC(screen.get()));
    win::UniqueBitmap bitmap(
        CreateDIBSection(screen.get(), &info, DIB_RGB_COLORS, &bits, nullptr, 0));
    {
        // The bitmap is selected only for the paint. GdiFlush makes sure batched GDI drawing has
        // reached the bits before they are read, after the scope has deselected the bitmap.
        win::SelectObjectScope selected(memory.get(), bitmap.get());
        paint(memory.get());
        GdiFlush();
    }
    // A 32-bit DIB stores each pixel as blue, green, red, then an unused byte. Byte 2 of pixel i
    // is therefore its red, and this is reordered into a COLORREF.
    const auto* bgra = static_cast<const unsigned char*>(bits);
    for (int i = 0; i < pixels.width * pixels.height; ++i)
        pixels.colours.push_back(RGB(bgra[4 * i + 2], bgra[4 * i + 1], bgra[4 * i]));
    return pixels;
}

// The window's client area as it paints itself.
Pixels Render(HWND window) {
    RECT client;
    GetClientRect(window, &client);
    // WM_PRINTCLIENT with PRF_ERASEBKGND asks the window to erase and paint its client area into
    // the DC it is given. The background is captured as well as the text.
    return Draw(window, client.right, client.bottom, [&](HDC dc) {
        SendMessageW(window, WM_PRINTCLIENT, reinterpret_cast<WPARAM>(dc),
                     PRF_CLIENT | PRF_ERASEBKGND);
    });
}

// GetRValue and the others give bytes that are promoted to int, so the difference can be negative
// before abs. For example, 0x0B against 0x14 differs by 9, which passes a tolerance of 16.
bool Near(COLORREF a, COLORREF b, int tolerance) {
    return std::abs(GetRValue(a) - GetRValue(b)) <= tolerance &&
           std::abs(GetGValue(a) - GetGValue(b)) <= tolerance &&
           std::abs(GetBValue(a) - GetBValue(b)) <= tolerance;
}

// The height that text takes, wrapped as a label wraps it, in a box as wide as the control.
int WrappedHeight(const win::Control& control, UINT centring) {
    // With DT_CALCRECT, DrawTextW keeps the box's width and moves its bottom to the height the
    // wrapped text needs. The control's own font is selected so the measurement matches what it
    // paints.
    RECT box;
    GetClientRect(control.Handle(), &box);
    const std::wstring text = control.Text();
    win::WindowDc dc(control.Handle());
    win::SelectObjectScope font(
        dc.get(), reinterpret_cast<HGDIOBJ>(SendMessageW(control.Handle(), WM_GETFONT, 0, 0)));
    // DT_NOPREFIX keeps an ampersand from being taken as a mnemonic marker, which would change the
    // measured width.
    DrawTextW(dc.get(), text.c_str(), -1, &box,
              DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX | centring);
    return box.bottom - box.top;
}

// The tool is looked up as the link's parent window's tool whose id is the link's handle.
// TTM_GETTEXTW copies at most the 256 characters its wParam allows.
std::wstring ToolText(const WebLabel& link) {
    wchar_t text[256] = L"";
    TTTOOLINFOW tool{};
    tool.cbSize = TTTOOLINFOW_V2_SIZE;
    tool.hwnd = GetParent(link.Handle());
    tool.uId = reinterpret_cast<UINT_PTR>(link.Handle());
    tool.lpszText = text;
    SendMessageW(link.Tooltip(), TTM_GETTEXTW, 256, reinterpret_cast<LPARAM>(&tool));
    return text;
}

// Each test gets a fresh editor and About box on top of GuiTest. The tests read app, dir and the
// recorded message boxes in boxes from GuiTest.
class AboutTest : public GuiTest {
protected:
    // The editor's frmAboutNEStenRockNES points at this box, so the editor's About button opens
    // this very object. Declared after editor, box is destroyed first.
    AboutTest() : editor(app) {
        // As at start-up: the editor first, shown, then the box, hidden.
        editor.Show();
        box = std::make_unique<TfrmAboutNEStenRockNES>(app);
        editor.frmAboutNEStenRockNES = box.get();
    }

    // Opens the box over the editor and puts the real mouse on link, so that the system's
    // own mouse tracking agrees with the messages the test sends.
    void ShowWithMouseOver(const WebLabel& link) {
        // The box is shown without a modal loop. The real cursor is put on the link in screen
        // coordinates, and messages are pumped so the move that results is handled before the test
        // sends its own.
        box->Show();
        POINT centre = Centre(link.Handle());
        ClientToScreen(link.Handle(), &centre);
        MoveMouse(centre);
        PumpMessages();
    }

    // Under Wine the new place shows a moment later; the mouse tracking reads it from there.
    static void MoveMouse(POINT to) {
        // The wait is at most 500 × 10 ms, about 5 seconds. When the cursor never arrives, this
        // returns without failing, and later checks show the effect.
        SetCursorPos(to.x, to.y);
        POINT now{};
        for (int wait = 0; wait < 500 && (!GetCursorPos(&now) || now.x != to.x || now.y != to.y);
             ++wait)
            Sleep(10);
    }

    // Something the shell cannot open: no such folder, and no such kind of file.
    std::wstring Unopenable() const {
        // The path lies under the test's folder, in a folder that does not exist and with an
        // extension nothing opens. The shell therefore refuses it rather than starting something.
        return (dir / "no-such-folder" / "no-such-file.shellforge-none").wstring();
    }

    editor::TfrmTMNT editor;
    std::unique_ptr<TfrmAboutNEStenRockNES> box;
};

// The caption text, the caption's start colour and the client size are checked first. The size is
// 315×266 at 96 dpi, scaled to the box's DPI and measured under the drawn caption.
TEST_F(AboutTest, ShowsItsTextsInTheirPlaces) {
    wchar_t caption[32];
    GetWindowTextW(box->Handle(), caption, 32);
    EXPECT_STREQ(caption, L"About");
    EXPECT_EQ(box->Caption().StartColour(), RGB(255, 0, 0));
    const SIZE client = FormClientSize(box->Handle(), box->Caption().Height());
    EXPECT_EQ(client.cx, win::Scale(315, box->Dpi()));
    EXPECT_EQ(client.cy, win::Scale(266, box->Dpi()));

    const std::wstring description = L"Shellforge is a TMNT save state editor for Windows.\r\n\r\n"
                                     L"This editor is for NESten and Rocknes Save States.\r\n\r\n"
                                     L"I made this about box on 4/10/2001. I was pretty bored,\r\n"
                                     L"so I decided to change my boring about boxes.";
    const std::wstring site =
        L"Visit my site for more save state editors https://shellforge.example.org/";
    const std::wstring mail = L"Or email me at: shellforge@example.org";
    // Places are given in 96-dpi units and scaled with the form's DPI before they are compared.
    struct Expected {
        const win::Control* control;
        std::wstring text;
        win::Bounds place;
    };
    // lblName sizes itself to its text; the banner to its picture.
    const SIZE name = [&] {
        RECT r;
        GetClientRect(box->lblName.Handle(), &r);
        return SIZE{r.right, r.bottom};
    }();
    const Expected controls[] = {
        {&box->Image1, L"", {0, 0, 313, 48}},
        {&box->lblName, L"Shellforge", {8, 56, name.cx, name.cy}},
        {&box->Label1, description, {8, 72, 297, 89}},
        {&box->WebLabel1, site, {64, 168, 193, 33}},
        {&box->WebLabel2, mail, {56, 208, 209, 17}},
        {&box->cmdClose, L"OK", {0, 230, 313, 33}},
    };
    const int dpi = box->Dpi();
    // Positions are taken relative to the form's ClientOrigin, so the drawn caption above the
    // controls does not shift them.
    const POINT origin = box->ClientOrigin();
    for (const auto& [control, text, place] : controls) {
        // The text names each row in failure messages. Image1's empty text gives a blank trace.
        SCOPED_TRACE(Narrow(text));
        EXPECT_EQ(control->Text(), text);
        const RECT actual = PlaceInParent(control->Handle());
        EXPECT_EQ(actual.left - origin.x, win::Scale(place.left, dpi));
        EXPECT_EQ(actual.top - origin.y, win::Scale(place.top, dpi));
        // lblName's size was read in pixels already; scaling it again would compare the wrong
        // numbers.
        if (control != &box->lblName) {
            EXPECT_EQ(actual.right - actual.left, win::Scale(place.width, dpi));
            EXPECT_EQ(actual.bottom - actual.top, win::Scale(place.height, dpi));
        }
        // Every control must carry the form's one font, so a DPI change that replaces the font
        // reaches all of them.
        EXPECT_EQ(reinterpret_cast<HFONT>(SendMessageW(control->Handle(), WM_GETFONT, 0, 0)),
                  box->Font());
    }

    EXPECT_EQ(box->WebLabel1.Target(), L"https://shellforge.example.org/");
    EXPECT_EQ(box->WebLabel2.Target(), L"mailto:shellforge@example.org");
    EXPECT_EQ(ToolText(box->WebLabel1), site);
    EXPECT_EQ(ToolText(box->WebLabel2), mail);
    // Both links must have the same colour scheme and no error handler by default.
    for (const WebLabel* link : {&box->WebLabel1, &box->WebLabel2}) {
        EXPECT_EQ(link->TextColour(), kBlue);
        EXPECT_EQ(link->HoverColour(), kFuchsia);
        EXPECT_EQ(link->PressedColour(), kRed);
        EXPECT_FALSE(link->onError) << "the box shows nothing when a link fails";
    }

    // A new caption is the new tooltip too, however it is set.
    box->WebLabel1.SetCaption(L"Another caption");
    EXPECT_EQ(ToolText(box->WebLabel1), L"Another caption");
    // SetWindowTextW goes around SetCaption. The link's Caption and tooltip must still follow it,
    // so the label has to track WM_SETTEXT itself.
    SetWindowTextW(box->WebLabel2.Handle(), L"Set from outside");
    EXPECT_EQ(box->WebLabel2.Caption(), L"Set from outside");
    EXPECT_EQ(ToolText(box->WebLabel2), L"Set from outside");
}

// Each text is wrapped the way its control aligns it: Label1 to the left, the two links centred.
TEST_F(AboutTest, EveryTextFitsItsBox) {
    // Fixed-size boxes clip: each text must wrap into its box's height.
    const auto height = [](const win::Control& control) {
        RECT box;
        GetClientRect(control.Handle(), &box);
        return box.bottom;
    };
    EXPECT_LE(WrappedHeight(box->Label1, DT_LEFT), height(box->Label1));
    EXPECT_LE(WrappedHeight(box->WebLabel1, DT_CENTER), height(box->WebLabel1));
    EXPECT_LE(WrappedHeight(box->WebLabel2, DT_CENTER), height(box->WebLabel2));
}

// The title is changed before other is made. other takes the long title, while the fixture's box
// keeps the one it was built with.
TEST_F(AboutTest, NameLabelTakesTheApplicationTitleAndFitsIt) {
    app.SetTitle(L"A Much Longer Application Title");
    TfrmAboutNEStenRockNES other(app);
    ASSERT_EQ(other.lblName.Text(), L"A Much Longer Application Title");

    // Both the short and the long name must be exactly their single-line extent in the form's
    // font, neither clipped nor padded.
    for (const win::Control* label : {&box->lblName, &other.lblName}) {
        SCOPED_TRACE(Narrow(label->Text()));
        const std::wstring text = label->Text();
        RECT extent{0, 0, 0, 0};
        {
            win::WindowDc dc(label->Handle());
            win::SelectObjectScope font(dc.get(), other.Font());
            DrawTextW(dc.get(), text.c_str(), -1, &extent, DT_CALCRECT | DT_NOPREFIX);
        }
        RECT client;
        GetClientRect(label->Handle(), &client);
        EXPECT_EQ(client.right, extent.right);
        EXPECT_EQ(client.bottom, extent.bottom);
    }

    // Changed later, the text is measured again.
    box->lblName.SetText(L"");
    RECT empty;
    GetClientRect(box->lblName.Handle(), &empty);
    EXPECT_GT(empty.bottom, 0) << "an empty label keeps one line's height";
    EXPECT_LT(empty.right, 10);
}

// Every direct child is checked. cmdClose must be the only tab stop, so GetNextDlgTabItem from
// nothing lands on it.
TEST_F(AboutTest, OnlyOkTakesTheKeyboard) {
    for (HWND child = GetWindow(box->Handle(), GW_CHILD); child;
         child = GetWindow(child, GW_HWNDNEXT)) {
        const bool tabStop = (GetWindowLongW(child, GWL_STYLE) & WS_TABSTOP) != 0;
        EXPECT_EQ(tabStop, child == box->cmdClose.Handle()) << "control " << GetDlgCtrlID(child);
    }
    EXPECT_EQ(GetNextDlgTabItem(box->Handle(), nullptr, FALSE), box->cmdClose.Handle());
}

// The class brush COLOR_BTNFACE + 1 is the system-colour form of a class background. The font
// height is negative, which means character height in pixels: -11 at 96 dpi, and MulDiv gives -14
// at 120 dpi and -17 at 144.
TEST_F(AboutTest, LooksLikeAClassicFixedDialog) {
    const LONG style = GetWindowLongW(box->Handle(), GWL_STYLE);
    EXPECT_TRUE(style & WS_SYSMENU);
    EXPECT_FALSE(style & (WS_MINIMIZEBOX | WS_MAXIMIZEBOX | WS_THICKFRAME));
    EXPECT_EQ(GetClassLongPtrW(box->Handle(), GCLP_HBRBACKGROUND), COLOR_BTNFACE + 1);
    LOGFONTW font{};
    GetObjectW(box->Font(), sizeof font, &font);
    EXPECT_STREQ(font.lfFaceName, L"Arial");
    EXPECT_EQ(font.lfHeight, -MulDiv(11, box->Dpi(), 96));
    EXPECT_EQ(font.lfCharSet, ANSI_CHARSET);
    EXPECT_FALSE(box->Visible()) << "hidden until About is clicked";
}

// ImageSize and Image stay empty until the box is first shown. The check inside the modal step
// proves that decoding happened on opening.
TEST_F(AboutTest, BannerIsDecodedForTheFirstShowingAndDrawnThen) {
    // Created at start-up, the box leaves COM and WIC alone until it is opened.
    EXPECT_EQ(box->Image1.ImageSize().cx, 0);
    EXPECT_EQ(box->Image1.Image(), nullptr);
    ModalScript script(*box, {[&] {
        EXPECT_EQ(box->Image1.ImageSize().cx, 313);
        EXPECT_EQ(box->Image1.ImageSize().cy, 48);
        const Pixels banner = Render(box->Image1.Handle());
        ASSERT_EQ(banner.width, win::Scale(313, box->Dpi()));
        ASSERT_EQ(banner.height, win::Scale(48, box->Dpi()));
        // A green-to-teal gradient with the name in white (see resources/make-art.sh).
        EXPECT_TRUE(Near(banner.At(1, 1), RGB(0x0B, 0x4D, 0x1E), 16))
            << std::hex << banner.At(1, 1);
        EXPECT_TRUE(Near(banner.At(banner.width - 2, 1), RGB(0x0E, 0x7C, 0x7B), 16))
            << std::hex << banner.At(banner.width - 2, 1);
        // White is counted with a looser tolerance of 24, since the name's edges blend into the
        // gradient. More than 100 such pixels shows the name was drawn.
        const auto white =
            std::count_if(banner.colours.begin(), banner.colours.end(),
                          [](COLORREF c) { return Near(c, RGB(255, 255, 255), 24); });
        EXPECT_GT(white, 100);
        Click(box->cmdClose);
    }});
    // Clicking About runs the box's modal loop, and Click returns only after the step has closed
    // it. StepsRun and boxes are therefore checked afterwards.
    Click(editor.cmdAbout);
    EXPECT_EQ(script.StepsRun(), 1u);
    EXPECT_TRUE(boxes.empty());
}

// Each WM_DPICHANGED passes the current window rectangle as the suggested one. The list ends on
// the starting DPI so the box is left as it began.
TEST_F(AboutTest, FollowsTheDpiOfItsMonitor) {
    box->Show();
    const int start = box->Dpi();
    for (int dpi : {144, 120, start}) {
        SCOPED_TRACE(dpi);
        RECT suggested;
        GetWindowRect(box->Handle(), &suggested);
        SendMessageW(box->Handle(), WM_DPICHANGED, MAKEWPARAM(dpi, dpi),
                     reinterpret_cast<LPARAM>(&suggested));
        // The form must take the DPI from the message itself, before sizes are compared with Scale
        // at that DPI.
        ASSERT_EQ(box->Dpi(), dpi);
        const SIZE client = FormClientSize(box->Handle(), box->Caption().Height());
        EXPECT_EQ(client.cx, win::Scale(315, dpi));
        EXPECT_EQ(client.cy, win::Scale(266, dpi));

        // The banner is stretched to its scaled place and keeps its colours.
        const Pixels banner = Render(box->Image1.Handle());
        EXPECT_EQ(banner.width, win::Scale(313, dpi));
        EXPECT_EQ(banner.height, win::Scale(48, dpi));
        EXPECT_TRUE(Near(banner.At(1, 1), RGB(0x0B, 0x4D, 0x1E), 24));
        EXPECT_TRUE(Near(banner.At(banner.width - 2, 1), RGB(0x0E, 0x7C, 0x7B), 24));

        // The name is measured again in the new font.
        LOGFONTW font{};
        GetObjectW(reinterpret_cast<HFONT>(SendMessageW(box->lblName.Handle(), WM_GETFONT, 0, 0)),
                   sizeof font, &font);
        EXPECT_EQ(font.lfHeight, -MulDiv(11, dpi, 96));
        TEXTMETRICW metrics{};
        {
            win::WindowDc dc(box->lblName.Handle());
            win::SelectObjectScope selected(dc.get(), box->Font());
            GetTextMetricsW(dc.get(), &metrics);
        }
        RECT name;
        GetClientRect(box->lblName.Handle(), &name);
        // One line of text in the new font is tmHeight tall. This shows the name label was
        // measured again and not just scaled.
        EXPECT_EQ(name.bottom, metrics.tmHeight);
        // WebLabel1's width is checked to show that fixed-size controls are rescaled as well.
        const RECT linkPlace = PlaceInParent(box->WebLabel1.Handle());
        EXPECT_EQ(linkPlace.right - linkPlace.left, win::Scale(193, dpi));
    }
}

TEST_F(AboutTest, ClosesWithOkOrCancelByEveryWay) {
    // Keys go to the focused window, or to the box when nothing has focus, as a keyboard would
    // deliver them.
    const auto focused = [this] {
        HWND focus = GetFocus();
        return focus ? focus : box->Handle();
    };
    struct Way {
        const char* name;
        std::function<void()> close;
        int result;
    };
    const Way ways[] = {
        {"OK button", [&] { Click(box->cmdClose); }, win::mrOk},
        {"Enter", [&] { PostMessageW(focused(), WM_KEYDOWN, VK_RETURN, 0); }, win::mrOk},
        {"Esc", [&] { PostMessageW(focused(), WM_KEYDOWN, VK_ESCAPE, 0); }, win::mrCancel},
        {"close box", [&] { ClickCloseBox(*box); }, win::mrCancel},
        {"WM_CLOSE", [&] { box->Close(); }, win::mrCancel},
        {"system menu Close", [&] { SendMessageW(box->Handle(), WM_SYSCOMMAND, SC_CLOSE, 0); },
         win::mrCancel},
    };
    // Each way gets its own script and ShowModal. Inside the loop the editor must be disabled and
    // OK focused before the way is tried.
    for (const Way& way : ways) {
        SCOPED_TRACE(way.name);
        ModalScript script(*box, {[&] {
            EXPECT_TRUE(box->Visible());
            EXPECT_FALSE(IsWindowEnabled(editor.Handle()));
            EXPECT_EQ(GetFocus(), box->cmdClose.Handle());
            way.close();
        }});
        EXPECT_EQ(box->ShowModal(), way.result);
        EXPECT_EQ(script.StepsRun(), 1u);
        EXPECT_FALSE(box->Visible());
        EXPECT_TRUE(IsWindowEnabled(editor.Handle()));
    }
}

TEST_F(AboutTest, OpensCentredOverTheEditorThenWhereItWasLeft) {
    // The editor is moved first so that centring over it gives a place different from where the
    // box was created.
    SetWindowPos(editor.Handle(), nullptr, 40, 30, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    const auto centre = [](HWND window) {
        RECT r;
        GetWindowRect(window, &r);
        return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
    };
    const auto topLeft = [this] {
        RECT r;
        GetWindowRect(box->Handle(), &r);
        return POINT{r.left, r.top};
    };

    ModalScript first(*box, {[&] {
        const POINT boxCentre = centre(box->Handle());
        const POINT editorCentre = centre(editor.Handle());
        // A tolerance of 1 allows for the integer halves taken when centring: an odd difference in
        // widths cannot centre exactly.
        EXPECT_LE(std::abs(boxCentre.x - editorCentre.x), 1);
        EXPECT_LE(std::abs(boxCentre.y - editorCentre.y), 1);
        SetWindowPos(box->Handle(), nullptr, 300, 200, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
        Click(box->cmdClose);
    }});
    ASSERT_EQ(box->ShowModal(), win::mrOk);

    // The editor moves too: a box that centred itself again would follow it.
    SetWindowPos(editor.Handle(), nullptr, 120, 90, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    POINT second{};
    ModalScript again(*box, {[&] {
        second = topLeft();
        box->Close();
    }});
    ASSERT_EQ(box->ShowModal(), win::mrCancel);
    EXPECT_EQ(second.x, 300);
    EXPECT_EQ(second.y, 200);
}

TEST_F(AboutTest, EditorsAboutButtonShowsTheSameBoxModallyEachTime) {
    // The handle is kept to show that closing hides the box and the next click reuses the same
    // window.
    const HWND handle = box->Handle();
    for (int time = 0; time < 2; ++time) {
        SCOPED_TRACE(time);
        ModalScript script(*box, {[&] {
            EXPECT_TRUE(box->Visible());
            EXPECT_EQ(GetActiveWindow(), box->Handle());
            // Owned by the editor: no taskbar button of its own, and always above it.
            EXPECT_EQ(GetWindow(box->Handle(), GW_OWNER), editor.Handle());
            EXPECT_FALSE(GetWindowLongW(box->Handle(), GWL_EXSTYLE) & WS_EX_APPWINDOW);
            EXPECT_FALSE(IsWindowEnabled(editor.Handle()));
            Click(box->cmdClose);
        }});
        Click(editor.cmdAbout);
        EXPECT_EQ(script.StepsRun(), 1u);
        EXPECT_FALSE(box->Visible());
        EXPECT_TRUE(IsWindowEnabled(editor.Handle()));
        EXPECT_EQ(box->Handle(), handle);
        EXPECT_EQ(box->lblName.Text(), L"Shellforge");
    }
    EXPECT_TRUE(boxes.empty());
}

TEST_F(AboutTest, DllThatCannotBeLoadedGivesAnErrorBoxAndEverythingGoesOn) {
    // Fails for one DLL only, as a damaged system would.
    std::wstring failing;
    std::vector<std::wstring> asked;
    // The loader is replaced for the app's DLL list. It records every path it is asked for and
    // refuses only the file whose name follows the last backslash.
    app.Dlls().SetLoader([&](const std::wstring& path) -> HMODULE {
        asked.push_back(path);
        if (path.ends_with(L"\\" + failing)) {
            // ERROR_MOD_NOT_FOUND is set so the error box has a system reason to add after the
            // path.
            SetLastError(ERROR_MOD_NOT_FOUND);
            return nullptr;
        }
        return LoadLibraryExW(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    });
    struct Case {
        const wchar_t* dll;
        std::function<void()> command;
    };
    // Each command loads its DLL only when it is first needed: the Load dialog, the banner's
    // decoding on opening About, and the shell call behind a link.
    const Case cases[] = {
        {L"comdlg32.dll", [&] { Click(editor.cmdLoad); }},
        {L"ole32.dll", [&] { Click(editor.cmdAbout); }},
        {L"shell32.dll",
         [&] {
             box->Show();
             ClickLink(box->WebLabel1);
         }},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(Narrow(test.dll));
        failing = test.dll;
        asked.clear();
        // boxes and asked are cleared per case, so the single error box counted belongs to this
        // command.
        boxes.clear();
        test.command();
        const std::wstring path = win::SystemDlls::SystemPath(test.dll);
        ASSERT_FALSE(asked.empty());
        EXPECT_EQ(asked.back(), path) << "by full path, from the system folder";
        ASSERT_EQ(boxes.size(), 1u);
        // The error text must start with the full system path and a colon, then go on to a reason.
        // The check only needs more than one character after that start.
        const std::wstring start = L"Cannot load " + path + L": ";
        EXPECT_EQ(boxes[0].text.substr(0, start.size()), start);
        EXPECT_GT(boxes[0].text.size(), start.size() + 1) << "and why";
        EXPECT_TRUE(boxes[0].flags & MB_ICONERROR);
        EXPECT_TRUE(IsWindowEnabled(editor.Handle()));
        EXPECT_FALSE(editor.cmdSave.Enabled()) << "a Load that failed changes nothing";
    }
    EXPECT_TRUE(box->Visible()) << "a link that fails leaves the box open";
    box->Close();

    // Once the DLL can be loaded, the same command works.
    failing = L"none";
    boxes.clear();
    ModalScript script(*box, {[&] {
        EXPECT_EQ(box->Image1.ImageSize().cx, 313);
        Click(box->cmdClose);
    }});
    Click(editor.cmdAbout);
    EXPECT_EQ(script.StepsRun(), 1u);
    EXPECT_TRUE(boxes.empty());
}

TEST_F(AboutTest, LinksHandExactlyTheirTargetsToTheShell) {
    // The links go through the real ShellExecuteW. Only under Wine can FakeBrowser catch what the
    // shell hands to its browser.
    if (!UnderWine())
        GTEST_SKIP() << kRealBrowser;
    FakeBrowser browser(dir);
    ASSERT_TRUE(browser.Usable());
    box->Show();
    std::vector<std::wstring> errors;
    for (WebLabel* link : {&box->WebLabel1, &box->WebLabel2})
        link->onError = [&](const std::wstring& message) { errors.push_back(message); };
    ClickLink(box->WebLabel1);
    ClickLink(box->WebLabel2);
    EXPECT_TRUE(errors.empty());
    const std::vector<std::string> expected{"https://shellforge.example.org/",
                                            "mailto:shellforge@example.org"};
    // The addresses must arrive in the order the links were clicked, exactly as their targets,
    // with no error and no message box.
    EXPECT_EQ(browser.WaitForAddresses(2), expected);
    EXPECT_TRUE(boxes.empty());
}

// Unlike losing capture to another window, a press that ends off the link still opens it.
TEST_F(AboutTest, ReleaseAfterMovingOffTheLinkStillOpensIt) {
    if (!UnderWine())
        GTEST_SKIP() << kRealBrowser;
    FakeBrowser browser(dir);
    ASSERT_TRUE(browser.Usable());
    ShowWithMouseOver(box->WebLabel1);
    const HWND link = box->WebLabel1.Handle();
    const LPARAM inside = At(Centre(link));
    const LPARAM outside = At({-20, -20});
    SendMessageW(link, WM_MOUSEMOVE, 0, inside);
    SendMessageW(link, WM_LBUTTONDOWN, MK_LBUTTON, inside);
    // The press takes mouse capture, so the moves and the release outside still reach the link.
    EXPECT_EQ(GetCapture(), link);
    SendMessageW(link, WM_MOUSEMOVE, MK_LBUTTON, outside);
    EXPECT_EQ(box->WebLabel1.TextColour(), kRed) << "pressed until the button comes up";
    SendMessageW(link, WM_LBUTTONUP, 0, outside);
    EXPECT_EQ(GetCapture(), nullptr);
    EXPECT_EQ(box->WebLabel1.TextColour(), kBlue) << "the mouse is no longer on it";
    EXPECT_EQ(browser.WaitForAddresses(1),
              std::vector<std::string>{"https://shellforge.example.org/"});
}

TEST_F(AboutTest, LinkColoursFollowTheMouseAndOnlyTheLeftButtonOpens) {
    ShowWithMouseOver(box->WebLabel2);
    WebLabel& link = box->WebLabel2;
    // Opening fails at once, so the error event counts the opens as they happen.
    link.SetTarget(Unopenable());
    int opens = 0;
    link.onError = [&](const std::wstring&) { ++opens; };

    const LPARAM inside = At(Centre(link.Handle()));
    const LPARAM outside = At({-20, -20});
    struct Step {
        UINT message;
        WPARAM keys;
        LPARAM where;
        COLORREF colour;
        int opens;
    };
    struct Case {
        const char* name;
        std::vector<Step> steps;
    };
    // Steps run in order, and each checks the colour and open count left by its own message. Only
    // a left-button release after a left press on the link counts as an open.
    const Case cases[] = {
        {"enter and leave",
         {{WM_MOUSEMOVE, 0, inside, kFuchsia, 0}, {WM_MOUSELEAVE, 0, 0, kBlue, 0}}},
        {"click",
         {{WM_MOUSEMOVE, 0, inside, kFuchsia, 0},
          {WM_LBUTTONDOWN, MK_LBUTTON, inside, kRed, 0},
          {WM_MOUSEMOVE, MK_LBUTTON, inside, kRed, 0},
          {WM_LBUTTONUP, 0, inside, kFuchsia, 1},
          {WM_MOUSELEAVE, 0, 0, kBlue, 1}}},
        {"off and back on while pressed",
         {{WM_MOUSEMOVE, 0, inside, kFuchsia, 0},
          {WM_LBUTTONDOWN, MK_LBUTTON, inside, kRed, 0},
          {WM_MOUSEMOVE, MK_LBUTTON, outside, kRed, 0},
          {WM_MOUSEMOVE, MK_LBUTTON, inside, kRed, 0},
          {WM_LBUTTONUP, 0, inside, kFuchsia, 1},
          {WM_MOUSELEAVE, 0, 0, kBlue, 1}}},
        {"pressed before any move remembers blue",
         {{WM_LBUTTONDOWN, MK_LBUTTON, inside, kRed, 0}, {WM_LBUTTONUP, 0, inside, kBlue, 1}}},
        {"other buttons",
         {{WM_MOUSEMOVE, 0, inside, kFuchsia, 0},
          {WM_RBUTTONDOWN, MK_RBUTTON, inside, kFuchsia, 0},
          {WM_RBUTTONUP, 0, inside, kFuchsia, 0},
          {WM_MBUTTONDOWN, MK_MBUTTON, inside, kFuchsia, 0},
          {WM_MBUTTONUP, 0, inside, kFuchsia, 0},
          {WM_MOUSELEAVE, 0, 0, kBlue, 0}}},
        {"release without a press",
         {{WM_MOUSEMOVE, 0, inside, kFuchsia, 0},
          {WM_LBUTTONUP, 0, inside, kFuchsia, 0},
          {WM_MOUSELEAVE, 0, 0, kBlue, 0}}},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        // opens is reset per case. Each case must also end with capture released, so the next case
        // starts clean.
        opens = 0;
        for (std::size_t i = 0; i < test.steps.size(); ++i) {
            SCOPED_TRACE("step " + std::to_string(i + 1));
            const Step& step = test.steps[i];
            SendMessageW(link.Handle(), step.message, step.keys, step.where);
            EXPECT_EQ(link.TextColour(), step.colour);
            EXPECT_EQ(opens, step.opens);
        }
        EXPECT_EQ(GetCapture(), nullptr);
    }
    EXPECT_TRUE(boxes.empty());
}

TEST_F(AboutTest, LosingTheMouseWhilePressedOpensNothing) {
    ShowWithMouseOver(box->WebLabel1);
    WebLabel& link = box->WebLabel1;
    link.SetTarget(Unopenable());
    int opens = 0;
    link.onError = [&](const std::wstring&) { ++opens; };
    const LPARAM inside = At(Centre(link.Handle()));
    SendMessageW(link.Handle(), WM_MOUSEMOVE, 0, inside);
    SendMessageW(link.Handle(), WM_LBUTTONDOWN, MK_LBUTTON, inside);
    ASSERT_EQ(link.TextColour(), kRed);
    // Handing capture to another window takes it from the link. The link must drop its pressed
    // state and forget the press, so the later release opens nothing.
    SetCapture(box->cmdClose.Handle());
    EXPECT_EQ(link.TextColour(), kFuchsia);
    ReleaseCapture();
    SendMessageW(link.Handle(), WM_LBUTTONUP, 0, inside);
    EXPECT_EQ(opens, 0);
}

TEST_F(AboutTest, ShellFailureShowsNothingUnlessSomeoneListens) {
    box->Show();
    WebLabel& link = box->WebLabel1;
    link.SetTarget(Unopenable());
    // With no onError handler, a failed open must show no message box and bring up no other
    // window.
    ClickLink(link);
    PumpMessages();
    EXPECT_TRUE(boxes.empty());
    EXPECT_EQ(GetActiveWindow(), box->Handle()) << "no other window came up";

    std::vector<std::wstring> errors;
    link.onError = [&](const std::wstring& message) { errors.push_back(message); };
    ClickLink(link);
    EXPECT_EQ(errors, std::vector<std::wstring>{L"Unable to load browser"});
    EXPECT_TRUE(boxes.empty());
}

TEST_F(AboutTest, LinkShowsAHandAndIsDrawnInItsColourOnTheFormsBackground) {
    WebLabel& link = box->WebLabel2;
    // WM_SETCURSOR is sent as the system sends it for a mouse move over the client area. The link
    // must answer with the hand cursor.
    SendMessageW(link.Handle(), WM_SETCURSOR, reinterpret_cast<WPARAM>(link.Handle()),
                 MAKELPARAM(HTCLIENT, WM_MOUSEMOVE));
    EXPECT_EQ(GetCursor(), LoadCursorW(nullptr, IDC_HAND));

    const COLORREF face = GetSysColor(COLOR_BTNFACE);
    Pixels normal = Render(link.Handle());
    ASSERT_GT(normal.width, 0);
    // Corners are the button face: the link paints the form's background, not a box of its own.
    EXPECT_EQ(normal.At(0, 0), face);
    EXPECT_EQ(normal.At(normal.width - 1, normal.height - 1), face);
    EXPECT_TRUE(normal.Contains(kBlue));
    EXPECT_FALSE(normal.Contains(kFuchsia));

    // One line of text, centred: it starts half the spare width in.
    SIZE extent{};
    {
        const std::wstring text = link.Text();
        win::WindowDc dc(link.Handle());
        win::SelectObjectScope font(dc.get(), box->Font());
        GetTextExtentPoint32W(dc.get(), text.c_str(), static_cast<int>(text.size()), &extent);
    }
    ASSERT_LT(extent.cx, normal.width);
    // The leftmost non-face pixel in any row is where the text begins. With a 209-pixel client and
    // 149-pixel text, it should be near (209 − 149) / 2 = 30, within 2 pixels.
    int left = normal.width;
    for (int y = 0; y < normal.height; ++y)
        for (int x = 0; x < normal.width; ++x)
            if (normal.At(x, y) != face)
                left = std::min(left, x);
    EXPECT_LE(std::abs(left - (normal.width - extent.cx) / 2), 2) << "text starts at " << left;

    SendMessageW(link.Handle(), WM_MOUSEMOVE, 0, At(Centre(link.Handle())));
    Pixels hover = Render(link.Handle());
    EXPECT_TRUE(hover.Contains(kFuchsia));
    EXPECT_FALSE(hover.Contains(kBlue));
}

// What a form's title bar paints, in a bitmap of the window's width.
Pixels RenderCaption(const win::Form& form) {
    // The caption is painted through its own Paint into a bitmap the width of the client area and
    // the height of the caption.
    RECT client;
    GetClientRect(form.Handle(), &client);
    return Draw(form.Handle(), client.right, form.Caption().Height(),
                [&](HDC dc) { form.Caption().Paint(form.Handle(), dc); });
}

// Wine cannot turn high contrast on, so the one query is answered here.
TEST_F(AboutTest, HighContrastDrawsTheSystemsPlainTitleBarsAndLinkColours) {
    // The injected function stands in for the system query, so one flag switches high contrast for
    // every paint that follows.
    bool highContrast = false;
    app.SetHighContrastFunction([&] { return highContrast; });
    box->Show();
    const auto ends = [](const Pixels& bar) {
        return std::make_pair(bar.At(0, 0), bar.At(bar.width - 1, 0));
    };
    // Normally the gradient runs from the form's own colour.
    ASSERT_EQ(ends(RenderCaption(*box)).first, RGB(255, 0, 0));

    highContrast = true;
    const COLORREF active = GetSysColor(COLOR_ACTIVECAPTION);
    const COLORREF inactive = GetSysColor(COLOR_INACTIVECAPTION);
    // The box is active and the editor behind it is not. The two bars must use the active and
    // inactive system caption colours, flat from end to end.
    ASSERT_TRUE(box->Caption().Active());
    ASSERT_FALSE(editor.Caption().Active());
    EXPECT_EQ(ends(RenderCaption(*box)), std::make_pair(active, active));
    EXPECT_EQ(ends(RenderCaption(editor)), std::make_pair(inactive, inactive));

    const COLORREF face = GetSysColor(COLOR_BTNFACE);
    const COLORREF link = GetSysColor(COLOR_HOTLIGHT);
    const COLORREF lit = GetSysColor(COLOR_HIGHLIGHT);
    const COLORREF litText = GetSysColor(COLOR_HIGHLIGHTTEXT);
    WebLabel& label = box->WebLabel2;
    label.SetTarget(Unopenable());
    const LPARAM inside = At(Centre(label.Handle()));
    struct Case {
        const char* name;
        UINT message;
        WPARAM keys;
        COLORREF background, text;
    };
    // Each case sends its message to the label in the state the previous case left, then reads
    // back its background and text colour.
    const Case cases[] = {
        {"normal", 0, 0, face, link},
        {"hover", WM_MOUSEMOVE, 0, lit, litText},
        {"pressed", WM_LBUTTONDOWN, MK_LBUTTON, lit, litText},
        {"released", WM_LBUTTONUP, 0, lit, litText},
        {"left", WM_MOUSELEAVE, 0, face, link},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.message)
            SendMessageW(label.Handle(), c.message, c.keys, inside);
        const Pixels drawn = Render(label.Handle());
        EXPECT_EQ(drawn.At(0, 0), c.background);
        EXPECT_TRUE(drawn.Contains(c.text));
        for (COLORREF own : {kBlue, kFuchsia, kRed}) {
            // One of the link's own colours is allowed only where it happens to equal the system
            // colour expected in that case.
            if (own != c.text && own != c.background) {
                EXPECT_FALSE(drawn.Contains(own)) << std::hex << own;
            }
        }
    }
}

TEST_F(AboutTest, RealMouseLightsTheLinkAndShowsItsTooltip) {
    WebLabel& link = box->WebLabel1;
    ShowWithMouseOver(link);
    POINT centre = Centre(link.Handle());
    ClientToScreen(link.Handle(), &centre);
    // Lit, and the system watches for the mouse leaving. Wine may take a move or two to
    // agree on where the mouse is, so it gets small moves until then.
    int wiggle = 0;
    // TME_QUERY reports which window is tracking the mouse and with what flags. The link must be
    // lit and asking for TME_LEAVE. Each failed poll nudges the cursor by 1 pixel, alternating
    // between +1 and 0.
    EXPECT_TRUE(PumpUntil([&] {
        TRACKMOUSEEVENT tracked{sizeof tracked, TME_QUERY, nullptr, 0};
        TrackMouseEvent(&tracked);
        if (link.TextColour() == kFuchsia && tracked.hwndTrack == link.Handle() &&
            (tracked.dwFlags & TME_LEAVE))
            return true;
        MoveMouse({centre.x + (++wiggle % 2), centre.y});
        return false;
    }));
    // The tooltip comes up from the real hover, and its text must be the link's current caption.
    EXPECT_TRUE(PumpUntil([&] { return IsWindowVisible(link.Tooltip()) != FALSE; }))
        << "the tooltip did not come up";
    wchar_t shown[256] = L"";
    GetWindowTextW(link.Tooltip(), shown, 256);
    EXPECT_EQ(std::wstring(shown), link.Caption());

    RECT frame;
    GetWindowRect(box->Handle(), &frame);
    // The cursor is moved 40 pixels past the box's bottom-right corner, so the tracked leave
    // returns the link to blue.
    MoveMouse({frame.right + 40, frame.bottom + 40});
    EXPECT_TRUE(PumpUntil([&] { return link.TextColour() == kBlue; }));
}

} // namespace
} // namespace shellforge::test
