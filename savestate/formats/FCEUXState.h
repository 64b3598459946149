#pragma once
// An FCEUX save state taken apart in memory: where the game's RAM lies in it, and the whole file
// again with some RAM bytes changed.
//
// The file: a 16-byte header ("FCSX", the body's size, FCEUX's version, the compressed size or
// 0xFFFFFFFF for none), the body (raw, or one zlib stream), then bytes FCEUX ignores. The body is
// a run of sections (type byte, 4-byte size); the CPU section (type 1) is a run of chunks (4-byte
// name, 4-byte size, data), among them "RAM\0" with the 2 KB of RAM. All numbers little-endian.
#include "savestate/FormatError.h"
#include "savestate/UnpackedState.h"

#include <cstdint>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

namespace shellforge {

// A file that is not an FCEUX state, or one that is cut short or damaged.
using EBadFCEUXState = EBadState<"FCEUX">;

// Only an uncompressed state keeps the RAM at one place; a compressed body is deflated again
// and the header's compressed size follows it.
class FCEUXState : public UnpackedState {
public:
    static constexpr std::size_t kHeaderSize = 16;
    // A state holds about 70 KB, plus the movie's input log while a movie plays (a few bytes a
    // frame, so hours of movie stay well below this). The bound keeps a hostile header from
    // making us allocate without limit.
    static constexpr std::uint32_t kMaxBodySize = 32u << 20;
    // The body, the header and room for what follows them.
    static constexpr std::size_t kMaxFileSize = std::size_t{2} * kMaxBodySize;

    // Checks the whole file and finds its RAM. fileName only names it in errors.
    // Throws EBadFCEUXState.
    FCEUXState(std::span<const std::uint8_t> file, const std::string& fileName);

    bool Compressed() const { return Packed(); }
};

extern const StateFormat kFCEUXFormat;

} // namespace shellforge
