/*
 * Reads and edits the game's weapons and health in an FCEUX save state, reading and parsing the
 * file with FCEUXState at the start of each call. When the parsed state gives a file offset for
 * the RAM, the values go straight to those bytes through the byte routines. Otherwise the changes
 * are gathered as RAM addresses with byte values and handed to RewriteRam, which parses the file
 * again inside RewriteFile and stores what WithRam returns.
 */
#include "savestate/FCEUXFile.h"

#include "base/ExclusiveFile.h"
#include "base/RewriteFile.h"
#include "savestate/FCEUXState.h"
#include "savestate/Functions.h"
#include "savestate/Values.h"

#include <vector>

namespace shellforge {
namespace {

// The ExclusiveFile is a local, so it is gone when ReadState returns, and any later write opens
// the file anew.
FCEUXState ReadState(const std::string& fileName) {
    ExclusiveFile file(fileName, ExclusiveFile::Access::Read);
    return FCEUXState(file.ReadAll(FCEUXState::kMaxFileSize), fileName);
}

// As WriteStateByte stores a value: its low eight bits, unless it is above 255.
void Add(std::vector<RamByte>& changes, std::int32_t address, std::int32_t value) {
    // A value of -1 passes and the mask turns it into 255, as WriteStateByte does; 256 is dropped,
    // and that RAM byte keeps its old value.
    if (value <= 255)
        changes.push_back({address, static_cast<std::uint8_t>(value & 0xFF)});
}

void RewriteRam(const std::string& fileName, const std::vector<RamByte>& changes) {
    RewriteFile(fileName, FCEUXState::kMaxFileSize, [&](std::vector<std::uint8_t> bytes) {
        // The bytes are parsed again here rather than reusing an earlier state, so WithRam works
        // on the contents RewriteFile hands over.
        return FCEUXState(std::move(bytes), fileName).WithRam(changes);
    });
}

} // namespace

StateWeapons ReadFCEUXWeapons(const std::string& fileName) {
    const FCEUXState state = ReadState(fileName);
    StateWeapons weapons{};
    for (std::size_t i = 0; i < weapons.size(); ++i) {
        // Ram() is indexed by the game's RAM address: Leonardo's weapon code is RAM byte 0x73.
        weapons[i].weaponCode = state.Ram()[static_cast<std::size_t>(kGameRam[i].weaponCode)];
        weapons[i].weaponAmount = state.Ram()[static_cast<std::size_t>(kGameRam[i].weaponAmount)];
    }
    return weapons;
}

void WriteFCEUXWeapons(const std::string& fileName, const StateWeaponEdits& edits) {
    const FCEUXState state = ReadState(fileName);
    // RamAt shifts each address by the RAM's file offset: with an offset of 100, Leonardo's health
    // at 0x77 (119) is file byte 219.
    if (const auto ramOffset = state.RamFileOffset()) {
        WriteWeapons(RamAt(static_cast<std::int32_t>(*ramOffset)), fileName, edits);
        return;
    }
    std::vector<RamByte> changes;
    // Codes the edit leaves unset are not written at all, while every amount is.
    for (std::size_t i = 0; i < edits.size(); ++i)
        if (edits[i].weaponCode)
            Add(changes, kGameRam[i].weaponCode, *edits[i].weaponCode);
    for (std::size_t i = 0; i < edits.size(); ++i)
        Add(changes, kGameRam[i].weaponAmount, edits[i].weaponAmount);
    RewriteRam(fileName, changes);
}

void RestoreFCEUXHealth(const std::string& fileName, Character character) {
    const FCEUXState state = ReadState(fileName);
    const std::int32_t address = OffsetsOf(kGameRam, character).health;
    if (const auto ramOffset = state.RamFileOffset())
        WriteStateByte(static_cast<std::int32_t>(*ramOffset) + address, fileName, kRestoredHealth);
    else
        RewriteRam(fileName, {{address, static_cast<std::uint8_t>(kRestoredHealth)}});
}

} // namespace shellforge
