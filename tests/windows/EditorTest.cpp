/*
 * Drives the editor window through the fixture's helpers and checks what a user would see. It
 * covers the layout, fonts and tab order at start, how the open dialog is asked for and answered,
 * and what Load shows for each file type. It also checks that cancelled or failed loads and Close
 * leave the files and the window untouched. Most tests read the fixture's record of the last open
 * request (lastRequest, its title, filter and file). The last two run the real dialog and answer
 * it from a thread timer that fires inside the dialog's modal loop; what the timer saw goes into a
 * global struct that the test reads after Click returns.
 */
#include "EditorFixture.h"
#include "TestPlatform.h"

#include <commctrl.h>

#include <set>

namespace shellforge::test {
namespace {

// A full stop is added only when the last character's code is above '.' (0x2E). So 'r', '0' and
// '7' get one, while '.', '!' (0x21), a space (0x20) and '-' (0x2D) do not, and an empty text
// stays empty.
TEST(ErrorBox, AddsAFullStopOnlyAfterCharactersThatSortAboveIt) {
    const std::pair<const wchar_t*, const wchar_t*> cases[] = {
        {L"Stream write error", L"Stream write error."},
        {L"'' is not a valid integer value", L"'' is not a valid integer value."},
        {L"Cannot open file C:\\a.ss0", L"Cannot open file C:\\a.ss0."},
        {L"value 7", L"value 7."},
        {L"Done.", L"Done."},
        {L"Wow!", L"Wow!"},
        {L"trailing ", L"trailing "},
        {L"dash-", L"dash-"},
        {L"", L""},
    };
    for (const auto& [text, shown] : cases)
        EXPECT_EQ(win::WithFullStop(text), shown);
}

TEST_F(EditorTest, StartsAsTheClassicWindowWithNothingToEdit) {
    const HWND window = form->Handle();
    EXPECT_EQ(form->Caption().StartColour(), RGB(143, 182, 207));
    const SIZE client = FormClientSize(window, form->Caption().Height());
    EXPECT_EQ(client.cx, 445);
    EXPECT_EQ(client.cy, 229);
    const LONG style = GetWindowLongW(window, GWL_STYLE);
    EXPECT_TRUE(style & WS_SYSMENU);
    // A fixed frame: there is a system menu, but no minimize or maximize box and no sizing border.
    EXPECT_FALSE(style & (WS_MINIMIZEBOX | WS_MAXIMIZEBOX | WS_THICKFRAME));
    wchar_t title[64];
    GetWindowTextW(window, title, 64);
    EXPECT_STREQ(title, L"Shellforge");

    struct Expected {
        const win::Control* control;
        const wchar_t* text;
        RECT place;
        bool enabled;
    };
    // The caption lies inside the client area (the hit tests further down find it there), so each
    // top-level control's top and bottom are shifted down by its height; Save, for example, spans
    // 8 to 33 below it.
    const int top = form->Caption().Height();
    const Expected top_level[] = {
        {&form->cmdSave, L"Save", {336, top + 8, 441, top + 33}, false},
        {&form->cmdLoad, L"Load", {336, top + 40, 441, top + 65}, true},
        {&form->cmdClose, L"Close", {336, top + 72, 441, top + 97}, true},
        {&form->cmdAbout, L"About", {336, top + 104, 441, top + 129}, true},
        {&form->grpLeo.group, L"Leonardo", {8, top + 8, 329, top + 57}, false},
        {&form->grpRaphael.group, L"Raphael", {8, top + 64, 329, top + 113}, false},
        {&form->grpMike.group, L"Michaelangelo", {8, top + 120, 329, top + 169}, false},
        {&form->grpDonatello.group, L"Donatello", {8, top + 176, 329, top + 225}, false},
    };
    // Creation order is the tab order.
    HWND child = GetWindow(window, GW_CHILD);
    // ASSERT rather than EXPECT: once one handle is out of place, every later comparison would be
    // off by one, so the loop stops there.
    for (const auto& e : top_level) {
        ASSERT_EQ(child, e.control->Handle()) << "tab order at " << Narrow(e.text);
        child = GetWindow(child, GW_HWNDNEXT);
        EXPECT_EQ(e.control->Text(), e.text);
        // Rectangles are left, top, right, bottom; Save is 336 to 441 wide (105 pixels) and 25
        // high.
        const RECT place = PlaceInParent(e.control->Handle());
        EXPECT_TRUE(EqualRect(&e.place, &place)) << Narrow(e.text);
        // Save and all four groups start disabled: before a load there is nothing to save or edit.
        EXPECT_EQ(e.control->Enabled(), e.enabled) << Narrow(e.text);
    }

    // Each group box holds exactly its own three children, in this creation order: the recharge
    // button, the weapon list, then the amount field. Their places are relative to the group, so
    // they are the same for all four groups.
    for (std::size_t i = 0; i < 4; ++i) {
        const HWND group = Groups()[i]->Handle();
        const std::array<const win::Control*, 3> inside{RechargeButtons()[i], Weapons()[i],
                                                        Amounts()[i]};
        const RECT places[] = {{224, 16, 313, 41}, {8, 16, 153, 38}, {160, 16, 217, 38}};
        HWND next = GetWindow(group, GW_CHILD);
        for (std::size_t k = 0; k < 3; ++k) {
            ASSERT_EQ(next, inside[k]->Handle());
            next = GetWindow(next, GW_HWNDNEXT);
            // Each inner control must be a tab stop, yet start disabled.
            EXPECT_TRUE(GetWindowLongW(inside[k]->Handle(), GWL_STYLE) & WS_TABSTOP);
            EXPECT_FALSE(inside[k]->Enabled());
            const RECT place = PlaceInParent(inside[k]->Handle());
            EXPECT_TRUE(EqualRect(&place, &places[k])) << "group " << i << " control " << k;
        }
        EXPECT_EQ(RechargeButtons()[i]->Text(), L"Recharge Health");
        // The list index is the weapon code stored in the file. The unknown-codes test shows codes
        // 0 to 4 selected directly and anything above shown as no selection.
        EXPECT_EQ(Weapons()[i]->Count(), 5);
        const wchar_t* items[] = {L"None", L"Shuriken", L"3-Way Shuriken", L"Boomerang", L"Kai"};
        for (int k = 0; k < 5; ++k)
            EXPECT_EQ(Weapons()[i]->Item(k), items[k]);
        // -1 means no item is selected, which is how both an empty window and an unknown code
        // show.
        EXPECT_EQ(Weapons()[i]->ItemIndex(), -1);
        // Drop-down list style, so the user can only pick an item, never type one.
        EXPECT_TRUE(GetWindowLongW(Weapons()[i]->Handle(), GWL_STYLE) & CBS_DROPDOWNLIST);
        EXPECT_EQ(Amounts()[i]->Text(), L"");
        // This two-character limit is what the typing test pushes against.
        EXPECT_EQ(Amounts()[i]->MaxLength(), 2);
    }

    // Arial 8 pt in the ANSI character set, on the window and on every control.
    std::vector<HWND> all = Descendants(window);
    all.insert(all.begin(), window);
    // One window, eight top-level controls and three inside each of the four groups: 1 + 8 + 12 =
    // 21 windows.
    EXPECT_EQ(all.size(), 1u + 8u + 12u);
    for (HWND w : all) {
        LOGFONTW font{};
        ASSERT_TRUE(GetObjectW(reinterpret_cast<HFONT>(SendMessageW(w, WM_GETFONT, 0, 0)),
                               sizeof font, &font));
        // A negative height is the character height in pixels; at 96 dots per inch, 8 pt is 8 × 96
        // / 72 ≈ 10.7, which rounds to 11.
        EXPECT_EQ(font.lfHeight, -11);
        EXPECT_STREQ(font.lfFaceName, L"Arial");
        EXPECT_EQ(font.lfCharSet, ANSI_CHARSET);
    }
}

TEST_F(EditorTest, TypingIntoAnAmountStopsAtTwoCharacters) {
    // Filter index 1 is RockNES's type, matching the RockNES layout of these bytes.
    const auto file = CreateFile("a.rs0", StateBytes(kRockNESLayout, {{0, 1, 2, 3}, {1, 2, 3, 4}}));
    Load(file, 1);
    // The limit applies to what is typed, so the third character is dropped: typing 123 leaves 12.
    Type(form->txtWpnAmtMike, L"123");
    EXPECT_EQ(form->txtWpnAmtMike.Text(), L"12");
}

TEST_F(EditorTest, OpenDialogAsksForASaveStateAndRemembersTheLastOne) {
    const auto file = CreateFile("b.ss3", StateBytes(kNEStenLayout, {{0, 0, 0, 0}, {0, 0, 0, 0}}));
    Load(file, 2);
    EXPECT_EQ(lastRequestTitle, L"Please choose a save state");
    using namespace std::string_literals;
    // Uses the s suffix so the embedded NULs stay in the string; a plain literal would stop at the
    // first NUL.
    const std::wstring today =
        L"FCEUX Save State\0*.fc0;*.fc1;*.fc2;*.fc3;*.fc4;*.fc5;*.fc6;*.fc7;*.fc8;*.fc9;*.fcs\0"
        L"Nestopia Save State\0*.nst;*.ns1;*.ns2;*.ns3;*.ns4;*.ns5;*.ns6;*.ns7;*.ns8;*.ns9\0"
        L"RetroArch Save State\0*.state;*.state1;*.state2;*.state3;*.state4;*.state5;*.state6;"
        L"*.state7;*.state8;*.state9;*.state1?;*.state2?;*.state3?;*.state4?;*.state5?;*.state6?;"
        L"*.state7?;*.state8?;*.state9?;*.state1??;*.state2??;*.state3??;*.state4??;*.state5??;"
        L"*.state6??;*.state7??;*.state8??;*.state9??;*.state.auto\0"
        L"Mednafen Save State\0*.mc0;*.mc1;*.mc2;*.mc3;*.mc4;*.mc5;*.mc6;*.mc7;*.mc8;*.mc9\0"
        L"Mesen Save State\0*.mss;*.mst\0"s;
    // The first two entries get an explicit length for the same reason: 18 + 1 + 5 + 1 + 17 + 1 +
    // 5 + 1 = 49 characters.
    EXPECT_EQ(lastRequestFilter,
              std::wstring(L"RockNES Save State\0*.rs*\0NESten Save State\0*.ss*\0", 49) + today);
    // Zero before the first choice; after a load through filter 2, the next request starts at 2
    // (checked below).
    EXPECT_EQ(lastRequest.nFilterIndex, 0u);
    EXPECT_EQ(lastRequestFile, L"");
    EXPECT_EQ(lastRequest.lpstrInitialDir, nullptr);
    EXPECT_EQ(lastRequest.lpstrDefExt, nullptr);
    EXPECT_EQ(lastRequest.hwndOwner, form->Handle());
    const DWORD flags = lastRequest.Flags;
    EXPECT_TRUE(flags & OFN_HIDEREADONLY);
    EXPECT_TRUE(flags & OFN_ENABLESIZING);
    // Windows would otherwise keep the chosen folder in use for the rest of the run.
    EXPECT_TRUE(flags & OFN_NOCHANGEDIR);
    // Neither existence check is asked for, so a missing file reaches the editor, which reports it
    // in its own box (see the failed-load test).
    EXPECT_FALSE(flags & (OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_ALLOWMULTISELECT));

    // The dialog is cancelled here, but the request still carries what it was given: the last
    // loaded file and its type index.
    CancelOpen(form->cdcLoadRSS);
    Click(form->cmdLoad);
    EXPECT_EQ(lastRequestFile, Widen(file));
    EXPECT_EQ(lastRequest.nFilterIndex, 2u);
}

TEST_F(EditorTest, LoadShowsTheLayoutOfTheChosenFileType) {
    // One file, two layouts: the file type alone decides which bytes are shown.
    auto bytes = StateBytes(kRockNESLayout, {{1, 2, 3, 4}, {10, 20, 30, 99}});
    // NESten offsets are written over the RockNES bytes (codes 4, 3, 2, 1 and amounts 50 to 53),
    // so each layout reads a different set from the same file.
    for (std::size_t i = 0; i < 4; ++i) {
        bytes[static_cast<std::size_t>(kNEStenLayout[i].weaponCode)] =
            static_cast<unsigned char>(4 - i);
        bytes[static_cast<std::size_t>(kNEStenLayout[i].weaponAmount)] =
            static_cast<unsigned char>(50 + i);
    }
    const auto file = CreateFile("both.rs0", bytes);

    Load(file, 1);
    EXPECT_EQ(Window(), (Shown{{1, 2, 3, 4}, {L"10", L"20", L"30", L"99"}, true}));
    EXPECT_EQ(form->CurrentType(), &kRockNESType);
    // The same .rs0 file is loaded through filter 2, so the extension plays no part in choosing
    // the layout.
    Load(file, 2);
    EXPECT_EQ(Window(), (Shown{{4, 3, 2, 1}, {L"50", L"51", L"52", L"53"}, true}));
    EXPECT_EQ(form->CurrentType(), &kNEStenType);
    EXPECT_EQ(form->CurrentFileName(), file);
    // Loading only reads: the bytes on disk are unchanged and no box came up.
    EXPECT_EQ(Contents(file), bytes);
    EXPECT_TRUE(boxes.empty());
}

TEST_F(EditorTest, UnknownCodesShowNoWeaponAndBigAmountsAllTheirDigits) {
    // Codes 5 and 255 are past the five items (0 to 4), so those lists show no selection. The
    // amounts 100 and 255 show all three digits, since the two-character limit binds only typing.
    const auto file =
        CreateFile("odd.ss0", StateBytes(kNEStenLayout, {{5, 255, 0, 4}, {100, 255, 0, 9}}));
    Load(file, 2);
    EXPECT_EQ(Window(), (Shown{{-1, -1, 0, 4}, {L"100", L"255", L"0", L"9"}, true}));
}

TEST_F(EditorTest, CancelledLoadKeepsEverything) {
    // With nothing loaded, a cancelled dialog changes nothing: no selections, empty amounts, and
    // the flag still false.
    CancelOpen(form->cdcLoadRSS);
    Click(form->cmdLoad);
    EXPECT_EQ(Window(), (Shown{{-1, -1, -1, -1}, {}, false}));

    const auto file = CreateFile("a.rs0", StateBytes(kRockNESLayout, {{0, 1, 2, 3}, {1, 2, 3, 4}}));
    Load(file, 1);
    Pick(form->cbWeaponsDon, 0);
    Type(form->txtWpnAmtLeo, L"42");
    // Edits made after a load survive a cancelled dialog, and so do the current file and type.
    const Shown edited = Window();
    CancelOpen(form->cdcLoadRSS);
    Click(form->cmdLoad);
    EXPECT_EQ(Window(), edited);
    EXPECT_EQ(form->CurrentFileName(), file);
    EXPECT_EQ(form->CurrentType(), &kRockNESType);
    EXPECT_TRUE(boxes.empty());
}

TEST_F(EditorTest, FailedLoadShowsTheErrorAndLeavesTheWindowAsItWas) {
    const auto good =
        CreateFile("good.rs0", StateBytes(kRockNESLayout, {{1, 1, 1, 1}, {7, 7, 7, 7}}));
    // Long enough for the weapon codes, too short for the amounts.
    const auto shortFile = CreateFile("short.ss0", std::vector<unsigned char>(190, 1));
    // This file is never created, so opening it fails.
    const auto missing = Utf8(dir / "missing.ss0");
    const auto held =
        CreateFile("held.ss0", StateBytes(kNEStenLayout, {{2, 2, 2, 2}, {9, 9, 9, 9}}));

    struct Case {
        std::string file;
        int filterIndex;
        std::wstring error;
    };
    // Each error names the full path. The short file's message names offset 191, which its 190
    // bytes (offsets 0 to 189) do not reach.
    const Case cases[] = {
        {missing, 2, L"Cannot open file " + Widen(missing) + L"."},
        {held, 2, L"Cannot open file " + Widen(held) + L"."},
        {shortFile, 1,
         L"The file " + Widen(shortFile) + L" is too short: it has no byte at offset 191."},
    };
    // Both runs must leave the window as it was: the first from the empty start, the second while
    // showing the good file, which also stays the current file name.
    for (bool afterGoodLoad : {false, true}) {
        if (afterGoodLoad)
            Load(good, 1);
        for (const auto& c : cases) {
            SCOPED_TRACE(c.file);
            const Shown before = Window();
            // Cleared per case, so the count below is of this load's boxes alone.
            boxes.clear();
            {
                // The other process holds the file only while this block runs, so the load of held
                // at the end succeeds.
                OtherProcessHolding emulator(held);
                Load(c.file, c.filterIndex);
            }
            ASSERT_EQ(boxes.size(), 1u);
            EXPECT_EQ(boxes[0].text, c.error);
            EXPECT_EQ(boxes[0].caption, L"Shellforge");
            // Only the icon and button bits are compared: an error icon with a single OK button.
            EXPECT_EQ(boxes[0].flags & (MB_ICONMASK | MB_TYPEMASK), UINT(MB_ICONERROR | MB_OK));
            EXPECT_EQ(Window(), before);
            EXPECT_EQ(form->CurrentFileName(), afterGoodLoad ? good : "");
        }
    }
    // Every command still works after an error box.
    Load(held, 2);
    // The hold is gone, so held loads and its values are shown.
    EXPECT_EQ(Window(), (Shown{{2, 2, 2, 2}, {L"9", L"9", L"9", L"9"}, true}));
}

TEST_F(EditorTest, CloseEndsTheProgramWithoutWriting) {
    const auto bytes = StateBytes(kRockNESLayout, {{1, 2, 3, 4}, {5, 6, 7, 8}});
    const auto file = CreateFile("a.rs0", bytes);
    Load(file, 1);
    Type(form->txtWpnAmtLeo, L"99");
    // Close destroys the window and posts WM_QUIT without saving, so the typed 99 never reaches
    // the file.
    Click(form->cmdClose);
    EXPECT_FALSE(IsWindow(form->Handle()));
    MSG quit;
    EXPECT_TRUE(PeekMessageW(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
    EXPECT_EQ(Contents(file), bytes);
    EXPECT_TRUE(boxes.empty());
}

TEST_F(EditorTest, TitleBarMovesTheWindowAndItsCloseBoxEndsTheProgram) {
    // Half the caption height gives a y inside the caption band at the top of the client area.
    const int middle = (form->Caption().Height()) / 2;
    POINT origin{0, 0};
    // WM_NCHITTEST takes screen coordinates, so client points are offset by origin.
    ClientToScreen(form->Handle(), &origin);
    auto hit = [&](int x) {
        return SendMessageW(form->Handle(), WM_NCHITTEST, 0,
                            MAKELPARAM(origin.x + x, origin.y + middle));
    };
    // x 200 is plain caption, x 5 is the system menu at the left, and x 437 (8 short of the
    // 445-wide client) is the close box.
    EXPECT_EQ(hit(200), HTCAPTION);
    EXPECT_EQ(hit(5), HTSYSMENU);
    EXPECT_EQ(hit(445 - 8), HTCLOSE);
    // y 100 lies below the caption, so it is client area.
    EXPECT_EQ(
        SendMessageW(form->Handle(), WM_NCHITTEST, 0, MAKELPARAM(origin.x + 200, origin.y + 100)),
        HTCLIENT);

    // Pressed, moved off and back, released on the box: the window closes.
    const LPARAM onBox = MAKELPARAM(445 - 8, middle);
    // The press on the close box takes screen coordinates, while the moves and the release below
    // carry client ones, like onBox.
    SendMessageW(form->Handle(), WM_NCLBUTTONDOWN, HTCLOSE,
                 MAKELPARAM(origin.x + 445 - 8, origin.y + middle));
    // The pointer leaves the box at (100, 100); coming back onto it before the release must still
    // close the window.
    SendMessageW(form->Handle(), WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(100, 100));
    SendMessageW(form->Handle(), WM_MOUSEMOVE, MK_LBUTTON, onBox);
    SendMessageW(form->Handle(), WM_LBUTTONUP, 0, onBox);
    // The messages that the close produces are handled here, before the window is checked.
    app.ProcessMessages();
    EXPECT_FALSE(IsWindow(form->Handle()));
    MSG quit;
    EXPECT_TRUE(PeekMessageW(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
}

// What the timer below saw of the real open dialog, and the name it types there.
struct RealDialog {
    // The full path that the timer types into the dialog's name field.
    std::wstring typed;
    std::wstring title;
    // Starts true, so a dialog the timer never found cannot pass the check that this box is
    // hidden.
    bool readOnlyBoxShown = true;
};
// Global because a timer callback gets no pointer to the test; each test resets it before use.
RealDialog realDialog;

// Wine's dialog has its controls right inside it; the one of Windows Vista and later nests
// them, so both are searched at any depth.
HWND FindById(HWND parent, int id) {
    // Returns the first match in Descendants' order, or nullptr when no window has that ID.
    for (HWND window : Descendants(parent))
        if (GetDlgCtrlID(window) == id)
            return window;
    return nullptr;
}

// Finds the first descendant whose class is Edit, compared without regard to case. The
// eight-character buffer holds the four letters and the terminator; longer names are cut to seven
// characters, so they never match.
HWND FindEdit(HWND parent) {
    for (HWND window : Descendants(parent)) {
        wchar_t name[8] = L"";
        GetClassNameW(window, name, 8);
        if (lstrcmpiW(name, L"Edit") == 0)
            return window;
    }
    return nullptr;
}

// A named CALLBACK: a lambda would get the wrong calling convention on 32-bit Windows.
void CALLBACK AnswerOpenDialog(HWND, UINT, UINT_PTR id, DWORD) {
    // The timer fires every 200 ms from the dialog's modal loop; until a #32770 dialog with this
    // title exists, it does nothing and waits for the next tick.
    const HWND dialog = FindWindowW(L"#32770", L"Please choose a save state");
    if (!dialog)
        return;
    // The timer is killed as soon as the dialog is found, so the dialog is answered once.
    KillTimer(nullptr, id);
    wchar_t title[64];
    GetWindowTextW(dialog, title, 64);
    realDialog.title = title;
    const HWND readOnly = FindById(dialog, 0x410);
    // The readOnly control counts as shown only if it is found and visible; the test expects
    // OFN_HIDEREADONLY to keep it hidden.
    realDialog.readOnlyBoxShown = readOnly && IsWindowVisible(readOnly);
    // The type list, picked as the mouse picks: a change, then the end of the selection.
    if (const HWND types = FindById(dialog, 0x470)) {
        // Index 1 is the second type, NESten's; the dialog reports it one-based, as the
        // FilterIndex of 2 checked in the test.
        SendMessageW(types, CB_SETCURSEL, 1, 0);
        // CB_SETCURSEL sends no notifications, so both are sent to the list's parent, as a mouse
        // pick would cause.
        for (WORD notice : {CBN_SELCHANGE, CBN_SELENDOK})
            SendMessageW(GetParent(types), WM_COMMAND, MAKEWPARAM(0x470, notice),
                         reinterpret_cast<LPARAM>(types));
    }
    // The name field may be a combo box with an edit inside; the text goes into the inner edit
    // when there is one.
    HWND name = FindById(dialog, 0x47C);
    if (HWND inner = name ? FindEdit(name) : nullptr)
        name = inner;
    SetWindowTextW(name, realDialog.typed.c_str());
    // Posted rather than sent, so the dialog's own loop handles OK after this callback has
    // returned.
    PostMessageW(dialog, WM_COMMAND, IDOK, 0);
}

// The real dialog, answered from a timer as a user would: type the name, pick the type, OK.
TEST_F(EditorTest, RealOpenDialogLoadsTheChosenFile) {
    const auto file =
        CreateFile("real.ss1", StateBytes(kNEStenLayout, {{3, 3, 3, 3}, {12, 34, 56, 78}}));
    // The file's path is to be typed; the title starts unknown and the read-only box is assumed
    // shown until the timer sees otherwise.
    realDialog = {Widen(file), L"", true};
    // A thread timer with no window: its callback runs from any message loop on this thread,
    // including the dialog's modal one.
    const UINT_PTR timer = SetTimer(nullptr, 0, 200, AnswerOpenDialog);
    // Click returns only after the dialog has closed and the load has run.
    Click(form->cmdLoad);
    // Killed here as well, in case the dialog never appeared and the callback never killed it.
    KillTimer(nullptr, timer);
    EXPECT_EQ(realDialog.title, L"Please choose a save state");
    EXPECT_FALSE(realDialog.readOnlyBoxShown);
    EXPECT_EQ(form->cdcLoadRSS.FilterIndex, 2);
    EXPECT_EQ(Window(), (Shown{{3, 3, 3, 3}, {L"12", L"34", L"56", L"78"}, true}));
    // The focus comes back to Load, so the keyboard goes on where it was.
    EXPECT_EQ(GetFocus(), form->cmdLoad.Handle());
}

// What the timer below read from the real dialog's list of files.
struct ListedFiles {
    bool shown = false;    // the dialog came up
    bool readable = false; // with a list view to read
    std::set<std::wstring> names;
    // Counts the ticks that found the list view but no items in it.
    int ticks = 0;
};
ListedFiles listedFiles;

// Like AnswerOpenDialog, returns until the titled dialog exists, then reads the names from its
// list view and cancels.
void CALLBACK ReadOpenDialogList(HWND, UINT, UINT_PTR id, DWORD) {
    const HWND dialog = FindWindowW(L"#32770", L"Please choose a save state");
    if (!dialog)
        return;
    listedFiles.shown = true;
    HWND list = nullptr;
    // The loop does not stop at a match, so the last list view among the descendants is used.
    for (HWND window : Descendants(dialog)) {
        wchar_t name[16] = L"";
        GetClassNameW(window, name, 16);
        if (lstrcmpiW(name, L"SysListView32") == 0)
            list = window;
    }
    const int count = list ? static_cast<int>(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0)) : 0;
    // The folder may still be being read: a few more ticks before taking an empty list.
    if (list && count == 0 && ++listedFiles.ticks < 10)
        return;
    KillTimer(nullptr, id);
    // A list view that was found counts as readable even if it stayed empty, so the test then
    // fails on the names rather than skipping.
    listedFiles.readable = list != nullptr;
    for (int i = 0; i < count; ++i) {
        wchar_t text[MAX_PATH] = L"";
        LVITEMW item{};
        item.iSubItem = 0;
        item.pszText = text;
        item.cchTextMax = MAX_PATH;
        // Column 0 holds each displayed name, copied into text up to MAX_PATH characters.
        SendMessageW(list, LVM_GETITEMTEXTW, static_cast<WPARAM>(i),
                     reinterpret_cast<LPARAM>(&item));
        listedFiles.names.insert(text);
    }
    // Cancelled, so nothing is loaded and Click returns.
    PostMessageW(dialog, WM_COMMAND, IDCANCEL, 0);
}

// The RetroArch type lists every numbered slot up to 999, and not the thumbnails beside them.
TEST_F(EditorTest, RealOpenDialogListsRetroArchSlotsPastNine) {
    // Nine names that must be listed, covering one-, two- and three-digit slots and the auto slot.
    const std::set<std::wstring> slots{L"t.state",    L"t.state1",   L"t.state9",
                                       L"t.state10",  L"t.state42",  L"t.state99",
                                       L"t.state100", L"t.state999", L"t.state.auto"};
    for (const auto& name : slots)
        CreateFile(Narrow(name), {0});
    // Files that must not be listed: thumbnails, near-miss extensions and other emulators' files.
    for (const char* other : {"t.state1.png", "t.state10.png", "t.state.auto.png", "t.states",
                              "t.state.bak", "t.srm", "t.nst"})
        CreateFile(other, {0});
    // Where a load left the dialog: this folder, and RetroArch's type.
    form->cdcLoadRSS.FileName = Widen(Utf8(dir / "t.state10"));
    form->cdcLoadRSS.FilterIndex = 5;
    // Reset so that nothing from an earlier run of the callback carries over.
    listedFiles = {};
    const UINT_PTR timer = SetTimer(nullptr, 0, 200, ReadOpenDialogList);
    Click(form->cmdLoad);
    KillTimer(nullptr, timer);
    // Stops if the dialog never came up, since the rest would have nothing to read.
    ASSERT_TRUE(listedFiles.shown);
    if (!listedFiles.readable)
        GTEST_SKIP() << "this dialog shows its files in a view other than a list view";
    // Set equality: every slot is listed and nothing else.
    EXPECT_EQ(listedFiles.names, slots);
}

} // namespace
} // namespace shellforge::test
