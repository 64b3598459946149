#pragma once
// QuickNES's own state, as RetroArch's QuickNES core serializes it (nes_emu/Nes_File.cpp,
// Nes_State.cpp): blocks of a 4-byte tag that reads as ASCII and a little-endian u32 size, then
// the data. A block of size 0xFFFFFFFF opens a group, the block "gend" of size 0 closes it; the
// state is the group "NESS", and its block "LRAM" holds the 2 KB of RAM, kept as they are. The
// blocks depend on the cartridge ("CHRR", the mapper's "MAPR"), so they are walked. No
// compression, no checksum.
#include "savestate/CoreStateError.h"
#include "savestate/StateImage.h"

#include <cstddef>
#include <cstdint>
#include <span>

namespace shellforge {

// Where RAM address 0 lies in the core's bytes. Bytes after the group's end are not looked at,
// as the core ignores them. Throws CoreStateError.
std::size_t FindQuickNesRam(std::span<const std::uint8_t> state);

} // namespace shellforge
