#pragma once
// Thin wrappers over the standard controls. Each knows its place at 96 DPI, takes its font and
// its place from its form, and calls back into the form's handlers through a std::function.
// The window handles belong to their parents, which destroy them.
#include "win/Accessible.h"

#include <windows.h>

#include <functional>
#include <string>
#include <vector>

namespace shellforge::win {

class Form;

// Left, top, width and height in pixels at 96 DPI, relative to the parent's client area.
struct Bounds {
    int left, top, width, height;
};

class Control {
public:
    virtual ~Control();
    Control(const Control&) = delete;
    Control& operator=(const Control&) = delete;

    static Control* FromHandle(HWND window);

    HWND Handle() const { return hwnd_; }
    const Bounds& DesignBounds() const { return bounds_; }
    Form& Owner() const { return form_; }

    std::wstring Text() const;
    void SetText(const std::wstring& text);
    bool Enabled() const;
    virtual void SetEnabled(bool enabled);

    // What screen readers get beyond the system's answer; defaultAction runs as a command
    // when one asks for it (only with accessibility.defaultAction set).
    void SetAccessibility(Accessibility accessibility, std::function<void()> defaultAction = {});

    // Called by the form for the control's own WM_COMMAND notifications.
    virtual void OnCommand(WORD notification) { (void)notification; }
    // Called by the form after the control got its place and font, at every DPI.
    virtual void OnPlaced(int dpi) { (void)dpi; }
    // Called by the form each time before it shows; what it throws keeps the form hidden.
    virtual void OnShowing() {}
    // WM_CTLCOLORSTATIC: a brush to paint with, or nullptr for the default.
    virtual HBRUSH OnColour(HDC dc) {
        (void)dc;
        return nullptr;
    }

protected:
    Control(Form& form, HWND parent, const wchar_t* className, const std::wstring& text,
            DWORD style, DWORD exStyle, Bounds bounds);
    // A new size at 96 DPI, placed at once at the form's DPI.
    void SetDesignSize(SIZE size);

private:
    static LRESULT CALLBACK AccessibilitySubclass(HWND window, UINT message, WPARAM wParam,
                                                  LPARAM lParam, UINT_PTR id, DWORD_PTR self);

    Form& form_;
    Bounds bounds_;
    HWND hwnd_ = nullptr;
    Accessibility accessibility_;
    std::function<void()> defaultAction_;
    bool accessibilitySet_ = false;
};

class Button : public Control {
public:
    Button(Form& form, HWND parent, Bounds bounds, const std::wstring& caption);
    std::function<void()> onClick;
    void OnCommand(WORD notification) override;
};

// A group box is also the parent of the controls drawn inside it; disabling it disables them.
class GroupBox : public Control {
public:
    GroupBox(Form& form, HWND parent, Bounds bounds, const std::wstring& caption);
    void SetEnabled(bool enabled) override;
};

// A pick-only drop-down list.
class ComboBox : public Control {
public:
    ComboBox(Form& form, HWND parent, Bounds bounds, const std::vector<std::wstring>& items,
             int itemHeight);
    int Count() const;
    std::wstring Item(int index) const;
    // -1 when nothing is selected.
    int ItemIndex() const;
    // Any index outside the items selects nothing.
    void SetItemIndex(int index);
    void OnPlaced(int dpi) override;

private:
    int itemHeight_;
};

// A one-line edit field.
class Edit : public Control {
public:
    Edit(Form& form, HWND parent, Bounds bounds, int maxLength);
    // The limit binds typing only; SetText puts in any text.
    int MaxLength() const;
};

// Static text on the form's background.
class Label : public Control {
public:
    Label(Form& form, HWND parent, Bounds bounds, const std::wstring& text, DWORD style = SS_LEFT);
    HBRUSH OnColour(HDC dc) override;
};

// A label that fits its text, one line per line of text: sized again after every change of
// text and at every DPI. bounds gives its place; its size is measured.
class AutoSizeLabel : public Label {
public:
    AutoSizeLabel(Form& form, HWND parent, Bounds bounds, const std::wstring& text);
    void OnPlaced(int dpi) override;

private:
    static LRESULT CALLBACK Subclass(HWND window, UINT message, WPARAM wParam, LPARAM lParam,
                                     UINT_PTR id, DWORD_PTR self);
    void Fit();
};

} // namespace shellforge::win
