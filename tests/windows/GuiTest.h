#pragma once
// Drives real windows in this process: clicks, typing and picks go through the controls'
// own messages. Only the modal boxes are answered here, since nobody can click them.
#include "win/Application.h"
#include "win/Controls.h"
#include "win/OpenDialog.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace shellforge::test {

namespace fs = std::filesystem;

struct ShownBox {
    HWND owner;
    std::wstring text;
    std::wstring caption;
    UINT flags;
};

class GuiTest : public ::testing::Test {
protected:
    GuiTest();
    ~GuiTest() override;
    // After a failure, a picture of the screen into the folder SHELLFORGE_TEST_SCREENSHOTS names.
    void TearDown() override;

    // Every message box the program showed, in order; each was answered with OK.
    std::vector<ShownBox> boxes;
    win::Application app;
    std::filesystem::path dir;

    static void Click(const win::Control& button);
    static void Type(const win::Control& edit, const std::wstring& text);
    static void Pick(const win::ComboBox& list, int index);
    // Handles whatever is waiting in the message queue.
    static void PumpMessages();

    // A save state in dir with the given bytes.
    std::string CreateFile(const std::string& name, const std::vector<unsigned char>& bytes) const;
    std::vector<unsigned char> Contents(const std::string& fileName) const;

    // Makes the open dialog accept fileName under the given file-type entry, or be cancelled.
    void AcceptOpen(win::OpenDialog& dialog, const std::string& fileName, int filterIndex);
    void CancelOpen(win::OpenDialog& dialog);
    // What the program asked the dialog for, the last time it ran.
    OPENFILENAMEW lastRequest{};
    std::wstring lastRequestFile;
    std::wstring lastRequestFilter;
    std::wstring lastRequestTitle;
};

// Places relative to the parent's client area, in pixels.
RECT PlaceInParent(HWND control);
// The client area of a form, below its title bar.
SIZE FormClientSize(HWND form, int captionHeight);
// Every window inside window, at any depth, in the system's order.
std::vector<HWND> Descendants(HWND window);

} // namespace shellforge::test
