#pragma once
// Every call into shell32 goes through here: files dropped on a window, and handing an address
// to the shell. shell32 is loaded on the first of them; each throws when it cannot be.
#include "win/SystemDlls.h"

#include <windows.h>

#include <shellapi.h>

#include <string>

namespace shellforge::win {

// The first file of a WM_DROPFILES drop, or nothing when there is none. Frees the drop.
std::wstring TakeFirstDroppedFile(SystemDlls& dlls, HDROP drop);
// The same with shell32's functions at hand; tests give their own.
std::wstring TakeFirstDroppedFile(const Shell32Functions& shell, HDROP drop);

// The shell's "open" action for target, without an owner window; true when it started.
bool ShellOpen(SystemDlls& dlls, const std::wstring& target);

} // namespace shellforge::win
