#pragma once
// Where each emulator keeps the game's values. The layout is chosen by the user's file type,
// never guessed from the file.
#include <array>
#include <cstdint>

namespace shellforge {

enum class Character { Leonardo, Raphael, Michaelangelo, Donatello };
inline constexpr std::array<Character, 4> kCharacters{
    Character::Leonardo, Character::Raphael, Character::Michaelangelo, Character::Donatello};

struct CharacterOffsets {
    std::int32_t weaponCode;
    std::int32_t health;
    std::int32_t weaponAmount;
};

// One entry per character, in character order.
using Layout = std::array<CharacterOffsets, 4>;

// The game keeps everything in the NES's 2 KB of RAM; these are its addresses there.
inline constexpr Layout kGameRam{
    {{0x73, 0x77, 0xA8}, {0x74, 0x78, 0xA9}, {0x75, 0x79, 0xAA}, {0x76, 0x7A, 0xAB}}};

// The fields of a file that holds the game's RAM as it is from ramOffset on.
constexpr Layout RamAt(std::int32_t ramOffset) {
    Layout layout{};
    for (std::size_t i = 0; i < layout.size(); ++i)
        layout[i] = {ramOffset + kGameRam[i].weaponCode, ramOffset + kGameRam[i].health,
                     ramOffset + kGameRam[i].weaponAmount};
    return layout;
}

// RockNES and NESten keep the RAM at a fixed place in the file, NESten six bytes further on.
inline constexpr std::int32_t kRockNESRamOffset = 23;
inline constexpr std::int32_t kNEStenRamOffset = 29;
inline constexpr Layout kRockNESLayout = RamAt(kRockNESRamOffset);
inline constexpr Layout kNEStenLayout = RamAt(kNEStenRamOffset);

constexpr const CharacterOffsets& OffsetsOf(const Layout& layout, Character character) {
    return layout[static_cast<std::size_t>(character)];
}

} // namespace shellforge
