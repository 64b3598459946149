#include "savestate/StateBytes.h"

#include "base/Errors.h"
#include "savestate/StateEdit.h"

namespace shellforge {
namespace {

// More of the file where a refusal needs it, as the file commands read it through their open.
auto More(std::span<const std::uint8_t> file) {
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
    if (const std::optional<std::int64_t> ramOffset = image->RamFileOffset())
        return WithChanges({file.begin(), file.end()}, *ramOffset, edit.changes,
                           edit.changes.size());
    std::vector<std::uint8_t> contents = image->WithRam(edit.changes);
    // As the rewrite refuses it: a file its Load would refuse must not be handed out.
    if (contents.size() > format.maxFileSize)
        throw ETooLargeToSave(fileName, contents.size(), format.maxFileSize);
    // The rewrite reads what it wrote back; here nothing is written yet, so a result that does
    // not read gets the format's refusal of it.
    format.parse(contents, fileName);
    return contents;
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
