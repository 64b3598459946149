#pragma once
// A top-level window in the style of a classic fixed-size dialog: fixed border, only the system
// menu and close box, button-face background, one font for all its controls, and a gradient
// title bar above its client area. Layout figures are at 96 DPI and scaled to the window's DPI.
#include "win/GradientCaption.h"
#include "win/Handles.h"
#include "win/Window.h"

#include <functional>
#include <string>
#include <vector>

namespace shellforge::win {

class Application;
class Control;

// The results a modal form closes with.
inline constexpr int mrNone = 0;
inline constexpr int mrOk = IDOK;
inline constexpr int mrCancel = IDCANCEL;

enum class FormPosition { DesktopCenter, MainFormCenter };

struct FormOptions {
    std::wstring caption;
    SIZE clientSize;       // below the title bar, at 96 DPI
    COLORREF captionStart; // the gradient's left colour
    FormPosition position; // where it first appears
};

class Form : public Window {
public:
    Form(Application& application, const FormOptions& options);

    static Form* FromHandle(HWND window);
    Application& App() const { return application_; }

    void Show();
    void Close();
    bool Visible() const;
    // Shows the form and waits until it sets a modal result; the other forms take no input
    // meanwhile. The form is hidden again, not destroyed.
    int ShowModal();
    void SetModalResult(int result) { modalResult_ = result; }
    int ModalResult() const { return modalResult_; }

    int Dpi() const { return dpi_; }
    HFONT Font() const { return font_.get(); }
    const GradientCaption& Caption() const { return caption_; }
    // The client area's origin: just below the title bar.
    POINT ClientOrigin() const { return {0, caption_.Height()}; }
    SIZE ClientSize() const;

    // Lets files be dropped on the form; onDrop gets the first one's path, as a command.
    void AcceptDroppedFiles(std::function<void(const std::wstring& file)> onDrop);

    // Controls register here to get an id, the font and their place at every DPI.
    int Adopt(Control& control);
    void Place(Control& control) const;

protected:
    LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
    void OnUnhandledException() noexcept override;

private:
    void ApplyDpi(int dpi);
    RECT FrameFor(POINT topLeft) const;
    void MoveToStartPosition();

    Application& application_;
    FormOptions options_;
    GradientCaption caption_;
    UniqueFont font_;
    UniqueIcon smallIcon_;
    UniqueIcon bigIcon_;
    std::vector<Control*> controls_;
    std::function<void(const std::wstring&)> onDrop_;
    HWND lastFocus_ = nullptr;
    int dpi_ = 96;
    int modalResult_ = mrNone;
    bool modal_ = false;
    bool shownBefore_ = false;
};

} // namespace shellforge::win
