/*
 * Tests kMednafenFormat's parser on synthetic NES states built with MednafenFiles.h. Parsing
 * returns a StateImage that exposes the 2 KB RAM by address, gives the RAM's offset in the file
 * only for an uncompressed file, and offers WithRam, which returns new file bytes with chosen RAM
 * bytes changed. Every reading case runs over plain and gzip files, with and without a preview
 * image and trailing bytes. Further tests pin which version numbers are read and the exact refusal
 * text for each kind of foreign, cut-short or damaged file.
 */
#include "savestate/formats/MednafenState.h"
#include "MednafenFiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

namespace shellforge {
namespace {

using namespace test::mednafen;
using test::AppendLe32;
using test::Bytes;
using test::Find;
using test::GameRam;
using test::Join;

// Every refusal message quotes this name, so the expected texts are built from it.
const std::string kName = "C:\\games\\mcs\\tmnt.0123456789abcdef0123456789abcdef.mc0";

std::unique_ptr<StateImage> Parse(const Bytes& file) {
    return kMednafenFormat.parse(file, kName);
}

// Reads all 0x800 addresses one at a time, so a wrong mapping at any address is caught.
Bytes RamOf(const StateImage& state) {
    Bytes ram(0x800);
    for (std::size_t i = 0; i < ram.size(); ++i)
        ram[i] = state.Ram(static_cast<std::int32_t>(i));
    return ram;
}

// One way a good state can be stored: plain or gzip, with a preview image of the given size, with
// bytes after the state inside the data, and with bytes after the file's end. A parse must skip
// all of them.
struct Kind {
    const char* name;
    bool gzip;
    Preview preview;
    Bytes afterState; // inside the gzip member, after the length the header states
    // Appended after the plain state or after the gzip member, outside both the header's length
    // and the member.
    Bytes afterFile;
};
// The last row's trailer begins with the gzip magic bytes, so even what looks like a second member
// must be left alone.
const Kind kKinds[] = {
    {"plain", false, {}, {}, {}},
    {"gzip", true, {}, {}, {}},
    {"plain, with the preview Mednafen saves", false, {256, 224}, {}, {}},
    {"gzip, with the preview Mednafen saves", true, {256, 224}, {}, {}},
    {"plain, then bytes Mednafen ignores", false, {2, 1}, {}, {'x', 0, 'y'}},
    {"gzip, with bytes Mednafen ignores inside the member", true, {}, {'M', 'D', 0, 1}, {}},
    {"gzip, then bytes Mednafen ignores", true, {}, {}, {0x1F, 0x8B, 0, 1}},
};

// afterState goes in before compressing and afterFile after it, which is where each sits in a
// file.
Bytes FileOf(const Kind& kind, const Bytes& state) {
    const Bytes data = Join({state, kind.afterState});
    return Join({kind.gzip ? Gzip(data) : data, kind.afterFile});
}

TEST(MednafenState, FindsTheRamOfTheCpuSection) {
    for (const Kind& kind : kKinds) {
        SCOPED_TRACE(kind.name);
        const Bytes ram = GameRam();
        const Bytes file = FileOf(kind, State(Sections(ram), kind.preview));
        const auto state = Parse(file);
        EXPECT_EQ(RamOf(*state), ram);
        // A gzip file holds no unpacked copy of the RAM, so it has no offset. In a plain file the
        // offset must point at the RAM bytes themselves, found by search.
        if (kind.gzip) {
            EXPECT_FALSE(state->RamFileOffset());
        } else {
            ASSERT_TRUE(state->RamFileOffset());
            EXPECT_EQ(*state->RamFileOffset(), static_cast<std::int64_t>(Find(file, ram)));
        }
        // Valid addresses run from 0 to 0x7FF; both neighbours outside that range throw
        // out_of_range.
        EXPECT_THROW(state->Ram(0x800), std::out_of_range);
        EXPECT_THROW(state->Ram(-1), std::out_of_range);
    }
}

TEST(MednafenState, WithRamChangesOnlyThoseRamBytes) {
    // Both ends of the RAM and three game-RAM offsets that LayoutsTest checks.
    const RamByte changes[] = {{0x000, 9}, {0x73, 4}, {0x7A, 0x80}, {0xAB, 99}, {0x7FF, 1}};
    for (const Kind& kind : kKinds) {
        SCOPED_TRACE(kind.name);
        const Bytes state = State(Sections(GameRam()), kind.preview);
        const Bytes file = FileOf(kind, state);
        // The expected unpacked data: the state plus afterState, with each change written at the
        // RAM's position found by search.
        Bytes wanted = Join({state, kind.afterState});
        const std::size_t ram = Find(wanted, GameRam());
        for (const RamByte& change : changes)
            wanted[ram + static_cast<std::size_t>(change.address)] = change.value;

        const auto parsed = Parse(file);
        const Bytes changed = parsed->WithRam(changes);
        // A gzip result is compared after unpacking, since the compressed bytes may differ. Its
        // last 4 bytes, gzip's unpacked size, must equal the original's because the size is
        // unchanged, and the trailing bytes must come through as they were.
        if (kind.gzip) {
            ASSERT_GE(changed.size(), kind.afterFile.size());
            const Bytes member(changed.begin(),
                               changed.end() - static_cast<std::ptrdiff_t>(kind.afterFile.size()));
            EXPECT_EQ(Gunzip(member), wanted);
            EXPECT_EQ(Bytes(member.end() - 4, member.end()),
                      Bytes(file.end() - static_cast<std::ptrdiff_t>(kind.afterFile.size()) - 4,
                            file.end() - static_cast<std::ptrdiff_t>(kind.afterFile.size())))
                << "the member's stated size";
            EXPECT_EQ(Bytes(changed.end() - static_cast<std::ptrdiff_t>(kind.afterFile.size()),
                            changed.end()),
                      kind.afterFile);
            // With no changes the unpacked data stays the same, and a plain file must come back
            // byte for byte.
            EXPECT_EQ(Gunzip(parsed->WithRam({})), Gunzip(file));
        } else {
            EXPECT_EQ(changed, Join({wanted, kind.afterFile}));
            EXPECT_EQ(parsed->WithRam({}), file);
        }
        // The result must parse again with the change in place, its neighbour untouched, and the
        // same kind of RAM offset.
        const auto again = Parse(changed);
        EXPECT_EQ(again->Ram(0x73), 4);
        EXPECT_EQ(again->Ram(0x74), GameRam()[0x74]);
        EXPECT_EQ(again->RamFileOffset().has_value(), !kind.gzip);
    }
    const auto state = Parse(State(Sections(GameRam())));
    const RamByte outside[] = {{0x800, 1}};
    // Address 0x800 is one past the RAM and is refused rather than written.
    EXPECT_THROW(state->WithRam(outside), std::out_of_range);
}

TEST(MednafenState, ReadsOnlyTheVersionsWhoseLayoutIsKnown) {
    struct Case {
        std::uint32_t version;
        bool known;
    };
    const Case cases[] = {{0x926, true},        // 0.9.26, the oldest we checked
                          {0x939, true},        // 0.9.39.1, the last of the short numbers
                          {0x00093902, true},   // 0.9.39.2
                          {0x00102900, true},   // 1.29.0, Debian's
                          {0x00103201, true},   // 1.32.1
                          {0x900, false},       // Mednafen reads it, but we never saw its layout
                          {0x925, false},       //
                          {0x93A, false},       // neither kind of number
                          {0x00093901, false},  //
                          {0x00103202, false},  // newer than any we checked
                          {0x7FFFFFFF, false},  //
                          {0x80000000, false}}; // negative to Mednafen
    // Known versions are read in full; every other version must throw with the version shown in
    // 8-digit hex.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.version);
        const Bytes file = Gzip(State(Sections(GameRam()), {}, c.version));
        if (c.known) {
            EXPECT_EQ(RamOf(*Parse(file)), GameRam());
            continue;
        }
        char hex[16];
        // %08X makes 0x926 read 0x00000926, as the expected message spells it.
        std::snprintf(hex, sizeof hex, "0x%08X", static_cast<unsigned>(c.version));
        try {
            Parse(file);
            ADD_FAILURE() << "accepted";
        } catch (const EBadMednafenState& e) {
            EXPECT_EQ(e.what(), "The file " + kName +
                                    " is not a usable Mednafen save state: it was saved by a "
                                    "version of Mednafen (" +
                                    hex + ") whose layout Shellforge does not know");
        }
    }
}

// A good state, broken in one place.
struct Damage {
    const char* name;
    // Built only when its case runs, inside the trace scope.
    std::function<Bytes()> file;
    std::string problem;
};

Bytes Good() {
    return State(Sections(GameRam()));
}

// Overwrites 4 bytes little-endian, as the header fields are stored. The header holds 8 magic
// bytes and 8 time bytes, then the version at 16, the length at 20, and the preview's width and
// height at 24 and 28.
Bytes WithLe32(Bytes file, std::size_t at, std::uint32_t value) {
    Bytes le;
    AppendLe32(le, value);
    std::copy(le.begin(), le.end(), file.begin() + static_cast<std::ptrdiff_t>(at));
    return file;
}

Bytes First(const Bytes& file, std::size_t size) {
    return Bytes(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(size));
}

// Inverts one byte, enough to spoil a gzip header field or trailer field.
Bytes Flipped(Bytes file, std::size_t at) {
    file[at] ^= 0xFF;
    return file;
}

// A state whose sections are these, after a harmless first one.
Bytes WithSections(const Bytes& sections) {
    return State(Join({Section("MDFNRINP", Variable("0000000001", {0})), sections}));
}

// A state whose CPU section holds these variables after the registers.
Bytes CpuWith(const Bytes& variables) {
    return WithSections(Section("CPU", Join({Variable("PC", {0, 0xC0, 0, 0}), variables})));
}

TEST(MednafenState, RefusesForeignCutShortAndDamagedFilesNamingThem) {
    // The plain good state's size, used in the cut-short messages.
    const std::size_t length = Good().size();
    const Bytes packed = Gzip(Good());
    const std::string notPlain = "it is not gzip-compressed and does not begin with MDFNSVST";
    const Damage cases[] = {
        {"empty", [] { return Bytes{}; }, notPlain},
        {"an FCEUX state",
         [] {
             return Join({{'F', 'C', 'S', 'X'}, Bytes(60, 0)});
         },
         notPlain},
        {"a zip file", [] { return Bytes{'P', 'K', 3, 4, 20, 0, 0, 0}; }, notPlain},
        {"a state of Mednafen 0.8",
         [] {
             return Join(
                 {{'M', 'E', 'D', 'N', 'A', 'F', 'E', 'N', 'S', 'V', 'E', 'S', 'T', 'A', 'T', 'E'},
                  Bytes(60, 0)});
         },
         "it was saved by a Mednafen older than 0.9, whose layout Shellforge does not know"},
        {"larger than any state",
         [] {
             return Join({Good(), Bytes(std::size_t{2} * kMaxMednafenStateSize, 0)});
         },
         "it is " + std::to_string(length + 2 * std::size_t{kMaxMednafenStateSize}) +
             " bytes long, larger than any save state"},
        {"header cut short", [] { return First(Good(), 31); }, "it ends inside the 32-byte header"},
        {"gzip of a header cut short", [] { return Gzip(First(Good(), 8)); },
         "its unpacked data ends inside the 32-byte header"},
        {"gzip of something else",
         [] {
             return Gzip({'h', 'e', 'l', 'l', 'o'});
         },
         "its unpacked data does not begin with MDFNSVST"},
        {"big-endian",
         [] {
             // A length field with its top bit set is the mark the parser reports as a big-endian
             // computer.
             return WithLe32(Good(), 20, 0x80000000u | static_cast<std::uint32_t>(Good().size()));
         },
         "it was saved on a big-endian computer, whose states Shellforge does not read"},
        {"length shorter than the header", [] { return WithLe32(Good(), 20, 31); },
         "its header states a length of 31 bytes, less than the header itself"},
        {"length beyond any state", [] { return WithLe32(Good(), 20, kMaxMednafenStateSize + 1); },
         "its header states a length of 16777217 bytes, more than any save state holds"},
        {"plain state cut short", [=] { return First(Good(), length - 1); },
         "it is cut short: its header states " + std::to_string(length) + " bytes, and only " +
             std::to_string(length - 1) + " are there"},
        {"gzip member cut short", [&] { return First(packed, packed.size() - 9); },
         "its compressed data is cut short"},
        {"gzip of a state cut short", [=] { return Gzip(First(Good(), length - 2)); },
         "it is cut short: its header states " + std::to_string(length) + " bytes, and only " +
             std::to_string(length - 2) + " are there"},
        {"gzip method unknown", [&] { return Flipped(packed, 2); },
         "its compressed data is damaged: unknown compression method"},
        {"gzip checksum wrong", [&] { return Flipped(packed, packed.size() - 8); },
         "its compressed data is damaged: incorrect data check"},
        {"gzip size wrong", [&] { return Flipped(packed, packed.size() - 1); },
         "its compressed data is damaged: incorrect length check"},
        {"gzip unpacking to more than any state",
         [] {
             // The compressed file is small, so only the unpacked size can reveal the excess.
             return Gzip(Join({Good(), Bytes(kMaxMednafenStateSize, 0)}));
         },
         "its compressed data unpacks to more than any save state holds"},
        {"preview past the end", [] { return WithLe32(WithLe32(Good(), 24, 256), 28, 224); },
         "its preview image runs past the end of the state"},
        {"preview whose size wraps around in 32 bits",
         [] { return WithLe32(WithLe32(Good(), 24, 0x55555556), 28, 3); },
         "its preview image runs past the end of the state"},
        {"state ending inside a section header",
         [] {
             // 35 zero bytes after the last section fall one short of a section header, which is a
             // 32-byte name plus a 4-byte size.
             return WithSections(Join({Section("CPU", Variable("RAM", GameRam())), Bytes(35, 0)}));
         },
         "it ends inside a section header"},
        {"section past the end of the state",
         [] {
             Bytes state = WithSections(
                 Join({Section("CPU", Variable("RAM", GameRam())), Section("PPU", Bytes(10, 0))}));
             // The PPU section's size field sits 14 bytes from the end, before its 10 data bytes;
             // 11 claims one byte more than there is.
             return WithLe32(state, state.size() - 14, 11);
         },
         "its section \"PPU\" runs past the end of the state"},
        {"two sections of one name",
         [] {
             return WithSections(Join({Section("CPU", Variable("RAM", GameRam())),
                                       Section("INP0", {}), Section("INP0", {})}));
         },
         "it holds the section \"INP0\" twice"},
        {"no CPU section, as from another console",
         [] { return WithSections(Section("MAINRAM", Variable("RAM", GameRam()))); },
         "it holds no section \"CPU\", so it is not a state of the NES"},
        {"no RAM in the CPU section", [] { return CpuWith(Variable("RAN", GameRam())); },
         "its section \"CPU\" holds no variable \"RAM\", so it is not a state of the NES"},
        {"RAM of 1 KB", [] { return CpuWith(Variable("RAM", Bytes(1024))); },
         "its RAM is 1024 bytes long instead of the NES's 2 KB"},
        {"RAM twice",
         [] {
             return CpuWith(Join({Variable("RAM", GameRam()), Variable("RAM", GameRam())}));
         },
         "its section \"CPU\" holds the variable \"RAM\" twice"},
        {"RAM past the end of the CPU section",
         [] {
             // Dropping the last RAM byte leaves the CPU section one byte short of the variable's
             // stated size. The PPU section after it keeps the state going, so only the section's
             // bound is crossed.
             Bytes variable = Variable("RAM", GameRam());
             variable.pop_back();
             return WithSections(Join({Section("CPU", variable), Section("PPU", Bytes(8, 0))}));
         },
         "the variable \"RAM\" of its section \"CPU\" runs past the section's end"},
        {"CPU section ending inside a variable header",
         [] {
             // A name length of 3 and "RAM", then only one byte of the 4-byte size.
             return CpuWith(Join({Variable("RAM", GameRam()), Bytes{3, 'R', 'A', 'M', 0}}));
         },
         "its section \"CPU\" ends inside a variable's header"},
    };
    for (const Damage& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            Parse(c.file());
            ADD_FAILURE() << "accepted";
        } catch (const EBadMednafenState& e) {
            // Each message is the fixed prefix with the file name, followed by the case's problem.
            EXPECT_EQ(e.what(),
                      "The file " + kName + " is not a usable Mednafen save state: " + c.problem);
        }
    }
}

} // namespace
} // namespace shellforge
