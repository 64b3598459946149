// The RetroArch state parser on any bytes; see StateImageCheck.h for what it must keep to.
#include "StateImageCheck.h"
#include "savestate/formats/RetroArchState.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace shellforge;
    return fuzz::CheckStateImage<EBadRetroArchState>(
        data, size, kRetroArchFormat, "RetroArch state", "fuzz.state", "RetroArch save state");
}
