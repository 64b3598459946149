#pragma once
// Every call into shell32 goes through here: files dropped on a window, and handing an address
// to the shell.
#include <windows.h>

#include <shellapi.h>

#include <string>

namespace shellforge::win {

// The first file of a WM_DROPFILES drop, or nothing when there is none. Frees the drop.
std::wstring TakeFirstDroppedFile(HDROP drop);

// The shell's "open" action for target, without an owner window; true when it started.
bool ShellOpen(const std::wstring& target);

} // namespace shellforge::win
