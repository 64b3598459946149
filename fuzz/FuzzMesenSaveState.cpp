// The Mesen Save State parser (Mesen 2's .mss and the old Mesen's .mst) on any bytes; see
// StateImageCheck.h for what it must keep to.
#include "StateImageCheck.h"
#include "savestate/formats/MesenSaveState.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace shellforge;
    return fuzz::CheckStateImage<EBadMesenSaveState>(
        data, size, kMesenSaveStateFormat, "Mesen save state", "fuzz.mss", "Mesen save state");
}
