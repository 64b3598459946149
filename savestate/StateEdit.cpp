/*
 * Turns the weapon and health commands into RAM bytes to write plus fields to check, reads weapons
 * out of a parsed state, and parses a file under the type the user picked. Where the format
 * refuses the file but other types read it, ParseAs throws EOtherFileType naming them instead.
 * Rewritten and WithChanges give the bytes a file should hold after an edit: rebuilt whole, or
 * patched at the RAM's offset.
 */
#include "savestate/StateEdit.h"

#include "base/Errors.h"
#include "savestate/Values.h"

#include <algorithm>
#include <exception>
#include <stdexcept>
#include <utility>

namespace shellforge {
namespace {

// As WriteStateByte stores a value: its low eight bits, unless it is above 255.
void Add(std::vector<RamByte>& changes, std::int32_t address, std::int32_t value) {
    // Example: 300 is left out, while -1 passes the test and is stored as 0xFF.
    if (value <= 255)
        changes.push_back({address, static_cast<std::uint8_t>(value & 0xFF)});
}

} // namespace

std::vector<std::int32_t> WeaponAddresses() {
    std::vector<std::int32_t> fields;
    // Two loops, not one, so all four codes come before any amount.
    for (const CharacterOffsets& character : kGameRam)
        fields.push_back(character.weaponCode);
    for (const CharacterOffsets& character : kGameRam)
        fields.push_back(character.weaponAmount);
    return fields;
}

StateEdit WeaponsEdit(const StateWeaponEdits& edits) {
    // All eight fields are checked even where a code is left unedited, so a file lacking any of
    // them is refused before the first write.
    StateEdit edit{{}, WeaponAddresses()};
    for (std::size_t i = 0; i < edits.size(); ++i)
        if (edits[i].weaponCode)
            Add(edit.changes, kGameRam[i].weaponCode, *edits[i].weaponCode);
    // Codes go into changes before amounts, and WriteInPlace writes them in this order.
    for (std::size_t i = 0; i < edits.size(); ++i)
        Add(edit.changes, kGameRam[i].weaponAmount, edits[i].weaponAmount);
    return edit;
}

StateEdit HealthEdit(Character character) {
    const std::int32_t address = OffsetsOf(kGameRam, character).health;
    return {{{address, static_cast<std::uint8_t>(kRestoredHealth)}}, {address}};
}

StateWeapons WeaponsIn(const StateImage& image) {
    StateWeapons weapons{};
    // Read in the order of WeaponAddresses, so a field the file lacks fails on the same code or
    // amount that ParseAs reports.
    for (std::size_t i = 0; i < weapons.size(); ++i)
        weapons[i].weaponCode = image.Ram(kGameRam[i].weaponCode);
    for (std::size_t i = 0; i < weapons.size(); ++i)
        weapons[i].weaponAmount = image.Ram(kGameRam[i].weaponAmount);
    return weapons;
}

std::span<const std::uint8_t> AsRead(std::span<const std::uint8_t> file, std::size_t maxSize) {
    // Example: with maxSize 8, a 10-byte file gives its first 9 bytes and an 8-byte file all 8.
    return file.size() > maxSize ? file.first(maxSize + 1) : file;
}

std::unique_ptr<StateImage> ParseAs(const FileType& type, std::span<const std::uint8_t> read,
                                    const std::string& fileName,
                                    const std::vector<std::int32_t>& checked,
                                    const std::function<std::vector<std::uint8_t>()>& more) {
    const StateFormat& format = *type.format;
    // The other types see as much of the file as their Load reads.
    std::vector<std::uint8_t> larger;
    // Calls more() only when read stopped past maxFileSize, and keeps the result for later calls;
    // an empty result falls back to read.
    const auto whole = [&] {
        if (read.size() > format.maxFileSize && larger.empty())
            larger = more();
        return larger.empty() ? read : std::span<const std::uint8_t>(larger);
    };
    std::unique_ptr<StateImage> image;
    try {
        image = format.parse(read, fileName);
        // Ram throws for a missing field; its value is not needed, only that it is there.
        for (const std::int32_t address : checked)
            image->Ram(address);
    } catch (const std::runtime_error& refusal) {
        // Kept so that a failure to read more of the file rethrows the refusal, not the read
        // error.
        const std::exception_ptr original = std::current_exception();
        std::span<const std::uint8_t> file;
        try {
            file = whole();
        } catch (const std::exception&) {
            std::rethrow_exception(original); // the refusal is what the user needs to know
        }
        const auto others = OtherTypesReading(file, type, fileName);
        if (others.empty())
            throw;
        throw EOtherFileType(WithTypesToOpenAs(refusal.what(), others));
    }
    // A fixed layout parses any file long enough: one that another type reads would be read and
    // written at offsets where its emulator keeps something else.
    if (!format.carriesSignature)
        if (const auto others = OtherTypesReading(whole(), type, fileName); !others.empty())
            throw EOtherFileType(WithTypesToOpenAs(NotALayoutState(format, fileName), others));
    return image;
}

Rewrite Rewritten(const StateFormat& format, const StateImage& image,
                  std::span<const RamByte> changes, const std::string& fileName) {
    std::vector<std::uint8_t> contents = image.WithRam(changes);
    // Load would refuse it.
    if (contents.size() > format.maxFileSize)
        throw ETooLargeToSave(fileName, contents.size(), format.maxFileSize);
    std::unique_ptr<StateImage> saved = format.parse(contents, fileName);
    return {std::move(contents), std::move(saved)};
}

std::vector<std::uint8_t> WithChanges(std::vector<std::uint8_t> bytes, std::int64_t ramOffset,
                                      std::span<const RamByte> changes, std::size_t count) {
    // Example: ramOffset 0x100 and address 0x20 set byte 0x120; at() throws std::out_of_range for
    // an offset past the bytes.
    for (std::size_t i = 0; i < count; ++i)
        bytes.at(static_cast<std::size_t>(ramOffset + changes[i].address)) = changes[i].value;
    return bytes;
}

} // namespace shellforge
