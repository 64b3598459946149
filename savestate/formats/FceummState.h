#pragma once
// FCEUmm's own state, as RetroArch's and EmulatorJS's FCEUmm core serializes it (src/state.c,
// FCEUSS_Save_Mem): "FCS", the byte 0xFF, a little-endian u32 size of the sections (the state's
// size less 16), a u32 version and 4 unused bytes, then sections of chunks (FceuSections.h).
// Never compressed, no checksum. The core loads what it recognizes and reports success whatever
// it is given, so the state must walk cleanly before we touch it. Cores before 2026-06 refuse a
// state whose size is not the one they write: an edit keeps every byte but the RAM's.
#include "savestate/CoreStateError.h"

#include <cstddef>
#include <cstdint>
#include <span>

namespace shellforge {

// Where RAM address 0 lies in the core's bytes. Throws CoreStateError.
std::size_t FindFceummRam(std::span<const std::uint8_t> state);

} // namespace shellforge
