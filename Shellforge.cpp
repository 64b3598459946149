// Shellforge: names the application, creates its windows in order and runs the message loop.
#include "about/AboutNEStenRockNES.h"
#include "editor/TMNT.h"
#include "win/Application.h"
#include "win/CommandLine.h"

#include <windows.h>

#include <commctrl.h>

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR arguments, int) {
    // The standard controls, and the tooltips that the About links show.
    INITCOMMONCONTROLSEX controls{sizeof controls, ICC_STANDARD_CLASSES | ICC_WIN95_CLASSES};
    InitCommonControlsEx(&controls);

    shellforge::win::Application application(instance);
    application.SetTitle(L"Shellforge");

    // Created first, so the main window: closing it ends the program.
    shellforge::editor::TfrmTMNT frmTMNT(application);
    frmTMNT.Show();
    // Hidden until About is clicked; lives as long as the program.
    shellforge::about::TfrmAboutNEStenRockNES frmAboutNEStenRockNES(application);
    frmTMNT.frmAboutNEStenRockNES = &frmAboutNEStenRockNES;

    // "Shellforge.exe FILE", as "Open with" and a drop on the .exe start it.
    if (const std::wstring file = shellforge::win::FirstArgument(arguments ? arguments : L"");
        !file.empty())
        application.RunCommand([&] { frmTMNT.OpenFile(file); });

    return application.Run();
}
