#pragma once
// Each character's sub-weapon and weapon amount, read and written as the editor shows them:
// the four weapon codes first, then the four amounts, one byte routine call per field.
#include "base/SharingRetry.h"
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

// Every open of one call waits through retry, or through one of its own when none is given.
StateWeapons ReadWeapons(const Layout& layout, const std::string& fileName, SharingRetry& retry);
StateWeapons ReadWeapons(const Layout& layout, const std::string& fileName);

// All or nothing: amounts above 255 are skipped, as WriteStateByte does, and a failed write
// puts back the bytes already written before its error is raised. When that undo fails too,
// EPartlyWritten carries the first error's text.
void WriteWeapons(const Layout& layout, const std::string& fileName, const StateWeaponEdits& edits,
                  SharingRetry& retry);
void WriteWeapons(const Layout& layout, const std::string& fileName, const StateWeaponEdits& edits);

} // namespace shellforge
