/*
 * Gives what Load, Save and Recharge Health give, for a file held as bytes. Each call parses the
 * bytes under the chosen type with ParseAs, handing it as much of them as the format's Load reads,
 * plus More for a larger read where a refusal needs it. Edited changes a copy in place at the
 * RAM's file offset when the parsed image reports one. Otherwise it asks Rewritten for new
 * contents.
 */
#include "savestate/StateBytes.h"

#include "savestate/StateEdit.h"

namespace shellforge {
namespace {

// More of the file where a refusal needs it, as the file commands read it through their open.
auto More(std::span<const std::uint8_t> file) {
    // The lambda holds the span, not a copy of the bytes, so it must run while the caller's buffer
    // lives. It copies out up to the largest read any type's Load makes.
    return [file] {
        const auto more = AsRead(file, LargestStateFile());
        return std::vector<std::uint8_t>(more.begin(), more.end());
    };
}

std::vector<std::uint8_t> Edited(const FileType& type, std::span<const std::uint8_t> file,
                                 const std::string& fileName, const StateEdit& edit) {
    const StateFormat& format = *type.format;
    const auto image =
        ParseAs(type, AsRead(file, format.maxFileSize), fileName, edit.checked, More(file));
    // With a known RAM offset, only the changed bytes of the whole-file copy differ. Without one,
    // the format writes the file anew.
    if (const std::optional<std::int64_t> ramOffset = image->RamFileOffset())
        return WithChanges({file.begin(), file.end()}, *ramOffset, edit.changes,
                           edit.changes.size());
    return Rewritten(format, *image, edit.changes, fileName).contents;
}

} // namespace

StateWeapons WeaponsInState(const FileType& type, std::span<const std::uint8_t> file,
                            const std::string& fileName) {
    return WeaponsIn(*ParseAs(type, AsRead(file, type.format->maxFileSize), fileName,
                              WeaponAddresses(), More(file)));
}

std::vector<std::uint8_t> StateWithWeapons(const FileType& type, std::span<const std::uint8_t> file,
                                           const std::string& fileName,
                                           const StateWeaponEdits& edits) {
    return Edited(type, file, fileName, WeaponsEdit(edits));
}

std::vector<std::uint8_t> StateWithHealthRestored(const FileType& type,
                                                  std::span<const std::uint8_t> file,
                                                  const std::string& fileName,
                                                  Character character) {
    return Edited(type, file, fileName, HealthEdit(character));
}

} // namespace shellforge
