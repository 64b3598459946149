#pragma once
// What the stored bytes mean.
#include <array>
#include <cstdint>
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

} // namespace shellforge
