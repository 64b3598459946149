#pragma once
// Synthetic FCEUX save states, put together piece by piece the way FCEUX writes them, so that a
// test can build a good one or break any piece of it.
#include "TestBytes.h"

#include <zlib.h>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace shellforge::test {

// A chunk of a section: a 4-byte name ("RAM" is padded with a NUL), its size, its data.
inline Bytes Chunk(const std::string& name, const Bytes& data) {
    Bytes chunk(4, 0);
    name.copy(reinterpret_cast<char*>(chunk.data()), 4);
    AppendLe32(chunk, static_cast<std::uint32_t>(data.size()));
    chunk.insert(chunk.end(), data.begin(), data.end());
    return chunk;
}

inline Bytes Section(std::uint8_t type, const Bytes& data) {
    Bytes section{type};
    AppendLe32(section, static_cast<std::uint32_t>(data.size()));
    section.insert(section.end(), data.begin(), data.end());
    return section;
}

// The CPU section as FCEUX writes it: registers, then the RAM.
inline Bytes CpuSection(const Bytes& ram) {
    return Section(
        1, Join({Chunk("PC", {0x00, 0x80}), Chunk("A", {1}), Chunk("X", {2}), Chunk("Y", {3}),
                 Chunk("S", {0xFD}), Chunk("P", {0x24}), Chunk("DB", {0}), Chunk("RAM", ram)}));
}

// A body like FCEUX's, smaller. Other sections hold what looks like a RAM chunk: only the CPU
// section's chunks count.
inline Bytes StateBody(const Bytes& ram) {
    const Bytes decoy = Chunk("RAM", Pattern(0x800, 99));
    return Join({CpuSection(ram), Section(2, Join({Chunk("JAMM", {0}), decoy})),
                 Section(3, Chunk("PPUR", Pattern(4, 1))),
                 Section(8, Join({decoy, Pattern(64, 7)})), Section(0x10, {})});
}

inline Bytes Deflate(const Bytes& data) {
    uLongf size = compressBound(static_cast<uLong>(data.size()));
    Bytes packed(size);
    if (compress2(packed.data(), &size, data.data(), static_cast<uLong>(data.size()),
                  Z_BEST_COMPRESSION) != Z_OK)
        throw std::runtime_error("compress2 failed");
    packed.resize(size);
    return packed;
}

inline Bytes Header(std::uint32_t bodySize, std::uint32_t packedSize) {
    Bytes header{'F', 'C', 'S', 'X'};
    AppendLe32(header, bodySize);
    AppendLe32(header, 20605); // FCEUX 2.6.5
    AppendLe32(header, packedSize);
    return header;
}

// A whole state file, its body compressed or not, then bytes FCEUX ignores.
inline Bytes StateFile(const Bytes& body, bool compressed, const Bytes& trailing = {}) {
    const auto size = static_cast<std::uint32_t>(body.size());
    if (!compressed)
        return Join({Header(size, 0xFFFFFFFF), body, trailing});
    const Bytes packed = Deflate(body);
    return Join({Header(size, static_cast<std::uint32_t>(packed.size())), packed, trailing});
}

// The body of a compressed state file: what follows the header, inflated.
inline Bytes Inflated(const Bytes& file, std::size_t bodySize) {
    Bytes body(bodySize);
    uLongf size = static_cast<uLongf>(bodySize);
    uLong packedSize = static_cast<uLong>(file.size() - 16);
    if (uncompress2(body.data(), &size, file.data() + 16, &packedSize) != Z_OK || size != bodySize)
        throw std::runtime_error("the state's body does not inflate");
    return body;
}

} // namespace shellforge::test
