#include "savestate/StateTypes.h"

#include "savestate/FCEUXFile.h"
#include "savestate/Functions.h"
#include "savestate/Values.h"

namespace shellforge {
namespace {

// The types that keep the game's RAM at one place in the file.
const Layout& FixedLayout(StateType type) {
    return type == StateType::RockNES ? kRockNESLayout : kNEStenLayout;
}

} // namespace

StateWeapons ReadStateWeapons(StateType type, const std::string& fileName, SharingRetry& retry) {
    if (type == StateType::FCEUX)
        return ReadFCEUXWeapons(fileName, retry);
    return ReadWeapons(FixedLayout(type), fileName, retry);
}

void WriteStateWeapons(StateType type, const std::string& fileName, const StateWeaponEdits& edits,
                       SharingRetry& retry) {
    if (type == StateType::FCEUX)
        WriteFCEUXWeapons(fileName, edits, retry);
    else
        WriteWeapons(FixedLayout(type), fileName, edits, retry);
}

void RestoreHealth(StateType type, const std::string& fileName, Character character,
                   SharingRetry& retry) {
    if (type == StateType::FCEUX)
        RestoreFCEUXHealth(fileName, character, retry);
    else
        WriteStateByte(OffsetsOf(FixedLayout(type), character).health, fileName, kRestoredHealth,
                       retry);
}

} // namespace shellforge
