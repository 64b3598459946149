#pragma once
// FCEUX save-state files: each call reads and checks the file again, since the emulator may have
// rewritten it since the last one.
#include "savestate/Layouts.h"
#include "savestate/Weapons.h"

#include <string>

namespace shellforge {

// Throws EFOpenError, EReadError or EBadFCEUXState.
StateWeapons ReadFCEUXWeapons(const std::string& fileName);

// Change only the RAM bytes of the fields concerned. An uncompressed state is changed in place
// through the byte routines, all or nothing as WriteWeapons does; a compressed one is rewritten
// whole by RewriteFile. Values above 255 are skipped, as WriteStateByte does.
void WriteFCEUXWeapons(const std::string& fileName, const StateWeaponEdits& edits);
void RestoreFCEUXHealth(const std::string& fileName, Character character);

} // namespace shellforge
