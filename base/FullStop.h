#pragma once
#include <string>
#include <type_traits>
#include <utility>

namespace shellforge {

// The error box's rule, for both front ends: a full stop is added unless the text is empty or
// already ends in "." or in a character that sorts before it. In UTF-8 a last byte above "." is
// exactly a last character above it, so the narrow and the wide text agree.
template <typename Char> std::basic_string<Char> WithFullStopOf(std::basic_string<Char> text) {
    // Unsigned: a UTF-8 byte of a non-ASCII character is negative as a plain char.
    if (!text.empty() && static_cast<std::make_unsigned_t<Char>>(text.back()) > Char('.'))
        text += Char('.');
    return text;
}
inline std::string WithFullStop(std::string text) {
    return WithFullStopOf(std::move(text));
}
inline std::wstring WithFullStop(std::wstring text) {
    return WithFullStopOf(std::move(text));
}

} // namespace shellforge
