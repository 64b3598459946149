#pragma once
#include <cstdint>
#include <string_view>

namespace shellforge {

// Text to integer, as the classic Windows class library did it: leading spaces, then either a
// signed decimal or an unsigned hexadecimal after "$", "x", "X", "0x" or "0X", and nothing after.
// Throws EConvertError with the whole text.
std::int32_t StrToInt(std::string_view text);

} // namespace shellforge
