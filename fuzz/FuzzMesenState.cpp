// The old Mesen's state parser on any bytes, read both as the libretro core's and as the
// standalone's; see CoreStateCheck.h for what it must keep to.
#include "CoreStateCheck.h"
#include "savestate/MesenState.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace shellforge;
    for (const MesenHeader header : {MesenHeader::Libretro, MesenHeader::Standalone})
        fuzz::CheckCoreState(data, size, "Mesen state", [header](std::span<const std::uint8_t> s) {
            return FindMesenRam(s, header);
        });
    return 0;
}
