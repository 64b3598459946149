// The Mednafen state parser on any bytes: it either refuses them with its own error, or finds a
// RAM that the file really holds, and a state written back with one RAM byte changed reads back
// with exactly that change.
#include "savestate/formats/MednafenState.h"

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace {

using namespace shellforge;

// The name every parse is given; a refusal's message must begin with the sentence built from it.
const std::string kName = "fuzz.mc0";
// Only the first 0x800 RAM addresses are read, compared and changed.
constexpr std::size_t kRamSize = 0x800;

[[noreturn]] void Fail(const std::string& what) {
    std::fprintf(stderr, "Mednafen state: %s\n", what.c_str());
    std::abort();
}

// Parses and vets any refusal: the message must start with the prefix naming kName and end in a
// letter. With mayRefuse false even a well-formed refusal aborts, since a rewritten state has to
// parse; otherwise a refusal returns null.
std::unique_ptr<StateImage> ParseOrFail(std::span<const std::uint8_t> file, bool mayRefuse) {
    try {
        return kMednafenFormat.parse(file, kName);
    } catch (const EBadMednafenState& e) {
        const std::string prefix = "The file " + kName + " is not a usable Mednafen save state: ";
        const std::string text = e.what();
        if (text.rfind(prefix, 0) != 0 || !std::isalpha(static_cast<unsigned char>(text.back())))
            Fail("message '" + text + "'");
        if (!mayRefuse)
            Fail("the changed state is refused: " + text);
        return nullptr;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::vector<std::uint8_t> file(data, data + size);
    // A refused input ends the run; nothing more can be checked.
    const auto state = ParseOrFail(file, true);
    if (!state)
        return 0;
    std::vector<std::uint8_t> ram(kRamSize);
    for (std::size_t i = 0; i < kRamSize; ++i)
        ram[i] = state->Ram(static_cast<std::int32_t>(i));
    // The input is judged gzip by its first two bytes, apart from the parser, so a plain file must
    // report a RAM offset and a gzip one must not.
    const bool gzip = size >= 2 && data[0] == 0x1F && data[1] == 0x8B;
    if (const auto offset = state->RamFileOffset()) {
        if (gzip || *offset < 0 || static_cast<std::size_t>(*offset) + kRamSize > size)
            Fail("RAM offset " + std::to_string(*offset) + " outside the file");
        for (std::size_t i = 0; i < kRamSize; ++i)
            if (file[static_cast<std::size_t>(*offset) + i] != ram[i])
                Fail("the RAM is not the file's bytes at its offset");
        if (state->WithRam({}) != file)
            Fail("an unchanged plain state is written differently");
    } else if (!gzip) {
        Fail("a plain state without a RAM offset");
    }

    // The address depends on the size alone: a 10-byte input gives 79190 % 2048 = 1366, so byte
    // 1366 is inverted, which always changes it.
    const auto address = static_cast<std::int32_t>(size * 7919 % kRamSize);
    const auto value = static_cast<std::uint8_t>(~ram[static_cast<std::size_t>(address)]);
    const RamByte change[] = {{address, value}};
    const std::vector<std::uint8_t> changed = state->WithRam(change);
    // The changed state may not be refused and must still report an offset exactly when the
    // original did.
    const auto again = ParseOrFail(changed, false);
    if (again->RamFileOffset().has_value() != state->RamFileOffset().has_value())
        Fail("the changed state is packed differently");
    for (std::size_t i = 0; i < kRamSize; ++i) {
        const std::uint8_t wanted = static_cast<std::int32_t>(i) == address ? value : ram[i];
        if (again->Ram(static_cast<std::int32_t>(i)) != wanted)
            Fail("RAM byte " + std::to_string(i) + " reads back wrong");
    }
    // For a plain state the whole output is predicted byte for byte: the input with one byte at
    // offset plus address changed.
    if (const auto offset = state->RamFileOffset()) {
        std::vector<std::uint8_t> wanted = file;
        wanted[static_cast<std::size_t>(*offset + address)] = value;
        if (changed != wanted)
            Fail("the plain state changed beyond its RAM byte");
    }
    return 0;
}
