/*
 * Builds the About box in its constructor: each control is placed on the form's window by a pixel
 * rectangle, the two web labels get their hover colour, the OK button is wired to cmdCloseClick,
 * and FormCreate fills in the name. The name is read from the application's title when the box is
 * built, so the title must be set before it, as Run does.
 */
#include "about/AboutNEStenRockNES.h"

#include "about/Links.h"
#include "win/Application.h"

#include "ResourceIds.h"

#include <string>

namespace shellforge::about {
namespace {

constexpr COLORREF kCaptionStart = RGB(255, 0, 0);
// The colour both web labels take on hover; applied to each in the constructor.
constexpr COLORREF kLinkHover = RGB(255, 0, 255);

// Wrapped by the label; each paragraph ends in an empty line.
constexpr wchar_t kDescription[] = L"Shellforge is a TMNT save state editor for Windows.\r\n"
                                   L"\r\n"
                                   L"This editor is for NESten and Rocknes Save States.\r\n"
                                   L"\r\n"
                                   L"I made this about box on 4/10/2001. I was pretty bored,\r\n"
                                   L"so I decided to change my boring about boxes.";

} // namespace

// The members are built in the order the header declares them, which is the order listed here.
// lblName starts with no size and no text; FormCreate gives it the title. WebLabel2's target takes
// the mailto: scheme, so following it opens a new mail message and not a page.
TfrmAboutNEStenRockNES::TfrmAboutNEStenRockNES(win::Application& application)
    : Form(application, {L"About", {315, 266}, kCaptionStart, win::FormPosition::MainFormCenter}),
      Image1(*this, Handle(), {0, 0, 313, 48}, IDR_BANNER),
      lblName(*this, Handle(), {8, 56, 0, 0}, L""),
      Label1(*this, Handle(), {8, 72, 297, 89}, kDescription),
      WebLabel1(*this, Handle(), {64, 168, 193, 33},
                std::wstring(L"Visit my site for more save state editors ") + kWebSite, kWebSite),
      WebLabel2(*this, Handle(), {56, 208, 209, 17},
                std::wstring(L"Or email me at: ") + kEmailAddress,
                std::wstring(L"mailto:") + kEmailAddress),
      cmdClose(*this, Handle(), {0, 230, 313, 33}, L"OK") {
    WebLabel1.SetHoverColour(kLinkHover);
    WebLabel2.SetHoverColour(kLinkHover);
    // The lambda keeps this, which is sound because the button is a member and dies with the form.
    cmdClose.onClick = [this] { cmdCloseClick(); };
    // Called last, once every control exists.
    FormCreate();
}

void TfrmAboutNEStenRockNES::FormCreate() {
    lblName.SetText(App().Title());
}

void TfrmAboutNEStenRockNES::cmdCloseClick() {
    SetModalResult(win::mrOk);
}

} // namespace shellforge::about
