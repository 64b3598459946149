#pragma once
// A link: blue, centred, word-wrapped text on the parent's background, with a hand cursor and
// its caption as a tooltip. It lights up under the mouse, shows the pressed colour while the
// left button is down, and hands its target to the shell when the button comes up. In high
// contrast it takes the system's link and selection colours instead of its own.
#include "win/Controls.h"

#include <functional>
#include <string>

namespace shellforge::win {

class WebLabel : public Control {
public:
    static constexpr COLORREF kNormalColour = RGB(0, 0, 255);
    static constexpr COLORREF kDefaultPressedColour = RGB(255, 0, 0);
    static constexpr wchar_t kBrowserError[] = L"Unable to load browser";

    WebLabel(Form& form, HWND parent, Bounds bounds, const std::wstring& caption,
             const std::wstring& target);
    ~WebLabel() override;

    // The caption is also the tooltip.
    std::wstring Caption() const { return Text(); }
    void SetCaption(const std::wstring& caption);
    const std::wstring& Target() const { return target_; }
    void SetTarget(std::wstring target) { target_ = std::move(target); }
    COLORREF HoverColour() const { return hoverColour_; }
    void SetHoverColour(COLORREF colour) { hoverColour_ = colour; }
    COLORREF PressedColour() const { return pressedColour_; }
    void SetPressedColour(COLORREF colour) { pressedColour_ = colour; }

    // The colour the text is drawn in now, outside high contrast.
    COLORREF TextColour() const { return colour_; }
    HWND Tooltip() const { return tooltip_; }

    // Raised when the shell could not open the target; nothing is shown without a handler.
    std::function<void(const std::wstring& message)> onError;

private:
    static LRESULT CALLBACK Subclass(HWND window, UINT message, WPARAM wParam, LPARAM lParam,
                                     UINT_PTR id, DWORD_PTR self);
    LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam);
    void Paint(HDC dc) const;
    void SetTextColour(COLORREF colour);
    void MouseEntered();
    void MouseLeft();
    void Open();

    std::wstring target_;
    COLORREF hoverColour_ = kNormalColour;
    COLORREF pressedColour_ = kDefaultPressedColour;
    COLORREF colour_ = kNormalColour;
    // The colour to go back to when the button comes up.
    COLORREF remembered_ = kNormalColour;
    bool hovering_ = false;
    bool pressed_ = false;
    // Owned: destroyed with the label.
    HWND tooltip_ = nullptr;
};

using TWebLabel = WebLabel;

} // namespace shellforge::win
