// The save states in examples/ open as its README says: each by its extension, as "Open with"
// does, with the weapons, amounts and health it lists.
#include "TestPlatform.h"
#include "base/SharingRetry.h"
#include "savestate/FileTypes.h"
#include "savestate/StateFile.h"

#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace shellforge {
namespace {

namespace fs = std::filesystem;

// One file in examples/: the filter index its extension must give, and the weapons and four health
// values its game RAM must hold.
struct Example {
    const char* file;
    int filterIndex;
    StateWeapons weapons;
    std::array<int, 4> health;
};
// What our test program, tests/fceux/ramfill.s, puts at the game's addresses.
constexpr StateWeapons kProgramWeapons{{{2, 17}, {0, 42}, {4, 99}, {1, 200}}};
constexpr std::array kProgramHealth{49, 5, 127, 98};

// Every file in examples/ except README.md needs an entry here, as EveryExampleIsChecked asserts.
const Example kExamples[] = {
    // Made by hand.
    {"tmnt-rocknes.rs0", 1, {{{1, 10}, {2, 20}, {3, 30}, {4, 40}}}, {64, 64, 64, 64}},
    {"tmnt-nesten.ss0", 2, {{{3, 99}, {0, 5}, {4, 150}, {1, 12}}}, {64, 64, 64, 64}},
    {"tmnt-fceux.fc0", 3, {{{4, 7}, {1, 42}, {0, 0}, {3, 200}}}, {64, 64, 64, 64}},
    // Saved by emulators running our test program.
    {"ramfill-fceux.fc1", 3, kProgramWeapons, kProgramHealth},
    {"ramfill-nestopia-ue.nst", 4, kProgramWeapons, kProgramHealth},
    {"ramfill-retroarch-nestopia.state", 5, kProgramWeapons, kProgramHealth},
    {"ramfill-mednafen.mc0", 6, kProgramWeapons, kProgramHealth},
    {"ramfill-emulatorjs-fceumm.state", 5, kProgramWeapons, kProgramHealth},
};

class ExamplesTest : public ::testing::Test {
protected:
    // Each test gets a fresh folder, removed whole in TearDown.
    void SetUp() override { dir_ = test::MakeTempDir(); }
    void TearDown() override { fs::remove_all(dir_); }

    // examples_ is only read from; the tests work on copies in dir_.
    const fs::path examples_{SHELLFORGE_EXAMPLES_DIR};
    fs::path dir_;
};

TEST_F(ExamplesTest, EachOpensByItsExtensionAndShowsWhatTheReadmeSays) {
    for (const auto& example : kExamples) {
        SCOPED_TRACE(example.file);
        // A copy: a fault here must not change the repository's file.
        const fs::path file = dir_ / example.file;
        // copy_file returns false when nothing was copied, which stops this example before it is
        // opened.
        ASSERT_TRUE(fs::copy_file(examples_ / example.file, file));
        const std::string name = test::Utf8(file);

        // The type comes from the file name alone, as Open with picks it, and must equal the
        // filter index listed for the example.
        const std::optional<int> type = FileTypeOf(name);
        ASSERT_EQ(type, example.filterIndex);
        const StateFormat& format = *FileTypeAt(*type)->format;
        SharingRetry retry;
        // Weapons come through the editor's read path, while health, which StateWeapons does not
        // carry, is read from a parse of the same bytes below.
        const StateWeapons weapons = ReadStateWeapons(*FileTypeAt(*type), name, retry);

        std::ifstream in(file, std::ios::binary);
        const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in),
                                              std::istreambuf_iterator<char>()};
        const auto image = format.parse(bytes, name);
        for (std::size_t i = 0; i < 4; ++i) {
            SCOPED_TRACE("character " + std::to_string(i));
            EXPECT_EQ(weapons[i].weaponCode, example.weapons[i].weaponCode);
            EXPECT_EQ(weapons[i].weaponAmount, example.weapons[i].weaponAmount);
            // kGameRam gives each character's health address, read from the parsed image's RAM.
            EXPECT_EQ(image->Ram(kGameRam[i].health), example.health[i]);
        }
    }
}

// Comparing whole sets fails on both a file without an entry and an entry whose file is gone.
TEST_F(ExamplesTest, EveryExampleIsChecked) {
    std::set<std::string> listed, found;
    for (const auto& example : kExamples)
        listed.insert(example.file);
    // README.md describes the examples and is not one of them.
    for (const auto& entry : fs::directory_iterator(examples_))
        if (entry.path().filename() != "README.md")
            found.insert(test::Utf8(entry.path().filename()));
    EXPECT_EQ(found, listed);
}

} // namespace
} // namespace shellforge
