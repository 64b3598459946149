// Opening a save state without the dialog: by name on the command line ("Open with", a drop on
// the .exe) and by dropping it on the editor. The extension picks the layout.
#include "EditorFixture.h"
#include "FCEUXFiles.h"
#include "TestPlatform.h"

#include "savestate/FileTypes.h"
#include "win/CommandLine.h"
#include "win/Handles.h"
#include "win/Shell.h"

#include <shellapi.h>
#include <shlobj.h>

#include <new>

namespace shellforge::test {
namespace {

// Each pair is a raw command line and the first argument expected from it: leading spaces and tabs
// are skipped, quote marks are dropped wherever they appear, spaces inside quotes stay, and an
// unclosed quote runs to the end. For example `C:\"my saves"\a.rs0` gives `C:\my saves\a.rs0`.
TEST(CommandLine, FirstArgumentTakesQuotesOffAndStopsAtTheNextSpace) {
    const std::pair<const wchar_t*, const wchar_t*> cases[] = {
        {L"", L""},
        {L"   ", L""},
        {L"C:\\s\\a.ss0", L"C:\\s\\a.ss0"},
        {L"\"C:\\my saves\\a.rs0\"", L"C:\\my saves\\a.rs0"},
        {L"  \"C:\\my saves\\a.rs0\" \"C:\\b.ss0\"", L"C:\\my saves\\a.rs0"},
        {L"a.ss0 b.rs0", L"a.ss0"},
        {L"C:\\\"my saves\"\\a.rs0", L"C:\\my saves\\a.rs0"},
        {L"\"C:\\unclosed quote.ss0", L"C:\\unclosed quote.ss0"},
        {L"\ta.ss0\tb", L"a.ss0"},
    };
    // Streaming the narrowed input names the failing case in the test output.
    for (const auto& [arguments, first] : cases)
        EXPECT_EQ(win::FirstArgument(arguments), first) << Narrow(arguments);
}

// A drop as Explorer delivers it: the files' paths in one block the receiver frees.
void Drop(HWND window, const std::vector<std::string>& files) {
    // Names form a double-null-terminated list, so two files "a" and "b" become a\0b\0\0.
    std::wstring names;
    for (const auto& file : files)
        names += Widen(file) + L'\0';
    names += L'\0';
    // The header comes first and the wide names follow it directly in the same block.
    const std::size_t size = sizeof(DROPFILES) + names.size() * sizeof(wchar_t);
    // GHND allocates movable, zeroed memory; the block is not freed here because the window that
    // receives WM_DROPFILES takes it over.
    HGLOBAL block = GlobalAlloc(GHND, size);
    auto* drop = static_cast<DROPFILES*>(GlobalLock(block));
    // pFiles is the byte offset from the start of the header to the list, which matches the copy
    // placed right after the header.
    drop->pFiles = sizeof(DROPFILES);
    // fWide marks the names as UTF-16, so the receiver reads them as wide strings.
    drop->fWide = TRUE;
    std::copy(names.begin(), names.end(),
              reinterpret_cast<wchar_t*>(reinterpret_cast<char*>(drop) + sizeof(DROPFILES)));
    GlobalUnlock(block);
    // SendMessageW returns only after the window has handled the drop, so a test can check the
    // window right after Drop.
    SendMessageW(window, WM_DROPFILES, reinterpret_cast<WPARAM>(block), 0);
}

// DialogStart arranges a cancel for the Load dialog before clicking Load, so the click changes
// nothing and only records the file and filter index the dialog was given.
class OpenFileTest : public EditorTest {
protected:
    // Where Load's dialog would start now: its file and its type.
    std::pair<std::wstring, DWORD> DialogStart() {
        CancelOpen(form->cdcLoadRSS);
        Click(form->cmdLoad);
        return {lastRequestFile, lastRequest.nFilterIndex};
    }
};

TEST_F(OpenFileTest, DroppedFileOpensWithTheLayoutOfItsExtension) {
    // Without WS_EX_ACCEPTFILES the window would get no WM_DROPFILES at all.
    EXPECT_TRUE(GetWindowLongW(form->Handle(), GWL_EXSTYLE) & WS_EX_ACCEPTFILES);
    const auto nesten =
        CreateFile("drop.SS2", StateBytes(kNEStenLayout, {{1, 2, 3, 4}, {11, 22, 33, 44}}));
    const auto rocknes =
        CreateFile("drop.rs0", StateBytes(kRockNESLayout, {{4, 3, 2, 1}, {5, 6, 7, 8}}));

    // Only the first of several files.
    Drop(form->Handle(), {nesten, rocknes});
    EXPECT_EQ(Window(), (Shown{{1, 2, 3, 4}, {L"11", L"22", L"33", L"44"}, true}));
    EXPECT_EQ(form->CurrentType(), &kNEStenType);
    // The dialog starts at the dropped file with its type's filter index, 2 for NESten and 1 for
    // RockNES, even though the extension is upper case.
    EXPECT_EQ(DialogStart(), std::make_pair(Widen(nesten), DWORD{2}));

    Drop(form->Handle(), {rocknes});
    EXPECT_EQ(Window(), (Shown{{4, 3, 2, 1}, {L"5", L"6", L"7", L"8"}, true}));
    EXPECT_EQ(form->CurrentType(), &kRockNESType);
    EXPECT_EQ(DialogStart(), std::make_pair(Widen(rocknes), DWORD{1}));

    // The game RAM is edited so the FCEUX state should show weapon 3 and amount 77 for the first
    // character.
    Bytes ram = GameRam();
    ram[0x73] = 3;
    ram[0xA8] = 77;
    const auto fceux = CreateFile("drop.FC7", StateFile(StateBody(ram), true));
    Drop(form->Handle(), {fceux});
    EXPECT_EQ(Window().weapons[0], 3);
    EXPECT_EQ(Window().amounts[0], L"77");
    EXPECT_EQ(form->CurrentType(), FileTypeAt(3));
    EXPECT_EQ(DialogStart(), std::make_pair(Widen(fceux), DWORD{3}));
    // None of the three drops raised a message box.
    EXPECT_TRUE(boxes.empty());
}

TEST_F(OpenFileTest, RelativeNameIsMadeAFullPathFirst) {
    const auto file =
        CreateFile("rel.ss0", StateBytes(kNEStenLayout, {{0, 1, 0, 1}, {9, 8, 7, 6}}));
    wchar_t previous[MAX_PATH];
    GetCurrentDirectoryW(MAX_PATH, previous);
    // The relative name resolves against the test folder; the old directory is restored before any
    // check, so a failure cannot leave it changed for later tests.
    SetCurrentDirectoryW(dir.c_str());
    app.RunCommand([this] { form->OpenFile(L".\\sub\\..\\rel.ss0"); });
    SetCurrentDirectoryW(previous);
    EXPECT_TRUE(boxes.empty());
    EXPECT_EQ(Window(), (Shown{{0, 1, 0, 1}, {L"9", L"8", L"7", L"6"}, true}));
    // The stored name is the resolved full path, not the ".\sub\.." form that was passed in.
    EXPECT_EQ(form->CurrentFileName(), file);
    EXPECT_EQ(DialogStart(), std::make_pair(Widen(file), DWORD{2}));
}

TEST_F(OpenFileTest, RefusedOrUnreadableFileChangesNothing) {
    const auto good =
        CreateFile("good.rs1", StateBytes(kRockNESLayout, {{1, 1, 1, 1}, {7, 7, 7, 7}}));
    const auto backup = StateBytes(kRockNESLayout, {{2, 2, 2, 2}, {3, 3, 3, 3}});
    // The name ends in .bak, so its type is refused even though its bytes are a valid RockNES
    // state.
    const auto refused = CreateFile("a.rs0.bak", backup);
    const auto missing = Utf8(dir / "missing.ss0");
    Drop(form->Handle(), {good});
    ASSERT_TRUE(boxes.empty());
    // An unsaved edit made before the failed opens must still be shown afterwards, proving they
    // neither reload nor clear the window.
    Type(form->txtWpnAmtRaph, L"42");
    const Shown before = Window();
    const auto dialogBefore = DialogStart();

    const std::pair<std::string, std::wstring> cases[] = {
        {refused, win::WithFullStop(Widen(UnknownFileTypeMessage(refused)))},
        {missing, L"Cannot open file " + Widen(missing) + L"."},
    };
    for (const auto& [file, error] : cases) {
        SCOPED_TRACE(file);
        boxes.clear();
        Drop(form->Handle(), {file});
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].text, error);
        // Only the icon and button bits are compared, so other flags may vary.
        EXPECT_EQ(boxes[0].flags & (MB_ICONMASK | MB_TYPEMASK), UINT(MB_ICONERROR | MB_OK));
        EXPECT_EQ(Window(), before);
        EXPECT_EQ(form->CurrentFileName(), good);
        EXPECT_EQ(DialogStart(), dialogBefore);
        EXPECT_NE(boxes[0].text.find(Widen(file)), std::wstring::npos) << "names the file";
    }
    // A refused file is left untouched on disk.
    EXPECT_EQ(Contents(refused), backup);
}

// The weapons and amounts another process's editor shows, in character order.
Shown ShownBy(HWND editor) {
    // Combo boxes and edits fill the first four weapons and amounts in the order Descendants
    // yields them; any beyond four are ignored.
    Shown shown{};
    std::size_t weapon = 0, amount = 0;
    for (HWND child : Descendants(editor)) {
        wchar_t name[32] = L"";
        GetClassNameW(child, name, 32);
        if (lstrcmpiW(name, L"ComboBox") == 0 && weapon < 4) {
            shown.weapons[weapon++] = static_cast<int>(SendMessageW(child, CB_GETCURSEL, 0, 0));
        } else if (lstrcmpiW(name, L"Edit") == 0 && amount < 4) {
            // GetWindowText would not ask another process's edit for its text.
            wchar_t text[8] = L"";
            // The 8-character buffer includes the terminating null, so at most seven characters
            // are read.
            SendMessageW(child, WM_GETTEXT, 8, reinterpret_cast<LPARAM>(text));
            shown.amounts[amount++] = text;
        }
    }
    // Editability is taken from the editor's first child window alone.
    shown.editable = IsWindowEnabled(GetWindow(editor, GW_CHILD)) != FALSE;
    return shown;
}

// The editor, run as its own process and read from outside.
class RunningEditor {
public:
    // The editor is expected three folders above this test program, and it runs in the given
    // folder so relative names in its arguments resolve there.
    RunningEditor(const std::wstring& arguments, const fs::path& folder) {
        wchar_t self[MAX_PATH];
        GetModuleFileNameW(nullptr, self, MAX_PATH);
        const fs::path exe =
            fs::path(self).parent_path().parent_path().parent_path() / "Shellforge.exe";
        std::wstring command = L"\"" + exe.wstring() + L"\" " + arguments;
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        // If the process cannot start, started_ stays false: WaitUntilShown returns an empty Shown
        // and the destructor does nothing.
        started_ = CreateProcessW(exe.c_str(), command.data(), nullptr, nullptr, FALSE, 0, nullptr,
                                  folder.c_str(), &startup, &info_) != FALSE;
    }
    ~RunningEditor() {
        if (!started_)
            return;
        if (window_)
            PostMessageW(window_, WM_CLOSE, 0, 0);
        // The editor gets ten seconds to close after WM_CLOSE and is terminated after that, so a
        // stuck editor cannot hang the test run.
        if (WaitForSingleObject(info_.hProcess, 10000) != WAIT_OBJECT_0) {
            ADD_FAILURE() << "the editor did not end";
            TerminateProcess(info_.hProcess, 1);
        }
        CloseHandle(info_.hProcess);
        CloseHandle(info_.hThread);
    }
    RunningEditor(const RunningEditor&) = delete;
    RunningEditor& operator=(const RunningEditor&) = delete;

    // What the editor's window shows once it shows expected, or at last after 20 s.
    Shown WaitUntilShown(const Shown& expected) {
        Shown shown{};
        // 400 tries of 50 ms each make the 20 s limit.
        for (int wait = 0; started_ && wait < 400; ++wait) {
            if (!window_)
                window_ = Find();
            // Its controls come up one by one: read until the whole window agrees.
            if (window_ && (shown = ShownBy(window_)) == expected)
                break;
            Sleep(50);
        }
        return shown;
    }

private:
    struct Search {
        DWORD process;
        HWND found;
    };
    // A named CALLBACK: a lambda would get the wrong calling convention on 32-bit Windows.
    static BOOL CALLBACK FindEditor(HWND window, LPARAM param) {
        auto& s = *reinterpret_cast<Search*>(param);
        DWORD process = 0;
        GetWindowThreadProcessId(window, &process);
        wchar_t name[32] = L"", title[32] = L"";
        GetClassNameW(window, name, 32);
        GetWindowTextW(window, title, 32);
        if (process == s.process && std::wstring(name) == L"ShellforgeForm" &&
            std::wstring(title) == L"Shellforge") {
            s.found = window;
            return FALSE;
        }
        return TRUE;
    }

    HWND Find() const {
        Search search{info_.dwProcessId, nullptr};
        EnumWindows(FindEditor, reinterpret_cast<LPARAM>(&search));
        return search.found;
    }

    PROCESS_INFORMATION info_{};
    bool started_ = false;
    HWND window_ = nullptr;
};

TEST_F(OpenFileTest, ProgramStartsWithTheFileNamedOnItsCommandLine) {
    form.reset(); // only the started editor's window
    CreateFile("start up.Ss1", StateBytes(kNEStenLayout, {{4, 0, 3, 1}, {1, 20, 30, 99}}));
    // The second argument should be ignored, since only the first one opens.
    RunningEditor editor(L"\"start up.Ss1\" \"ignored.rs0\"", dir);
    const Shown expected{{4, 0, 3, 1}, {L"1", L"20", L"30", L"99"}, true};
    EXPECT_EQ(editor.WaitUntilShown(expected), expected);
}

// shell32 as far as a drop needs it: a query that fails by throwing, and the free it owes.
int finishedDrops = 0;
// These fakes stand in for shell32: the query always throws, and the finish only counts its calls.
UINT WINAPI ThrowingDragQuery(HDROP, UINT, LPWSTR, UINT) {
    throw std::bad_alloc();
}
void WINAPI CountingDragFinish(HDROP) {
    ++finishedDrops;
}

TEST(DroppedFiles, ADropIsFreedEvenWhenReadingItThrows) {
    win::Shell32Functions shell{};
    shell.DragQueryFileW = ThrowingDragQuery;
    shell.DragFinish = CountingDragFinish;
    finishedDrops = 0;
    // The handle value 1 is never read by either fake.
    EXPECT_THROW(win::TakeFirstDroppedFile(shell, reinterpret_cast<HDROP>(1)), std::bad_alloc);
    // DragFinish must run exactly once even though reading the drop threw.
    EXPECT_EQ(finishedDrops, 1);
}

} // namespace
} // namespace shellforge::test
