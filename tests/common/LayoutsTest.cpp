/*
 * Checks the per-character offset tables that say where each character's weapon code, health and
 * weapon amount lie in a save-state file. The two layouts must share one shape, and their numbers
 * must match values written out by hand.
 */
#include "savestate/Layouts.h"
#include "savestate/Values.h"

#include <gtest/gtest.h>

namespace shellforge {
namespace {

// The two emulators keep the same block of game memory, NESten six bytes further on.
TEST(Layouts, KeepTheGameBlockShape) {
    // Within a layout the four characters' fields are consecutive: weapon codes first, health 4
    // bytes on, weapon amounts 53 bytes on, so the first layout runs 138–141, 142–145 and 191–194.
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
    // Looked up by character through OffsetsOf, each kNEStenLayout field is the kRockNESLayout
    // field plus 6.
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

// The offsets as the two emulators' files hold them, written out rather than derived.
TEST(Layouts, DerivedFromTheGameRamGiveTheKnownOffsets) {
    // Fixed numbers, so a slip in deriving the layouts cannot repeat itself in the expectation.
    const Layout rockNES{{{138, 142, 191}, {139, 143, 192}, {140, 144, 193}, {141, 145, 194}}};
    const Layout nesten{{{144, 148, 197}, {145, 149, 198}, {146, 150, 199}, {147, 151, 200}}};
    for (std::size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(kRockNESLayout[i].weaponCode, rockNES[i].weaponCode);
        EXPECT_EQ(kRockNESLayout[i].health, rockNES[i].health);
        EXPECT_EQ(kRockNESLayout[i].weaponAmount, rockNES[i].weaponAmount);
        EXPECT_EQ(kNEStenLayout[i].weaponCode, nesten[i].weaponCode);
        EXPECT_EQ(kNEStenLayout[i].health, nesten[i].health);
        EXPECT_EQ(kNEStenLayout[i].weaponAmount, nesten[i].weaponAmount);
    }
    // Offsets within kGameRam, the RAM-based table beside the two file layouts.
    EXPECT_EQ(OffsetsOf(kGameRam, Character::Leonardo).weaponCode, 0x73);
    EXPECT_EQ(OffsetsOf(kGameRam, Character::Donatello).health, 0x7A);
    EXPECT_EQ(OffsetsOf(kGameRam, Character::Donatello).weaponAmount, 0xAB);
}

} // namespace
} // namespace shellforge
