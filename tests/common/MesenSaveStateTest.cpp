/*
 * Tests kMesenSaveStateFormat on Mesen 2 .mss states, packed or plain and in formats 3 and 4, and
 * on old Mesen .mst states. These are built with Mesen2Files.h and MesenFiles.h or copied from
 * sample folders. Each test parses a file, reads its 2 KB RAM through Ram, writes RAM bytes with
 * WithRam and parses the result again, so reading and writing check each other. For packed states,
 * Split unpacks the body before and after a change to show that only the RAM bytes in it moved,
 * while front and trailing bytes stay. Refused files must raise EBadMesenSaveState with a message
 * naming the file and the problem.
 */
#include "savestate/formats/MesenSaveState.h"
#include "savestate/formats/MesenSaveState.h"
#include "Mesen2Files.h"
#include "MesenFiles.h"
#include "Samples.h"
#include "TestPlatform.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

namespace shellforge {
namespace {

using namespace test::mesen2;
using test::Bytes;
using test::Find;
using test::GameRam;
using test::Join;

// This path appears in every refusal message, so its exact text is part of what the damage cases
// compare.
const std::string kName = "C:\\Mesen2\\SaveStates\\tmnt_1.mss";

std::unique_ptr<StateImage> Parse(const Bytes& file) {
    return kMesenSaveStateFormat.parse(file, kName);
}

// Reads addresses 0 to 0x7FF one by one through Ram, the accessor a caller uses. A wrong offset or
// a wrong unpacking therefore shows up as a differing byte.
Bytes RamOf(const StateImage& state) {
    Bytes ram(0x800);
    for (std::size_t i = 0; i < ram.size(); ++i)
        ram[i] = state.Ram(static_cast<std::int32_t>(i));
    return ram;
}

Bytes Slice(const Bytes& bytes, std::size_t from, std::size_t to) {
    return Bytes(bytes.begin() + static_cast<std::ptrdiff_t>(from),
                 bytes.begin() + static_cast<std::ptrdiff_t>(to));
}

// A packed Mesen 2 state as a front (up to the flag), the body's two sizes, the stream and what
// follows it.
struct PackedParts {
    // Everything up to and including the flag byte.
    Bytes front;
    std::uint32_t size;
    // The length of the zlib stream, which starts right after the two sizes.
    std::uint32_t packedSize;
    Bytes body;
    // The bytes past the stated packed size, which a rewrite must keep.
    Bytes after;
};

// flagAt is the index of the body's flag byte. The two little-endian sizes follow at flagAt + 1
// and flagAt + 5, and the stream starts at flagAt + 9. Inflate throws unless the stream unpacks to
// exactly the stated size, so a bad rewrite fails here.
PackedParts Split(const Bytes& file, std::size_t flagAt) {
    PackedParts parts;
    parts.front = Slice(file, 0, flagAt + 1);
    auto le32 = [&](std::size_t at) {
        return std::uint32_t{file[at]} | std::uint32_t{file[at + 1]} << 8 |
               std::uint32_t{file[at + 2]} << 16 | std::uint32_t{file[at + 3]} << 24;
    };
    parts.size = le32(flagAt + 1);
    parts.packedSize = le32(flagAt + 5);
    const std::size_t stream = flagAt + 9;
    parts.body = Inflate(Slice(file, stream, stream + parts.packedSize), parts.size);
    parts.after = Slice(file, stream + parts.packedSize, file.size());
    return parts;
}

struct Kind {
    const char* name;
    std::function<Bytes(const Bytes& ram)> file;
    // Whether the RAM sits inside a zlib stream, where it has no file offset.
    bool packed;
    Bytes after; // what follows a packed body's stated size
};
// There are six kinds: Mesen 2 packed, plain, and in format 3; a level 9 body whose RAM record
// comes first; a packed state followed by four stray bytes; and an old Mesen standalone .mst,
// which is read as plain.
const Kind kKinds[] = {
    {"Mesen 2, packed", [](const Bytes& ram) { return State(ram, true); }, true, {}},
    {"Mesen 2, plain", [](const Bytes& ram) { return State(ram, false); }, false, {}},
    {"Mesen 2, format 3 with its SHA-1",
     [](const Bytes& ram) { return State(ram, true, 3); },
     true,
     {}},
    {"Mesen 2, packed at level 9, with the RAM first",
     [](const Bytes& ram) {
         // Level 9 and a different record order check that the reader finds the RAM by its key,
         // not by its position or by Mesen 2's own packing level.
         return Join({Front(), PackedBody(Join({Record(kRamKey, ram), Record("cpu.pc", {0, 0xC0}),
                                                Record("ppu.spriteTiles[0].tileAddr", {1, 2})}),
                                          9)});
     },
     true,
     {}},
    {"Mesen 2, packed, then bytes Mesen 2 never reads",
     [](const Bytes& ram) {
         // These four bytes lie past the stated packed size. The reader must stop at the stream's
         // stated length, and the writer must carry the bytes over unchanged.
         return Join({State(ram, true), {'M', 'S', 'S', 0}});
     },
     true,
     {'M', 'S', 'S', 0}},
    {"Mesen 0.9", [](const Bytes& ram) { return test::MesenStandalone(ram); }, false, {}},
};

TEST(MesenSaveState, FindsTheRamOfEachKind) {
    for (const Kind& kind : kKinds) {
        SCOPED_TRACE(kind.name);
        const Bytes ram = GameRam(11);
        const Bytes file = kind.file(ram);
        const auto state = Parse(file);
        EXPECT_EQ(RamOf(*state), ram);
        // A packed state has no offset, since its RAM lives inside the stream. A plain state's
        // offset must point at the RAM bytes in the file.
        if (kind.packed) {
            EXPECT_FALSE(state->RamFileOffset());
        } else {
            ASSERT_TRUE(state->RamFileOffset());
            EXPECT_EQ(*state->RamFileOffset(), static_cast<std::int64_t>(Find(file, ram)));
        }
        // 0x800 and -1 lie just outside the 2 KB range, one on each side.
        EXPECT_THROW(state->Ram(0x800), std::out_of_range);
        EXPECT_THROW(state->Ram(-1), std::out_of_range);
    }
}

TEST(MesenSaveState, WithRamChangesOnlyThoseRamBytes) {
    // Addresses 0x000 and 0x7FF test both ends of the RAM. Each change sets one byte of the copy
    // that the rewritten state must hold.
    const RamByte changes[] = {{0x000, 9}, {0x73, 4}, {0x7A, 0x80}, {0xAB, 99}, {0x7FF, 1}};
    for (const Kind& kind : kKinds) {
        SCOPED_TRACE(kind.name);
        const Bytes ram = GameRam(11);
        const Bytes file = kind.file(ram);
        Bytes wantedRam = ram;
        for (const RamByte& change : changes)
            wantedRam[static_cast<std::size_t>(change.address)] = change.value;
        const auto parsed = Parse(file);
        const Bytes changed = parsed->WithRam(changes);
        if (kind.packed) {
            // The flag comes right after the ROM name. Every packed kind here uses the default
            // name 't.nes', so the end of that name marks the flag.
            const std::size_t flagAt = Find(file, Name()) + Name().size();
            const PackedParts before = Split(file, flagAt), after = Split(changed, flagAt);
            EXPECT_EQ(after.front, before.front) << "header, screenshot, name and flag";
            // The unpacked size cannot change, since only byte values change. The new packed size
            // must cover the new stream exactly, up to the trailing bytes.
            EXPECT_EQ(after.size, before.size);
            EXPECT_EQ(after.packedSize, changed.size() - flagAt - 9 - kind.after.size());
            Bytes wantedBody = before.body;
            // The expected body is the old one with the RAM's bytes replaced at the place where
            // the RAM was found.
            const std::size_t at = Find(before.body, ram);
            std::copy(wantedRam.begin(), wantedRam.end(),
                      wantedBody.begin() + static_cast<std::ptrdiff_t>(at));
            EXPECT_EQ(after.body, wantedBody);
            EXPECT_EQ(after.after, kind.after);
        } else {
            // A plain state is patched in place. The file must equal the original with the 2 KB
            // swapped at the RAM's offset, and an empty change list must give back the same bytes.
            Bytes wanted = file;
            const std::size_t at = Find(file, ram);
            std::copy(wantedRam.begin(), wantedRam.end(),
                      wanted.begin() + static_cast<std::ptrdiff_t>(at));
            EXPECT_EQ(changed, wanted);
            EXPECT_EQ(parsed->WithRam({}), file);
        }
        // Parsing the rewritten file checks that its RAM, and whether it has an offset, survive
        // the round trip.
        const auto again = Parse(changed);
        EXPECT_EQ(RamOf(*again), wantedRam);
        EXPECT_EQ(again->RamFileOffset().has_value(), !kind.packed);
        // Address 0x800 is one past the RAM, so WithRam must throw instead of writing it.
        const RamByte outside[] = {{0x800, 1}};
        EXPECT_THROW(parsed->WithRam(outside), std::out_of_range);
    }
}

Bytes First(const Bytes& file, std::size_t size) {
    return Slice(file, 0, size);
}

// A state with this body after a good front.
Bytes WithBody(const Bytes& body) {
    return Join({Front(), body});
}
// Packs the records at level 1 behind a good front, for cases that damage the records themselves.
Bytes WithRecords(const Bytes& records) {
    return WithBody(PackedBody(records));
}

// A front whose screenshot is this, in place of Mesen 2's.
Bytes WithScreenshot(const Bytes& screenshot) {
    // Keeps the header, the name and a good packed body, so only the screenshot under test can
    // cause the refusal.
    return Join({Header(), screenshot, Name(), PackedBody(Records(GameRam()))});
}

// The screenshot's fields: its size unpacked, 256 x 240 at 100%, its size packed, the stream.
Bytes ScreenshotOf(std::uint32_t size, std::uint32_t packedSize, const Bytes& stream) {
    // Lays out the same fields as Mesen2Files.h's Screenshot, but takes the sizes and stream as
    // given, so they can disagree with each other.
    return Join({test::mesen2::Le32(size), test::mesen2::Le32(256), test::mesen2::Le32(240),
                 test::mesen2::Le32(100), test::mesen2::Le32(packedSize), stream});
}

struct Damage {
    const char* name;
    std::function<Bytes()> file;
    std::string problem;
};

TEST(MesenSaveState, RefusesForeignCutShortAndDamagedFilesNamingThem) {
    const Bytes ram = GameRam();
    const Bytes good = State(ram, true);
    // The body's flag sits at this index, right after the front. Its two sizes take the next 8
    // bytes, so cutting at bodyAt + 6 ends inside them.
    const std::size_t bodyAt = Front().size();
    const Bytes records = Records(ram);
    const Bytes packed = Deflate(records);
    const Bytes screen = Deflate(test::Pattern(256 * 240 * 2, 3), 6);
    const std::uint32_t screenSize = 256 * 240 * 2;
    // Builds a packed body from a size, a packed size and a stream given separately, so each can
    // be made to disagree with the others.
    auto packedAs = [&](std::uint32_t size, std::uint32_t packedSize, const Bytes& stream) {
        return WithBody(
            Join({{1}, test::mesen2::Le32(size), test::mesen2::Le32(packedSize), stream}));
    };
    const auto n = [](std::size_t value) { return std::to_string(value); };
    // Each problem follows the prefix the loop below adds. Format 4's header is 15 bytes, so 10
    // bytes end inside it. The screenshot's 20-byte header spans bytes 15 to 34, so 30 ends inside
    // that, and 100 ends inside the screenshot's stream. Format 3's header is 55 bytes with its
    // 40-character field at bytes 11 to 50, so 40 ends inside that field.
    const Damage cases[] = {
        {"empty", [] { return Bytes{}; },
         "it begins with neither MSS, as Mesen 2's states do, nor MST, as the old Mesen's do"},
        {"a Mednafen state", [] { return Bytes{'M', 'D', 'F', 'N', 'S', 'V', 'S', 'T', 0}; },
         "it begins with neither MSS, as Mesen 2's states do, nor MST, as the old Mesen's do"},
        {"larger than any state",
         [&] {
             // Appending the maximum size in zero bytes puts the file over the bound, whatever
             // good's own length.
             return Join({good, Bytes(kMesenSaveStateMaxFileSize, 0)});
         },
         "it has more than " + n(kMesenSaveStateMaxFileSize) +
             " bytes, more than any save state holds"},
        {"cut in the header", [&] { return First(good, 10); }, "it ends inside its header"},
        {"format 2",
         [] {
             return Join({Header(2), Screenshot(), Name(), PlainBody(Records(GameRam()))});
         },
         "it is in format 2 of Mesen 2's save states, and Shellforge reads formats 3 and 4 only"},
        {"format 5",
         [] {
             return Join({Header(5), Screenshot(), Name(), PlainBody(Records(GameRam()))});
         },
         "it is in format 5 of Mesen 2's save states, and Shellforge reads formats 3 and 4 only"},
        {"format 3 cut in its SHA-1", [] { return First(Header(3), 40); },
         "its header runs past the end of the file"},
        {"a SNES state",
         [] {
             return Join({Header(4, kSnes), Screenshot(), Name(), PackedBody(Records(GameRam()))});
         },
         "it is a state of the SNES, not of the NES"},
        {"a state of an unknown console",
         [] {
             return Join({Header(4, 9), Screenshot(), Name(), PackedBody(Records(GameRam()))});
         },
         "it is a state of console type 9, not of the NES"},
        {"cut in the screenshot's header", [&] { return First(good, 30); },
         "it ends inside its screenshot's header"},
        {"a screenshot larger than any screen",
         [&] {
             // (2u << 20) + 1 is 2097153, one past 2 MiB. It is the stated size in this case and
             // the packed size in the next.
             return WithScreenshot(
                 ScreenshotOf((2u << 20) + 1, static_cast<std::uint32_t>(screen.size()), screen));
         },
         "its screenshot is stated as 2097153 bytes, more than a screen holds"},
        {"a packed screenshot larger than Mesen 2 reads",
         [&] { return WithScreenshot(ScreenshotOf(screenSize, (2u << 20) + 1, screen)); },
         "its screenshot's packed size is stated as 2097153 bytes, more than Mesen 2 reads"},
        {"screenshot past the end", [&] { return First(good, 100); },
         "its screenshot runs past the end of the file"},
        {"screenshot damaged",
         [&] {
             Bytes bad = screen;
             // Flipping the stream's first byte breaks its zlib header, so zlib reports an
             // incorrect header check.
             bad[0] ^= 0xFF;
             return WithScreenshot(
                 ScreenshotOf(screenSize, static_cast<std::uint32_t>(bad.size()), bad));
         },
         "its screenshot is damaged: incorrect header check"},
        {"screenshot cut short",
         [&] { return WithScreenshot(ScreenshotOf(screenSize, 20, screen)); },
         "its screenshot is cut short"},
        {"screenshot larger than it states",
         [&] {
             // 256 x 240 x 2 is 122880. Stating one byte fewer, 122879, makes the stream unpack
             // past its stated size.
             return WithScreenshot(
                 ScreenshotOf(screenSize - 1, static_cast<std::uint32_t>(screen.size()), screen));
         },
         "its screenshot unpacks to more than the 122879 bytes it states"},
        {"name past the end",
         [] {
             // The name's length says 6, but only 3 bytes follow it.
             return Join({Header(), Screenshot(), test::mesen2::Le32(6), {'t', '.', 'n'}});
         },
         "its ROM name runs past the end of the file"},
        {"no body", [] { return Front(); }, "it ends before its body"},
        {"flag 2",
         [&] {
             return WithBody(Join({{2}, records}));
         },
         "its body's flag is 2, where Mesen 2 writes 0 for a plain body and 1 for a packed one"},
        {"cut in the body's sizes", [&] { return First(good, bodyAt + 6); },
         "it ends inside its body's sizes"},
        {"body of 10 MiB",
         [&] {
             // kMesen2MaxBodySize is 10485760, as the expected messages show. Stating it first as
             // the unpacked size and then as the packed size shows that each bound is checked on
             // its own.
             return packedAs(kMesen2MaxBodySize, static_cast<std::uint32_t>(packed.size()), packed);
         },
         "its body's size is stated as 10485760 bytes, more than Mesen 2 reads"},
        {"packed body of 10 MiB",
         [&] {
             return packedAs(static_cast<std::uint32_t>(records.size()), kMesen2MaxBodySize,
                             packed);
         },
         "its packed body's size is stated as 10485760 bytes, more than Mesen 2 reads"},
        {"packed body past the end", [&] { return First(good, good.size() - 1); },
         "its packed body runs past the end of the file"},
        {"bad zlib",
         [&] {
             // Only the checksum changes, so the data inflates fully and zlib reports the mismatch
             // as an incorrect data check.
             Bytes bad = good;
             bad[good.size() - 2] ^= 0x55; // inside the Adler-32
             return bad;
         },
         "its packed body is damaged: incorrect data check"},
        {"packed body cut short",
         [&] {
             // The stream loses its last 5 bytes and the packed size states this shorter length,
             // so zlib runs out of input before the stream ends.
             return packedAs(static_cast<std::uint32_t>(records.size()),
                             static_cast<std::uint32_t>(packed.size() - 5),
                             First(packed, packed.size() - 5));
         },
         "its packed body is cut short"},
        {"a body one byte longer than stated",
         [&] {
             // Stating one byte fewer than the records hold makes the stream overflow its stated
             // size. The next case states one byte more, so the stream falls one byte short.
             return packedAs(static_cast<std::uint32_t>(records.size() - 1),
                             static_cast<std::uint32_t>(packed.size()), packed);
         },
         "its packed body unpacks to more than the " + n(records.size() - 1) + " bytes it states"},
        {"a body one byte shorter than stated",
         [&] {
             return packedAs(static_cast<std::uint32_t>(records.size() + 1),
                             static_cast<std::uint32_t>(packed.size()), packed);
         },
         "its packed body unpacks to " + n(records.size()) + " bytes, not the " +
             n(records.size() + 1) + " it states"},
        {"a plain body of 10 MiB",
         [&] {
             // The flag and records are padded with zeros to exactly 10485760 bytes of body, and
             // this is refused, so a plain body may not reach that size.
             return WithBody(Join({{0}, records, Bytes(kMesen2MaxBodySize - records.size(), 0)}));
         },
         "its body is 10485760 bytes, more than any save state holds"},
        {"an empty body", [] { return WithRecords({}); }, "its body holds no records"},
        {"a key without its NUL",
         [&] {
             return WithRecords(Join({records, {'c', 'p', 'u'}}));
         },
         "its body ends inside a record's key"},
        {"a record without a key",
         [&] {
             // A record with an empty key begins with its NUL, at byte 0 of the body.
             return WithRecords(Join({Record("", {1}), records}));
         },
         "its body has a record at byte 0 without a key"},
        {"a key with a space",
         [&] {
             // Record("cpu.pc", {0, 0}) takes 6 key bytes, a NUL, a 4-byte size and 2 value bytes,
             // 13 in all, so the key with the space starts at byte 13.
             return WithRecords(Join({Record("cpu.pc", {0, 0}), Record("cpu sp", {1}), records}));
         },
         "its body has a record at byte 13 whose key is not printable text"},
        {"cut in a record's size",
         [&] {
             // Key "c", its NUL, and only 2 of its size's 4 bytes.
             return WithRecords(Join({records, {'c', 0, 1, 0}}));
         },
         "its record \"c\" ends inside its size"},
        {"a record past the end of the body",
         [&] {
             // Dropping the last byte leaves the final record, pollCounter, one byte short of its
             // stated 4.
             Bytes cut = records;
             cut.pop_back();
             return WithRecords(cut);
         },
         "its record \"controlManager.pollCounter\" runs past the end of the body"},
        {"no RAM record, only one in another case",
         [] { return WithRecords(Record("memoryManager.internalRAM", GameRam())); },
         "its body holds no record \"memoryManager.internalRam\", the NES's RAM"},
        {"two RAM records",
         [&] {
             // A state with the RAM key twice is refused; neither copy is used.
             return WithRecords(Join({records, Record(kRamKey, GameRam())}));
         },
         "its body holds the record \"memoryManager.internalRam\" twice"},
        {"a RAM record of 2047 bytes",
         [] { return WithRecords(Record(kRamKey, test::Pattern(0x7FF, 1))); },
         "its record \"memoryManager.internalRam\" is 2047 bytes long instead of the NES's 2 KB"},
        {"a RAM record of 8 KB, as another console's",
         [] { return WithBody(PlainBody(Record(kRamKey, test::Pattern(0x2000, 1)))); },
         "its record \"memoryManager.internalRam\" is 8192 bytes long instead of the NES's 2 KB"},
        {"a long key, shown cut",
         [] {
             // A 70-character key whose record states 5 bytes but holds 1. The message shows only
             // the first 60 characters followed by '...'.
             return WithRecords(Join({Bytes(70, 'k'), {0}, test::mesen2::Le32(5), {1}}));
         },
         "its record \"" + std::string(60, 'k') + "...\" runs past the end of the body"},
        {"an old Mesen state of RetroArch's core", [] { return test::MesenLibretro(GameRam()); },
         "it is a state of RetroArch's Mesen core, which has no screenshot, and Mesen itself "
         "cannot load it"},
        {"an old Mesen state of another format",
         [] {
             return Join({test::MesenHeaderBytes(12), test::MesenScreenshot(), test::MesenName(),
                          test::MesenBlocks(test::MesenRamBlock(GameRam()))});
         },
         "its Mesen format version is 12, and only 13 can be read"},
    };
    // Any exception other than EBadMesenSaveState escapes the try and fails the test. A parse that
    // returns normally fails through ADD_FAILURE.
    for (const Damage& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            Parse(c.file());
            ADD_FAILURE() << "accepted";
        } catch (const EBadMesenSaveState& e) {
            EXPECT_EQ(e.what(),
                      "The file " + kName + " is not a usable Mesen save state: " + c.problem);
        }
    }
}

// Mesen 2 packs at level 1, which may take more room than the level the file was packed at. The
// grown file still reads; one past the type's bound is refused by the commands (RewriteFileTest).
TEST(MesenSaveState, AChangeThatPacksLargerStillReadsBack) {
    // TightlyPacked's body repacks larger at level 1, so the change below must grow the file.
    const Bytes tight = TightlyPacked(GameRam());
    const RamByte change[] = {{0x73, 1}};
    Bytes roomy = tight;
    // Padding to 10000 bytes below kMesenSaveStateMaxFileSize puts the file near the bound while
    // it still parses.
    roomy.resize(kMesenSaveStateMaxFileSize - 10000, 0); // bytes after the body, kept
    const Bytes changed = Parse(roomy)->WithRam(change);
    EXPECT_GT(changed.size(), roomy.size());
    EXPECT_EQ(Parse(changed)->Ram(0x73), 1);
}

// The RAM as a sample folder's ram.hex gives it: 4096 hex digits.
Bytes HexRam(const std::filesystem::path& file) {
    const Bytes text = test::ReadBytes(file);
    Bytes ram;
    // Takes two hex digits at a time and stops at 0x800 bytes or when fewer than two characters
    // remain, so anything after the 4096 digits is ignored. std::stoi throws on a pair with no
    // leading hex digit.
    for (std::size_t i = 0; i + 1 < text.size() && ram.size() < 0x800; i += 2)
        ram.push_back(static_cast<std::uint8_t>(
            std::stoi(std::string(text.begin() + static_cast<std::ptrdiff_t>(i),
                                  text.begin() + static_cast<std::ptrdiff_t>(i + 2)),
                      nullptr, 16)));
    return ram;
}

TEST(MesenSaveState, ReadsAndChangesTheRealStates) {
    const auto dir = test::MakeTempDir();
    struct Sample {
        const char* folder;
        const char* name;
        bool packed;
    };
    // Three RAM bytes to change in each real sample.
    const RamByte changes[] = {{0x73, 4}, {0xA9, 12}, {0x7A, 0x80}};
    for (const Sample& sample :
         {Sample{"mesen2", "t_1.mss", true}, Sample{"mesen", "t_1.mst", false}}) {
        SCOPED_TRACE(sample.name);
        const auto copy = test::CopySample(sample.folder, sample.name, dir);
        const auto hex = test::CopySample(sample.folder, "ram.hex", dir);
        if (!copy || !hex) {
            std::filesystem::remove_all(dir);
            GTEST_SKIP() << test::kNoSamples;
        }
        const Bytes file = test::ReadBytes(*copy);
        const Bytes ram = HexRam(*hex);
        // The sample's ram.hex must agree with the shared sample RAM before it serves as the
        // expected value.
        ASSERT_EQ(ram, test::SampleRam(0));
        // Parsed under its real path instead of kName.
        const auto state = kMesenSaveStateFormat.parse(file, test::Utf8(*copy));
        EXPECT_EQ(RamOf(*state), ram);
        Bytes wantedRam = ram;
        for (const RamByte& change : changes)
            wantedRam[static_cast<std::size_t>(change.address)] = change.value;
        const Bytes changed = state->WithRam(changes);
        // Reading the rewritten file back must show exactly the changed RAM.
        EXPECT_EQ(RamOf(*Parse(changed)), wantedRam);
        if (sample.packed) {
            // The README's layout: the flag at 188, the RAM at 2403 in the 23,133-byte body.
            const PackedParts before = Split(file, 188), after = Split(changed, 188);
            EXPECT_EQ(before.size, 23133u);
            EXPECT_EQ(after.front, before.front);
            Bytes wantedBody = before.body;
            std::copy(wantedRam.begin(), wantedRam.end(), wantedBody.begin() + 2403);
            EXPECT_EQ(after.body, wantedBody);
            EXPECT_TRUE(after.after.empty());
        } else {
            // The old Mesen sample is plain, with its RAM at byte 1877, the offset FindMesenRam
            // also reports for it. The change must overwrite only those 2 KB in place.
            EXPECT_EQ(state->RamFileOffset(), 1877);
            Bytes wanted = file;
            std::copy(wantedRam.begin(), wantedRam.end(), wanted.begin() + 1877);
            EXPECT_EQ(changed, wanted);
        }
    }
    std::filesystem::remove_all(dir);
}

} // namespace
} // namespace shellforge
