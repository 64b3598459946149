#pragma once
// Each character's sub-weapon and weapon amount, read and written as the editor shows them:
// the four weapon codes first, then the four amounts, one byte routine call per field.
#include "savestate/Layouts.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>

namespace shellforge {

struct WeaponFields {
    std::int32_t weaponCode;
    std::int32_t weaponAmount;
};
using StateWeapons = std::array<WeaponFields, 4>;

// What to write for one character; no weapon code leaves that byte as it is.
struct WeaponEdit {
    std::optional<std::int32_t> weaponCode;
    std::int32_t weaponAmount;
};
using StateWeaponEdits = std::array<WeaponEdit, 4>;

StateWeapons ReadWeapons(const Layout& layout, const std::string& fileName);
// Amounts above 255 are skipped, as WriteStateByte does.
void WriteWeapons(const Layout& layout, const std::string& fileName, const StateWeaponEdits& edits);

} // namespace shellforge
