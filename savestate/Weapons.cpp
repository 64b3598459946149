#include "savestate/Weapons.h"

#include "savestate/Functions.h"

#include <utility>
#include <vector>

namespace shellforge {

StateWeapons ReadWeapons(const Layout& layout, const std::string& fileName) {
    StateWeapons weapons{};
    for (std::size_t i = 0; i < weapons.size(); ++i)
        weapons[i].weaponCode = ReadStateByte(layout[i].weaponCode, fileName);
    for (std::size_t i = 0; i < weapons.size(); ++i)
        weapons[i].weaponAmount = ReadStateByte(layout[i].weaponAmount, fileName);
    return weapons;
}

void WriteWeapons(const Layout& layout, const std::string& fileName,
                  const StateWeaponEdits& edits) {
    // Reading every field first stops a file that is too short before anything is written, and
    // gives what to put back if a write fails halfway.
    const StateWeapons before = ReadWeapons(layout, fileName);
    std::vector<std::pair<std::int32_t, std::int32_t>> written; // offset, previous byte
    try {
        for (std::size_t i = 0; i < edits.size(); ++i) {
            if (!edits[i].weaponCode)
                continue;
            WriteStateByte(layout[i].weaponCode, fileName, *edits[i].weaponCode);
            written.emplace_back(layout[i].weaponCode, before[i].weaponCode);
        }
        for (std::size_t i = 0; i < edits.size(); ++i) {
            WriteStateByte(layout[i].weaponAmount, fileName, edits[i].weaponAmount);
            written.emplace_back(layout[i].weaponAmount, before[i].weaponAmount);
        }
    } catch (...) {
        // A save is all or nothing: put back what it changed, then report the first failure.
        for (auto it = written.rbegin(); it != written.rend(); ++it) {
            try {
                WriteStateByte(it->first, fileName, it->second);
            } catch (...) {
            }
        }
        throw;
    }
}

} // namespace shellforge
