#pragma once
// Synthetic Mesen 2 save states (.mss), put together piece by piece the way Mesen 2.1 writes
// them, so that a test can build a good one or break any piece of it.
#include "TestBytes.h"

#include <zlib.h>

#include <cstdint>
#include <stdexcept>
#include <string>

namespace shellforge::test::mesen2 {

constexpr std::uint32_t kNes = 2;
constexpr std::uint32_t kSnes = 0;
inline const std::string kRamKey = "memoryManager.internalRam";

inline Bytes Le32(std::uint32_t value) {
    Bytes bytes;
    AppendLe32(bytes, value);
    return bytes;
}

inline Bytes Deflate(const Bytes& data, int level = 1) {
    uLongf size = compressBound(static_cast<uLong>(data.size()));
    Bytes packed(size);
    if (compress2(packed.data(), &size, data.data(), static_cast<uLong>(data.size()), level) !=
        Z_OK)
        throw std::runtime_error("compress2 failed");
    packed.resize(size);
    return packed;
}

// What one zlib stream at the start of packed unpacks to, knowing its size.
inline Bytes Inflate(const Bytes& packed, std::size_t size) {
    Bytes data(size);
    uLongf got = static_cast<uLongf>(size);
    if (uncompress(data.data(), &got, packed.data(), static_cast<uLong>(packed.size())) != Z_OK ||
        got != size)
        throw std::runtime_error("the stream does not unpack to its size");
    return data;
}

// "MSS", version 2.1.1, the format version (format 3 with its SHA-1 field) and the console.
inline Bytes Header(std::uint32_t format = 4, std::uint32_t console = kNes) {
    Bytes header = Join({{'M', 'S', 'S'}, Le32(0x020101), Le32(format)});
    if (format <= 3)
        header = Join({header, Bytes(40, '0')});
    return Join({header, Le32(console)});
}

// The screen as Mesen 2 keeps it: its size, width, height, scale, then one packed stream.
inline Bytes Screenshot(std::uint32_t width = 256, std::uint32_t height = 240) {
    const Bytes packed = Deflate(Pattern(std::size_t{width} * height * 2, 3), 6);
    return Join({Le32(width * height * 2), Le32(width), Le32(height), Le32(100),
                 Le32(static_cast<std::uint32_t>(packed.size())), packed});
}

inline Bytes Name(const std::string& name = "t.nes") {
    return Join({Le32(static_cast<std::uint32_t>(name.size())), Bytes(name.begin(), name.end())});
}

// A key, its NUL, the value's size and the value.
inline Bytes Record(const std::string& key, const Bytes& value) {
    return Join({Bytes(key.begin(), key.end()),
                 {0},
                 Le32(static_cast<std::uint32_t>(value.size())),
                 value});
}

// Records like the NES's, fewer: the PPU writes a group per sprite on the line before the RAM.
inline Bytes Records(const Bytes& ram, int sprites = 2) {
    Bytes records = Join({Record("cpu.pc", {0x35, 0xC0}), Record("cpu.sp", {0xFD}),
                          Record("ppu.frameCount", {1, 0, 0, 0})});
    for (int i = 0; i < sprites; ++i)
        records = Join({records, Record("ppu.spriteTiles[" + std::to_string(i) + "].tileAddr",
                                        {static_cast<std::uint8_t>(i), 0x10})});
    // Another 2 KB array, and the VS sub-console's RAM, under other keys.
    return Join({records, Record("ppu.paletteRam", Pattern(32, 4)), Record(kRamKey, ram),
                 Record("memoryManager.openBusHandler.internalOpenBus", {0}),
                 Record("mapper.nametableRam", Pattern(0x800, 97)),
                 Record("vsSubConsole." + kRamKey, Pattern(0x800, 96)),
                 Record("controlManager.pollCounter", {0, 0, 0, 0})});
}

// Flag 1, the body's size, the packed size and the stream.
inline Bytes PackedBody(const Bytes& records, int level = 1) {
    const Bytes packed = Deflate(records, level);
    return Join({{1},
                 Le32(static_cast<std::uint32_t>(records.size())),
                 Le32(static_cast<std::uint32_t>(packed.size())),
                 packed});
}

inline Bytes PlainBody(const Bytes& records) {
    return Join({{0}, records});
}

// Everything before the body.
inline Bytes Front(std::uint32_t format = 4) {
    return Join({Header(format), Screenshot(), Name()});
}

// A packed state whose body level 9 packs much tighter than Mesen 2's level 1: two letters at
// random. Edited and packed again, it grows.
inline Bytes TightlyPacked(const Bytes& ram) {
    Bytes noise(50000);
    std::uint32_t random = 1;
    for (auto& byte : noise) {
        random = random * 1103515245u + 12345u;
        byte = static_cast<std::uint8_t>('a' + (random >> 16) % 2);
    }
    return Join({Front(), PackedBody(Join({Records(ram), Record("apu.noise", noise)}), 9)});
}

inline Bytes State(const Bytes& ram, bool packed, std::uint32_t format = 4) {
    const Bytes records = Records(ram);
    return Join({Front(format), packed ? PackedBody(records) : PlainBody(records)});
}

} // namespace shellforge::test::mesen2
