// The bytes commands, which the web edition calls, give what the file commands give: for every
// real state in examples/ and ../shared/samples, under every type, the same values, the same
// file to the byte, or the same refusal.
#include "base/SharingRetry.h"
#include "savestate/FileTypes.h"
#include "savestate/StateBytes.h"
#include "savestate/StateFile.h"
#include "CoreFiles.h"
#include "FCEUXFiles.h"
#include "MesenFiles.h"
#include "NestopiaFiles.h"
#include "Samples.h"
#include "TestPlatform.h"

#include <gtest/gtest.h>

#include <exception>
#include <filesystem>
#include <functional>
#include <iostream>
#include <string>
#include <vector>

namespace shellforge {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

// A code and an amount left as they are, and an amount above 255 skipped.
const StateWeaponEdits kEdits{{{1, 11}, {2, 22}, {std::nullopt, 33}, {4, 300}}};

// The states in a folder, none where it is absent.
std::vector<fs::path> StatesIn(const fs::path& folder) {
    std::vector<fs::path> states;
    std::error_code absent;
    for (const auto& entry : fs::directory_iterator(folder, absent))
        if (FileTypeOf(test::Utf8(entry.path().filename())))
            states.push_back(entry.path());
    return states;
}

// The real states: the examples, and the samples where they are there.
std::vector<fs::path> RealStates() {
    std::vector<fs::path> states = StatesIn(SHELLFORGE_EXAMPLES_DIR);
    if (!fs::is_directory(SHELLFORGE_SAMPLES))
        std::cout << "only the examples: " << test::kNoSamples << "\n";
    for (const char* sample : {"fceumm", "mesen", "mesen2", "quicknes"}) {
        const std::vector<fs::path> more = StatesIn(fs::path(SHELLFORGE_SAMPLES) / sample);
        states.insert(states.end(), more.begin(), more.end());
    }
    return states;
}

// What a command gave: its result, or its refusal's words.
template <typename T> struct Outcome {
    T result{};
    std::string error;
    bool operator==(const Outcome&) const = default;
};
template <typename T> Outcome<T> OutcomeOf(const std::function<T()>& command) {
    try {
        return {command(), ""};
    } catch (const std::exception& e) {
        return {T{}, e.what()};
    }
}

class StateBytesTest : public ::testing::Test {
protected:
    void SetUp() override { dir_ = test::MakeTempDir(); }
    void TearDown() override { fs::remove_all(dir_); }

    fs::path dir_;
};

TEST_F(StateBytesTest, GivesWhatTheFileCommandsGiveForEveryRealStateUnderEveryType) {
    // The examples at least, wherever the tests run: none found is a fault, not a pass.
    ASSERT_GE(StatesIn(SHELLFORGE_EXAMPLES_DIR).size(), 8u) << SHELLFORGE_EXAMPLES_DIR;
    const std::vector<fs::path> states = RealStates();
    for (const fs::path& state : states) {
        const Bytes original = test::ReadBytes(state);
        for (const FileType& type : kFileTypes) {
            SCOPED_TRACE(test::Utf8(state.filename()) + " as " + std::string(type.name));
            const fs::path copy = dir_ / state.filename();
            fs::copy_file(state, copy, fs::copy_options::overwrite_existing);
            fs::permissions(copy, fs::perms::owner_write, fs::perm_options::add);
            const std::string name = test::Utf8(copy);
            SharingRetry retry;

            const auto read =
                OutcomeOf<StateWeapons>([&] { return ReadStateWeapons(type, name, retry); });
            EXPECT_EQ(OutcomeOf<StateWeapons>([&] { return WeaponsInState(type, original, name); }),
                      read);

            const auto saved = OutcomeOf<Bytes>([&] {
                WriteStateWeapons(type, name, kEdits, retry);
                return test::ReadBytes(copy);
            });
            EXPECT_EQ(
                OutcomeOf<Bytes>([&] { return StateWithWeapons(type, original, name, kEdits); }),
                saved);
            if (!saved.error.empty())
                continue;

            const auto recharged = OutcomeOf<Bytes>([&] {
                RestoreHealth(type, name, Character::Donatello, retry);
                return test::ReadBytes(copy);
            });
            EXPECT_EQ(OutcomeOf<Bytes>([&] {
                          return StateWithHealthRestored(type, saved.result, name,
                                                         Character::Donatello);
                      }),
                      recharged);
        }
    }
}

// "By its content" places each real state where its name's extension does.
TEST(FileTypeByContent, PlacesEveryRealStateAsItsExtensionDoes) {
    const std::vector<fs::path> states = RealStates();
    ASSERT_FALSE(states.empty()) << SHELLFORGE_EXAMPLES_DIR;
    for (const fs::path& state : states) {
        SCOPED_TRACE(test::Utf8(state.filename()));
        const std::string name = test::Utf8(state.filename());
        EXPECT_EQ(FileTypeByContent(test::ReadBytes(state), name).filterIndex, FileTypeOf(name));
    }
}

// A damaged state still gets its own format's refusal, a file with no signature is placed by its
// name, and a name no type takes gets the refusal Open with gives it.
TEST(FileTypeByContent, PlacesDamagedAndUnknownFilesByTheirSignatureOrName) {
    const Bytes ram = test::Pattern(0x800, 7);
    const Bytes fceux = test::StateFile(test::StateBody(ram), true);
    const Bytes fceumm = test::FceummState(ram);
    const Bytes nst = test::NstChunk(ram, false);
    const Bytes mst = test::MesenStandalone(ram);
    const auto cut = [](const Bytes& bytes) { return Bytes(bytes.begin(), bytes.end() - 9); };
    const Bytes text{'h', 'e', 'l', 'l', 'o'};
    struct Case {
        const char* what;
        Bytes file;
        std::string name;
        int filterIndex;
    };
    const Case cases[] = {
        {"an FCEUX state by any name", fceux, "x.bin", 3},
        {"a damaged FCEUX state", cut(fceux), "x.bin", 3},
        {"an old FCE Ultra state", Bytes{'F', 'C', 'S', 1, 0, 0, 0, 0}, "x", 3},
        {"a damaged FCEUmm core state, not FCEUX's", cut(fceumm), "x.bin", 5},
        {"a bare Nestopia core state", nst, "x.bin", 4},
        {"a bare Nestopia core state named as RetroArch's", nst, "x.state1", 5},
        {"a damaged Nestopia state", cut(nst), "x.bin", 4},
        {"a RetroArch state", test::Rzip(test::Rastate(nst)), "x.nst", 5},
        {"a Mesen state", mst, "x.state", 7},
        {"a damaged old Mesen state", cut(mst), "x.mst", 7},
        {"a damaged MST named as RetroArch's", cut(mst), "x.state", 5},
        {"no signature, a RockNES name", text, "x.RS3", 1},
        {"no signature, a NESten name", text, "x.ss0", 2},
        {"no signature, an FCEUX name", text, "x.fc0", 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(FileTypeByContent(c.file, c.name).filterIndex, c.filterIndex);
    }
    // The type it gives refuses the damaged state in its own words.
    EXPECT_THROW(WeaponsInState(FileTypeByContent(cut(fceux), "x.bin"), cut(fceux), "x.bin"),
                 EBadFCEUXState);
    for (const char* name : {"x.txt", "x", "x.state.png"}) {
        SCOPED_TRACE(name);
        try {
            FileTypeByContent(text, name);
            ADD_FAILURE() << "placed";
        } catch (const std::runtime_error& e) {
            EXPECT_EQ(e.what(), UnknownFileTypeMessage(name));
        }
    }
}

} // namespace
} // namespace shellforge
