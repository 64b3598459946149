/*
 * Walks a QuickNES state block by block from its opening group NESS and returns the offset of the
 * data of the one LRAM block that lies directly in NESS. A depth counter goes up at each group's
 * opening block and down at each "gend", and the walk ends when NESS itself closes. Any block that
 * does not fit the shape is refused through Fail, and the message names the fault.
 */
#include "savestate/formats/QuickNesState.h"

#include "savestate/Bytes.h"

#include <cstring>
#include <optional>
#include <string>

namespace shellforge {
namespace {

constexpr std::size_t kHeaderSize = 8;
constexpr std::uint32_t kGroupBegin = 0xFFFFFFFF;

bool IsTag(const std::uint8_t* tag, const char* name) {
    return std::memcmp(tag, name, 4) == 0;
}

} // namespace

std::size_t FindQuickNesRam(std::span<const std::uint8_t> state) {
    if (state.size() < kHeaderSize || !IsTag(state.data(), "NESS") ||
        Le32(&state[4]) != kGroupBegin)
        Fail("it does not begin with the group NESS");
    std::optional<std::size_t> ram;
    int depth = 1; // groups open, NESS among them
    std::size_t at = kHeaderSize;
    while (depth > 0) {
        // The variable at never passes the state's size, because each step adds only a header
        // checked to fit here or a size checked to fit below, so this subtraction cannot wrap.
        if (state.size() - at < kHeaderSize)
            Fail("it ends before the end of its group NESS");
        const std::uint8_t* tag = &state[at];
        const std::uint32_t size = Le32(&state[at + 4]);
        at += kHeaderSize;
        if (IsTag(tag, "gend")) {
            if (size != 0)
                Fail("a group's end block is not empty");
            --depth;
            continue;
        }
        // A group's opening block carries no data, so the walk steps into the group and reads its
        // blocks at the next depth.
        if (size == kGroupBegin) {
            ++depth;
            continue;
        }
        if (size > state.size() - at)
            Fail("its block " + TagName(tag) + " runs past the end of the state");
        // Only depth 1 counts: an LRAM block inside a nested group is stepped over like any other
        // block.
        if (depth == 1 && IsTag(tag, "LRAM")) {
            if (ram)
                Fail("it holds more than one LRAM block");
            if (size != kNesRamSize)
                Fail("its LRAM block holds " + std::to_string(size) + " bytes instead of " +
                     std::to_string(kNesRamSize) + " bytes");
            // The offset of the block's data, just past its 8-byte header.
            ram = at;
        }
        at += size;
    }
    if (!ram)
        Fail("it holds no LRAM block");
    return *ram;
}

} // namespace shellforge
