#pragma once
// FCEUX save-state files: each call reads and checks the file again, since the emulator may have
// rewritten it since the last one.
#include "base/SharingRetry.h"
#include "savestate/Layouts.h"
#include "savestate/Weapons.h"

#include <string>

namespace shellforge {

// Every open waits through retry while another program has the file for a moment.

// Throws EFOpenError, EReadError or EBadFCEUXState.
StateWeapons ReadFCEUXWeapons(const std::string& fileName, SharingRetry& retry);

// Change only the RAM bytes of the fields concerned. An uncompressed state is changed in place
// through the byte routines, all or nothing as WriteWeapons does; a compressed one is rewritten
// whole by RewriteFile. Values above 255 are skipped, as WriteStateByte does.
void WriteFCEUXWeapons(const std::string& fileName, const StateWeaponEdits& edits,
                       SharingRetry& retry);
void RestoreFCEUXHealth(const std::string& fileName, Character character, SharingRetry& retry);

} // namespace shellforge
