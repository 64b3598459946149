#include "savestate/Weapons.h"

#include "savestate/Functions.h"

namespace shellforge {

StateWeapons ReadWeapons(const Layout& layout, const std::string& fileName) {
    StateWeapons weapons{};
    for (std::size_t i = 0; i < weapons.size(); ++i)
        weapons[i].weaponCode = ReadStateByte(layout[i].weaponCode, fileName);
    for (std::size_t i = 0; i < weapons.size(); ++i)
        weapons[i].weaponAmount = ReadStateByte(layout[i].weaponAmount, fileName);
    return weapons;
}

void WriteWeapons(const Layout& layout, const std::string& fileName, const StateWeaponEdits& edits) {
    for (std::size_t i = 0; i < edits.size(); ++i)
        if (edits[i].weaponCode)
            WriteStateByte(layout[i].weaponCode, fileName, *edits[i].weaponCode);
    for (std::size_t i = 0; i < edits.size(); ++i)
        WriteStateByte(layout[i].weaponAmount, fileName, edits[i].weaponAmount);
}

} // namespace shellforge
