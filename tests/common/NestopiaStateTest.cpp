/*
 * Tests ParseNestopiaState against synthetic files from NestopiaFiles.h, checking that the parsed
 * image reads, reports and rewrites only the RAM inside the CPU chunk. Every variant in kKinds is
 * built from a RAM chunk, so a test can build the file it expects after an edit by running the
 * same builder on the changed RAM. The first two tests run every kind: one reads the RAM back, the
 * other edits it. The last test breaks a good state one piece at a time and compares the exact
 * message the parser throws.
 */
#include "savestate/formats/NestopiaState.h"
#include "NestopiaFiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

namespace shellforge {
namespace {

using test::Bytes;
using test::Chunk;
using test::Find;
using test::Join;

// Appears word for word in every expected error message. The parser only receives it as a name, so
// the file need not exist.
const std::string kName = "C:\\games\\tmnt.nst";

// Reads addresses 0 through 0x7FF through Ram, so the result can be compared with the 2 KB the
// file was built from.
Bytes AllRam(const StateImage& image) {
    Bytes ram;
    for (std::int32_t address = 0; address < 0x800; ++address)
        ram.push_back(image.Ram(address));
    return ram;
}

// compressed chooses the RAM chunk's flag, 0 or 1. file wraps a ready RAM chunk into a whole
// state.
struct Kind {
    const char* name;
    bool compressed;
    std::function<Bytes(const Bytes& ramChunk)> file;
};
// The plain and compressed kinds share one builder and differ only in the RAM chunk handed to it.
const Kind kKinds[] = {
    {"plain", false, [](const Bytes& r) { return test::NstChunkWith(test::CpuChunk(r)); }},
    {"compressed", true, [](const Bytes& r) { return test::NstChunkWith(test::CpuChunk(r)); }},
    // Nestopia reads its one chunk and stops.
    {"plain, then bytes Nestopia ignores", false,
     [](const Bytes& r) {
         // These trailing bytes must survive an edit, because the expected file is built with them
         // too.
         return Join({test::NstChunkWith(test::CpuChunk(r)), {'x', 0, 'y'}});
     }},
    {"compressed, then bytes Nestopia ignores", true,
     [](const Bytes& r) {
         // The trailing bytes are the usual zlib header bytes, so nothing after the NST chunk may
         // be read as packed RAM.
         return Join({test::NstChunkWith(test::CpuChunk(r)), {0x78, 0x9C}});
     }},
    // Where the RAM lies depends on what comes before it; a mapper's RAM chunk is no concern.
    {"larger chunks before the CPU's, a mapper's odd RAM chunk", false,
     [](const Bytes& r) {
         // A 1000-byte NFO and a 99-byte REG move the RAM away from its usual offset. The 3-byte
         // RAM chunk under IMG must be skipped because it is not in the CPU chunk.
         return Chunk(
             test::kNstId,
             Join({Chunk("NFO", test::Pattern(1000, 1)), Chunk("IMG", Chunk("RAM", {9, 9, 9})),
                   Chunk("CPU", Join({Chunk("REG", test::Pattern(99, 2)), r}))}));
     }},
};

// For plain RAM the offset must be where the 2 KB first appear in the file. For packed RAM there
// is no offset, because the bytes are not stored as they are.
TEST(NestopiaState, FindsTheRamOfTheCpuChunk) {
    for (const Kind& kind : kKinds) {
        SCOPED_TRACE(kind.name);
        const Bytes ram = test::GameRam();
        const Bytes file = kind.file(test::RamChunk(ram, kind.compressed));
        const auto image = ParseNestopiaState(file, kName);
        EXPECT_EQ(AllRam(*image), ram);
        if (kind.compressed) {
            EXPECT_FALSE(image->RamFileOffset());
        } else {
            ASSERT_TRUE(image->RamFileOffset());
            EXPECT_EQ(*image->RamFileOffset(), static_cast<std::int64_t>(Find(file, ram)));
        }
        // Valid addresses are 0 to 0x7FF; one past either end throws.
        EXPECT_THROW(image->Ram(0x800), std::out_of_range);
        EXPECT_THROW(image->Ram(-1), std::out_of_range);
    }
}

TEST(NestopiaState, WithRamChangesOnlyThoseRamBytes) {
    // Bytes that pack worse than the pattern, so the packed RAM and every length around it grow.
    const RamByte changes[] = {{0, 0xC3}, {0x73, 4}, {0x7A, 0x80}, {0xAB, 99}, {0x7FF, 1}};
    const Bytes ram = test::GameRam();
    Bytes wanted = ram;
    for (const RamByte& change : changes)
        wanted[static_cast<std::size_t>(change.address)] = change.value;
    // If the packed sizes matched, an edit that failed to rewrite the lengths could still pass.
    ASSERT_NE(test::Deflate(ram).size(), test::Deflate(wanted).size());

    for (const Kind& kind : kKinds) {
        SCOPED_TRACE(kind.name);
        const Bytes file = kind.file(test::RamChunk(ram, kind.compressed));
        const auto image = ParseNestopiaState(file, kName);
        // WithRam returns new file bytes; image keeps describing the original file.
        const Bytes changed = image->WithRam(changes);
        // The same state built with the changed RAM: the RAM chunk packed as Nestopia packs it,
        // the lengths of the RAM, CPU and NST chunks following it, and nothing else different.
        EXPECT_EQ(changed, kind.file(test::RamChunk(wanted, kind.compressed)));
        // Parsing the edited file again proves the result is readable, not just equal.
        EXPECT_EQ(AllRam(*ParseNestopiaState(changed, kName)), wanted);
        if (!kind.compressed) {
            // Only plain kinds are checked for an empty edit, which must give back the file byte
            // for byte.
            EXPECT_EQ(image->WithRam({}), file);
        }
    }
    const auto image = ParseNestopiaState(test::NstChunk(ram, false), kName);
    const RamByte outside[] = {{0x800, 1}};
    // 0x800 is one past the RAM, so the whole edit is refused.
    EXPECT_THROW(image->WithRam(outside), std::out_of_range);
}

// A good state, broken in one place.
struct Damage {
    const char* name;
    std::function<Bytes()> file;
    // The text after "is not a usable Nestopia save state: ".
    std::string problem;
};

// A full NST chunk whose CPU chunk holds exactly cpuData.
Bytes WithCpu(const Bytes& cpuData) {
    return test::NstChunkWith(Chunk("CPU", cpuData));
}

// Puts a 7-byte REG chunk before the RAM chunk, so the RAM chunk is found after another chunk.
Bytes WithRamChunk(const Bytes& ramData) {
    return WithCpu(Join({Chunk("REG", Bytes(7)), Chunk("RAM", ramData)}));
}

// Builds the same bytes RamChunk writes when compressed: flag 1, then the zlib stream.
Bytes Packed(const Bytes& ram) {
    return Join({{1}, test::Deflate(ram)});
}

// Inverting every bit of one byte guarantees that byte changes, whatever its value.
Bytes Flipped(Bytes bytes, std::size_t at) {
    bytes[at] ^= 0xFF;
    return bytes;
}

TEST(NestopiaState, RefusesForeignCutShortAndDamagedFilesNamingThem) {
    const Bytes ram = test::GameRam();
    const Bytes good = test::NstChunk(ram, false);
    // The NST chunk's stated length excludes its 8-byte header of id and length.
    const auto nstLength = std::to_string(good.size() - 8);
    const Bytes cpu = test::CpuChunk(test::RamChunk(ram, false));
    // The size case follows from the message: kNestopiaMaxFileSize + 1 is 8388609, so the limit is
    // 8388608 bytes.
    const Damage cases[] = {
        {"empty", [] { return Bytes{}; }, "it does not begin with NST"},
        {"an FCEUX state", [] { return test::StateFile(test::StateBody(test::GameRam()), true); },
         "it does not begin with NST"},
        {"a RetroArch state", [&] { return test::Rastate(good); },
         "it is a RetroArch save state, so load it as one"},
        {"a packed RetroArch state", [&] { return test::Rzip(test::Rastate(good)); },
         "it is a RetroArch save state, so load it as one"},
        {"larger than any state", [] { return Bytes(kNestopiaMaxFileSize + 1, 'N'); },
         "it has 8388609 bytes, more than any save state holds"},
        {"cut inside the NST header", [] { return Bytes{'N', 'S', 'T', 0x1A, 9, 0}; },
         "it ends inside the header of its NST chunk"},
        {"NST chunk cut short", [&] { return Bytes(good.begin(), good.end() - 1); },
         "the NST chunk is cut short: it states " + nstLength + " bytes, and " +
             std::to_string(good.size() - 9) + " follow"},
        {"NST chunk ending inside a chunk header",
         [&] {
             // Three bytes after the CPU chunk are fewer than the 8 a chunk header needs.
             return Chunk(test::kNstId, Join({cpu, {'P', 'P', 'U'}}));
         },
         "the NST chunk ends inside a chunk header"},
        {"CPU chunk past the end of the NST chunk",
         [&] {
             Bytes cpuPast = cpu;
             // Byte 4 is the first byte of the CPU chunk's length field. Raising it by one claims
             // a byte more than the NST chunk holds.
             cpuPast[4] += 1;
             return Chunk(test::kNstId, Join({Chunk("NFO", Bytes(8)), cpuPast}));
         },
         "the CPU chunk runs past the end of the NST chunk"},
        {"no CPU chunk", [] { return Chunk(test::kNstId, Chunk("NFO", Bytes(8))); },
         "the NST chunk holds no CPU chunk"},
        {"two CPU chunks",
         [&] {
             return Chunk(test::kNstId, Join({cpu, cpu}));
         },
         "the NST chunk holds more than one CPU chunk"},
        {"no RAM chunk in the CPU chunk, one in the mapper's",
         [] { return WithCpu(Chunk("REG", Bytes(7))); }, "the CPU chunk holds no RAM chunk"},
        {"two RAM chunks in the CPU chunk",
         [&] {
             // The RAM is valid, so only the duplicate can cause the refusal.
             const Bytes r = test::RamChunk(test::GameRam(), false);
             return WithCpu(Join({r, r}));
         },
         "the CPU chunk holds more than one RAM chunk"},
        {"RAM chunk past the end of the CPU chunk",
         [&] {
             Bytes r = test::RamChunk(test::GameRam(), false);
             // Dropping the last data byte leaves the stated length one byte larger than the CPU
             // chunk can hold.
             r.pop_back();
             return test::NstChunkWith(Chunk("CPU", Join({Chunk("REG", Bytes(7)), r})));
         },
         "the RAM chunk runs past the end of the CPU chunk"},
        {"empty RAM chunk", [] { return WithRamChunk({}); }, "the RAM chunk is empty"},
        {"1 KB of plain RAM",
         [] {
             // 1025 is the flag plus 1024 bytes; 2049 is the flag plus 2048.
             return WithRamChunk(Join({{0}, Bytes(1024)}));
         },
         "the RAM chunk holds 1025 bytes instead of 2049 bytes"},
        {"plain RAM with a byte more",
         [] {
             return WithRamChunk(Join({{0}, Bytes(2049)}));
         },
         "the RAM chunk holds 2050 bytes instead of 2049 bytes"},
        {"unknown flag",
         [] {
             // The 2 KB that follow are valid RAM, so only the flag is wrong.
             return WithRamChunk(Join({{2}, test::GameRam()}));
         },
         "the RAM chunk's first byte, 2, names no known compression"},
        {"packed RAM's zlib header broken",
         [] { return WithRamChunk(Flipped(Packed(test::GameRam()), 1)); },
         "the compressed RAM is damaged: incorrect header check"},
        {"packed RAM cut short",
         [] {
             Bytes packed = Packed(test::GameRam());
             // Removing the last 5 bytes ends the stream early, so inflate runs out of input.
             packed.resize(packed.size() - 5);
             return WithRamChunk(packed);
         },
         "the compressed RAM is cut short"},
        {"packed RAM of 4 KB", [] { return WithRamChunk(Packed(Bytes(4096, 1))); },
         "the compressed RAM unpacks to more than 2048 bytes"},
        {"packed RAM of 1 KB", [] { return WithRamChunk(Packed(Bytes(1024, 1))); },
         "the compressed RAM unpacks to 1024 bytes instead of 2048 bytes"},
        {"bytes after the packed RAM",
         [] {
             // The packed stream is complete; the three zero bytes after it are what gets refused.
             return WithRamChunk(Join({Packed(test::GameRam()), {0, 0, 0}}));
         },
         "the RAM chunk holds 3 bytes after its compressed data"},
    };
    // Only an EBadNestopiaState counts as a refusal. Accepting the file is a failure, and any
    // other exception escapes and fails the test.
    for (const Damage& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            ParseNestopiaState(c.file(), kName);
            ADD_FAILURE() << "accepted";
        } catch (const EBadNestopiaState& e) {
            EXPECT_EQ(e.what(),
                      "The file " + kName + " is not a usable Nestopia save state: " + c.problem);
        }
    }
}

} // namespace
} // namespace shellforge
