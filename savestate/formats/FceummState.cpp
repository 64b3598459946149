#include "savestate/formats/FceummState.h"

#include "savestate/Bytes.h"
#include "savestate/formats/FceuSections.h"

#include <string>

namespace shellforge {

namespace {
constexpr std::size_t kHeaderSize = 16;
} // namespace

std::size_t FindFceummRam(std::span<const std::uint8_t> state) {
    if (!Begins(state, "FCS\xFF"))
        Fail("it does not begin with FCS and the byte 255");
    if (state.size() < kHeaderSize)
        Fail("it ends inside its 16-byte header");
    const std::uint32_t size = Le32(&state[4]);
    const std::size_t follow = state.size() - kHeaderSize;
    // The core writes nothing after them, and its older builds refuse a state of another size.
    if (size != follow)
        Fail(std::string(size > follow ? "it is cut short: " : "") + "its header states " +
             std::to_string(size) + " bytes of sections, and " + std::to_string(follow) +
             " follow");
    return kHeaderSize + FindFceuRam(state.subspan(kHeaderSize), FceuChunks::InEverySection);
}

} // namespace shellforge
