/*
 * Holds the program's title, its main form, and two replaceable functions: the message box and the
 * high-contrast check. Run and ProcessMessages both send each message through Dispatch, which
 * hands keys to IsDialogMessageW when the active window is a Form. RunCommand catches any
 * exception from a command and shows it with ShowException, in a task-modal box that carries the
 * title.
 */
#include "win/Application.h"

#include "base/Utf8.h"
#include "win/Form.h"

namespace shellforge::win {

// The high-contrast check queries the system on each call and gives false if the query fails.
Application::Application(HINSTANCE instance)
    : instance_(instance), messageBox_([](HWND owner, const std::wstring& text,
                                          const std::wstring& caption, UINT flags) {
          return ::MessageBoxW(owner, text.c_str(), caption.c_str(), flags);
      }),
      highContrast_([] {
          HIGHCONTRASTW contrast{sizeof contrast, 0, nullptr};
          return SystemParametersInfoW(SPI_GETHIGHCONTRAST, sizeof contrast, &contrast, 0) &&
                 (contrast.dwFlags & HCF_HIGHCONTRASTON);
      }) {}

void Application::AddForm(Form& form) {
    // Only the first form becomes the main form; later calls change nothing.
    if (!mainForm_)
        mainForm_ = &form;
}

int Application::Run() {
    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0)
        Dispatch(message);
    // The exit code is WM_QUIT's wParam. GetMessageW returning -1 also ends the loop.
    return static_cast<int>(message.wParam);
}

void Application::ProcessMessages() {
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        // WM_QUIT is posted again so it is not lost, and a later message loop still ends on it.
        if (message.message == WM_QUIT) {
            PostQuitMessage(static_cast<int>(message.wParam));
            return;
        }
        Dispatch(message);
    }
}

void Application::Dispatch(MSG& message) {
    // Tab, Enter and Esc move between and press controls, as in any dialog.
    HWND active = GetActiveWindow();
    if (active && Form::FromHandle(active) && IsDialogMessageW(active, &message))
        return;
    TranslateMessage(&message);
    DispatchMessageW(&message);
}

void Application::RunCommand(const std::function<void()>& command) noexcept {
    try {
        command();
    } catch (const std::exception& error) {
        ShowException(error);
    } catch (...) {
        // Exceptions that are not std::exception get the generic text.
        ShowException(std::runtime_error("Unexpected error"));
    }
}

void Application::ShowException(const std::exception& error) noexcept {
    try {
        // Task-modal: every window of the program waits for the box.
        MessageBox(nullptr, WithFullStop(Widen(error.what())), MB_OK | MB_ICONERROR | MB_TASKMODAL);
    } catch (...) {
    }
}

int Application::MessageBox(HWND owner, const std::wstring& text, UINT flags) {
    return messageBox_(owner, text, title_, flags);
}

} // namespace shellforge::win
