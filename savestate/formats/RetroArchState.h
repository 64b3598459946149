#pragma once
// A RetroArch save state (.state, .state1 and on, .state.auto) of its Nestopia, FCEUmm, QuickNES
// or Mesen core; EmulatorJS's Save State button downloads the same.
//
// RetroArch 1.10 and later (tasks/task_save.c, content_write_serialized_state): "RASTATE", the
// version byte 1, then blocks of a 4-byte id, a little-endian 32-bit size and the data, padded
// with zeros to a multiple of 8: "MEM " with the core's own state, "ACHV" with achievements, and
// "END " of size 0. Newer versions add blocks (a replay's "RPLY"); unknown blocks are skipped and
// kept. Older versions wrote the core's bytes alone, which RetroArch still loads.
//
// By default the whole file is packed with RZIP (libretro-common/streams/rzip_stream.c):
// "#RZIPv", version 1, "#", the 32-bit chunk size (131072), the 64-bit size of the unpacked
// data, then for each chunk a 32-bit size and one zlib stream of at most a chunk's bytes.
//
// The container is the same for every core; the core is told by its state's first bytes, and
// each keeps the RAM as it is, so an edit changes those bytes alone and every size stays:
// - Nestopia: its NST chunk (NestopiaState.h), which newer cores follow with 8 bytes of their
//   own (libretro/libretro.cpp, retro_serialize). Built without zlib, it never packs its RAM.
// - FCEUmm: "FCS" and 0xFF (FceummState.h).
// - QuickNES: the group "NESS" (QuickNesState.h).
// - Mesen: "MST", without the standalone's screenshot, padded with zeros (MesenCoreState.h).
#include "savestate/FormatError.h"
#include "savestate/StateImage.h"

#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>

namespace shellforge {

// A file that is not a RetroArch state of a core we know, or one cut short or damaged.
using EBadRetroArchState = EBadState<"RetroArch">;

// A Nestopia state, achievements, and room for a replay's input log; the same bounds the data
// that an RZIP file unpacks to.
inline constexpr std::size_t kRetroArchMaxFileSize = std::size_t{32} << 20;

// Plain (RASTATE or the core's bytes alone), the RAM is edited in place; packed with RZIP, the
// file is written again whole, with the same chunk size. Throws EBadRetroArchState.
std::unique_ptr<StateImage> ParseRetroArchState(std::span<const std::uint8_t> file,
                                                const std::string& fileName);

extern const StateFormat kRetroArchFormat;

} // namespace shellforge
