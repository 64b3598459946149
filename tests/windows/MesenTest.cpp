// Mesen 2's and the old Mesen's states through the real window: the real states the emulators
// wrote, synthetic ones broken in the pieces that matter, and a state picked as the wrong type,
// a fixed layout's too.
#include "EditorFixture.h"
#include "Mesen2Files.h"
#include "MesenFiles.h"
#include "NestopiaFiles.h"
#include "Samples.h"
#include "TestPlatform.h"

#include "savestate/Values.h"

#include <algorithm>
#include <set>

namespace shellforge::test {
namespace {

// Filter numbers handed to Load and FileTypeAt; each picks the type a state is read as.
constexpr int kMesenFilter = 7;
constexpr int kMednafenFilter = 6;
constexpr int kNEStenFilter = 2;

using MesenTest = EditorTest;

// Half-open range [from, to); callers keep to within the vector.
Bytes Slice(const Bytes& bytes, std::size_t from, std::size_t to) {
    return Bytes(bytes.begin() + static_cast<std::ptrdiff_t>(from),
                 bytes.begin() + static_cast<std::ptrdiff_t>(to));
}

// A Mesen 2 file with its body packed: the bytes up to the flag, and the body unpacked.
struct Mss {
    Bytes front;
    Bytes body;
};
// The layout after the flag at flagAt: the unpacked size at flagAt + 1, the packed size at flagAt
// + 5, then the stream from flagAt + 9 to the file's end. For the sample with the flag at 188, the
// stream starts at 197. front keeps the flag byte itself.
Mss Unpacked(const Bytes& file, std::size_t flagAt) {
    const std::uint32_t size = Le32At(file, flagAt + 1), packed = Le32At(file, flagAt + 5);
    EXPECT_EQ(flagAt + 9 + packed, file.size()) << "the packed size follows the stream";
    return {Slice(file, 0, flagAt + 1),
            mesen2::Inflate(Slice(file, flagAt + 9, flagAt + 9 + packed), size)};
}

TEST_F(MesenTest, LoadsSavesAndRechargesTheRealStates) {
    struct Sample {
        const char* folder;
        const char* name;
        std::size_t ram; // in the file, or in the unpacked body
        std::size_t flagAt;
    };
    // A flagAt of 0 marks the state whose RAM lies plain in the file, so ramHolder returns the
    // file as it is.
    const Sample samples[] = {{"mesen2", "t_1.mss", 2403, 188}, {"mesen", "t_1.mst", 1877, 0}};
    for (const Sample& sample : samples) {
        SCOPED_TRACE(sample.name);
        const auto copy = CopySample(sample.folder, sample.name, dir);
        if (!copy)
            GTEST_SKIP() << kNoSamples;
        const std::string file = Utf8(*copy);
        const Bytes original = Contents(file);
        const bool packed = sample.flagAt != 0;
        // What holds the RAM, and what of it may change.
        auto ramHolder = [&](const Bytes& bytes) {
            return packed ? Unpacked(bytes, sample.flagAt).body : bytes;
        };
        Bytes wanted = ramHolder(original);
        // Guards the sample itself: unless its RAM matches SampleRam(0), the expected values below
        // would be wrong.
        ASSERT_EQ(Slice(wanted, sample.ram, sample.ram + 0x800), SampleRam(0));

        Load(file, kMesenFilter);
        // The streamed message is evaluated only when the assertion fails, so boxes[0] exists
        // whenever it is read.
        ASSERT_TRUE(boxes.empty()) << Narrow(boxes[0].text);
        EXPECT_EQ(Window(), (Shown{{3, 0, 4, 2}, {L"7", L"63", L"99", L"0"}, true}));
        EXPECT_EQ(form->CurrentType(), FileTypeAt(kMesenFilter));
        // Loading alone must leave the file's bytes untouched.
        EXPECT_EQ(Contents(file), original);

        Pick(form->cbWeaponsLeo, 1);
        Type(form->txtWpnAmtMike, L"12");
        Click(form->cmdSave);
        EXPECT_TRUE(boxes.empty());
        EXPECT_EQ(Window(), (Shown{{1, 0, 4, 2}, {L"7", L"63", L"12", L"0"}, true}));
        // The test expects the save to change only these two RAM bytes: the picked weapon at 0x73
        // and the typed amount at 0xAA.
        wanted[sample.ram + 0x73] = 1;
        wanted[sample.ram + 0xAA] = 12;
        EXPECT_EQ(ramHolder(Contents(file)), wanted);

        Click(form->cmdRechargeHealthRaph);
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].text, L"Raphaels health has been restored!");
        // The recharge writes its value at 0x78 and keeps the two edits saved before it, so wanted
        // carries all three.
        wanted[sample.ram + 0x78] = kRestoredHealth;
        const Bytes now = Contents(file);
        EXPECT_EQ(ramHolder(now), wanted);
        // A packed state must keep every byte through the flag. A plain one is edited in place and
        // keeps its size.
        if (packed)
            EXPECT_EQ(Unpacked(now, sample.flagAt).front, Slice(original, 0, sample.flagAt + 1))
                << "header, screenshot and name";
        else
            EXPECT_EQ(now.size(), original.size());
        // No second file is left beside the state.
        EXPECT_EQ(Folder(), std::set<std::string>{sample.name});
        // Removed so the next sample's Folder check sees only its own file.
        fs::remove(*copy);
        boxes.clear();
    }
}

TEST_F(MesenTest, DroppedMssAndMstFilesOpenAsMesenStates) {
    Bytes ram = GameRam();
    ram[0x73] = 2;
    ram[0xA8] = 44;
    // Opening a state directly picks the type from the extension, and the upper-case .MSS must
    // pick it as the lower-case .mst does.
    const std::string files[] = {CreateFile("tmnt_1.MSS", mesen2::State(ram, false)),
                                 CreateFile("tmnt_11.mst", MesenStandalone(ram))};
    for (const std::string& file : files) {
        SCOPED_TRACE(file);
        const Bytes original = Contents(file);
        form->OpenFile(Widen(file));
        EXPECT_TRUE(boxes.empty());
        EXPECT_EQ(Window().weapons[0], 2);
        EXPECT_EQ(Window().amounts[0], L"44");
        EXPECT_EQ(form->CurrentType(), FileTypeAt(kMesenFilter));
        Type(form->txtWpnAmtLeo, L"45");
        Click(form->cmdSave);
        Bytes wanted = original;
        // The RAM's offset comes from searching the original for its bytes. This needs State(ram,
        // false) to leave the RAM unpacked. The only change expected is at 0xA8, where 44 became
        // 45.
        wanted[std::search(original.begin(), original.end(), ram.begin(), ram.end()) -
               original.begin() + 0xA8] = 45;
        EXPECT_EQ(Contents(file), wanted) << "edited in place";
    }
}

TEST_F(MesenTest, DamagedForeignAndOtherConsoleStatesGetABoxAndStayAsTheyWere) {
    const Bytes good = mesen2::State(GameRam(), true);
    Bytes badZlib = good;
    // Flips a byte near the end of the packed stream, where zlib keeps its check value, so zlib
    // reports the data check rather than a header or length error.
    badZlib[good.size() - 2] ^= 0x55;
    struct Case {
        const char* name;
        Bytes file;
        std::string problem;
    };
    const Case cases[] = {
        {"zlib damaged", badZlib, "its packed body is damaged: incorrect data check"},
        {"a SNES state",
         Join({mesen2::Header(4, mesen2::kSnes), mesen2::Screenshot(), mesen2::Name(),
               mesen2::PackedBody(mesen2::Records(GameRam()))}),
         "it is a state of the SNES, not of the NES"},
        {"no RAM record", Join({mesen2::Front(), mesen2::PlainBody(mesen2::Record("cpu.a", {1}))}),
         "its body holds no record \"memoryManager.internalRam\", the NES's RAM"},
        {"a libretro state", MesenLibretro(GameRam()),
         "it is a state of RetroArch's Mesen core, which has no screenshot, and Mesen itself "
         "cannot load it. Open it as RetroArch Save State"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from a fresh good state that loads cleanly, and the bad bytes replace
        // it only afterwards.
        const auto file = CreateFile("tmnt_2.mss", good);
        Load(file, kMesenFilter);
        // The emulator, or something else, wrote it after the load.
        ExpectEveryCommandRefuses(file, c.file, kMesenFilter,
                                  L"The file " + Widen(file) +
                                      L" is not a usable Mesen save state: " + Widen(c.problem) +
                                      L".");
        // A refused command must not leave a backup or temporary file beside the state.
        EXPECT_EQ(Folder(), std::set<std::string>{"tmnt_2.mss"});
    }
}

TEST_F(MesenTest, AStatePickedAsTheWrongTypeSaysWhichTypeOpensIt) {
    const Bytes mss = mesen2::State(GameRam(), true);
    struct Case {
        const char* name; // its extension picks the type when it is dropped
        int filter;
        std::string refusal; // after "is not a usable "
    };
    const Case cases[] = {
        {"tmnt.mc0", kMednafenFilter,
         "Mednafen save state: it is not gzip-compressed and does not begin with MDFNSVST"},
        // NESten would find the fields in any file long enough.
        {"tmnt.ss0", kNEStenFilter, "NESten save state: it is a save state of another kind"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto file = CreateFile(c.name, mss);
        Load(file, c.filter);
        // Opening by name picks the type from the extension, which is the same wrong type, so a
        // second refusal with the same text follows Load's.
        app.RunCommand([&] { form->OpenFile(Widen(file)); });
        ASSERT_EQ(boxes.size(), 2u);
        for (const auto& box : boxes)
            EXPECT_EQ(Narrow(box.text), "The file " + file + " is not a usable " + c.refusal +
                                            ". Open it as Mesen Save State.");
        // After the refusals nothing can be edited.
        EXPECT_FALSE(Window().editable);
        boxes.clear();
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Reuses the files left by the first loop, now read as Mesen states.
        const auto file = Utf8(dir / c.name);
        Load(file, kMesenFilter);
        EXPECT_TRUE(boxes.empty());
        EXPECT_TRUE(Window().editable);
        // The refused loads changed no byte.
        EXPECT_EQ(Contents(file), mss);
    }
}

} // namespace
} // namespace shellforge::test
