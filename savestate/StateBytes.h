#pragma once
// A stand-in for the core's bytes-in, bytes-out commands until they land in savestate/: the
// web bridge builds against these declarations.
#include "savestate/FileTypes.h"
#include "savestate/Layouts.h"
#include "savestate/Weapons.h"

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace shellforge {

StateWeapons WeaponsInState(const FileType& type, std::span<const std::uint8_t> file,
                            const std::string& fileName);
std::vector<std::uint8_t> StateWithWeapons(const FileType& type, std::span<const std::uint8_t> file,
                                           const std::string& fileName,
                                           const StateWeaponEdits& edits);
std::vector<std::uint8_t> StateWithHealthRestored(const FileType& type,
                                                  std::span<const std::uint8_t> file,
                                                  const std::string& fileName, Character character);
const FileType& FileTypeByContent(std::span<const std::uint8_t> file, const std::string& fileName);
std::string HealthRestoredNotice(Character character);

} // namespace shellforge
