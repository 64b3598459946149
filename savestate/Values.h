#pragma once
// What the stored bytes mean.
#include "savestate/Layouts.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace shellforge {

// A weapon code is the index into this list; other codes have no name.
inline constexpr std::array<std::string_view, 5> kWeaponNames{"None", "Shuriken", "3-Way Shuriken",
                                                              "Boomerang", "Kai"};

// The health value that restores a character.
inline constexpr std::int32_t kRestoredHealth = 128;

} // namespace shellforge

namespace shellforge {

// In character order.
inline constexpr std::array<std::string_view, 4> kCharacterNames{"Leonardo", "Raphael",
                                                                 "Michaelangelo", "Donatello"};

// What Recharge Health tells the user once the file holds the restored health.
inline std::string HealthRestoredNotice(Character character) {
    return std::string(kCharacterNames[static_cast<std::size_t>(character)]) +
           "s health has been restored!";
}

} // namespace shellforge
