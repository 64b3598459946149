/*
 * Routes each command on the picked StateType: FCEUX states go to their own functions, and RockNES
 * and NESten to byte reads and writes at their fixed layout's offsets.
 */
#include "savestate/StateTypes.h"

#include "savestate/FCEUXFile.h"
#include "savestate/Functions.h"
#include "savestate/Values.h"

namespace shellforge {
namespace {

// The types that keep the game's RAM at one place in the file.
const Layout& FixedLayout(StateType type) {
    // Anything but RockNES gives the NESten layout, so callers handle FCEUX before calling this.
    return type == StateType::RockNES ? kRockNESLayout : kNEStenLayout;
}

} // namespace

StateWeapons ReadStateWeapons(StateType type, const std::string& fileName) {
    if (type == StateType::FCEUX)
        return ReadFCEUXWeapons(fileName);
    return ReadWeapons(FixedLayout(type), fileName);
}

void WriteStateWeapons(StateType type, const std::string& fileName, const StateWeaponEdits& edits) {
    if (type == StateType::FCEUX)
        WriteFCEUXWeapons(fileName, edits);
    else
        WriteWeapons(FixedLayout(type), fileName, edits);
}

void RestoreHealth(StateType type, const std::string& fileName, Character character) {
    if (type == StateType::FCEUX)
        RestoreFCEUXHealth(fileName, character);
    else
        WriteStateByte(OffsetsOf(FixedLayout(type), character).health, fileName, kRestoredHealth);
}

} // namespace shellforge
