// Shellforge: the process's entry point.
#include "Startup.h"

#include <windows.h>

#include <commctrl.h>

#include <cstdlib>

// The standard library's own terminate handler prints the exception's type, demangled, to a
// console that a GUI program does not have; its demangler alone would be a tenth of the .exe.
// Every exception is caught and shown, so this is only reached by a fault of ours.
void __gnu_cxx::__verbose_terminate_handler() {
    std::abort();
}

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR arguments, int) {
    // The standard controls, and the tooltips that the About links show.
    INITCOMMONCONTROLSEX controls{sizeof controls, ICC_STANDARD_CLASSES | ICC_WIN95_CLASSES};
    InitCommonControlsEx(&controls);

    shellforge::win::Application application(instance);
    return shellforge::RunShellforge(application, arguments);
}
