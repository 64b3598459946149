#pragma once
// Synthetic states of the old Mesen (0.9.x, format 13), put together piece by piece the way its
// Snapshotable code writes them, so that a test can build a good one or break any piece: the
// standalone's .mst with its screenshot, or the libretro core's, without one, padded with zeros.
#include "FCEUXFiles.h"

#include <string>

namespace shellforge::test {

inline const std::string kMesenSha1 = "76B2346795E3E8AB666037CB1C696996827A594B";

inline Bytes Le32Bytes(std::uint32_t value) {
    Bytes bytes;
    AppendLe32(bytes, value);
    return bytes;
}

// "MST", version 0.9.9, format version, mapper 0, sub-mapper 0 and the ROM's SHA-1.
inline Bytes MesenHeaderBytes(std::uint32_t formatVersion = 13,
                              const std::string& sha1 = kMesenSha1) {
    return Join({{'M', 'S', 'T'},
                 Le32Bytes(0x000909),
                 Le32Bytes(formatVersion),
                 {0, 0, 0},
                 Bytes(sha1.begin(), sha1.end())});
}

// The standalone's screenshot: its size and the 256 x 240 16-bit screen, deflated.
inline Bytes MesenScreenshot(std::size_t screenSize = 256 * 240 * 2) {
    const Bytes packed = Deflate(Pattern(screenSize, 8));
    return Join({Le32Bytes(static_cast<std::uint32_t>(packed.size())), packed});
}

inline Bytes MesenName(const std::string& name = "t.nes") {
    return Join(
        {Le32Bytes(static_cast<std::uint32_t>(name.size())), Bytes(name.begin(), name.end())});
}

// One Stream(...) call: its size, the size again as a byte array's count, the fields.
inline Bytes MesenGroup(const Bytes& fields) {
    const auto size = Le32Bytes(static_cast<std::uint32_t>(fields.size()));
    return Join({size, size, fields});
}

inline Bytes MesenBlock(const Bytes& data) {
    return Join({Le32Bytes(static_cast<std::uint32_t>(data.size())), data});
}

inline Bytes MesenRamBlock(const Bytes& ram) {
    return MesenBlock(MesenGroup(Join({Le32Bytes(static_cast<std::uint32_t>(ram.size())), ram})));
}

// The 7 blocks with this memory manager block; the PPU's holds a group per sprite of the line.
inline Bytes MesenBlocks(const Bytes& ramBlock, int sprites = 3) {
    Bytes ppu = MesenGroup(Pattern(488, 2));
    for (int i = 0; i < sprites; ++i)
        ppu = Join({ppu, MesenGroup(Pattern(9, static_cast<unsigned>(i)))});
    return Join({MesenBlock(MesenGroup(Pattern(50, 1))), MesenBlock(ppu), ramBlock,
                 MesenBlock(MesenGroup(Pattern(451, 3))),
                 MesenBlock(Join({MesenGroup(Pattern(46, 4)), MesenGroup(Pattern(26, 5))})),
                 MesenBlock(Join({MesenGroup({0}), MesenGroup(Pattern(300, 6))})), MesenBlock({})});
}

// The standalone's .mst.
inline Bytes MesenStandalone(const Bytes& ram) {
    return Join(
        {MesenHeaderBytes(), MesenScreenshot(), MesenName(), MesenBlocks(MesenRamBlock(ram))});
}

// The libretro core's state, zero-padded to the buffer it fixed at load time.
inline Bytes MesenLibretro(const Bytes& ram, std::size_t padding = 500) {
    return Join(
        {MesenHeaderBytes(), MesenName(), MesenBlocks(MesenRamBlock(ram)), Bytes(padding, 0)});
}

} // namespace shellforge::test
