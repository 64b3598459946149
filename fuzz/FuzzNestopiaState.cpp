// The Nestopia state parser on any bytes; see StateImageCheck.h for what it must keep to.
#include "StateImageCheck.h"
#include "savestate/formats/NestopiaState.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace shellforge;
    return fuzz::CheckStateImage<EBadNestopiaState>(data, size, kNestopiaFormat, "Nestopia state",
                                                    "fuzz.nst", "Nestopia save state");
}
