#pragma once
// The About box: the banner, the program's name, what it is for, and links to the web site
// and to e-mail. Created once at start-up and shown modally from the editor's About button.
#include "win/Controls.h"
#include "win/Form.h"
#include "win/Picture.h"
#include "win/WebLabel.h"

namespace shellforge::about {

class TfrmAboutNEStenRockNES : public win::Form {
public:
    explicit TfrmAboutNEStenRockNES(win::Application& application);

    void FormCreate();
    void cmdCloseClick();

    win::Picture Image1;
    win::AutoSizeLabel lblName;
    win::Label Label1;
    win::TWebLabel WebLabel1;
    win::TWebLabel WebLabel2;
    win::Button cmdClose;
};

} // namespace shellforge::about
