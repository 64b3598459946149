#pragma once
// Nestopia's own save state (.nst, the slots .ns1 to .ns9), and the walk through its chunks that
// RetroArch's states of the Nestopia core share.
//
// A state is one chunk "NST\x1a": a 4-byte id, a little-endian 32-bit length, then that many
// bytes, which are chunks again: "NFO\0", "CPU\0", "APU\0", "PPU\0", "IMG\0", "PRT\0" and so on
// (Nestopia's core/NstMachine.cpp, Machine::SaveState). The CPU chunk holds "REG\0", "RAM\0",
// "FRM\0" and "CLK\0" (core/NstCpu.cpp, Cpu::SaveState). The RAM chunk is a flag byte, then the
// 2 KB as they are (flag 0) or one zlib stream of them (flag 1), which Nestopia writes only when
// it comes out shorter (core/NstState.cpp, Saver::Compress). The size of the whole depends on the
// cartridge, so the RAM is found by walking the chunks, never at a fixed place.
#include "savestate/CoreStateError.h"
#include "savestate/FormatError.h"
#include "savestate/StateImage.h"

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

namespace shellforge {

// A file that is not a Nestopia state, or one that is cut short or damaged.
using EBadNestopiaState = EBadState<"Nestopia">;

// A state holds some 10 to 30 KB: the machine, the cartridge's RAM and the CHR RAM. A disk
// system state holds its disk sides too, a few hundred KB. The bound keeps a hostile length from
// making us allocate without limit.
inline constexpr std::size_t kNestopiaMaxFileSize = std::size_t{8} << 20;

// The RAM chunk of the CPU chunk, as found in a state's bytes.
struct NestopiaRam {
    std::array<std::uint8_t, kNesRamSize> ram{};
    bool compressed = false;  // flag 1: one zlib stream
    std::size_t cpuChunk = 0; // where the CPU chunk's header starts
    std::size_t ramChunk = 0; // where the RAM chunk's header starts
    std::size_t stateEnd = 0; // where the NST chunk ends; the bytes after it are not Nestopia's
    // Where RAM address 0 lies in the bytes, when the RAM is kept as it is.
    std::optional<std::size_t> Offset() const;
};

// Walks bytes that begin with the NST chunk to the RAM chunk of its CPU chunk, checking each
// length on the way against its parent's. RAM chunks elsewhere (a mapper's) are not the CPU's and
// are left alone. Bytes after the NST chunk are not looked at. Throws CoreStateError.
NestopiaRam FindNestopiaRam(std::span<const std::uint8_t> state);

// Where RAM address 0 lies in a state of RetroArch's Nestopia core, which is built without zlib:
// a state whose RAM is compressed is refused. Throws CoreStateError.
std::size_t FindNestopiaCoreRam(std::span<const std::uint8_t> state);

// The bytes again with these RAM bytes changed. Kept as it is, the RAM changes in place;
// compressed, it is compressed again, and the lengths of the RAM, CPU and NST chunks follow it.
// Every other byte stays as it was. Throws std::out_of_range for an address outside the RAM.
std::vector<std::uint8_t> NestopiaWithRam(std::span<const std::uint8_t> state,
                                          const NestopiaRam& found,
                                          std::span<const RamByte> changes);

// A .nst file: the NST chunk, then whatever followed it when it was read, kept as it is
// (Nestopia reads the one chunk and stops, so it loads such a file). Throws EBadNestopiaState.
std::unique_ptr<StateImage> ParseNestopiaState(std::span<const std::uint8_t> file,
                                               const std::string& fileName);

extern const StateFormat kNestopiaFormat;

} // namespace shellforge
