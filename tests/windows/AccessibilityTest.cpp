// What a screen reader gets from both windows, asked from another process as it would ask:
// tests/windows/ReadAccessible.cpp calls AccessibleObjectFromWindow on each control.
#include "FakeBrowser.h"
#include "Wine.h"
#include "AccessibleIdentity.h"
#include "GuiTest.h"

#include "about/AboutNEStenRockNES.h"
#include "base/Utf8.h"
#include "editor/TMNT.h"
#include "win/Handles.h"

#include <oleacc.h>

#include <fstream>
#include <map>
#include <memory>
#include <sstream>

namespace shellforge::test {
namespace {

struct Read {
    std::string name, role, description, defaultAction, state;
    std::string others; // "same", or where the other interfaces lead instead
};

std::wstring Hex(HWND window) {
    std::wostringstream text;
    text << std::hex << reinterpret_cast<UINT_PTR>(window);
    return text.str();
}

class AccessibilityTest : public GuiTest {
protected:
    AccessibilityTest() : editor(app) {
        editor.Show();
        box = std::make_unique<about::TfrmAboutNEStenRockNES>(app);
        editor.frmAboutNEStenRockNES = box.get();
    }

    // Runs ReadAccessible with (command, window) pairs, answering its requests meanwhile, and
    // returns what it read, by window.
    std::map<HWND, Read> FromOutside(const std::vector<std::pair<const wchar_t*, HWND>>& steps) {
        wchar_t self[MAX_PATH];
        GetModuleFileNameW(nullptr, self, MAX_PATH);
        const fs::path reader = fs::path(self).parent_path() / "ReadAccessible.exe";
        const fs::path output = dir / "accessible.txt";
        std::wstring command = L"\"" + reader.wstring() + L"\" \"" + output.wstring() + L"\"";
        for (const auto& [verb, window] : steps)
            command += L" " + std::wstring(verb) + L" " + Hex(window);
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        PROCESS_INFORMATION info{};
        if (!CreateProcessW(reader.c_str(), command.data(), nullptr, nullptr, FALSE, 0, nullptr,
                            nullptr, &startup, &info)) {
            ADD_FAILURE() << "cannot start ReadAccessible.exe";
            return {};
        }
        const win::UniqueKernelHandle process(info.hProcess);
        const win::UniqueKernelHandle thread(info.hThread);
        // Its requests come to this thread as messages. A new process of 32-bit Wine, emulated
        // on a busy 2-core machine, took more than 10 s to start and read every window; one left
        // waiting for answers that no longer come would block the tests after it.
        if (!PumpUntil([&] { return WaitForSingleObject(process.get(), 0) == WAIT_OBJECT_0; },
                       60000)) {
            ADD_FAILURE() << "ReadAccessible.exe did not end";
            TerminateProcess(process.get(), 1);
            WaitForSingleObject(process.get(), 10000);
        }
        DWORD status = 1;
        GetExitCodeProcess(process.get(), &status);
        EXPECT_EQ(status, 0u) << "every window answered";

        std::map<HWND, Read> read;
        std::ifstream in(output, std::ios::binary);
        for (std::string line; std::getline(in, line);) {
            std::istringstream fields(line);
            std::string window;
            Read r;
            std::getline(fields, window, '\t');
            std::getline(fields, r.name, '\t');
            std::getline(fields, r.role, '\t');
            std::getline(fields, r.description, '\t');
            std::getline(fields, r.defaultAction, '\t');
            std::getline(fields, r.state, '\t');
            std::getline(fields, r.others, '\t');
            read[reinterpret_cast<HWND>(std::stoull(window, nullptr, 16))] = r;
        }
        return read;
    }

    editor::TfrmTMNT editor;
    std::unique_ptr<about::TfrmAboutNEStenRockNES> box;
};

// The role that the system's own object gives the window, asked here in the same process.
std::string SystemRole(HWND window) {
    IAccessible* object = nullptr;
    if (FAILED(CreateStdAccessibleObject(window, OBJID_CLIENT, __uuidof(IAccessible),
                                         reinterpret_cast<void**>(&object))))
        return "(no object)";
    VARIANT self{};
    self.vt = VT_I4;
    self.lVal = CHILDID_SELF;
    VARIANT role{};
    const HRESULT result = object->get_accRole(self, &role);
    object->Release();
    return SUCCEEDED(result) && role.vt == VT_I4 ? std::to_string(role.lVal) : "(none)";
}

TEST_F(AccessibilityTest, EveryControlOfBothWindowsSaysWhatItIs) {
    box->Show();
    // A role of 0: the one the system gives. A description of "(none)": the system has none.
    struct Expected {
        HWND window;
        std::string name;
        long role = 0;
        std::string description = "(none)";
        std::string defaultAction = "";
    };
    std::vector<Expected> expected = {
        {editor.Handle(), "Shellforge"},
        {editor.cmdSave.Handle(), "Save"},
        {editor.cmdLoad.Handle(), "Load"},
        {editor.cmdClose.Handle(), "Close"},
        {editor.cmdAbout.Handle(), "About"},
        {box->Handle(), "About"},
        {box->cmdClose.Handle(), "OK"},
        {box->lblName.Handle(), "Shellforge"},
        {box->WebLabel1.Handle(),
         "Visit my site for more save state editors https://shellforge.example.org/",
         ROLE_SYSTEM_LINK, "(none)", "Jump"},
        {box->WebLabel2.Handle(), "Or email me at: shellforge@example.org", ROLE_SYSTEM_LINK,
         "(none)", "Jump"},
    };
    const std::pair<const editor::CharacterGroup*, std::string> characters[] = {
        {&editor.grpLeo, "Leonardo"},
        {&editor.grpRaphael, "Raphael"},
        {&editor.grpMike, "Michaelangelo"},
        {&editor.grpDonatello, "Donatello"},
    };
    for (const auto& [group, name] : characters) {
        expected.push_back({group->group.Handle(), name});
        expected.push_back({group->weapons.Handle(), name + " weapon"});
        expected.push_back({group->weaponAmount.Handle(), name + " weapon amount"});
        expected.push_back({group->rechargeHealth.Handle(), "Recharge Health", 0, name});
    }

    std::vector<std::pair<const wchar_t*, HWND>> steps;
    for (const Expected& e : expected)
        steps.push_back({L"read", e.window});
    const std::map<HWND, Read> read = FromOutside(steps);
    for (const Expected& e : expected) {
        SCOPED_TRACE(e.name);
        ASSERT_TRUE(read.count(e.window));
        const Read& r = read.at(e.window);
        EXPECT_EQ(r.name, e.name);
        EXPECT_EQ(r.role, e.role ? std::to_string(e.role) : SystemRole(e.window));
        EXPECT_EQ(r.description, e.description);
        // Asking for the window or the children must not unwrap the object.
        EXPECT_EQ(r.others, "same");
        if (!e.defaultAction.empty()) {
            EXPECT_EQ(r.defaultAction, e.defaultAction);
            EXPECT_TRUE(std::stol(r.state) & STATE_SYSTEM_LINKED);
        }
    }
    EXPECT_TRUE(boxes.empty());
}

// In the same process a client holds the object itself, not a proxy that may lack the other
// interfaces: asking it for its window or its children must not unwrap it.
TEST_F(AccessibilityTest, TheObjectKeepsItsIdentityThroughItsOtherInterfaces) {
    const std::pair<HWND, std::string> controls[] = {
        {editor.txtWpnAmtLeo.Handle(), "Leonardo weapon amount"},
        {editor.cbWeaponsDon.Handle(), "Donatello weapon"},
        {editor.cmdSave.Handle(), "Save"}};
    for (const auto& [window, name] : controls) {
        SCOPED_TRACE(name);
        IAccessible* object = nullptr;
        ASSERT_HRESULT_SUCCEEDED(
            AccessibleObjectFromWindow(window, static_cast<DWORD>(OBJID_CLIENT),
                                       __uuidof(IAccessible), reinterpret_cast<void**>(&object)));
        IOleWindow* oleWindow = nullptr;
        EXPECT_HRESULT_SUCCEEDED(
            object->QueryInterface(__uuidof(IOleWindow), reinterpret_cast<void**>(&oleWindow)));
        HWND answered = nullptr;
        if (oleWindow) {
            oleWindow->GetWindow(&answered);
            oleWindow->Release();
        }
        EXPECT_EQ(answered, window);
        EXPECT_EQ(SameThroughOthers(object, name), "same");
        object->Release();
    }
}

TEST_F(AccessibilityTest, LinksFollowedFromAScreenReaderOpenTheirAddresses) {
    if (!UnderWine())
        GTEST_SKIP() << kRealBrowser;
    FakeBrowser browser(dir);
    ASSERT_TRUE(browser.Usable());
    box->Show();
    FromOutside({{L"do", box->WebLabel1.Handle()}, {L"do", box->WebLabel2.Handle()}});
    const std::vector<std::string> expected{"https://shellforge.example.org/",
                                            "mailto:shellforge@example.org"};
    EXPECT_EQ(browser.WaitForAddresses(2), expected);
    EXPECT_TRUE(boxes.empty());
}

TEST_F(AccessibilityTest, WithoutOleaccTheSystemAnswersAndNothingIsShown) {
    // A box would come up in the middle of the screen reader's call, and at every call.
    app.Dlls().SetLoader([](const std::wstring&) -> HMODULE {
        SetLastError(ERROR_MOD_NOT_FOUND);
        return nullptr;
    });
    const std::map<HWND, Read> read =
        FromOutside({{L"read", editor.cmdLoad.Handle()}, {L"read", editor.cbWeaponsLeo.Handle()}});
    ASSERT_TRUE(read.count(editor.cmdLoad.Handle()));
    EXPECT_EQ(read.at(editor.cmdLoad.Handle()).name, "Load");
    EXPECT_TRUE(read.count(editor.cbWeaponsLeo.Handle()));
    EXPECT_TRUE(boxes.empty());
}

} // namespace
} // namespace shellforge::test
