#include "EditorFixture.h"

namespace shellforge::test {
namespace {

class KeyboardTest : public EditorTest {
protected:
    // Real key strokes through the system's input queue, then the program's own loop.
    void Press(WORD key, WORD modifier = 0) {
        // The keys go to whichever window is in front, on a shared desktop maybe someone else's.
        if (GetForegroundWindow() != form->Handle()) {
            ADD_FAILURE() << "the editor is not in front, so no keys were sent";
            return;
        }
        std::vector<INPUT> inputs;
        auto add = [&](WORD vk, bool up) {
            INPUT input{};
            input.type = INPUT_KEYBOARD;
            input.ki.wVk = vk;
            input.ki.dwFlags = up ? KEYEVENTF_KEYUP : 0;
            inputs.push_back(input);
        };
        if (modifier)
            add(modifier, false);
        add(key, false);
        add(key, true);
        if (modifier)
            add(modifier, true);
        SendInput(static_cast<UINT>(inputs.size()), inputs.data(), sizeof(INPUT));
        // The strokes arrive through the server; give them a bounded moment.
        for (int i = 0; i < 20; ++i) {
            Sleep(10);
            app.ProcessMessages();
        }
    }
    void CountOpens() {
        opens = 0;
        form->cdcLoadRSS.SetRunner([this](OPENFILENAMEW&) {
            ++opens;
            return false;
        });
    }
    int opens = 0;
};

TEST_F(KeyboardTest, TabVisitsTheControlsInTheirOrder) {
    ASSERT_EQ(GetForegroundWindow(), form->Handle());
    // Before a load only the four buttons take input, Save not among them.
    EXPECT_EQ(GetFocus(), form->cmdLoad.Handle());
    for (const win::Control* next : {static_cast<const win::Control*>(&form->cmdClose),
                                     static_cast<const win::Control*>(&form->cmdAbout),
                                     static_cast<const win::Control*>(&form->cmdLoad)}) {
        Press(VK_TAB);
        EXPECT_EQ(GetFocus(), next->Handle());
    }

    Load(CreateFile("a.rs0", StateBytes(kRockNESLayout, {{0, 1, 2, 3}, {1, 2, 3, 4}})), 1);
    SetFocus(form->cmdSave.Handle());
    std::vector<const win::Control*> order{&form->cmdLoad, &form->cmdClose, &form->cmdAbout};
    for (std::size_t i = 0; i < 4; ++i) {
        order.push_back(RechargeButtons()[i]);
        order.push_back(Weapons()[i]);
        order.push_back(Amounts()[i]);
    }
    order.push_back(&form->cmdSave);
    for (const win::Control* next : order) {
        Press(VK_TAB);
        ASSERT_EQ(GetFocus(), next->Handle()) << "after " << Narrow(next->Text());
    }
    Press(VK_TAB, VK_SHIFT);
    EXPECT_EQ(GetFocus(), form->txtWpnAmtDon.Handle());
}

TEST_F(KeyboardTest, SpaceAndEnterPressTheFocusedButtonAndTheFocusShows) {
    CountOpens();
    SetFocus(form->cmdLoad.Handle());
    Press(VK_SPACE);
    EXPECT_EQ(opens, 1);
    Press(VK_RETURN);
    EXPECT_EQ(opens, 2);
    // Enter in an amount field presses nothing.
    Load(CreateFile("a.ss0", StateBytes(kNEStenLayout, {{0, 1, 2, 3}, {1, 2, 3, 4}})), 2);
    CountOpens();
    SetFocus(form->txtWpnAmtLeo.Handle());
    Press(VK_RETURN);
    EXPECT_EQ(opens, 0);
    EXPECT_FALSE(SendMessageW(form->cmdLoad.Handle(), WM_QUERYUISTATE, 0, 0) & UISF_HIDEFOCUS);
}

TEST_F(KeyboardTest, AltF4ClosesTheEditor) {
    Press(VK_F4, VK_MENU);
    EXPECT_FALSE(IsWindow(form->Handle()));
    MSG quit;
    EXPECT_TRUE(PeekMessageW(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
}

} // namespace
} // namespace shellforge::test
