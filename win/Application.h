#pragma once
// The application object: its title, the message loop, and the error box that every command's
// exception ends in.
#include "base/FullStop.h"
#include "win/SystemDlls.h"

#include <windows.h>

#include <exception>
#include <stdexcept>
#include <functional>
#include <string>

namespace shellforge::win {

class Form;

// The error box's full stop (base/FullStop.h), which the web edition adds as well.
using shellforge::WithFullStop;

class Application {
public:
    // Shows a message box; tests replace it to answer boxes that nobody can click.
    using MessageBoxFunction = std::function<int(HWND owner, const std::wstring& text,
                                                 const std::wstring& caption, UINT flags)>;
    // Whether Windows' high-contrast mode is on; tests replace it, since Wine cannot turn it on.
    using HighContrastFunction = std::function<bool()>;

    explicit Application(HINSTANCE instance);

    HINSTANCE Instance() const { return instance_; }
    const std::wstring& Title() const { return title_; }
    void SetTitle(std::wstring title) { title_ = std::move(title); }

    // The first form created; closing it ends the message loop.
    Form* MainForm() const { return mainForm_; }
    void AddForm(Form& form);

    // Runs the message loop until the main form is closed.
    int Run();
    // Handles the messages already waiting, as the loop would; for tests.
    void ProcessMessages();

    // Runs one command; an exception ends it and is shown in the error box.
    void RunCommand(const std::function<void()>& command) noexcept;
    void ShowException(const std::exception& error) noexcept;

    // The DLLs that commands load when they first need them.
    SystemDlls& Dlls() { return dlls_; }

    int MessageBox(HWND owner, const std::wstring& text, UINT flags);
    void SetMessageBoxFunction(MessageBoxFunction function) { messageBox_ = std::move(function); }

    bool HighContrast() const { return highContrast_(); }
    void SetHighContrastFunction(HighContrastFunction function) {
        highContrast_ = std::move(function);
    }

private:
    void Dispatch(MSG& message);

    HINSTANCE instance_;
    std::wstring title_;
    Form* mainForm_ = nullptr;
    MessageBoxFunction messageBox_;
    HighContrastFunction highContrast_;
    SystemDlls dlls_;
};

} // namespace shellforge::win
