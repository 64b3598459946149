#pragma once
// Synthetic Nestopia states, bare or in RetroArch's containers, put together piece by piece the
// way Nestopia and RetroArch write them, so that a test can build a good one or break any piece.
// Nestopia's chunks have the same shape as FCEUX's: a 4-byte id, a 32-bit length, the data.
#include "FCEUXFiles.h"

#include <zlib.h>

#include <algorithm>

namespace shellforge::test {

inline const std::string kNstId("NST\x1a", 4);

// Nestopia's RAM chunk: flag 0 and the 2 KB, or flag 1 and their zlib stream.
inline Bytes RamChunk(const Bytes& ram, bool compressed) {
    if (!compressed)
        return Chunk("RAM", Join({{0}, ram}));
    return Chunk("RAM", Join({{1}, Deflate(ram)}));
}

inline Bytes CpuChunk(const Bytes& ramChunk) {
    return Chunk("CPU", Join({Chunk("REG", {0x00, 0x80, 0xFD, 1, 2, 3, 0x24}), ramChunk,
                              Chunk("FRM", {0, 0x10, 0, 0, 0}), Chunk("CLK", Bytes(8, 7))}));
}

// What Machine::SaveState writes, smaller. The cartridge's chunk holds a mapper's RAM chunk,
// which is not the CPU's.
inline Bytes NstChunkWith(const Bytes& cpuChunk) {
    const Bytes mapperRam = Chunk("RAM", Join({{0}, Pattern(0x800, 99)}));
    return Chunk(
        kNstId, Join({Chunk("NFO", {0x12, 0x34, 0x56, 0x78, 0x10, 0, 0, 0}), cpuChunk,
                      Chunk("APU", Chunk("FRM", Bytes(6, 1))),
                      Chunk("PPU", Join({Chunk("REG", Bytes(4, 2)), Chunk("NMT", Pattern(64, 3))})),
                      Chunk("IMG", Chunk("MPR", mapperRam)), Chunk("PRT", Chunk("0", {0}))}));
}

inline Bytes NstChunk(const Bytes& ram, bool compressed) {
    return NstChunkWith(CpuChunk(RamChunk(ram, compressed)));
}

// The 8 bytes newer libretro cores put after the chunk: their input state.
inline const Bytes kCoreTail{1, 0, 0, 0, 0x40, 0x30, 0, 1};

// A RASTATE block: its id, its size, its data padded with zeros to a multiple of 8.
inline Bytes Block(const std::string& id, const Bytes& data) {
    Bytes block = Chunk(id, data);
    block.resize(block.size() + (8 - data.size() % 8) % 8, 0);
    return block;
}

inline Bytes Rastate(const Bytes& core, const Bytes& before = {}, const Bytes& after = {}) {
    return Join({{'R', 'A', 'S', 'T', 'A', 'T', 'E', 1},
                 before,
                 Block("MEM ", core),
                 after,
                 Block("END ", {})});
}

// RZIP as rzipstream_write writes it: the header, then each chunk's size and zlib stream.
inline Bytes Rzip(const Bytes& data, std::uint32_t chunkSize = 131072) {
    Bytes file{'#', 'R', 'Z', 'I', 'P', 'v', 1, '#'};
    AppendLe32(file, chunkSize);
    AppendLe32(file, static_cast<std::uint32_t>(data.size()));
    AppendLe32(file, 0);
    for (std::size_t at = 0; at < data.size(); at += chunkSize) {
        const Bytes piece(data.begin() + static_cast<std::ptrdiff_t>(at),
                          data.begin() + static_cast<std::ptrdiff_t>(
                                             std::min<std::size_t>(data.size(), at + chunkSize)));
        const Bytes packed = Deflate(piece);
        AppendLe32(file, static_cast<std::uint32_t>(packed.size()));
        file.insert(file.end(), packed.begin(), packed.end());
    }
    return file;
}

// What an RZIP file unpacks to, read independently of the code under test; throws if the
// chunks do not add up to the total. end is where the chunks end.
inline Bytes Unrzip(const Bytes& file, std::size_t* end = nullptr) {
    const std::size_t total = Le32At(file, 12);
    Bytes data;
    std::size_t at = 20;
    while (data.size() < total) {
        if (file.size() - at < 4 || Le32At(file, at) > file.size() - at - 4)
            throw std::runtime_error("the RZIP chunks run past the end of the file");
        const std::uint32_t size = Le32At(file, at);
        Bytes piece(Le32At(file, 8));
        uLongf pieceSize = static_cast<uLongf>(piece.size());
        if (uncompress(piece.data(), &pieceSize, file.data() + at + 4, size) != Z_OK)
            throw std::runtime_error("an RZIP chunk does not inflate");
        data.insert(data.end(), piece.begin(),
                    piece.begin() + static_cast<std::ptrdiff_t>(pieceSize));
        at += 4 + size;
    }
    if (data.size() != total || Le32At(file, 16) != 0)
        throw std::runtime_error("the RZIP chunks do not add up");
    if (end)
        *end = at;
    return data;
}

} // namespace shellforge::test
