/*
 * Wraps the standard Win32 controls for a Form. Each Control registers with its form for a command
 * id, creates its child window at zero size, stores a pointer to itself in a window property, and
 * lets the form place it and set its font. The form later finds the Control from a window handle
 * to pass on commands and colour requests. Subclass procedures add accessibility answers,
 * group-box forwarding and label auto-sizing, and each removes itself on WM_NCDESTROY.
 */
#include "win/Controls.h"

#include "win/Application.h"
#include "win/Dpi.h"
#include "win/Form.h"
#include "win/Handles.h"

#include <commctrl.h>

namespace shellforge::win {
namespace {

// The property under which each control window keeps its Control pointer, read back by FromHandle.
constexpr wchar_t kControlProperty[] = L"Shellforge.Control";

// Children of a group box notify the group box; pass that on to the form, as a dialog expects.
LRESULT CALLBACK ForwardToForm(HWND window, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR,
                               DWORD_PTR) {
    switch (message) {
    case WM_COMMAND:
    case WM_NOTIFY:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLORSTATIC:
        // GA_ROOT reaches the form through any depth of nested group boxes.
        return SendMessageW(GetAncestor(window, GA_ROOT), message, wParam, lParam);
    case WM_ERASEBKGND: {
        // The button class leaves a group box's inside unpainted.
        RECT inside;
        GetClientRect(window, &inside);
        FillRect(reinterpret_cast<HDC>(wParam), &inside, GetSysColorBrush(COLOR_BTNFACE));
        // Returning nonzero tells Windows the background is already erased.
        return 1;
    }
    case WM_NCDESTROY:
        RemoveWindowSubclass(window, ForwardToForm, 0);
        break;
    }
    return DefSubclassProc(window, message, wParam, lParam);
}

} // namespace

Control::Control(Form& form, HWND parent, const wchar_t* className, const std::wstring& text,
                 DWORD style, DWORD exStyle, Bounds bounds)
    : form_(form), bounds_(bounds) {
    // The id from Adopt becomes the child's menu handle, so it must come before the window exists;
    // with Form::Adopt the first control gets 101.
    const int id = form.Adopt(*this);
    // Created at zero size: Place gives the position, size and font at the form's DPI.
    hwnd_ = CreateWindowExW(exStyle, className, text.c_str(), WS_CHILD | WS_VISIBLE | style, 0, 0,
                            0, 0, parent, reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)),
                            form.App().Instance(), nullptr);
    SetPropW(hwnd_, kControlProperty, this);
    // Runs inside Control's constructor, so Place reaches only Control::OnPlaced; a derived
    // control that overrides OnPlaced must call its own version itself.
    form.Place(*this);
}

void Control::SetDesignSize(SIZE size) {
    bounds_.width = size.cx;
    bounds_.height = size.cy;
    form_.Place(*this);
}

Control::~Control() {
    // The form may already have destroyed the window, and then there is nothing left to detach.
    if (IsWindow(hwnd_)) {
        RemovePropW(hwnd_, kControlProperty);
        // The window outlives us a little: its form destroys it.
        if (accessibilitySet_)
            RemoveWindowSubclass(hwnd_, AccessibilitySubclass, 0);
    }
}

void Control::SetAccessibility(Accessibility accessibility, std::function<void()> defaultAction) {
    accessibility_ = std::move(accessibility);
    defaultAction_ = std::move(defaultAction);
    // The subclass is installed once; later calls only replace the data it reads through this
    // pointer.
    if (!accessibilitySet_)
        SetWindowSubclass(hwnd_, AccessibilitySubclass, 0, reinterpret_cast<DWORD_PTR>(this));
    accessibilitySet_ = true;
}

LRESULT CALLBACK Control::AccessibilitySubclass(HWND window, UINT message, WPARAM wParam,
                                                LPARAM lParam, UINT_PTR, DWORD_PTR self) {
    auto* control = reinterpret_cast<Control*>(self);
    switch (message) {
    case WM_GETOBJECT: {
        LRESULT result = 0;
        // When AnswerGetObject returns true its result is returned; otherwise the default
        // procedure gives the system's answer.
        if (AnswerGetObject(control->form_.App().Dlls(), window, wParam, lParam,
                            control->accessibility_, result))
            return result;
        break;
    }
    case kDefaultActionMessage:
        // Runs through the application's RunCommand, and only when a default action was given.
        if (control->defaultAction_)
            control->form_.App().RunCommand(control->defaultAction_);
        return 0;
    case WM_NCDESTROY:
        RemoveWindowSubclass(window, AccessibilitySubclass, 0);
        // Clears the flag so the destructor does not try to remove a subclass that is already
        // gone.
        control->accessibilitySet_ = false;
        break;
    }
    return DefSubclassProc(window, message, wParam, lParam);
}

Control* Control::FromHandle(HWND window) {
    // A window without the property, one not made by a Control, gives nullptr.
    return static_cast<Control*>(GetPropW(window, kControlProperty));
}

std::wstring Control::Text() const {
    // One more character for the NUL; the resize then keeps only what GetWindowTextW copied.
    std::wstring text(static_cast<size_t>(GetWindowTextLengthW(hwnd_)) + 1, L'\0');
    text.resize(
        static_cast<size_t>(GetWindowTextW(hwnd_, text.data(), static_cast<int>(text.size()))));
    return text;
}

void Control::SetText(const std::wstring& text) {
    SetWindowTextW(hwnd_, text.c_str());
}

bool Control::Enabled() const {
    return IsWindowEnabled(hwnd_) != FALSE;
}

void Control::SetEnabled(bool enabled) {
    EnableWindow(hwnd_, enabled);
}

Button::Button(Form& form, HWND parent, Bounds bounds, const std::wstring& caption)
    : Control(form, parent, L"BUTTON", caption, WS_TABSTOP | BS_PUSHBUTTON, 0, bounds) {}

void Button::OnCommand(WORD notification) {
    // Only clicks count, and only when onClick is set; the handler runs through RunCommand.
    if (notification == BN_CLICKED && onClick)
        Owner().App().RunCommand(onClick);
}

GroupBox::GroupBox(Form& form, HWND parent, Bounds bounds, const std::wstring& caption)
    : Control(form, parent, L"BUTTON", caption, BS_GROUPBOX | WS_CLIPSIBLINGS, WS_EX_CONTROLPARENT,
              bounds) {
    // With this subclass, notifications from the controls inside reach the form's HandleMessage.
    SetWindowSubclass(Handle(), ForwardToForm, 0, 0);
}

void GroupBox::SetEnabled(bool enabled) {
    Control::SetEnabled(enabled);
    // Only direct children are walked, so a group box nested inside passes the state on through
    // its own window messages only if it is a GroupBox too.
    for (HWND child = GetWindow(Handle(), GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT))
        EnableWindow(child, enabled);
}

ComboBox::ComboBox(Form& form, HWND parent, Bounds bounds, const std::vector<std::wstring>& items,
                   int itemHeight)
    : Control(form, parent, L"COMBOBOX", L"", WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST, 0,
              bounds),
      itemHeight_(itemHeight) {
    for (const auto& item : items)
        SendMessageW(Handle(), CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(item.c_str()));
    // Called here because the base constructor's Place could not reach this override.
    OnPlaced(form.Dpi());
}

void ComboBox::OnPlaced(int dpi) {
    // The selection field keeps the designed height; the drop-down list shows every item.
    const int fieldHeight = Scale(DesignBounds().height, dpi);
    // wParam -1 sets the selection field's height, 0 the list items'; a 21-pixel field at 144 DPI
    // scales to 31, giving 25.
    SendMessageW(Handle(), CB_SETITEMHEIGHT, static_cast<WPARAM>(-1), fieldHeight - 6);
    SendMessageW(Handle(), CB_SETITEMHEIGHT, 0, Scale(itemHeight_, dpi));
    SendMessageW(Handle(), CB_SETMINVISIBLE, 8, 0);
    RECT rect;
    GetWindowRect(Handle(), &rect);
    // The window height of a drop-down list includes its list: 3 items of 16 at 120 DPI give (3 +
    // 1) * 20 = 80 below the field.
    const int listHeight = (Count() + 1) * Scale(itemHeight_, dpi);
    SetWindowPos(Handle(), nullptr, 0, 0, rect.right - rect.left, fieldHeight + listHeight,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

int ComboBox::Count() const {
    return static_cast<int>(SendMessageW(Handle(), CB_GETCOUNT, 0, 0));
}

std::wstring ComboBox::Item(int index) const {
    const auto length = SendMessageW(Handle(), CB_GETLBTEXTLEN, static_cast<WPARAM>(index), 0);
    // CB_ERR, for an index outside the items, gives an empty string.
    if (length < 0)
        return {};
    std::wstring text(static_cast<size_t>(length) + 1, L'\0');
    SendMessageW(Handle(), CB_GETLBTEXT, static_cast<WPARAM>(index),
                 reinterpret_cast<LPARAM>(text.data()));
    // Drops the extra NUL slot, keeping exactly the item's characters.
    text.resize(static_cast<size_t>(length));
    return text;
}

int ComboBox::ItemIndex() const {
    return static_cast<int>(SendMessageW(Handle(), CB_GETCURSEL, 0, 0));
}

void ComboBox::SetItemIndex(int index) {
    // An index such as 5 with 3 items sends -1, which clears the selection.
    SendMessageW(Handle(), CB_SETCURSEL, index >= 0 && index < Count() ? index : -1, 0);
}

Edit::Edit(Form& form, HWND parent, Bounds bounds, int maxLength)
    : Control(form, parent, L"EDIT", L"", WS_TABSTOP | ES_AUTOHSCROLL, WS_EX_CLIENTEDGE, bounds) {
    SendMessageW(Handle(), EM_SETLIMITTEXT, static_cast<WPARAM>(maxLength), 0);
}

int Edit::MaxLength() const {
    return static_cast<int>(SendMessageW(Handle(), EM_GETLIMITTEXT, 0, 0));
}

Label::Label(Form& form, HWND parent, Bounds bounds, const std::wstring& text, DWORD style)
    : Control(form, parent, L"STATIC", text, style | SS_NOPREFIX, 0, bounds) {}

HBRUSH Label::OnColour(HDC dc) {
    // A transparent background lets the returned button-face brush show behind the text.
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
    return GetSysColorBrush(COLOR_BTNFACE);
}

AutoSizeLabel::AutoSizeLabel(Form& form, HWND parent, Bounds bounds, const std::wstring& text)
    : Label(form, parent, bounds, text, SS_LEFTNOWORDWRAP) {
    SetWindowSubclass(Handle(), Subclass, 0, reinterpret_cast<DWORD_PTR>(this));
    // Sized here because Control's constructor ran only Control::OnPlaced.
    Fit();
}

void AutoSizeLabel::OnPlaced(int dpi) {
    (void)dpi;
    Fit();
}

void AutoSizeLabel::Fit() {
    std::wstring text = Text();
    // An empty label keeps the height of one line.
    if (text.empty())
        text = L" ";
    // DT_CALCRECT only measures: from a zero rectangle it grows to the text's width and line
    // count.
    RECT extent{0, 0, 0, 0};
    {
        WindowDc dc(Handle());
        // The control's own font must be selected, or the measure would use the DC's default font.
        SelectObjectScope font(dc.get(),
                               reinterpret_cast<HGDIOBJ>(SendMessageW(Handle(), WM_GETFONT, 0, 0)));
        DrawTextW(dc.get(), text.c_str(), static_cast<int>(text.size()), &extent,
                  DT_CALCRECT | DT_NOPREFIX | DT_EXPANDTABS);
    }
    // extent starts at 0,0, so right and bottom are the width and height.
    SetWindowPos(Handle(), nullptr, 0, 0, extent.right, extent.bottom,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

LRESULT CALLBACK AutoSizeLabel::Subclass(HWND window, UINT message, WPARAM wParam, LPARAM lParam,
                                         UINT_PTR, DWORD_PTR self) {
    switch (message) {
    case WM_SETTEXT: {
        // The default runs first so that Fit reads the new text through Text().
        const LRESULT result = DefSubclassProc(window, message, wParam, lParam);
        try {
            reinterpret_cast<AutoSizeLabel*>(self)->Fit();
        } catch (...) {
            // Out of memory for the text: the label keeps its size; Windows must not see it.
        }
        return result;
    }
    case WM_NCDESTROY:
        // WM_NCDESTROY is the window's last message, so the subclass leaves with it.
        RemoveWindowSubclass(window, Subclass, 0);
        break;
    }
    return DefSubclassProc(window, message, wParam, lParam);
}

} // namespace shellforge::win
