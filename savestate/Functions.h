#pragma once
// One byte of a save-state file a call, the file opened and closed each time. The commands do not
// use these: each opens its file once, for all it reads and writes (StateFile.h).
#include "base/SharingRetry.h"

#include <cstdint>
#include <string>

namespace shellforge {

// The byte at Offset, 0 to 255. FileName is the full path, UTF-8.
// Throws EFOpenError, or EFileTooShort when the file has no byte there.
std::int32_t ReadStateByte(std::int32_t Offset, const std::string& FileName);

// Stores the low eight bits of Value at Offset (-1 becomes 255). A Value above 255 is skipped
// without opening the file. Throws EFOpenError, EFileTooShort (the file never grows) or
// EWriteError.
void WriteStateByte(std::int32_t Offset, const std::string& FileName, std::int32_t Value);

// The same with the caller's retry: a file busy for a moment is waited for as it allows.
std::int32_t ReadStateByte(std::int32_t Offset, const std::string& FileName, SharingRetry& retry);
void WriteStateByte(std::int32_t Offset, const std::string& FileName, std::int32_t Value,
                    SharingRetry& retry);

} // namespace shellforge
