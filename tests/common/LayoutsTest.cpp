#include "savestate/Layouts.h"
#include "savestate/Values.h"

#include <gtest/gtest.h>

namespace shellforge {
namespace {

// The two emulators keep the same block of game memory, NESten six bytes further on.
TEST(Layouts, KeepTheGameBlockShape) {
    for (const Layout* layout : {&kRockNESLayout, &kNEStenLayout}) {
        const std::int32_t first = (*layout)[0].weaponCode;
        for (std::size_t i = 0; i < 4; ++i) {
            const auto n = static_cast<std::int32_t>(i);
            EXPECT_EQ((*layout)[i].weaponCode, first + n);
            EXPECT_EQ((*layout)[i].health, first + 4 + n);
            EXPECT_EQ((*layout)[i].weaponAmount, first + 53 + n);
        }
    }
    EXPECT_EQ(kRockNESLayout[0].weaponCode, 138);
    for (Character c : kCharacters) {
        EXPECT_EQ(OffsetsOf(kNEStenLayout, c).weaponCode,
                  OffsetsOf(kRockNESLayout, c).weaponCode + 6);
        EXPECT_EQ(OffsetsOf(kNEStenLayout, c).health, OffsetsOf(kRockNESLayout, c).health + 6);
        EXPECT_EQ(OffsetsOf(kNEStenLayout, c).weaponAmount,
                  OffsetsOf(kRockNESLayout, c).weaponAmount + 6);
    }
    EXPECT_EQ(kWeaponNames[4], "Kai");
    EXPECT_EQ(kRestoredHealth, 0x80);
}

} // namespace
} // namespace shellforge
