// The real states of our sample program that RetroArch's FCEUmm, QuickNES and Mesen cores and
// EmulatorJS wrote (../shared/samples), read through the RetroArch type.
#include "savestate/formats/RetroArchState.h"
#include "NestopiaFiles.h"
#include "Samples.h"
#include "TestPlatform.h"

#include <gtest/gtest.h>

namespace shellforge {
namespace {

using test::Bytes;

// Starts with the sample RAM filled with 0xFF, then changes four bytes. Each new value differs
// from 0xFF in one bit.
Bytes QuickNesRam() {
    Bytes ram = test::SampleRam(0xFF);
    ram[0x08] = 0xF7;
    ram[0x09] = 0xEF;
    ram[0x0A] = 0xDF;
    ram[0x0F] = 0xBF;
    return ram;
}

struct Sample {
    const char* folder;
    const char* name;
    // In each pair of samples, the plain RetroArch offset is 16 more than the bare core's: 93
    // becomes 109, 216 becomes 232, 642 becomes 658. The 8-byte RASTATE magic and the MEM block's
    // 8-byte header come first. An RZIP sample uses the offset of its plain twin, because the
    // offset counts in unpacked bytes.
    std::size_t ram; // where RAM address 0 lies in the file, or in what RZIP unpacks to
    bool rzip;
    Bytes power; // the RAM the program holds
};

const Sample kSamples[] = {
    {"fceumm", "ejs.state", 109, false, test::SampleRam(0xFF)},
    {"fceumm", "core-3544ff5.state", 93, false, test::SampleRam(0xFF)},
    {"fceumm", "core-76f6831.state", 93, false, test::SampleRam(0xFF)},
    {"fceumm", "retroarch-plain-3544ff5.state", 109, false, test::SampleRam(0xFF)},
    {"fceumm", "retroarch-rzip-3544ff5.state", 109, true, test::SampleRam(0xFF)},
    {"fceumm", "retroarch-plain-76f6831.state", 109, false, test::SampleRam(0xFF)},
    {"fceumm", "retroarch-rzip-76f6831.state", 109, true, test::SampleRam(0xFF)},
    {"quicknes", "core-26bb785.state", 216, false, QuickNesRam()},
    {"quicknes", "retroarch-plain-26bb785.state", 232, false, QuickNesRam()},
    {"quicknes", "retroarch-rzip-26bb785.state", 232, true, QuickNesRam()},
    {"mesen", "libretro-mesen.state", 642, false, test::SampleRam(0)},
    {"mesen", "libretro-sourmesen.state", 1729, false, test::SampleRam(0)},
    {"mesen", "retroarch-plain.state", 658, false, test::SampleRam(0)},
    {"mesen", "retroarch-rzip.state", 658, true, test::SampleRam(0)},
};

// Each test gets a new temporary folder, and the whole folder is removed afterwards.
class RetroArchSamples : public ::testing::Test {
protected:
    void SetUp() override { dir_ = test::MakeTempDir(); }
    void TearDown() override { std::filesystem::remove_all(dir_); }

    // The sample's bytes, read from a copy; nothing when the samples are absent.
    std::optional<Bytes> Read(const char* folder, const char* name) const {
        // Reading a copy keeps the shared samples from ever being changed.
        const auto copy = test::CopySample(folder, name, dir_);
        if (!copy)
            return std::nullopt;
        return test::ReadBytes(*copy);
    }

    std::filesystem::path dir_;
};

TEST_F(RetroArchSamples, ShowTheRamTheCoresHeldAndAnEditChangesOnlyItsBytes) {
    const RamByte changes[] = {{0x73, 4}, {0xA9, 99}, {0x7A, 0x80}};
    for (const Sample& sample : kSamples) {
        SCOPED_TRACE(std::string(sample.folder) + "/" + sample.name);
        const auto file = Read(sample.folder, sample.name);
        if (!file)
            GTEST_SKIP() << test::kNoSamples;
        const auto image = ParseRetroArchState(*file, sample.name);
        // All 2048 addresses are compared, and the first mismatch ends the sample with its
        // address.
        for (std::int32_t a = 0; a < 0x800; ++a)
            ASSERT_EQ(image->Ram(a), sample.power[static_cast<std::size_t>(a)]) << a;

        const Bytes plain = sample.rzip ? test::Unrzip(*file) : *file;
        Bytes wanted = plain;
        // The expected file is the original with only the three changed bytes, at the sample's
        // offset in the unpacked data.
        for (const RamByte& change : changes)
            wanted[sample.ram + static_cast<std::size_t>(change.address)] = change.value;
        const Bytes changed = image->WithRam(changes);
        if (sample.rzip) {
            EXPECT_FALSE(image->RamFileOffset());
            EXPECT_EQ(test::Unrzip(changed), wanted);
            // The first 20 bytes are the 8-byte magic and three 32-bit fields: chunk size, total
            // size and a zero. Only the packed chunks after them may change.
            EXPECT_EQ(Bytes(changed.begin(), changed.begin() + 20),
                      Bytes(file->begin(), file->begin() + 20))
                << "header, chunk size and total size";
        } else {
            // For a plain file, the reported offset must match the sample table exactly.
            EXPECT_EQ(image->RamFileOffset(), static_cast<std::int64_t>(sample.ram));
            EXPECT_EQ(changed, wanted);
        }
    }
}

// A standalone Mesen .mst has to be refused with a message that names its kind, rather than being
// read as a core state.
TEST_F(RetroArchSamples, AStandaloneMesenStateIsRefused) {
    const auto file = Read("mesen", "t_1.mst");
    if (!file)
        GTEST_SKIP() << test::kNoSamples;
    try {
        ParseRetroArchState(*file, "t_1.mst");
        ADD_FAILURE() << "accepted";
    } catch (const EBadRetroArchState& e) {
        EXPECT_STREQ(e.what(), "The file t_1.mst is not a usable RetroArch save state: in the "
                               "Mesen core's state, it is a state of the standalone Mesen, with a "
                               "screenshot, which RetroArch's Mesen core cannot load");
    }
}

} // namespace
} // namespace shellforge
