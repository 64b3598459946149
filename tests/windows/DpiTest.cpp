/*
 * Checks that the editor lays itself out from its 96-DPI design figures scaled to the current DPI,
 * both when shown and after each WM_DPICHANGED. ExpectLaidOutAt holds the expected client size,
 * control places and font heights, and both DPI tests run it. HandoverWatch subclasses chosen
 * windows while a DPI change is sent, counting WM_SETFONT and WM_SETICON and checking that the
 * font or icon being replaced still exists at that moment. Every test uses the form that
 * EditorTest creates and shows.
 */
#include "EditorFixture.h"
#include "Wine.h"

#include <commctrl.h>

namespace shellforge::test {
namespace {

using DpiTest = EditorTest;

void ExpectLaidOutAt(const TfrmTMNT& form, int dpi) {
    // MulDiv multiplies then divides with rounding, so at 144 DPI the width 445 becomes 445*144/96
    // = 667.5, rounded to 668.
    auto s = [dpi](int v) { return MulDiv(v, dpi, 96); };
    EXPECT_EQ(form.Dpi(), dpi);
    const SIZE client = FormClientSize(form.Handle(), form.Caption().Height());
    EXPECT_EQ(client.cx, s(445));
    EXPECT_EQ(client.cy, s(229));
    const int top = form.Caption().Height();
    const RECT save = PlaceInParent(form.cmdSave.Handle());
    EXPECT_EQ(save.left, s(336));
    // The caption's height is added to the design top, so control tops are counted from below the
    // form's caption.
    EXPECT_EQ(save.top, top + s(8));
    EXPECT_EQ(save.right - save.left, s(105));

    // Every control of a group stays inside it, at the same relative places.
    for (const editor::CharacterGroup* group :
         {&form.grpLeo, &form.grpRaphael, &form.grpMike, &form.grpDonatello}) {
        RECT inside;
        GetClientRect(group->group.Handle(), &inside);
        EXPECT_EQ(inside.right, s(321));
        EXPECT_EQ(inside.bottom, s(49));
        // Right and bottom are the scaled offset plus the separately scaled size, so each design
        // figure is rounded on its own.
        const std::pair<const win::Control*, RECT> places[] = {
            {&group->rechargeHealth, {s(224), s(16), s(224) + s(89), s(16) + s(25)}},
            {&group->weapons, {s(8), s(16), s(8) + s(145), s(16) + s(22)}},
            {&group->weaponAmount, {s(160), s(16), s(160) + s(57), s(16) + s(22)}},
        };
        for (const auto& [control, expected] : places) {
            const RECT place = PlaceInParent(control->Handle());
            EXPECT_TRUE(EqualRect(&place, &expected)) << Narrow(group->group.Text());
            RECT within;
            // The intersection equals the control's rectangle only when the control lies wholly
            // inside the group's client area.
            EXPECT_TRUE(IntersectRect(&within, &place, &inside) && EqualRect(&within, &place));
        }
    }
    // The fonts grow with the scale, from their pixel height at 96 DPI as the layout does: -11,
    // then -17 at 144 and -22 at 192 DPI.
    LOGFONTW font{};
    GetObjectW(reinterpret_cast<HFONT>(SendMessageW(form.txtWpnAmtLeo.Handle(), WM_GETFONT, 0, 0)),
               sizeof font, &font);
    EXPECT_EQ(font.lfHeight, -MulDiv(11, dpi, 96));
    GetObjectW(form.Caption().Font(), sizeof font, &font);
    EXPECT_EQ(font.lfHeight, -MulDiv(11, dpi, 96));
    EXPECT_EQ(font.lfWeight, FW_BOLD);
}

TEST_F(DpiTest, LaysOutFromTheDesignFiguresAtThePrefixDpi) {
    ExpectLaidOutAt(*form, DesktopDpi());
}

TEST_F(DpiTest, MovingToAMonitorOfAnotherDpiLaysItOutAgain) {
    // The last pass returns the form to the desktop DPI it started at.
    for (int dpi : {192, 120, DesktopDpi()}) {
        RECT suggested;
        GetWindowRect(form->Handle(), &suggested);
        // The suggested rectangle is the window's current one, so only the DPI changes, not the
        // window's place.
        SendMessageW(form->Handle(), WM_DPICHANGED, MAKEWPARAM(dpi, dpi),
                     reinterpret_cast<LPARAM>(&suggested));
        SCOPED_TRACE(dpi);
        ExpectLaidOutAt(*form, dpi);
    }
}

// Watches a window for WM_SETFONT and WM_SETICON, and checks that the font or icon it had until
// then is still alive at that moment: freeing it first leaves the window drawing with a dead one.
class HandoverWatch {
public:
    explicit HandoverWatch(HWND window) : window_(window) {
        SetWindowSubclass(window_, Proc, 0, reinterpret_cast<DWORD_PTR>(this));
    }
    ~HandoverWatch() { RemoveWindowSubclass(window_, Proc, 0); }
    HandoverWatch(const HandoverWatch&) = delete;
    HandoverWatch& operator=(const HandoverWatch&) = delete;

    int handovers = 0;
    int deadBefore = 0;

private:
    // GetIconInfo fails on a destroyed icon; on success it hands back bitmaps that the caller
    // owns, hence the two DeleteObject calls.
    static bool Alive(HICON icon) {
        ICONINFO info{};
        if (!GetIconInfo(icon, &info))
            return false;
        DeleteObject(info.hbmColor);
        DeleteObject(info.hbmMask);
        return true;
    }

    static LRESULT CALLBACK Proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR,
                                 DWORD_PTR self) {
        auto& watch = *reinterpret_cast<HandoverWatch*>(self);
        if (message == WM_SETFONT) {
            // The current font is read before the message is passed on, so it is the one about to
            // be replaced.
            const auto old = reinterpret_cast<HGDIOBJ>(SendMessageW(window, WM_GETFONT, 0, 0));
            ++watch.handovers;
            // A handle that is no longer a font object counts as freed before the handover.
            if (old && GetObjectType(old) != OBJ_FONT)
                ++watch.deadBefore;
        } else if (message == WM_SETICON) {
            const auto old = reinterpret_cast<HICON>(SendMessageW(window, WM_GETICON, wParam, 0));
            ++watch.handovers;
            if (old && !Alive(old))
                ++watch.deadBefore;
        }
        // Every message is forwarded, so the window still takes the new font or icon.
        return DefSubclassProc(window, message, wParam, lParam);
    }

    HWND window_;
};

TEST_F(DpiTest, NewFontAndIconsAreInPlaceBeforeTheOldOnesGo) {
    const HWND watched[] = {form->Handle(), form->cmdSave.Handle(), form->grpMike.group.Handle(),
                            form->txtWpnAmtDon.Handle()};
    for (int dpi : {192, DesktopDpi()}) {
        SCOPED_TRACE(dpi);
        // Kept from before the change so the test can check afterwards that it was deleted.
        const HFONT oldFont = form->Font();
        std::vector<std::unique_ptr<HandoverWatch>> watches;
        for (HWND window : watched)
            watches.push_back(std::make_unique<HandoverWatch>(window));
        RECT suggested;
        GetWindowRect(form->Handle(), &suggested);
        SendMessageW(form->Handle(), WM_DPICHANGED, MAKEWPARAM(dpi, dpi),
                     reinterpret_cast<LPARAM>(&suggested));
        for (const auto& watch : watches) {
            EXPECT_GT(watch->handovers, 0);
            EXPECT_EQ(watch->deadBefore, 0);
        }
        // Then the old font is gone, and nothing still holds it.
        EXPECT_EQ(GetObjectType(oldFont), 0u);
        for (HWND window : watched)
            EXPECT_EQ(reinterpret_cast<HFONT>(SendMessageW(window, WM_GETFONT, 0, 0)),
                      form->Font());
    }
}

} // namespace
} // namespace shellforge::test
