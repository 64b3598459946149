#pragma once
// The "Mesen Save State" type: Mesen 2's states (.mss, "MSS") and the old Mesen's (0.9.x, .mst,
// "MST", whose walk MesenCoreState.h shares with RetroArch's Mesen core), told apart by their first
// bytes. Mesen 2 loads no .mst and Mesen no .mss.
//
// Mesen 2's states (.mss; Core/Shared/SaveStateManager.cpp, Utilities/Serializer.cpp).
//
// Little-endian: "MSS", the emulator's version, the format version (4; format 3 has a 40-byte
// SHA-1 after it), the console type (2 is the NES), a screenshot (its size unpacked, width,
// height, scale, its size packed and one zlib stream), the ROM name's length and the name. Then
// the body, to the end of the file: a flag byte; with flag 1, the body's size unpacked, its size
// packed and one zlib stream; with flag 0, the body as it is.
//
// The body is records: a key in printable ASCII, a NUL, a 32-bit size and the value. Mesen 2
// looks them up by key, and where one lies depends on those before it (the PPU writes a group per
// sprite on the line), so the NES's RAM is found by its key, "memoryManager.internalRam".
#include "savestate/FormatError.h"
#include "savestate/StateImage.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>

namespace shellforge {

// A file that is not a Mesen or Mesen 2 state of the NES, or one cut short or damaged.
using EBadMesenSaveState = EBadState<"Mesen">;

// Mesen 2 reads a screenshot of at most 2 MiB and a body under 10 MiB; an old Mesen state of the
// NES holds some 20 KB. What follows a Mesen 2 body is kept, within this bound.
inline constexpr std::size_t kMesenSaveStateMaxFileSize = std::size_t{16} << 20;

// Mesen 2 refuses a body or a packed body of 10 MiB or more.
inline constexpr std::uint32_t kMesen2MaxBodySize = 10u << 20;

// A Mesen 2 state, packed, has its body packed again on a change, and the header, screenshot and
// name stay byte for byte; plain, and the old Mesen's, the RAM is edited in place. Throws
// EBadMesenSaveState.
std::unique_ptr<StateImage> ParseMesenSaveState(std::span<const std::uint8_t> file,
                                                const std::string& fileName);

extern const StateFormat kMesenSaveStateFormat;

} // namespace shellforge
