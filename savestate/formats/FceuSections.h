#pragma once
// The sections that FCEUX's body and FCEUmm's state are made of (their src/state.c,
// WriteStateChunk): a u8 type, a little-endian u32 size and the data. The sections that hold
// variables hold chunks: a 4-byte name ("RAM" padded with a NUL), a u32 size and the data. The
// CPU section (type 1) holds the chunk "RAM\0" with the 2 KB of RAM, kept as they are.
#include "savestate/CoreStateError.h"
#include "savestate/StateImage.h"

#include <cstddef>
#include <cstdint>
#include <span>

namespace shellforge {

enum class FceuChunks {
    InCpuSection,   // FCEUX: other sections may be raw bytes (the screen, a movie)
    InEverySection, // FCEUmm writes nothing but chunks
};

// Where RAM address 0 lies in the sections, which fill the bytes exactly: each section, and each
// chunk of the sections that hold them, is checked against its parent's end. Throws
// CoreStateError.
std::size_t FindFceuRam(std::span<const std::uint8_t> sections, FceuChunks chunks);

} // namespace shellforge
