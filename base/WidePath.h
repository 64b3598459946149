#pragma once
// The path that Windows opens for one of our UTF-8 file names. Built for Windows only.
#include <string>

namespace shellforge {

// Past MAX_PATH only the \\?\ form opens everywhere, long-path policy on or off.
std::wstring PathOf(const std::string& fileName);

} // namespace shellforge
