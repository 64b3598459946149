/*
 * Tests FindMesenRam, which walks an old Mesen format 13 state and returns the file offset of its
 * 2 KB RAM. It runs over states built by the MesenFiles.h helpers and over real sample files.
 * RamAt reads the 0x800 bytes at a returned offset so each test can compare them with the RAM that
 * went in. ErrorOf turns a CoreStateError into its message so that refusals are checked word for
 * word. The header kind passed in decides whether a screenshot is expected before the name, and
 * each kind must refuse files of the other kind.
 */
#include "savestate/formats/MesenCoreState.h"
#include "MesenFiles.h"
#include "Samples.h"
#include "TestPlatform.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace shellforge {
namespace {

using test::Bytes;
using test::Join;

// Copies the 0x800 bytes that start at at. at + 0x800 must not pass the end of state, since the
// iterators are not checked.
Bytes RamAt(const Bytes& state, std::size_t at) {
    return Bytes(state.begin() + static_cast<std::ptrdiff_t>(at),
                 state.begin() + static_cast<std::ptrdiff_t>(at + 0x800));
}

// Returns the empty string when FindMesenRam accepts the state, so a case expecting a refusal
// fails by comparing an empty message instead of passing. Exceptions of other types are not caught
// and fail the test on their own.
std::string ErrorOf(const Bytes& state, MesenHeader header) {
    try {
        FindMesenRam(state, header);
    } catch (const CoreStateError& e) {
        return e.what();
    }
    return "";
}

TEST(MesenCoreState, FindsTheRamOfBothKindsWhateverTheSpritesAndPadding) {
    const Bytes ram = test::GameRam(9);
    // Using 0, 1 and 64 sprite groups changes the PPU block's length and so moves the memory
    // manager block. The walk must reach the RAM by following each block's and group's sizes, not
    // by a fixed offset.
    for (int sprites : {0, 1, 64}) {
        SCOPED_TRACE(sprites);
        const Bytes blocks = test::MesenBlocks(test::MesenRamBlock(ram), sprites);
        // The libretro kind has no screenshot and ends in 3000 zero bytes, like its core's padding
        // after the blocks. The standalone kind has a screenshot and nothing after its blocks.
        const Bytes libretro = Join(
            {test::MesenHeaderBytes(), test::MesenName("Game (U).nes"), blocks, Bytes(3000, 0)});
        const Bytes standalone =
            Join({test::MesenHeaderBytes(), test::MesenScreenshot(), test::MesenName(), blocks});
        EXPECT_EQ(RamAt(libretro, FindMesenRam(libretro, MesenHeader::Libretro)), ram);
        EXPECT_EQ(RamAt(standalone, FindMesenRam(standalone, MesenHeader::Standalone)), ram);
    }
    // Nothing after the blocks at all, and an empty name.
    const Bytes bare = Join({test::MesenHeaderBytes(), test::MesenName(""),
                             test::MesenBlocks(test::MesenRamBlock(ram))});
    EXPECT_EQ(RamAt(bare, FindMesenRam(bare, MesenHeader::Libretro)), ram);
}

TEST(MesenCoreState, RefusesWhatDoesNotWalkCleanly) {
    const Bytes ram = test::GameRam();
    const Bytes good = test::MesenLibretro(ram, 0);
    Bytes lowerCaseHash = good;
    // The SHA-1 sits at bytes 14 to 53. 'MST' takes 3 bytes, the version 4, the format 4, and
    // mapper and sub-mapper 3, which places it at 14, and its 40 digits end before 54.
    std::transform(lowerCaseHash.begin() + 14, lowerCaseHash.begin() + 54,
                   lowerCaseHash.begin() + 14, [](std::uint8_t c) { return std::tolower(c); });
    Bytes groupSizesDiffer = good;
    // 63 is the header's 54 bytes plus the name 't.nes' with its 4-byte length. Past the CPU
    // block's size (4 bytes) and the group's first size (4 bytes) lies the second size, whose low
    // bit is flipped.
    groupSizesDiffer[63 + 4 + 4] ^= 1; // the CPU block's group, its second size
    const Bytes blocksOnly = test::MesenBlocks(test::MesenRamBlock(ram));
    // With no padding the file ends in the seventh block, an empty one that is only its 4-byte
    // size, so dropping the last byte cuts that size.
    const Bytes cutInHdAudio(good.begin(), good.end() - 1);
    struct Case {
        const char* name;
        Bytes state;
        MesenHeader header;
        std::string problem;
    };
    // Each case gives the exact message ErrorOf must return. 30 bytes end inside the SHA-1 at
    // bytes 14 to 53. The stated name length of 1000 is followed by one byte, and the screenshot
    // size of 99 by one byte.
    const Case cases[] = {
        {"no MST", Bytes(good.begin() + 1, good.end()), MesenHeader::Libretro,
         "it does not begin with MST"},
        {"format 12", Join({test::MesenHeaderBytes(12), test::MesenName(), blocksOnly}),
         MesenHeader::Libretro, "its Mesen format version is 12, and only 13 can be read"},
        {"lower-case SHA-1", lowerCaseHash, MesenHeader::Libretro,
         "its ROM's SHA-1 is not 40 hexadecimal digits"},
        {"cut in the header", Bytes(good.begin(), good.begin() + 30), MesenHeader::Libretro,
         "the Mesen state is cut short in its ROM's SHA-1"},
        {"name past the end", Join({test::MesenHeaderBytes(), test::Le32Bytes(1000), {'t'}}),
         MesenHeader::Libretro, "the Mesen state is cut short in its ROM name"},
        {"group sizes differ", groupSizesDiffer, MesenHeader::Libretro,
         "the CPU block is damaged: its groups do not add up to its size"},
        {"cut in the last block's size", cutInHdAudio, MesenHeader::Libretro,
         "the Mesen state is cut short in its HD audio block"},
        {"RAM of 2047 bytes",
         Join({test::MesenHeaderBytes(), test::MesenName(),
               test::MesenBlocks(test::MesenRamBlock(test::Pattern(0x7FF, 1)))}),
         MesenHeader::Libretro, "the memory manager block does not hold the 2 KB of RAM"},
        {"RAM in two groups",
         Join({test::MesenHeaderBytes(), test::MesenName(),
               test::MesenBlocks(test::MesenBlock(
                   Join({test::MesenGroup(Join({test::Le32Bytes(0x7F8), test::Pattern(0x7F8, 1)})),
                         test::MesenGroup({})})))}),
         MesenHeader::Libretro, "the memory manager block does not hold the 2 KB of RAM"},
        // The libretro core would load it and report success; Mesen crashed on the other.
        {"a standalone .mst as libretro", test::MesenStandalone(ram), MesenHeader::Libretro,
         "it is a state of the standalone Mesen, with a screenshot, which RetroArch's Mesen "
         "core cannot load"},
        {"a libretro state as standalone", good, MesenHeader::Standalone,
         "it is a state of RetroArch's Mesen core, which has no screenshot, and Mesen itself "
         "cannot load it"},
        {"a screen of another size",
         Join({test::MesenHeaderBytes(), test::MesenScreenshot(256 * 224 * 2), test::MesenName(),
               blocksOnly}),
         MesenHeader::Standalone, "its screenshot is not one zlib stream of the 256 x 240 screen"},
        {"screenshot past the end", Join({test::MesenHeaderBytes(), test::Le32Bytes(99), {0x78}}),
         MesenHeader::Standalone, "the Mesen state is cut short in its screenshot"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ErrorOf(c.state, c.header), c.problem);
    }
}

TEST(MesenCoreState, FindsTheRamOfTheRealStates) {
    const auto dir = test::MakeTempDir();
    struct Sample {
        const char* name;
        MesenHeader header;
        std::size_t ram;
    };
    // ram is the offset at which FindMesenRam must find the RAM in each sample. The standalone
    // .mst carries a screenshot before its name, and the two libretro states do not.
    const Sample samples[] = {{"t_1.mst", MesenHeader::Standalone, 1877},
                              {"libretro-mesen.state", MesenHeader::Libretro, 642},
                              {"libretro-sourmesen.state", MesenHeader::Libretro, 1729}};
    for (const Sample& sample : samples) {
        SCOPED_TRACE(sample.name);
        const auto copy = test::CopySample("mesen", sample.name, dir);
        // Without the sample files the test is skipped. The temporary folder is removed first
        // because GTEST_SKIP returns from the test at once.
        if (!copy) {
            std::filesystem::remove_all(dir);
            GTEST_SKIP() << test::kNoSamples;
        }
        const Bytes state = test::ReadBytes(*copy);
        EXPECT_EQ(FindMesenRam(state, sample.header), sample.ram);
        EXPECT_EQ(RamAt(state, sample.ram), test::SampleRam(0));
        // Each sample must also be refused when it is read as the other header kind.
        const MesenHeader other = sample.header == MesenHeader::Libretro ? MesenHeader::Standalone
                                                                         : MesenHeader::Libretro;
        EXPECT_THROW(FindMesenRam(state, other), CoreStateError);
    }
    std::filesystem::remove_all(dir);
}

} // namespace
} // namespace shellforge
