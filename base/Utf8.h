#pragma once
// The core keeps text as UTF-8; Windows wants UTF-16. Built for Windows only.
#include <string>

namespace shellforge {

std::wstring Widen(const std::string& utf8);
std::string Narrow(const std::wstring& wide);

} // namespace shellforge
