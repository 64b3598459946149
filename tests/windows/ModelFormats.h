#pragma once
// The model test's side of each chunked save-state format: a reader of its own, written from the
// format's documented layout, and the emulator, which writes new states of it with the RAM
// anywhere and now and then damaged, and says what a reader must make of each. Adding a format
// to the model test is one more entry of kModelFormats.
#include "TestBytes.h"

#include <array>
#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace shellforge::test::model {

// Where the editor's fields are: a layout's offsets from a base.
struct ModelLayout {
    const char* name;
    std::array<std::size_t, 4> codes;
    std::array<std::size_t, 4> health;
    std::array<std::size_t, 4> amounts;
};

// The same fields as RAM addresses, for the formats that hold the whole RAM.
inline constexpr ModelLayout kGameRamMap{
    "RAM", {0x73, 0x74, 0x75, 0x76}, {0x77, 0x78, 0x79, 0x7A}, {0xA8, 0xA9, 0xAA, 0xAB}};

inline constexpr std::size_t kRamSize = 0x800;

// What a reader makes of a file: why it is not a usable state, or where its RAM is.
struct View {
    std::optional<std::string> problem;
    bool packed = false;   // the RAM is in packed data, so an edit rewrites the file whole
    Bytes data;            // the file, or what its packed part unpacks to
    std::size_t ramAt = 0; // RAM address 0 in data
    // A packed file's bytes outside its packed part, which a rewrite keeps; a length that
    // counts the packed part is kept without it.
    Bytes around;
    // How the file differs from what a rewrite writes (a stated size beyond its stream, say).
    std::optional<std::string> unlike;
};

// A new state from the emulator, and what a reader must make of it.
struct Built {
    Bytes bytes;
    std::string made;                   // how it was put together, for the report
    std::optional<std::size_t> ramAt;   // in the reader's data, for a usable state
    std::optional<std::string> problem; // what the damage must make a reader say
    bool damaged = false;               // a damage whose problem only zlib can name
};

struct ModelFormat {
    const char* name; // as its errors name it
    const char* key;  // in the outcomes' names
    int filter;       // its entry in the open dialog
    View (*read)(const Bytes& file);
    Built (*write)(std::mt19937& rng);
};

// FCEUX, Nestopia, RetroArch, Mednafen, Mesen, in the open dialog's order.
extern const std::array<ModelFormat, 5> kModelFormats;

// The format at an entry of the open dialog; nothing for RockNES and NESten.
const ModelFormat* ModelFormatAt(int filter);

// Where the reader disagrees with what the emulator says it wrote; nothing when it agrees.
std::optional<std::string> ReaderDisagrees(const ModelFormat& format, const Built& built);

// ---- random numbers, shared with the steps ---------------------------------------------------

inline int Uniform(std::mt19937& rng, int low, int high) {
    return std::uniform_int_distribution<int>(low, high)(rng);
}
inline bool Chance(std::mt19937& rng, int percent) {
    return Uniform(rng, 0, 99) < percent;
}
template <typename T, std::size_t N>
const T& OneOf(std::mt19937& rng, const std::array<T, N>& items) {
    return items[static_cast<std::size_t>(Uniform(rng, 0, static_cast<int>(N) - 1))];
}
inline std::size_t Size(std::mt19937& rng, int low, int high) {
    return static_cast<std::size_t>(Uniform(rng, low, high));
}
inline Bytes RandomBytes(std::mt19937& rng, std::size_t size) {
    Bytes bytes(size);
    for (auto& b : bytes)
        b = static_cast<std::uint8_t>(rng());
    return bytes;
}
inline std::string N(std::size_t n) {
    return std::to_string(n);
}

} // namespace shellforge::test::model
