#pragma once
// Mednafen save states (its slots <game>.<md5>.mc0 to .mc9): a gzip file, or with
// filesys.state_comp_level -1 the same bytes plain. Unpacked, a state is a 32-byte header
// ("MDFNSVST", the time, Mednafen's version, the state's length with bit 31 for big-endian data,
// a preview's width and height), the preview (3 bytes a pixel), then sections (a 32-byte name, a
// 4-byte size, variables). A variable is a 1-byte name length, the name, a 4-byte size and the
// data; the NES's 2 KB of RAM is the variable "RAM" of the section "CPU". Numbers little-endian.
#include "savestate/FormatError.h"
#include "savestate/StateImage.h"

#include <cstdint>
#include <stdexcept>
#include <string>

namespace shellforge {

// A file that is not a Mednafen NES state, or one that is cut short or damaged.
using EBadMednafenState = EBadState<"Mednafen">;

// An NES state is about 6 KB plus its preview (172 KB at 256 x 224); Mednafen shows previews of
// up to 1024 x 1024 (3 MB). The bound keeps a hostile header or gzip stream from making us
// allocate without limit.
inline constexpr std::uint32_t kMaxMednafenStateSize = 16u << 20;

// Throws EBadMednafenState.
extern const StateFormat kMednafenFormat;

} // namespace shellforge
