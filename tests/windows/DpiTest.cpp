#include "EditorFixture.h"
#include "Wine.h"

namespace shellforge::test {
namespace {

using DpiTest = EditorTest;

void ExpectLaidOutAt(const TfrmTMNT& form, int dpi) {
    auto s = [dpi](int v) { return MulDiv(v, dpi, 96); };
    EXPECT_EQ(form.Dpi(), dpi);
    const SIZE client = FormClientSize(form.Handle(), form.Caption().Height());
    EXPECT_EQ(client.cx, s(445));
    EXPECT_EQ(client.cy, s(229));
    const int top = form.Caption().Height();
    const RECT save = PlaceInParent(form.cmdSave.Handle());
    EXPECT_EQ(save.left, s(336));
    EXPECT_EQ(save.top, top + s(8));
    EXPECT_EQ(save.right - save.left, s(105));

    // Every control of a group stays inside it, at the same relative places.
    for (const editor::CharacterGroup* group :
         {&form.grpLeo, &form.grpRaphael, &form.grpMike, &form.grpDonatello}) {
        RECT inside;
        GetClientRect(group->group.Handle(), &inside);
        EXPECT_EQ(inside.right, s(321));
        EXPECT_EQ(inside.bottom, s(49));
        const std::pair<const win::Control*, RECT> places[] = {
            {&group->rechargeHealth, {s(224), s(16), s(224) + s(89), s(16) + s(25)}},
            {&group->weapons, {s(8), s(16), s(8) + s(145), s(16) + s(22)}},
            {&group->weaponAmount, {s(160), s(16), s(160) + s(57), s(16) + s(22)}},
        };
        for (const auto& [control, expected] : places) {
            const RECT place = PlaceInParent(control->Handle());
            EXPECT_TRUE(EqualRect(&place, &expected)) << Narrow(group->group.Text());
            RECT within;
            EXPECT_TRUE(IntersectRect(&within, &place, &inside) && EqualRect(&within, &place));
        }
    }
    // The fonts grow with the scale.
    LOGFONTW font{};
    GetObjectW(reinterpret_cast<HFONT>(SendMessageW(form.txtWpnAmtLeo.Handle(), WM_GETFONT, 0, 0)),
               sizeof font, &font);
    EXPECT_EQ(font.lfHeight, -MulDiv(8, dpi, 72));
    GetObjectW(form.Caption().Font(), sizeof font, &font);
    EXPECT_EQ(font.lfHeight, -MulDiv(8, dpi, 72));
    EXPECT_EQ(font.lfWeight, FW_BOLD);
}

TEST_F(DpiTest, LaysOutFromTheDesignFiguresAtThePrefixDpi) {
    ExpectLaidOutAt(*form, DesktopDpi());
}

TEST_F(DpiTest, MovingToAMonitorOfAnotherDpiLaysItOutAgain) {
    for (int dpi : {192, 120, DesktopDpi()}) {
        RECT suggested;
        GetWindowRect(form->Handle(), &suggested);
        SendMessageW(form->Handle(), WM_DPICHANGED, MAKEWPARAM(dpi, dpi),
                     reinterpret_cast<LPARAM>(&suggested));
        SCOPED_TRACE(dpi);
        ExpectLaidOutAt(*form, dpi);
    }
}

} // namespace
} // namespace shellforge::test
