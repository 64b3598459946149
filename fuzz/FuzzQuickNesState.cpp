// QuickNES's state parser on any bytes; see CoreStateCheck.h for what it must keep to.
#include "CoreStateCheck.h"
#include "savestate/formats/QuickNesState.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    return shellforge::fuzz::CheckCoreState(data, size, "QuickNES state",
                                            shellforge::FindQuickNesRam);
}
