#pragma once
// The program from its first window to its last message.
#include "win/Application.h"

namespace shellforge {

// Names the application, creates its windows in order, opens the file that the command line
// names and runs the message loop; returns the exit code. A window that cannot be created is
// reported in the error box and ends the program with a non-zero code.
int RunShellforge(win::Application& application, const wchar_t* arguments) noexcept;

} // namespace shellforge
