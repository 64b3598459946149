/*
 * Turns each of the four front-end entries, by index, into a weapon edit: the selection becomes
 * the code, and the typed amount is converted.
 */
#include "savestate/WeaponEntries.h"

#include "base/StrToInt.h"

namespace shellforge {

StateWeaponEdits EditsFrom(const StateWeaponEntries& entries) {
    StateWeaponEdits edits{};
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (entries[i].weaponIndex >= 0)
            edits[i].weaponCode = entries[i].weaponIndex;
        edits[i].weaponAmount = StrToInt(entries[i].amountText);
    }
    return edits;
}

} // namespace shellforge
