#pragma once
// Windows opens a path of any length in the \\?\ form, with or without the long-path policy.
// That form is taken literally, so the conversion does first what Windows would have done.
// Portable, so that it is tested everywhere.
#include <string>

namespace shellforge {

// "C:\a\..\b" becomes "\\?\C:\b" and "\\server\share\b" becomes "\\?\UNC\server\share\b":
// / turns into \, runs of separators, . and .. parts are resolved (never above the drive or
// the share), and the last part loses its trailing dots and spaces. A path that is not
// absolute, is malformed or already has a \\?\ or \\.\ prefix comes back as it is, to open
// or fail as given.
std::wstring ExtendedLengthPath(const std::wstring& path);

} // namespace shellforge
