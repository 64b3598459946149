#include "savestate/StateBytes.h"

#include "savestate/Values.h"

#include <algorithm>

namespace shellforge {
namespace {

std::span<const std::uint8_t> Head(std::span<const std::uint8_t> file, std::size_t size) {
    return file.first(std::min(file.size(), size));
}

std::unique_ptr<StateImage> Parse(const FileType& type, std::span<const std::uint8_t> file,
                                  const std::string& fileName,
                                  const std::vector<std::int32_t>& checked) {
    try {
        auto image = type.format->parse(Head(file, type.format->maxFileSize), fileName);
        for (const std::int32_t address : checked)
            image->Ram(address);
        return image;
    } catch (const std::runtime_error& refusal) {
        const auto others = OtherTypesReading(Head(file, LargestStateFile() + 1), type, fileName);
        if (others.empty())
            throw;
        throw EOtherFileType(WithTypesToOpenAs(refusal.what(), others));
    }
}

std::vector<std::int32_t> CheckedWeaponFields() {
    std::vector<std::int32_t> fields;
    for (const CharacterOffsets& character : kGameRam)
        fields.push_back(character.weaponCode);
    for (const CharacterOffsets& character : kGameRam)
        fields.push_back(character.weaponAmount);
    return fields;
}

StateWeapons WeaponsIn(const StateImage& image) {
    StateWeapons weapons{};
    for (std::size_t i = 0; i < weapons.size(); ++i)
        weapons[i].weaponCode = image.Ram(kGameRam[i].weaponCode);
    for (std::size_t i = 0; i < weapons.size(); ++i)
        weapons[i].weaponAmount = image.Ram(kGameRam[i].weaponAmount);
    return weapons;
}

std::vector<std::uint8_t> Edited(const FileType& type, std::span<const std::uint8_t> file,
                                 const std::string& fileName, const std::vector<RamByte>& changes,
                                 const std::vector<std::int32_t>& checked) {
    const auto image = Parse(type, file, fileName, checked);
    if (const auto offset = image->RamFileOffset()) {
        std::vector<std::uint8_t> bytes(file.begin(), file.end());
        for (const RamByte& change : changes)
            bytes.at(static_cast<std::size_t>(*offset + change.address)) = change.value;
        return bytes;
    }
    return image->WithRam(changes);
}

} // namespace

StateWeapons WeaponsInState(const FileType& type, std::span<const std::uint8_t> file,
                            const std::string& fileName) {
    return WeaponsIn(*Parse(type, file, fileName, CheckedWeaponFields()));
}

std::vector<std::uint8_t> StateWithWeapons(const FileType& type, std::span<const std::uint8_t> file,
                                           const std::string& fileName,
                                           const StateWeaponEdits& edits) {
    std::vector<RamByte> changes;
    for (std::size_t i = 0; i < edits.size(); ++i)
        if (edits[i].weaponCode && *edits[i].weaponCode <= 255)
            changes.push_back(
                {kGameRam[i].weaponCode, static_cast<std::uint8_t>(*edits[i].weaponCode & 0xFF)});
    for (std::size_t i = 0; i < edits.size(); ++i)
        if (edits[i].weaponAmount <= 255)
            changes.push_back({kGameRam[i].weaponAmount,
                               static_cast<std::uint8_t>(edits[i].weaponAmount & 0xFF)});
    return Edited(type, file, fileName, changes, CheckedWeaponFields());
}

std::vector<std::uint8_t> StateWithHealthRestored(const FileType& type,
                                                  std::span<const std::uint8_t> file,
                                                  const std::string& fileName,
                                                  Character character) {
    const std::int32_t address = OffsetsOf(kGameRam, character).health;
    return Edited(type, file, fileName, {{address, static_cast<std::uint8_t>(kRestoredHealth)}},
                  {address});
}

const FileType& FileTypeByContent(std::span<const std::uint8_t> file, const std::string& fileName) {
    for (const FileType& type : kFileTypes) {
        if (&type == &kRockNESType || &type == &kNEStenType)
            continue;
        try {
            type.format->parse(Head(file, type.format->maxFileSize), fileName);
            return type;
        } catch (const std::exception&) {
        }
    }
    const auto index = FileTypeOf(fileName);
    if (index && (*index == kRockNESType.filterIndex || *index == kNEStenType.filterIndex))
        return *FileTypeAt(*index);
    throw std::runtime_error(UnknownFileTypeMessage(fileName));
}

std::string HealthRestoredNotice(Character character) {
    return std::string(kCharacterNames[static_cast<std::size_t>(character)]) +
           "s health has been restored!";
}

} // namespace shellforge
