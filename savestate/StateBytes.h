#pragma once
// The file commands without the file: for a front end that holds the bytes (the browser) and for
// tests. Each gives what the command of StateFile.h gives for a file of these bytes, with the same
// checks and the same refusals; fileName only names the file in them.
#include "savestate/FileTypes.h"
#include "savestate/Layouts.h"
#include "savestate/Values.h"
#include "savestate/Weapons.h"

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace shellforge {

// What Load shows. Throws EFileTooShort, the format's error or EOtherFileType.
StateWeapons WeaponsInState(const FileType& type, std::span<const std::uint8_t> file,
                            const std::string& fileName);

// The file as Save leaves it: changed in place, every byte but the edited ones as it was, or,
// where the format packs the RAM, written again as the rewrite writes it. Throws as
// WeaponsInState does, ETooLargeToSave where the result would be larger than any state of the
// format, or the format's error where it cannot write the edit or would not read the result.
std::vector<std::uint8_t> StateWithWeapons(const FileType& type, std::span<const std::uint8_t> file,
                                           const std::string& fileName,
                                           const StateWeaponEdits& edits);

// The file as Recharge Health leaves it.
std::vector<std::uint8_t> StateWithHealthRestored(const FileType& type,
                                                  std::span<const std::uint8_t> file,
                                                  const std::string& fileName, Character character);

} // namespace shellforge
