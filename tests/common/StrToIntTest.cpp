/*
 * Checks StrToInt against fixed tables: each accepted text must give its exact 32-bit value, and
 * each refused text must throw EConvertError whose message quotes the whole text. A last test pins
 * the exact user-facing words of several error types.
 */
#include "base/Errors.h"
#include "base/StrToInt.h"

#include <gtest/gtest.h>

#include <climits>

namespace shellforge {
namespace {

// One accepted text and the value StrToInt must return for it.
struct Accepted {
    const char* text;
    std::int32_t value;
};

TEST(StrToInt, AcceptsDecimalAndHexAsTheClassicConversionDid) {
    // Leading spaces and a plus sign are allowed, and hex may start with $, x, X, 0x or 0X. Hex
    // reads up to 32 bits and wraps, so $80000000 gives INT_MIN.
    const Accepted cases[] = {
        {"0", 0},
        {"7", 7},
        {" 7", 7},
        {"   +7", 7},
        {"-1", -1},
        {"-0", 0},
        {"007", 7},
        {"255", 255},
        {"2147483647", INT_MAX},
        {"-2147483648", INT_MIN},
        {"$F", 15},
        {"xF", 15},
        {"XF", 15},
        {"0xF", 15},
        {"0Xf", 15},
        {" $ff", 255},
        {"$aBc", 0xABC},
        {"$7FFFFFFF", INT_MAX},
        {"$80000000", INT_MIN}, // the top half wraps to negative values
        {"$FFFFFFFF", -1},
        {"0x000000000001", 1}, // leading zeros are not significant
    };
    for (const auto& c : cases)
        EXPECT_EQ(StrToInt(c.text), c.value) << "text: '" << c.text << "'";
}

TEST(StrToInt, RejectsEverythingElseNamingTheWholeText) {
    // A tab before, whitespace after, a sign before hex, and values past 32 bits are all refused.
    const char* const cases[] = {
        "",    " ",    "7 ",  "\t7",        "7\n",         "+",    "-",           "- 1",
        "1.5", "1e3",  "12a", "2147483648", "-2147483649", "$",    "x",           "0x",
        "-$F", "+0x1", "$G",  "0x 1",       "$100000000",  "00x1", "99999999999",
    };
    for (const char* text : cases) {
        try {
            StrToInt(text);
            ADD_FAILURE() << "accepted '" << text << "'";
        } catch (const EConvertError& e) {
            // Even the empty text is quoted, as ''.
            EXPECT_EQ(e.what(), "'" + std::string(text) + "' is not a valid integer value");
        }
    }
}

TEST(Errors, CarryTheTextsTheUserReads) {
    EXPECT_STREQ(EFOpenError("C:\\games\\tmnt.ss0").what(), "Cannot open file C:\\games\\tmnt.ss0");
    EXPECT_STREQ(EWriteError().what(), "Stream write error");
    EXPECT_STREQ(EConvertError("").what(), "'' is not a valid integer value");
    EXPECT_STREQ(EFileTooShort("a.rs0", 191).what(),
                 "The file a.rs0 is too short: it has no byte at offset 191");
}

} // namespace
} // namespace shellforge
