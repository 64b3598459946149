#pragma once
// The state of RetroArch's Mesen core: the old Mesen's own save state (0.9.x, format 13), which the
// core and the standalone emulator both write (Core/SaveStateManager.cpp, Core/Snapshotable.cpp),
// so the standalone's .mst (MesenSaveState.h) shares the walk. Little-endian: "MST", a u32 emulator
// version, a u32 format version, a u16 mapper, a u8 sub-mapper and the ROM's SHA-1 as 40 hex
// digits. The standalone's .mst then holds a screenshot (a u32 size and one zlib stream of the
// 256 x 240 16-bit screen); the libretro core leaves it out. Then a u32 name length, the ROM's
// name, and 7 blocks, each a u32 size and its data: CPU, PPU, memory manager, APU, control manager,
// mapper, HD audio. A block's data is groups, each a u32 size, the same u32 again and that many
// bytes. The memory manager's one group is the RAM: a u32 2048 and the 2 KB, kept as they are.
// Blocks vary in size with the sprites and the cartridge, so they are walked.
#include "savestate/CoreStateError.h"
#include "savestate/StateImage.h"

#include <cstddef>
#include <cstdint>
#include <span>

namespace shellforge {

enum class MesenHeader { Libretro, Standalone }; // Standalone: the screenshot after the SHA-1

// Where RAM address 0 lies in a Mesen 0.9 state (format 13) with this header: the header, the
// name, then the blocks walked cleanly to the memory manager's RAM. All 7 blocks must walk
// cleanly, so a state cut short after its RAM is refused too; what follows them (the libretro
// core's padding) is not looked at. A state that walks with the other header is refused as one
// of the other kind. Throws CoreStateError.
std::size_t FindMesenRam(std::span<const std::uint8_t> state, MesenHeader header);

// The state of RetroArch's Mesen core.
inline std::size_t FindMesenCoreRam(std::span<const std::uint8_t> state) {
    return FindMesenRam(state, MesenHeader::Libretro);
}

} // namespace shellforge
