// The Mesen core's state parser (the old Mesen's format) on any bytes, read as the libretro core's
// or, for inputs of odd length, as the standalone's (each input costs one walk: the screenshot is
// slow to inflate); see CoreStateCheck.h for what it must keep to.
#include "CoreStateCheck.h"
#include "savestate/formats/MesenCoreState.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace shellforge;
    const MesenHeader header = size % 2 ? MesenHeader::Standalone : MesenHeader::Libretro;
    return fuzz::CheckCoreState(
        data, size, "Mesen core state",
        [header](std::span<const std::uint8_t> state) { return FindMesenRam(state, header); });
}
