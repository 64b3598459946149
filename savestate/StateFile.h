#pragma once
// What the editor's commands do to a save state: each opens the file once, exclusively, reads
// it, lets the format find the game's RAM in the bytes, and writes an edit back through that
// same handle, or rewrites the file whole where the format packs the RAM. So every write lands
// where the bytes it was computed from say, and nobody else's save comes in between.
#include "base/SharingRetry.h"
#include "savestate/FileTypes.h"
#include "savestate/Layouts.h"
#include "savestate/Weapons.h"

#include <string>

namespace shellforge {

// The commands for the type the user picked. A file that its format refuses, but another type's
// reads, gets EOtherFileType, which adds the type to open it as.

// Throws EFOpenError, EReadError, EFileTooShort or the format's error.
StateWeapons ReadStateWeapons(const FileType& type, const std::string& fileName,
                              SharingRetry& retry);

// Writes the weapon codes, then the amounts, and returns what the file then holds. Amounts
// above 255 are skipped, as WriteStateByte does. All or nothing: a failed write puts back what
// was written before its error is raised, and EPartlyWritten says when even that failed.
// Throws EChangedWhileSaving when another program wrote the file before anything was written,
// EWrittenByAnother when one wrote it while an edit was written in place (what was written is
// then not put back: it would land in the other's save), and ESavedNotReadBack when the file
// was written but could not be read back. A rewrite that Load would not take again is refused
// before anything is written, as Rewritten (StateEdit.h) refuses it.
StateWeapons WriteStateWeapons(const FileType& type, const std::string& fileName,
                               const StateWeaponEdits& edits, SharingRetry& retry);

// Writes the health value that restores the character, and nothing else.
void RestoreHealth(const FileType& type, const std::string& fileName, Character character,
                   SharingRetry& retry);

} // namespace shellforge
