#include "base/Errors.h"
#include "base/FullStop.h"
#include "savestate/WeaponEntries.h"

#include <gtest/gtest.h>

namespace shellforge {
namespace {

TEST(WeaponEntries, GiveTheCodesSelectedAndTheAmountsConverted) {
    const StateWeaponEdits edits = EditsFrom({{{4, "1"}, {-1, "$1F"}, {0, " 7"}, {2, "300"}}});
    EXPECT_EQ(edits[0].weaponCode, 4);
    EXPECT_FALSE(edits[1].weaponCode); // no selection leaves the file's code as it is
    EXPECT_EQ(edits[2].weaponCode, 0);
    EXPECT_EQ(edits[3].weaponCode, 2);
    const std::int32_t amounts[] = {1, 31, 7, 300}; // above 255 is the writer's to skip
    for (std::size_t i = 0; i < edits.size(); ++i)
        EXPECT_EQ(edits[i].weaponAmount, amounts[i]);
}

TEST(WeaponEntries, RefuseTheFirstAmountThatIsNoInteger) {
    try {
        EditsFrom({{{1, "1"}, {1, "x"}, {1, ""}, {1, "2"}}});
        FAIL() << "converted a bad amount";
    } catch (const EConvertError& error) {
        EXPECT_STREQ(error.what(), "'x' is not a valid integer value");
    }
}

// The web edition's narrow text must end as the error box's wide text does.
TEST(FullStop, NarrowUtf8EndsAsTheWideText) {
    const std::pair<std::string, std::wstring> cases[] = {
        {"value 7", L"value 7"},       {"Done.", L"Done."}, {"Wow!", L"Wow!"}, {"", L""},
        {"caf\xC3\xA9", L"caf\u00E9"}, // a last byte above 0x7F is no full stop
    };
    for (const auto& [narrow, wide] : cases) {
        const bool narrowStop = WithFullStop(narrow).size() > narrow.size();
        const bool wideStop = WithFullStop(wide).size() > wide.size();
        EXPECT_EQ(narrowStop, wideStop) << narrow;
    }
}

} // namespace
} // namespace shellforge
