#pragma once
// What the file commands (StateFile.h) and the bytes commands (StateBytes.h) share: which RAM
// bytes a command changes and which fields it needs, the state read under the type the user
// picked, and the file's bytes with the changes written where the RAM lies in them, or written
// again whole. Whoever holds the bytes, the checks and the refusals are the same.
#include "savestate/FileTypes.h"
#include "savestate/Layouts.h"
#include "savestate/StateImage.h"
#include "savestate/Weapons.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace shellforge {

// The RAM bytes a command writes, in order, and the fields that must be in the file before the
// first is written.
struct StateEdit {
    std::vector<RamByte> changes;
    std::vector<std::int32_t> checked;
};

// The four weapon codes, then the four amounts: a field the file lacks is reported in that order.
std::vector<std::int32_t> WeaponAddresses();
// Amounts above 255 are left out, as WriteStateByte skips them.
StateEdit WeaponsEdit(const StateWeaponEdits& edits);
StateEdit HealthEdit(Character character);

StateWeapons WeaponsIn(const StateImage& image);

// What ExclusiveFile::ReadAll(maxSize) gives of a file with these bytes: all of them, or the
// first maxSize + 1 of a longer one.
std::span<const std::uint8_t> AsRead(std::span<const std::uint8_t> file, std::size_t maxSize);

// The state in read (AsRead of the file under type's format) with these fields checked. A refusal
// names the types that read the file instead; where the format read too little for them, more()
// gives the file's first LargestStateFile() + 1 bytes, and a failure there keeps the refusal.
// A fixed layout (RockNES, NESten) refuses a file that a type with a signature reads, and names
// that type. Throws the format's error, EFileTooShort or EOtherFileType.
std::unique_ptr<StateImage> ParseAs(const FileType& type, std::span<const std::uint8_t> read,
                                    const std::string& fileName,
                                    const std::vector<std::int32_t>& checked,
                                    const std::function<std::vector<std::uint8_t>()>& more);

// A file written again whole, where the format packs the RAM, and the state it reads back as.
struct Rewrite {
    std::vector<std::uint8_t> contents;
    std::unique_ptr<StateImage> image;
};

// The file of image with the changes, written again whole, as both kinds of command write it.
// Checked before anything is written: Load must take it again. Throws ETooLargeToSave when it
// is larger than the format's largest file, or the format's error when it does not read back.
Rewrite Rewritten(const StateFormat& format, const StateImage& image,
                  std::span<const RamByte> changes, const std::string& fileName);

// The bytes once the first count changes are written where RAM address 0 lies, at ramOffset.
std::vector<std::uint8_t> WithChanges(std::vector<std::uint8_t> bytes, std::int64_t ramOffset,
                                      std::span<const RamByte> changes, std::size_t count);

} // namespace shellforge
