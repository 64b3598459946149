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

inline constexpr Layout kRockNESLayout{
    {{138, 142, 191}, {139, 143, 192}, {140, 144, 193}, {141, 145, 194}}};

// NESten keeps everything six bytes further on.
inline constexpr Layout kNEStenLayout{
    {{144, 148, 197}, {145, 149, 198}, {146, 150, 199}, {147, 151, 200}}};

constexpr const CharacterOffsets& OffsetsOf(const Layout& layout, Character character) {
    return layout[static_cast<std::size_t>(character)];
}

} // namespace shellforge
