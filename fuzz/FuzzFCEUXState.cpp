// The FCEUX state parser on any bytes: it either refuses them with its own error, or finds a RAM
// that the file really holds, and a state written back with one RAM byte changed reads back with
// exactly that change.
#include "savestate/formats/FCEUXState.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

namespace {

using namespace shellforge;

// The name every parse is given; a refusal's message must begin with the sentence built from it.
const std::string kName = "fuzz.fc0";

[[noreturn]] void Fail(const std::string& what) {
    std::fprintf(stderr, "FCEUX state: %s\n", what.c_str());
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::vector<std::uint8_t> file(data, data + size);
    std::optional<FCEUXState> state;
    try {
        // The constructor does the parsing, so a refused input leaves state empty and the run ends
        // in the catch.
        state.emplace(file, kName);
    } catch (const EBadFCEUXState& e) {
        const std::string prefix = "The file " + kName + " is not a usable FCEUX save state: ";
        // rfind(prefix, 0) is 0 only when the message starts with the prefix; any other text
        // aborts, and exceptions of other types are not caught here.
        if (std::string(e.what()).rfind(prefix, 0) != 0)
            Fail(std::string("message '") + e.what() + "'");
        return 0;
    }
    const auto ram = state->Ram();
    // A reported offset means the RAM lies uncompressed in the file: it must fit wholly inside,
    // equal the file's bytes there, and an empty change list must rewrite the file unchanged.
    // Without an offset the state has to be compressed.
    if (const auto offset = state->RamFileOffset()) {
        if (state->Compressed() || *offset < 0 ||
            static_cast<std::size_t>(*offset) + ram.size() > size)
            Fail("RAM offset " + std::to_string(*offset) + " outside the file");
        for (std::size_t i = 0; i < ram.size(); ++i)
            if (file[static_cast<std::size_t>(*offset) + i] != ram[i])
                Fail("the RAM is not the file's bytes at its offset");
        if (state->WithRam({}) != file)
            Fail("an unchanged uncompressed state is written differently");
    } else if (!state->Compressed()) {
        Fail("an uncompressed state without a RAM offset");
    }

    // The address comes from the input size alone, and the new value is the old one inverted, so
    // it always differs from what was there.
    const std::int32_t address = static_cast<std::int32_t>(size * 7919 % ram.size());
    const auto value = static_cast<std::uint8_t>(~ram[static_cast<std::size_t>(address)]);
    const RamByte change[] = {{address, value}};
    const std::vector<std::uint8_t> changed = state->WithRam(change);
    std::optional<FCEUXState> again;
    try {
        again.emplace(changed, kName);
    } catch (const EBadFCEUXState& e) {
        Fail(std::string("the changed state is refused: ") + e.what());
    }
    // Rewriting must keep the parsed state's compression.
    if (again->Compressed() != state->Compressed())
        Fail("the changed state is compressed differently");
    for (std::size_t i = 0; i < ram.size(); ++i) {
        const std::uint8_t wanted = static_cast<std::int32_t>(i) == address ? value : ram[i];
        if (again->Ram()[i] != wanted)
            Fail("RAM byte " + std::to_string(i) + " reads back wrong");
    }
    // For an uncompressed state the whole output is predicted: the input with only the byte at
    // offset plus address replaced.
    if (const auto offset = state->RamFileOffset()) {
        std::vector<std::uint8_t> wanted = file;
        wanted[static_cast<std::size_t>(*offset + address)] = value;
        if (changed != wanted)
            Fail("the uncompressed state changed beyond its RAM byte");
    }
    return 0;
}
