#include "savestate/Weapons.h"

#include "base/Errors.h"
#include "savestate/Functions.h"

#include <exception>
#include <utility>
#include <vector>

namespace shellforge {

StateWeapons ReadWeapons(const Layout& layout, const std::string& fileName, SharingRetry& retry) {
    StateWeapons weapons{};
    for (std::size_t i = 0; i < weapons.size(); ++i)
        weapons[i].weaponCode = ReadStateByte(layout[i].weaponCode, fileName, retry);
    for (std::size_t i = 0; i < weapons.size(); ++i)
        weapons[i].weaponAmount = ReadStateByte(layout[i].weaponAmount, fileName, retry);
    return weapons;
}

StateWeapons ReadWeapons(const Layout& layout, const std::string& fileName) {
    SharingRetry retry;
    return ReadWeapons(layout, fileName, retry);
}

void WriteWeapons(const Layout& layout, const std::string& fileName, const StateWeaponEdits& edits,
                  SharingRetry& retry) {
    // Reading every field first stops a file that is too short before anything is written, and
    // gives what to put back if a write fails halfway.
    const StateWeapons before = ReadWeapons(layout, fileName, retry);
    std::vector<std::pair<std::int32_t, std::int32_t>> written; // offset, previous byte
    try {
        for (std::size_t i = 0; i < edits.size(); ++i) {
            if (!edits[i].weaponCode)
                continue;
            WriteStateByte(layout[i].weaponCode, fileName, *edits[i].weaponCode, retry);
            written.emplace_back(layout[i].weaponCode, before[i].weaponCode);
        }
        for (std::size_t i = 0; i < edits.size(); ++i) {
            WriteStateByte(layout[i].weaponAmount, fileName, edits[i].weaponAmount, retry);
            written.emplace_back(layout[i].weaponAmount, before[i].weaponAmount);
        }
    } catch (const std::exception& failure) {
        // A save is all or nothing: put back what it changed, then report the first failure.
        bool undone = true;
        for (auto it = written.rbegin(); it != written.rend(); ++it) {
            try {
                WriteStateByte(it->first, fileName, it->second, retry);
            } catch (...) {
                undone = false; // the rest is still worth putting back
            }
        }
        if (!undone)
            throw EPartlyWritten(failure.what());
        throw;
    }
}

void WriteWeapons(const Layout& layout, const std::string& fileName,
                  const StateWeaponEdits& edits) {
    SharingRetry retry;
    WriteWeapons(layout, fileName, edits, retry);
}

} // namespace shellforge
