/*
 * Tests ParseRetroArchState by crossing four cores' states (kCores) with eight ways RetroArch may
 * wrap them (kKinds). Each case builds a file from known RAM through FileOf and parses it back.
 * The tests then check, for every pairing, the RAM read through Ram, the RAM's file offset, and
 * WithRam's rewrite. PlainOf gives the unpacked bytes an edit must produce, and FileOf adds the
 * RZIP packing on top. A last table breaks good states in one place each and expects the exact
 * EBadRetroArchState text, which always begins with the file name.
 */
#include "savestate/formats/RetroArchState.h"
#include "savestate/formats/NestopiaState.h"
#include "CoreFiles.h"
#include "MesenFiles.h"
#include "NestopiaFiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>

namespace shellforge {
namespace {

using test::Block;
using test::Bytes;
using test::Find;
using test::Join;
using test::Rastate;
using test::Rzip;

// Every refusal message quotes this name, so the Damage cases build their expected text from it.
const std::string kName = "C:\\RetroArch\\states\\tmnt.state1";

// Reads the RAM one address at a time through Ram, so the per-address accessor is what is checked;
// 0x800 (2048) addresses cover the whole RAM, and 0x800 itself is the first one out of range.
Bytes AllRam(const StateImage& image) {
    Bytes ram;
    for (std::int32_t address = 0; address < 0x800; ++address)
        ram.push_back(image.Ram(address));
    return ram;
}

// A core's state with this RAM, and what a newer build of the core appends to it.
struct Core {
    // Used only in the SCOPED_TRACE text.
    const char* name;
    // Builds the core's own state around the given 2048 bytes of RAM.
    std::function<Bytes(const Bytes& ram)> state;
    // Empty for FCEUmm, so kinds that append a tail give that core's state unchanged.
    Bytes tail;
};
// Nestopia's RAM is built unpacked (false); the same chunk with true is refused further down as
// RAM the core cannot load.
const Core kCores[] = {
    {"Nestopia", [](const Bytes& ram) { return test::NstChunk(ram, false); }, test::kCoreTail},
    {"FCEUmm", test::FceummState, {}},
    {"QuickNES", test::QuickNesState, {9, 9, 9}},
    {"Mesen", [](const Bytes& ram) { return test::MesenLibretro(ram); }, Bytes(24, 0)},
};

// A state as RetroArch writes it, before RZIP: from the core's state and a newer core's tail.
struct Kind {
    // Used only in the SCOPED_TRACE text.
    const char* name;
    // Kinds that ignore the tail test the core's state as that build writes it.
    std::function<Bytes(const Bytes& core, const Bytes& tail)> plain;
    // When set, FileOf packs the plain bytes with RZIP in chunks of this size; otherwise the file
    // is the plain bytes.
    std::optional<std::uint32_t> rzipChunkSize; // packed with RZIP
    // Appended after the packed data, and only when rzipChunkSize is set.
    Bytes afterRzip;                            // bytes after the last chunk
};
// The contents of the ACHV block in one RASTATE kind; the parser must step past it to reach
// nothing more than MEM.
const Bytes kAchievements = test::Pattern(13, 4);
// 131072 bytes (128 KiB) holds any of these states in one chunk, while 1000 bytes splits a state
// holding 2048 bytes of RAM into at least three chunks.
const Kind kKinds[] = {
    {"the core's bytes alone", [](const Bytes& c, const Bytes&) { return c; }, {}, {}},
    {"the core's bytes alone, a newer core's",
     [](const Bytes& c, const Bytes& tail) {
         // The tail follows the core's bytes directly, with no RASTATE block around either.
         return Join({c, tail});
     },
     {},
     {}},
    {"RASTATE", [](const Bytes& c, const Bytes&) { return Rastate(c); }, {}, {}},
    {"RASTATE, a newer core's, with achievements",
     [](const Bytes& c, const Bytes& tail) {
         // The ACHV block follows the MEM block that holds the core's state and tail.
         return Rastate(Join({c, tail}), {}, Block("ACHV", kAchievements));
     },
     {},
     {}},
    // Blocks of newer versions, and what follows END, are RetroArch's business and kept.
    {"RASTATE with a replay block and bytes after END",
     [](const Bytes& c, const Bytes&) {
         // The two 'z' bytes follow END; the WithRam test expects them back unchanged.
         return Join({Rastate(c, Block("RPLY", test::Pattern(21, 6))), {'z', 'z'}});
     },
     {},
     {}},
    {"RZIP", [](const Bytes& c, const Bytes&) { return Rastate(c); }, 131072, {}},
    {"RZIP in chunks of 1000 bytes, a newer core's",
     [](const Bytes& c, const Bytes& tail) {
         return Rastate(Join({c, tail}));
     },
     1000,
     {}},
    {"RZIP of the core's bytes alone, then bytes RetroArch never reads",
     [](const Bytes& c, const Bytes&) { return c; },
     131072,
     {7, 7, 7}},
};

// The unpacked bytes, which both the parse and the expected result of an edit start from.
Bytes PlainOf(const Core& core, const Kind& kind, const Bytes& ram) {
    return kind.plain(core.state(ram), core.tail);
}

// Adds RZIP packing and any trailing bytes on top of PlainOf.
Bytes FileOf(const Core& core, const Kind& kind, const Bytes& ram) {
    const Bytes plain = PlainOf(core, kind, ram);
    if (!kind.rzipChunkSize)
        return plain;
    return Join({Rzip(plain, *kind.rzipChunkSize), kind.afterRzip});
}

TEST(RetroArchState, FindsEachCoresRam) {
    for (const Core& core : kCores) {
        for (const Kind& kind : kKinds) {
            SCOPED_TRACE(std::string(core.name) + ", " + kind.name);
            // The same RAM for every pairing, so a failure points at the core or the kind.
            const Bytes ram = test::GameRam();
            const Bytes file = FileOf(core, kind, ram);
            const auto image = ParseRetroArchState(file, kName);
            EXPECT_EQ(AllRam(*image), ram);
            // Inside RZIP the RAM lies in compressed data, so no file offset can be given.
            if (kind.rzipChunkSize) {
                EXPECT_FALSE(image->RamFileOffset());
            } else {
                ASSERT_TRUE(image->RamFileOffset());
                // The offset must be where the RAM's bytes first appear in the file.
                EXPECT_EQ(*image->RamFileOffset(), static_cast<std::int64_t>(Find(file, ram)));
            }
            // One past the last address must throw rather than read past the RAM.
            EXPECT_THROW(image->Ram(0x800), std::out_of_range);
        }
    }
}

TEST(RetroArchState, WithRamChangesOnlyThoseRamBytes) {
    // Addresses 0 and 0x7FF are the first and last RAM bytes, so both edges of the RAM are
    // written.
    const RamByte changes[] = {{0, 0xC3}, {0x73, 4}, {0x7A, 0x80}, {0x7FF, 1}};
    const Bytes ram = test::GameRam();
    Bytes wanted = ram;
    for (const RamByte& change : changes)
        wanted[static_cast<std::size_t>(change.address)] = change.value;

    for (const Core& core : kCores) {
        for (const Kind& kind : kKinds) {
            SCOPED_TRACE(std::string(core.name) + ", " + kind.name);
            const Bytes file = FileOf(core, kind, ram);
            const auto image = ParseRetroArchState(file, kName);
            const Bytes changed = image->WithRam(changes);
            // The same core and kind built from the edited RAM, so every byte outside the RAM must
            // come out as it was.
            const Bytes wantedPlain = PlainOf(core, kind, wanted);
            if (kind.rzipChunkSize) {
                std::size_t end = 0;
                // end receives where the packed data stops, which locates the trailing bytes
                // checked below.
                EXPECT_EQ(test::Unrzip(changed, &end), wantedPlain);
                // The first 12 bytes must match, so the 1000-byte chunk size of one kind carries
                // over into the rewrite.
                EXPECT_EQ(Bytes(changed.begin(), changed.begin() + 12),
                          Bytes(file.begin(), file.begin() + 12))
                    << "magic, version, chunk size";
                EXPECT_EQ(Bytes(changed.begin() + static_cast<std::ptrdiff_t>(end), changed.end()),
                          kind.afterRzip);
                // With no changes, the packed result is compared only after unpacking.
                EXPECT_EQ(test::Unrzip(image->WithRam({})), test::Unrzip(file));
            } else {
                EXPECT_EQ(changed, wantedPlain);
                // An unpacked file with no changes comes back byte for byte.
                EXPECT_EQ(image->WithRam({}), file);
            }
            // The rewritten file must parse again and show the edited RAM.
            EXPECT_EQ(AllRam(*ParseRetroArchState(changed, kName)), wanted);
        }
    }
    const auto image = ParseRetroArchState(Rastate(test::NstChunk(ram, false)), kName);
    // An address below 0 is refused as out of range, as 0x800 is by Ram.
    const RamByte outside[] = {{-1, 1}};
    EXPECT_THROW(image->WithRam(outside), std::out_of_range);
}

// A good state, broken in one place.
struct Damage {
    // Used only in the SCOPED_TRACE text.
    const char* name;
    // Built when the case runs; many of these lambdas capture packed and state by reference.
    std::function<Bytes()> file;
    // The text after "is not a usable RetroArch save state: ".
    std::string problem;
};

// Takes the file by value and overwrites the four bytes at at with value, little-endian; at + 4
// must not pass the end.
Bytes WithLe32(Bytes file, std::size_t at, std::uint32_t value) {
    Bytes le;
    test::AppendLe32(le, value);
    std::copy(le.begin(), le.end(), file.begin() + static_cast<std::ptrdiff_t>(at));
    return file;
}

// An RZIP file of one chunk holding these packed bytes.
Bytes RzipChunk(const Bytes& packed, std::uint32_t total) {
    // Rzip({0}) supplies a valid header; offset 12 gets the stated total, and the resize keeps the
    // 20-byte header alone, so the chunk's length goes at 20 and its data at 24.
    Bytes file = WithLe32(Rzip({0}), 12, total);
    file.resize(20);
    test::AppendLe32(file, static_cast<std::uint32_t>(packed.size()));
    return Join({file, packed});
}

TEST(RetroArchState, RefusesForeignCutShortAndDamagedFilesNamingThem) {
    const std::string onlyCores =
        "only states of RetroArch's Nestopia, FCEUmm, QuickNES and Mesen cores can be edited";
    const Bytes core = test::NstChunk(test::GameRam(), false);
    const Bytes state = Rastate(core);
    const Bytes packed = Rzip(state);
    // Offset 12 holds the total as eight bytes, so a 1 written at offset 16 below adds 2^32 to it.
    const auto total = static_cast<std::uint32_t>(state.size());
    // The first chunk's four-byte length sits right after the 20-byte RZIP header.
    const std::string chunk = "its compressed chunk at offset 20";
    const Damage cases[] = {
        {"larger than any state", [] { return Bytes(kRetroArchMaxFileSize + 1, 'R'); },
         "it has 33554433 bytes, more than any save state holds"},
        {"empty", [] { return Bytes{}; },
         "it begins with neither RASTATE nor a known core's state; " + onlyCores},
        {"a bare state of another core",
         [] {
             // Neither the RASTATE magic nor the start of any of the four cores' states.
             return Join({{'M', 'S', 'S'}, Bytes(99, 1)});
         },
         "it begins with neither RASTATE nor a known core's state; " + onlyCores},
        {"FCEUX's own state",
         [] {
             // A RASTATE file whose MEM block holds a state none of the four cores writes.
             return Rastate(Join({{'F', 'C', 'S', 'X'}, Bytes(99, 1)}));
         },
         "its core's state is of another core; " + onlyCores},
        {"Mesen 2's state, packed",
         [] {
             return Rzip(Rastate(Join({{'M', 'S', 'S'}, Bytes(9)})));
         },
         "its core's state is of another core; " + onlyCores},
        {"an empty MEM block", [] { return Rastate({}); },
         "its core's state is of another core; " + onlyCores},
        {"RZIP header cut short", [&] { return Bytes(packed.begin(), packed.begin() + 19); },
         "its RZIP header is cut short"},
        {"RZIP version 2",
         [&] {
             Bytes file = packed;
             // Byte 6 holds the RZIP version.
             file[6] = 2;
             return file;
         },
         "its RZIP version is 2, and only version 1 can be read"},
        {"RZIP header damaged",
         [&] {
             Bytes file = packed;
             // Byte 7 is part of the header's fixed magic, so changing it reads as damage rather
             // than as a version.
             file[7] = '!';
             return file;
         },
         "its RZIP header is damaged"},
        {"chunk size 0", [&] { return WithLe32(packed, 8, 0); },
         "its RZIP header states a chunk size of 0 bytes"},
        {"total size 0", [&] { return WithLe32(packed, 12, 0); },
         "its RZIP header states 0 bytes of data"},
        {"total size past any state", [&] { return WithLe32(packed, 16, 1); },
         "its RZIP header states " + std::to_string((std::uint64_t{1} << 32) + total) +
             " bytes of data, more than any save state holds"},
        {"total size more than the chunks hold", [&] { return WithLe32(packed, 12, total + 1); },
         "its compressed data unpacks to " + std::to_string(total) + " bytes instead of the " +
             std::to_string(total + 1) + " bytes its header states"},
        {"total size less than the chunks hold", [&] { return WithLe32(packed, 12, total - 1); },
         "its compressed data unpacks to more than the " + std::to_string(total - 1) +
             " bytes its header states"},
        {"data ending inside a chunk header",
         [&] {
             // Raising the total by one makes the parser look for another chunk, and the two bytes
             // appended are fewer than a chunk header's four.
             return Join({WithLe32(packed, 12, total + 1), {1, 0}});
         },
         "its compressed data ends inside a chunk header"},
        {"empty chunk", [&] { return WithLe32(packed, 20, 0); }, chunk + " is empty"},
        {"chunk past the end of the file", [&] { return Bytes(packed.begin(), packed.end() - 1); },
         chunk + " runs past the end of the file"},
        {"chunk's zlib stream cut short",
         [&] {
             const Bytes stream = test::Deflate(state);
             // Dropping the stream's last 5 bytes leaves it ending before zlib's end of data.
             return RzipChunk(Bytes(stream.begin(), stream.end() - 5), total);
         },
         chunk + " is cut short"},
        {"chunk's zlib header broken",
         [&] {
             Bytes file = packed;
             // Offset 24 is the first byte of the first chunk's zlib stream, so flipping it fails
             // zlib's header check.
             file[24] ^= 0xFF;
             return file;
         },
         chunk + " is damaged: incorrect header check"},
        {"chunk larger than the chunk size", [&] { return WithLe32(packed, 8, 100); },
         chunk + " unpacks to more than its chunk size of 100 bytes"},
        {"chunk of nothing", [] { return RzipChunk(test::Deflate({}), 5); },
         chunk + " unpacks to no bytes"},
        {"chunk with bytes after its zlib stream",
         [&] {
             // The two zero bytes sit inside the chunk's stated length but after its zlib stream
             // ends.
             return RzipChunk(Join({test::Deflate(state), {0, 0}}), total);
         },
         chunk + " holds 2 bytes after its zlib stream"},
        {"RASTATE header cut short", [] { return Bytes{'R', 'A', 'S', 'T', 'A', 'T', 'E'}; },
         "its RASTATE header is cut short"},
        {"RASTATE version 2",
         [&] {
             Bytes file = state;
             // The seven letters of RASTATE take bytes 0 to 6, so byte 7 is the version.
             file[7] = 2;
             return file;
         },
         "its RASTATE version is 2, and only version 1 can be read"},
        {"data ending inside a block header",
         [&] {
             // The 8-byte magic and version, then three letters of a block name, too few for a
             // block header.
             return Join({Bytes(state.begin(), state.begin() + 8), {'M', 'E', 'M'}});
         },
         "its data ends inside a block header"},
        {"MEM block past the end of the data",
         [&] { return WithLe32(state, 12, static_cast<std::uint32_t>(state.size())); },
         "its MEM block runs past the end of the data"},
        {"no MEM block",
         [] {
             // A valid RASTATE header followed by END alone.
             return Join({{'R', 'A', 'S', 'T', 'A', 'T', 'E', 1}, Block("END ", {})});
         },
         "it holds no MEM block"},
        {"MEM only after END",
         [&] {
             // The MEM block comes after END, where no block is read, so the file counts as having
             // none.
             return Join({Bytes(state.begin(), state.begin() + 8), Block("END ", {}),
                          Bytes(state.begin() + 8, state.end())});
         },
         "it holds no MEM block"},
        {"two MEM blocks", [&] { return Rastate(core, Block("MEM ", core)); },
         "it holds more than one MEM block"},
        {"the core's chunks damaged",
         [] {
             // A CPU chunk that holds only a REG chunk.
             return Rastate(test::NstChunkWith(test::Chunk("CPU", test::Chunk("REG", Bytes(7)))));
         },
         "in the Nestopia core's state, the CPU chunk holds no RAM chunk"},
        {"the core's NST chunk cut short",
         [&] { return Rastate(Bytes(core.begin(), core.end() - 1)); },
         "in the Nestopia core's state, the NST chunk is cut short: it states " +
             std::to_string(core.size() - 8) + " bytes, and " + std::to_string(core.size() - 9) +
             " follow"},
        {"compressed RAM, which the core cannot load",
         [] { return Rzip(Rastate(test::NstChunk(test::GameRam(), true))); },
         "in the Nestopia core's state, its RAM is compressed, which the core cannot load"},
        // FCEUmm loads what it can of any of these and reports success.
        {"FCEUmm's state cut short",
         [] {
             const Bytes fceumm = test::FceummState(test::GameRam());
             // One byte short of what FCEUmm's header states, so the expected counts differ by
             // one.
             return Rastate(Bytes(fceumm.begin(), fceumm.end() - 1));
         },
         "in the FCEUmm core's state, it is cut short: its header states " +
             std::to_string(test::FceummState(test::GameRam()).size() - 16) +
             " bytes of sections, and " +
             std::to_string(test::FceummState(test::GameRam()).size() - 17) + " follow"},
        {"FCEUmm's state with bytes after its sections",
         [] {
             // One byte more than the header states, so 15 rather than 16 is subtracted for the
             // bytes that follow.
             return Join({test::FceummState(test::GameRam()), {0}});
         },
         "in the FCEUmm core's state, its header states " +
             std::to_string(test::FceummState(test::GameRam()).size() - 16) +
             " bytes of sections, and " +
             std::to_string(test::FceummState(test::GameRam()).size() - 15) + " follow"},
        {"FCEUmm's header cut short",
         [] {
             // Six bytes, fewer than FCEUmm's 16-byte header, packed with RZIP with no RASTATE
             // around them.
             return Rzip({'F', 'C', 'S', 0xFF, 0, 0});
         },
         "in the FCEUmm core's state, it ends inside its 16-byte header"},
        {"FCEUmm's sections past their end",
         [] {
             const Bytes sections = test::FceummSections(test::CpuSection(test::GameRam()));
             // The header states one byte less than the sections hold, and the data is one byte
             // short, so the last section overruns.
             return Join({test::FceummHeader(static_cast<std::uint32_t>(sections.size()) - 1),
                          Bytes(sections.begin(), sections.end() - 1)});
         },
         "in the FCEUmm core's state, its section of type 16 runs past the end of the data"},
        {"FCEUmm's chunk past the end of a section",
         [] {
             // A chunk one byte longer than what the section of type 3 holds.
             const Bytes chunk = test::Chunk("NTAR", Bytes(9));
             return test::FceummStateOf(test::FceummSections(
                 Join({test::CpuSection(test::GameRam()),
                       test::Section(3, Bytes(chunk.begin(), chunk.end() - 1))})));
         },
         "in the FCEUmm core's state, its chunk \"NTAR\" runs past the end of the section of "
         "type 3"},
        {"FCEUmm's RAM chunk of 1 KB",
         [] {
             // A RAM chunk of 0x400 bytes, half of 2048.
             return test::FceummStateOf(
                 test::FceummSections(test::Section(1, test::Chunk("RAM", Bytes(0x400)))));
         },
         "in the FCEUmm core's state, its RAM chunk holds 1024 bytes instead of 2048"},
        {"FCEUmm's state without a CPU section",
         [] { return test::FceummStateOf(test::FceummSections({})); },
         "in the FCEUmm core's state, it holds no RAM chunk"},
        {"QuickNES's state cut short",
         [] {
             const Bytes quicknes = test::QuickNesState(test::GameRam());
             // Cutting 8 bytes drops the end of the group NESS.
             return Rastate(Bytes(quicknes.begin(), quicknes.end() - 8));
         },
         "in the QuickNES core's state, it ends before the end of its group NESS"},
        {"QuickNES's NESS not a group",
         [] { return test::Chunk("NESS", test::QuickNesBlock("LRAM", test::GameRam())); },
         "in the QuickNES core's state, it does not begin with the group NESS"},
        {"QuickNES's block past the end",
         [] {
             // An SRAM block header stating 9 bytes, with no bytes after it.
             return test::QuickNesGroup("NESS",
                                        test::Join({test::QuickNesBlock("LRAM", test::GameRam()),
                                                    {'S', 'R', 'A', 'M', 9, 0, 0, 0}}));
         },
         "in the QuickNES core's state, its block SRAM runs past the end of the state"},
        {"QuickNES's LRAM only in another group",
         [] { return test::QuickNesGroup("NESS", test::QuickNesBlocks({})); },
         "in the QuickNES core's state, it holds no LRAM block"},
        {"QuickNES's LRAM of 1 KB",
         [] {
             return test::QuickNesGroup(
                 "NESS", test::QuickNesBlocks(test::QuickNesBlock("LRAM", Bytes(0x400))));
         },
         "in the QuickNES core's state, its LRAM block holds 1024 bytes instead of 2048 bytes"},
        {"QuickNES's two LRAM blocks",
         [] {
             const Bytes lram = test::QuickNesBlock("LRAM", test::GameRam());
             // The same LRAM block twice in one group.
             return test::QuickNesGroup("NESS", test::Join({lram, lram}));
         },
         "in the QuickNES core's state, it holds more than one LRAM block"},
        {"QuickNES's group end with data",
         [] {
             // The 0xFF bytes fill the group's size field, and the end block gend holds one byte
             // where it must be empty.
             return test::Join({{'N', 'E', 'S', 'S', 0xFF, 0xFF, 0xFF, 0xFF},
                                test::QuickNesBlock("LRAM", test::GameRam()),
                                test::QuickNesBlock("gend", {0})});
         },
         "in the QuickNES core's state, a group's end block is not empty"},
        // The libretro core would read its screenshot as the name and report success.
        {"a standalone Mesen .mst", [] { return Rastate(test::MesenStandalone(test::GameRam())); },
         "in the Mesen core's state, it is a state of the standalone Mesen, with a screenshot, "
         "which RetroArch's Mesen core cannot load"},
        {"Mesen's state cut short",
         [] {
             const Bytes mesen = test::MesenLibretro(test::GameRam(), 0);
             // A bare Mesen state with no RASTATE around it, ten bytes short.
             return Bytes(mesen.begin(), mesen.end() - 10);
         },
         "in the Mesen core's state, the Mesen state is cut short in its mapper block"},
    };
    // A case that parses counts as a failure, and an exception of any other type leaves the loop
    // and fails the test.
    for (const Damage& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            ParseRetroArchState(c.file(), kName);
            ADD_FAILURE() << "accepted";
        } catch (const EBadRetroArchState& e) {
            // Every message joins the fixed prefix with the file's name and the case's problem.
            EXPECT_EQ(e.what(),
                      "The file " + kName + " is not a usable RetroArch save state: " + c.problem);
        }
    }
}

} // namespace
} // namespace shellforge
