#pragma once
// Each character's sub-weapon and weapon amount, as the editor shows and edits them.
#include <array>
#include <cstdint>
#include <optional>

namespace shellforge {

struct WeaponFields {
    std::int32_t weaponCode;
    std::int32_t weaponAmount;
    bool operator==(const WeaponFields&) const = default;
};
using StateWeapons = std::array<WeaponFields, 4>;

// What to write for one character; no weapon code leaves that byte as it is.
struct WeaponEdit {
    std::optional<std::int32_t> weaponCode;
    std::int32_t weaponAmount;
};
using StateWeaponEdits = std::array<WeaponEdit, 4>;

} // namespace shellforge
