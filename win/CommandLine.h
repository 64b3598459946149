#pragma once
// What the program is started with: "Shellforge.exe FILE", from "Open with" or a drop on the .exe.
#include <string>
#include <string_view>

namespace shellforge::win {

// The first argument of the command line after the program's name, with its quotes taken off;
// empty when there is none. A path holds no quote, so quotes only group.
std::wstring FirstArgument(std::wstring_view arguments);

// name made absolute against the current folder; name itself if Windows cannot.
std::wstring FullPath(const std::wstring& name);

} // namespace shellforge::win
