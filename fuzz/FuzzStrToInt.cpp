// StrToInt against a reference built another way: the text is classified by its shape and the
// C library does the arithmetic in a wider type.
#include "base/Errors.h"
#include "base/StrToInt.h"

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

namespace {

using shellforge::EConvertError;
using shellforge::StrToInt;

// At least one character, every one of them passing test.
template <class Test> bool AllOf(const std::string& s, Test test) {
    for (unsigned char c : s)
        if (!test(c))
            return false;
    return !s.empty();
}

std::string WithoutLeadingZeros(const std::string& digits) {
    std::size_t i = 0;
    while (i + 1 < digits.size() && digits[i] == '0')
        ++i;
    return digits.substr(i);
}

std::optional<std::int32_t> Reference(std::string_view input) {
    std::string text(input);
    std::size_t spaces = 0;
    while (spaces < text.size() && text[spaces] == ' ')
        ++spaces;
    text.erase(0, spaces);

    for (const char* prefix : {"0x", "0X", "$", "x", "X"}) {
        const std::size_t length = std::strlen(prefix);
        if (text.compare(0, length, prefix) != 0)
            continue;
        const std::string digits = text.substr(length);
        if (!AllOf(digits, [](int c) { return std::isxdigit(c); }))
            return std::nullopt;
        const std::string significant = WithoutLeadingZeros(digits);
        if (significant.size() > 8)
            return std::nullopt;
        const long long value =
            static_cast<long long>(std::strtoull(significant.c_str(), nullptr, 16));
        return static_cast<std::int32_t>(value >= 0x80000000LL ? value - 0x100000000LL : value);
    }

    bool negative = false;
    if (!text.empty() && (text[0] == '-' || text[0] == '+')) {
        negative = text[0] == '-';
        text.erase(0, 1);
    }
    if (!AllOf(text, [](int c) { return std::isdigit(c); }))
        return std::nullopt;
    const std::string significant = WithoutLeadingZeros(text);
    if (significant.size() > 10)
        return std::nullopt;
    long long value = std::strtoll(significant.c_str(), nullptr, 10);
    if (negative)
        value = -value;
    if (value < -2147483648LL || value > 2147483647LL)
        return std::nullopt;
    return static_cast<std::int32_t>(value);
}

[[noreturn]] void Fail(const char* what, std::string_view text, long long got, long long wanted) {
    std::fprintf(stderr, "StrToInt %s: text '%.*s' (%zu bytes), got %lld, reference %lld\n", what,
                 static_cast<int>(text.size()), text.data(), text.size(), got, wanted);
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // A view of the fuzzer's own buffer, not a copy: a read past its end is then an ASan report.
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const std::optional<std::int32_t> wanted = Reference(text);
    try {
        const std::int32_t got = StrToInt(text);
        if (!wanted)
            Fail("accepted what the reference rejects", text, got, 0);
        if (got != *wanted)
            Fail("parsed a different number", text, got, *wanted);
    } catch (const EConvertError& e) {
        if (wanted)
            Fail("rejected what the reference accepts", text, 0, *wanted);
        // what() is a C string, so a text holding a NUL can only be compared up to it.
        const std::string message = "'" + std::string(text) + "' is not a valid integer value";
        if (std::strcmp(e.what(), message.c_str()) != 0) {
            std::fprintf(stderr, "StrToInt: wrong message '%s'\n", e.what());
            std::abort();
        }
    }
    return 0;
}
