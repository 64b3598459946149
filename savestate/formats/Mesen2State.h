#pragma once
// Mesen 2's save states (.mss; Core/Shared/SaveStateManager.cpp, Utilities/Serializer.cpp).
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
#include "savestate/StateImage.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace shellforge {

// Mesen 2 refuses a body or a packed body of 10 MiB or more.
inline constexpr std::uint32_t kMesen2MaxBodySize = 10u << 20;

// A file that begins with "MSS". Packed, the body is packed again on a change, and the header,
// screenshot and name stay byte for byte; plain, the RAM is edited in place. Throws
// EBadMesenSaveState (MesenSaveState.h).
std::unique_ptr<StateImage> ParseMesen2State(std::span<const std::uint8_t> file,
                                             const std::string& fileName);

} // namespace shellforge
