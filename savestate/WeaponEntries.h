#pragma once
// What a front end's four groups hold, turned into the edits a save writes.
#include "savestate/Weapons.h"

#include <array>
#include <string>

namespace shellforge {

struct WeaponEntry {
    int weaponIndex;        // the weapon list's selection; below 0 when nothing is selected
    std::string amountText; // the amount field's text, as typed
};
using StateWeaponEntries = std::array<WeaponEntry, 4>;

// Every amount is converted before the file is touched, so a bad entry changes nothing: throws
// StrToInt's EConvertError for the first that is not an integer. No selection (an unknown code
// shows as none) leaves that code in the file as it is.
StateWeaponEdits EditsFrom(const StateWeaponEntries& entries);

} // namespace shellforge
