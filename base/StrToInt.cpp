/*
 * Parses an int32. Parse skips leading spaces and chooses the form by its prefix. ParseHex accepts
 * one to eight significant hex digits and reinterprets them as signed. ParseDecimal allows one
 * sign and checks the magnitude against the signed range at every digit. StrToInt turns any
 * refusal into EConvertError that carries the whole text.
 */
#include "base/StrToInt.h"

#include "base/Errors.h"

#include <string>

namespace shellforge {
namespace {

int HexDigit(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

bool ParseHex(std::string_view digits, std::int32_t& result) {
    if (digits.empty())
        return false;
    std::uint32_t value = 0;
    for (char c : digits) {
        const int d = HexDigit(c);
        // A value above 0x0FFFFFFF before the shift already holds eight significant digits.
        // Leading zeros keep value at 0, so "$000000001" still parses as 1.
        if (d < 0 || value > 0x0FFFFFFFu) // a ninth significant digit
            return false;
        value = value << 4 | static_cast<std::uint32_t>(d);
    }
    // 0x80000000 and above wrap to negative values, as the original conversion did.
    result = static_cast<std::int32_t>(value);
    return true;
}

bool ParseDecimal(std::string_view text, std::int32_t& result) {
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    if (text.empty())
        return false;
    // The negative limit is one larger, so "-2147483648" is accepted while "2147483648" is
    // refused; the 64-bit value cannot overflow before the check.
    const std::int64_t limit = negative ? 2147483648LL : 2147483647LL;
    std::int64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return false;
        value = value * 10 + (c - '0');
        if (value > limit)
            return false;
    }
    result = static_cast<std::int32_t>(negative ? -value : value);
    return true;
}

bool Parse(std::string_view text, std::int32_t& result) {
    const auto start = text.find_first_not_of(' ');
    // Empty or all-space text fails. Trailing spaces are not skipped, so "5 " fails in
    // ParseDecimal.
    if (start == std::string_view::npos)
        return false;
    text.remove_prefix(start);
    // A sign before a hex prefix is not accepted: "-$1" goes to ParseDecimal and fails on the $.
    if (text.front() == '$' || text.front() == 'x' || text.front() == 'X')
        return ParseHex(text.substr(1), result);
    if (text.size() >= 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X'))
        return ParseHex(text.substr(2), result);
    return ParseDecimal(text, result);
}

} // namespace

std::int32_t StrToInt(std::string_view text) {
    std::int32_t result = 0;
    if (!Parse(text, result))
        throw EConvertError(std::string(text));
    return result;
}

} // namespace shellforge
