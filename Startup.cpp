#include "Startup.h"

#include "about/AboutNEStenRockNES.h"
#include "editor/TMNT.h"
#include "win/CommandLine.h"

#include <exception>
#include <stdexcept>

namespace shellforge {
namespace {

int Run(win::Application& application, const wchar_t* arguments) {
    application.SetTitle(L"Shellforge");

    // Created first, so the main window: closing it ends the program.
    editor::TfrmTMNT frmTMNT(application);
    frmTMNT.Show();
    // Hidden until About is clicked; lives as long as the program.
    about::TfrmAboutNEStenRockNES frmAboutNEStenRockNES(application);
    frmTMNT.frmAboutNEStenRockNES = &frmAboutNEStenRockNES;

    // "Shellforge.exe FILE", as "Open with" and a drop on the .exe start it.
    if (const std::wstring file = win::FirstArgument(arguments ? arguments : L""); !file.empty())
        application.RunCommand([&] { frmTMNT.OpenFile(file); });

    return application.Run();
}

} // namespace

int RunShellforge(win::Application& application, const wchar_t* arguments) noexcept {
    try {
        return Run(application, arguments);
    } catch (const std::exception& error) {
        application.ShowException(error);
    } catch (...) {
        application.ShowException(std::runtime_error("Unexpected error"));
    }
    return 1;
}

} // namespace shellforge
