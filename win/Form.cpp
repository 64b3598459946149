#include "win/Form.h"

#include "win/Application.h"
#include "win/Controls.h"
#include "win/Dpi.h"
#include "win/Shell.h"

#include "ResourceIds.h"

#include <stdexcept>

namespace shellforge::win {
namespace {

constexpr wchar_t kClassName[] = L"ShellforgeForm";
// No WS_CAPTION: the gradient caption is drawn in the window's own area.
constexpr DWORD kStyle = WS_POPUP | WS_DLGFRAME | WS_SYSMENU | WS_CLIPCHILDREN;
constexpr DWORD kExStyle = WS_EX_CONTROLPARENT | WS_EX_DLGMODALFRAME;
// The form's font, Arial 8 pt: its pixel height at 96 DPI, scaled like the layout.
constexpr int kFontHeight = 11;

WNDCLASSEXW FormClass(HINSTANCE instance) {
    WNDCLASSEXW windowClass{};
    windowClass.hInstance = instance;
    windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    windowClass.hIcon = static_cast<HICON>(LoadImageW(
        instance, MAKEINTRESOURCEW(IDI_MAIN), IMAGE_ICON, 0, 0, LR_DEFAULTSIZE | LR_SHARED));
    windowClass.hIconSm = static_cast<HICON>(
        LoadImageW(instance, MAKEINTRESOURCEW(IDI_MAIN), IMAGE_ICON, 16, 16, LR_SHARED));
    return windowClass;
}

// A named CALLBACK: a lambda would get the wrong calling convention on 32-bit Windows.
BOOL CALLBACK CollectEnabledWindow(HWND window, LPARAM list) {
    if (IsWindowVisible(window) && IsWindowEnabled(window))
        reinterpret_cast<std::vector<HWND>*>(list)->push_back(window);
    return TRUE;
}

} // namespace

Form::Form(Application& application, const FormOptions& options)
    : application_(application), options_(options),
      caption_(options.captionStart, 128, [this] { return application_.HighContrast(); }) {
    // Every later form is owned by the main one: no taskbar button of its own, always above it,
    // and brought to the front with it.
    const Form* main = application.MainForm();
    Create(kClassName, FormClass(application.Instance()), kExStyle, options.caption.c_str(), kStyle,
           {0, 0, 100, 100}, main ? main->Handle() : nullptr);
    if (!hwnd_)
        throw std::runtime_error("Cannot create the window");
    application_.AddForm(*this);
    ApplyDpi(DpiOf(hwnd_));
}

Form* Form::FromHandle(HWND window) {
    wchar_t name[32];
    if (!window || !GetClassNameW(window, name, 32) || lstrcmpW(name, kClassName) != 0)
        return nullptr;
    return static_cast<Form*>(reinterpret_cast<Window*>(GetWindowLongPtrW(window, GWLP_USERDATA)));
}

SIZE Form::ClientSize() const {
    return {Scale(options_.clientSize.cx, dpi_), Scale(options_.clientSize.cy, dpi_)};
}

RECT Form::FrameFor(POINT topLeft) const {
    const SIZE client = ClientSize();
    RECT frame =
        WindowRectForClient({client.cx, client.cy + caption_.Height()}, kStyle, kExStyle, dpi_);
    OffsetRect(&frame, topLeft.x - frame.left, topLeft.y - frame.top);
    return frame;
}

void Form::ApplyDpi(int dpi) {
    dpi_ = dpi;
    caption_.SetDpi(dpi);
    // The icons at this DPI's sizes, so that neither the title bar nor the taskbar stretches one.
    auto loadIcon = [this](int size) {
        return static_cast<HICON>(LoadImageW(application_.Instance(), MAKEINTRESOURCEW(IDI_MAIN),
                                             IMAGE_ICON, size, size, 0));
    };
    // The old font and icons stay alive in these until every window has the new ones.
    UniqueIcon smallIcon(loadIcon(caption_.IconSize()));
    UniqueIcon bigIcon(loadIcon(SystemMetric(SM_CXICON, dpi)));
    // Arial in the ANSI character set, as the classic forms had it.
    UniqueFont font(CreateFontW(-Scale(kFontHeight, dpi), 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE,
                                ANSI_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS,
                                DEFAULT_QUALITY, DEFAULT_PITCH | FF_DONTCARE, L"Arial"));
    std::swap(smallIcon_, smallIcon);
    std::swap(bigIcon_, bigIcon);
    std::swap(font_, font);
    caption_.SetIcon(smallIcon_.get());
    SendMessageW(hwnd_, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(smallIcon_.get()));
    SendMessageW(hwnd_, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(bigIcon_.get()));
    for (Control* control : controls_)
        Place(*control);
    RECT current;
    GetWindowRect(hwnd_, &current);
    const RECT frame = FrameFor({current.left, current.top});
    SetWindowPos(hwnd_, nullptr, frame.left, frame.top, frame.right - frame.left,
                 frame.bottom - frame.top, SWP_NOZORDER | SWP_NOACTIVATE);
    InvalidateRect(hwnd_, nullptr, TRUE);
}

void Form::AcceptDroppedFiles(std::function<void(const std::wstring& file)> onDrop) {
    onDrop_ = std::move(onDrop);
    SetWindowLongPtrW(hwnd_, GWL_EXSTYLE,
                      GetWindowLongPtrW(hwnd_, GWL_EXSTYLE) | WS_EX_ACCEPTFILES);
}

int Form::Adopt(Control& control) {
    controls_.push_back(&control);
    return 100 + static_cast<int>(controls_.size());
}

void Form::Place(Control& control) const {
    const Bounds& b = control.DesignBounds();
    const bool topLevel = GetParent(control.Handle()) == hwnd_;
    const POINT origin = topLevel ? ClientOrigin() : POINT{0, 0};
    SetWindowPos(control.Handle(), nullptr, origin.x + Scale(b.left, dpi_),
                 origin.y + Scale(b.top, dpi_), Scale(b.width, dpi_), Scale(b.height, dpi_),
                 SWP_NOZORDER | SWP_NOACTIVATE);
    SendMessageW(control.Handle(), WM_SETFONT, reinterpret_cast<WPARAM>(font_.get()), TRUE);
    control.OnPlaced(dpi_);
}

void Form::MoveToStartPosition() {
    const RECT frame = FrameFor({0, 0});
    const SIZE size{frame.right - frame.left, frame.bottom - frame.top};
    RECT area;
    Form* main = application_.MainForm();
    if (options_.position == FormPosition::MainFormCenter && main && main != this) {
        GetWindowRect(main->Handle(), &area);
    } else {
        MONITORINFO monitor{};
        monitor.cbSize = sizeof monitor;
        GetMonitorInfoW(MonitorFromWindow(hwnd_, MONITOR_DEFAULTTOPRIMARY), &monitor);
        area = monitor.rcWork;
    }
    const POINT topLeft{area.left + (area.right - area.left - size.cx) / 2,
                        area.top + (area.bottom - area.top - size.cy) / 2};
    SetWindowPos(hwnd_, nullptr, topLeft.x, topLeft.y, 0, 0,
                 SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void Form::Show() {
    const bool first = !shownBefore_;
    if (first) {
        shownBefore_ = true;
        MoveToStartPosition();
    }
    ShowWindow(hwnd_, SW_SHOW);
    SetForegroundWindow(hwnd_);
    // The focus stays visible, also before the first key press.
    SendMessageW(hwnd_, WM_CHANGEUISTATE, MAKEWPARAM(UIS_CLEAR, UISF_HIDEFOCUS | UISF_HIDEACCEL),
                 0);
    // The first enabled control in the tab order starts with the focus, as in a dialog.
    if (first || !GetFocus() || !IsChild(hwnd_, GetFocus()))
        if (HWND control = GetNextDlgTabItem(hwnd_, nullptr, FALSE))
            SetFocus(control);
}

bool Form::Visible() const {
    return IsWindowVisible(hwnd_) != FALSE;
}

void Form::Close() {
    SendMessageW(hwnd_, WM_CLOSE, 0, 0);
}

int Form::ShowModal() {
    // Every other enabled top-level window of ours waits until the form closes.
    std::vector<HWND> disabled;
    EnumThreadWindows(GetCurrentThreadId(), CollectEnabledWindow,
                      reinterpret_cast<LPARAM>(&disabled));
    for (HWND window : disabled)
        if (window != hwnd_)
            EnableWindow(window, FALSE);

    modal_ = true;
    modalResult_ = mrNone;
    Show();
    MSG message{};
    bool quit = false;
    while (modalResult_ == mrNone) {
        if (GetMessageW(&message, nullptr, 0, 0) <= 0) {
            quit = true;
            break;
        }
        if (!IsDialogMessageW(hwnd_, &message)) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
    }
    modal_ = false;
    // Enable the others before hiding, so that the window behind becomes active again.
    for (HWND window : disabled)
        if (window != hwnd_)
            EnableWindow(window, TRUE);
    ShowWindow(hwnd_, SW_HIDE);
    if (quit)
        PostQuitMessage(static_cast<int>(message.wParam));
    return modalResult_;
}

void Form::OnUnhandledException() noexcept {
    application_.ShowException(std::runtime_error("Unexpected error"));
}

LRESULT Form::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    LRESULT result = 0;
    if (caption_.HandleMessage(hwnd_, message, wParam, lParam, result))
        return result;
    switch (message) {
    case WM_PAINT: {
        PaintScope paint(hwnd_);
        caption_.Paint(hwnd_, paint.dc());
        return 0;
    }
    case WM_COMMAND:
        if (lParam) {
            if (Control* control = Control::FromHandle(reinterpret_cast<HWND>(lParam)))
                control->OnCommand(HIWORD(wParam));
        } else if (LOWORD(wParam) == IDOK) {
            // Enter presses the focused button.
            if (auto* button = dynamic_cast<Button*>(Control::FromHandle(GetFocus())))
                button->OnCommand(BN_CLICKED);
        } else if (LOWORD(wParam) == IDCANCEL && modal_) {
            SetModalResult(mrCancel); // Esc
        }
        return 0;
    case WM_ACTIVATE:
        // Keep the focus on the control that had it, as a dialog does.
        if (LOWORD(wParam) == WA_INACTIVE) {
            const HWND focus = GetFocus();
            if (focus && IsChild(hwnd_, focus))
                lastFocus_ = focus;
        } else if (!IsIconic(hwnd_)) {
            HWND focus = lastFocus_;
            if (!focus || !IsWindow(focus) || !IsWindowEnabled(focus) || !IsWindowVisible(focus))
                focus = GetNextDlgTabItem(hwnd_, nullptr, FALSE);
            if (focus)
                SetFocus(focus);
        }
        return 0;
    case WM_DROPFILES: {
        const std::wstring file = TakeFirstDroppedFile(reinterpret_cast<HDROP>(wParam));
        // Not while a modal box has the form disabled.
        if (onDrop_ && !file.empty() && IsWindowEnabled(hwnd_))
            application_.RunCommand([this, &file] { onDrop_(file); });
        return 0;
    }
    case WM_GETFONT:
        return reinterpret_cast<LRESULT>(font_.get());
    case WM_CLOSE:
        if (modal_)
            SetModalResult(mrCancel);
        else if (application_.MainForm() == this)
            DestroyWindow(hwnd_);
        else
            ShowWindow(hwnd_, SW_HIDE);
        return 0;
    case WM_DESTROY:
        if (application_.MainForm() == this)
            PostQuitMessage(0);
        return 0;
    case WM_DPICHANGED: {
        const RECT* suggested = reinterpret_cast<const RECT*>(lParam);
        SetWindowPos(hwnd_, nullptr, suggested->left, suggested->top, 0, 0,
                     SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        ApplyDpi(HIWORD(wParam));
        return 0;
    }
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLORBTN: {
        const HDC dc = reinterpret_cast<HDC>(wParam);
        if (Control* control = Control::FromHandle(reinterpret_cast<HWND>(lParam))) {
            if (HBRUSH brush = control->OnColour(dc))
                return reinterpret_cast<LRESULT>(brush);
        }
        // A plain window would get the window colour; we look like a dialog.
        SetBkColor(dc, GetSysColor(COLOR_BTNFACE));
        SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
        return reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_BTNFACE));
    }
    }
    return DefWindowProcW(hwnd_, message, wParam, lParam);
}

} // namespace shellforge::win
