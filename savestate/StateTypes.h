#pragma once
// The kinds of save state the user can pick, each read and written in its own way. The kind is
// the user's choice, never guessed from the file.
#include "savestate/Layouts.h"
#include "savestate/Weapons.h"

#include <string>

namespace shellforge {

enum class StateType { RockNES, NESten, FCEUX };

StateWeapons ReadStateWeapons(StateType type, const std::string& fileName);
// Writes the weapon codes, then the amounts; a failure leaves the file as it was.
void WriteStateWeapons(StateType type, const std::string& fileName, const StateWeaponEdits& edits);
// Writes the health value that restores the character, and nothing else.
void RestoreHealth(StateType type, const std::string& fileName, Character character);

} // namespace shellforge
