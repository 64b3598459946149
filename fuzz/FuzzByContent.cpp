// The web edition's path on any bytes: "By its content" places the file or refuses it as Open
// with refuses a name no type takes, and under the type it gives, a Save that is not refused
// gives a file that Load reads back with exactly the edits.
#include "savestate/FileTypes.h"
#include "savestate/StateBytes.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

[[noreturn]] void Abort(const std::string& what) {
    std::fprintf(stderr, "by content: %s\n", what.c_str());
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace shellforge;
    // A name of each kind: one a fixed layout takes, one a signature format takes, none.
    const char* const names[] = {"fuzz.rs0", "fuzz.state", "fuzz.bin"};
    const std::string name = names[size % 3];
    const std::vector<std::uint8_t> file(data, data + size);
    const FileType* type = nullptr;
    try {
        type = &FileTypeByContent(file, name);
    } catch (const std::runtime_error& e) {
        if (e.what() != UnknownFileTypeMessage(name))
            Abort(std::string("refused with another message: ") + e.what());
        if (FileTypeOf(name))
            Abort("refused a name a type takes");
        return 0;
    }
    try {
        WeaponsInState(*type, file, name);
    } catch (const std::runtime_error&) {
        return 0; // the type's own refusal
    }
    const StateWeaponEdits edits{{{1, 11}, {2, 22}, {std::nullopt, 33}, {4, 44}}};
    std::vector<std::uint8_t> saved;
    try {
        saved = StateWithWeapons(*type, file, name, edits);
    } catch (const std::runtime_error&) {
        return 0; // a packed state that would grow past what its emulator reads
    }
    const StateWeapons before = WeaponsInState(*type, file, name);
    const StateWeapons after = WeaponsInState(*type, saved, name);
    for (std::size_t i = 0; i < after.size(); ++i) {
        const std::int32_t code = edits[i].weaponCode ? *edits[i].weaponCode : before[i].weaponCode;
        if (after[i].weaponCode != code || after[i].weaponAmount != edits[i].weaponAmount)
            Abort("a Save did not read back as its edits");
    }
    return 0;
}
