/*
 * Checks FCEUXState on files built in memory by FCEUXFiles.h. It finds the CPU section's RAM chunk
 * in all four kinds of file, and gives a file offset only when the body is uncompressed. WithRam
 * rewrites just the given RAM bytes, keeps the header fields and trailing bytes, and gives a file
 * that can be read again. Each damaged file is refused with EBadFCEUXState and the exact message
 * that names the file and its fault.
 */
#include "savestate/formats/FCEUXState.h"
#include "FCEUXFiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

namespace shellforge {
namespace {

using test::Bytes;
using test::Find;
using test::Join;
using test::StateFile;

// The name is used only in the expected messages.
const std::string kName = "C:\\games\\tmnt.fc0";

struct Kind {
    const char* name;
    bool compressed;
    Bytes trailing;
};
const Kind kKinds[] = {{"uncompressed", false, {}},
                       {"compressed", true, {}},
                       {"uncompressed, then bytes FCEUX ignores", false, {'x', 0, 'y'}},
                       {"compressed, then bytes FCEUX ignores", true, {0x78, 0x9C, 0, 1}}};

TEST(FCEUXState, FindsTheRamOfTheCpuSection) {
    for (const Kind& kind : kKinds) {
        SCOPED_TRACE(kind.name);
        const Bytes ram = test::GameRam();
        const Bytes file = StateFile(test::StateBody(ram), kind.compressed, kind.trailing);
        const FCEUXState state(file, kName);
        EXPECT_EQ(state.Compressed(), kind.compressed);
        EXPECT_EQ(Bytes(state.Ram().begin(), state.Ram().end()), ram);
        if (kind.compressed) {
            // A compressed body has no place in the file where the RAM lies as it is.
            EXPECT_FALSE(state.RamFileOffset());
        } else {
            ASSERT_TRUE(state.RamFileOffset());
            // The offset must equal where the RAM's bytes are first found in the file.
            EXPECT_EQ(*state.RamFileOffset(), static_cast<std::int64_t>(Find(file, ram)));
        }
    }
}

TEST(FCEUXState, WithRamChangesOnlyThoseRamBytes) {
    // 0x7FF is the last byte of the 2 KB RAM, so the top end is covered.
    const RamByte changes[] = {{0x73, 4}, {0x7A, 0x80}, {0xAB, 99}, {0x7FF, 1}};
    for (const Kind& kind : kKinds) {
        SCOPED_TRACE(kind.name);
        const Bytes body = test::StateBody(test::GameRam());
        const Bytes file = StateFile(body, kind.compressed, kind.trailing);
        const FCEUXState state(file, kName);
        Bytes wantedBody = body;
        const std::size_t ramInBody = Find(body, test::GameRam());
        for (const RamByte& change : changes)
            wantedBody[ramInBody + static_cast<std::size_t>(change.address)] = change.value;

        const Bytes changed = state.WithRam(changes);
        // Bytes 0 to 11 are the magic, the body size and the version.
        EXPECT_EQ(Bytes(changed.begin(), changed.begin() + 12),
                  Bytes(file.begin(), file.begin() + 12))
            << "magic, body size and version";
        EXPECT_EQ(
            Bytes(changed.end() - static_cast<std::ptrdiff_t>(kind.trailing.size()), changed.end()),
            kind.trailing);
        if (kind.compressed) {
            // The zlib stream lies between the 16-byte header and the trailing bytes.
            const Bytes packed(changed.begin() + 16,
                               changed.end() - static_cast<std::ptrdiff_t>(kind.trailing.size()));
            Bytes size;
            test::AppendLe32(size, static_cast<std::uint32_t>(packed.size()));
            // The header's packed size at bytes 12 to 15 must match the new stream's length.
            EXPECT_EQ(Bytes(changed.begin() + 12, changed.begin() + 16), size);
            EXPECT_EQ(test::Inflated(changed, body.size()), wantedBody);
        } else {
            EXPECT_EQ(changed, StateFile(wantedBody, false, kind.trailing));
            // With no changes, an uncompressed file comes back byte for byte.
            EXPECT_EQ(state.WithRam({}), file);
        }
        // The changed file is read again, to show it is still valid and holds the new value.
        const FCEUXState again(changed, kName);
        EXPECT_EQ(again.Ram()[0x73], 4);
        // The neighbouring byte must keep its old value.
        EXPECT_EQ(again.Ram()[0x74], test::GameRam()[0x74]);
    }
    const FCEUXState state(StateFile(test::StateBody(test::GameRam()), false), kName);
    const RamByte outside[] = {{0x800, 1}};
    // 0x800 is the first address past the 2 KB RAM.
    EXPECT_THROW(state.WithRam(outside), std::out_of_range);
}

// A good state, broken in one place.
struct Damage {
    const char* name;
    // The file is held as a function so that each case builds it only inside its own trace.
    std::function<Bytes()> file;
    std::string problem;
};

Bytes Good(bool compressed) {
    return StateFile(test::StateBody(test::GameRam()), compressed);
}

// Overwrites 4 bytes at the given offset with the little-endian value.
Bytes WithLe32(Bytes file, std::size_t at, std::uint32_t value) {
    Bytes le;
    test::AppendLe32(le, value);
    std::copy(le.begin(), le.end(), file.begin() + static_cast<std::ptrdiff_t>(at));
    return file;
}

Bytes Flipped(Bytes file, std::size_t at) {
    // Inverts every bit of one byte.
    file[at] ^= 0xFF;
    return file;
}

// A body whose CPU section holds these chunks after the registers.
Bytes CpuWith(const Bytes& chunks) {
    return test::Section(1, Join({test::Chunk("PC", {0, 0x80}), chunks}));
}

TEST(FCEUXState, RefusesForeignCutShortAndDamagedFilesNamingThem) {
    using test::Chunk;
    using test::Section;
    const Bytes ram = test::GameRam();
    // The body's size is used to build the expected messages of the cut-short and size cases.
    const std::size_t bodySize = test::StateBody(ram).size();
    const Bytes packed = Good(true);
    // Header fields used below: the body size at offset 4, the packed size at 12, and the zlib
    // stream from 16. A body size of kMaxBodySize + 1 appears as 33554433 in the expected text.
    const Damage cases[] = {
        {"empty", [] { return Bytes{}; }, "it does not begin with FCSX"},
        {"a zip file", [] { return Bytes{'P', 'K', 3, 4, 20, 0, 0, 0}; },
         "it does not begin with FCSX"},
        {"a NESten state", [] { return Bytes(300, 0); }, "it does not begin with FCSX"},
        {"old FCE Ultra state",
         [] {
             // The same first four bytes begin FCEUmm's header in CoreFiles.h.
             return Join({{'F', 'C', 'S', 0xFF}, Bytes(60, 0)});
         },
         "it is in the old format of FCE Ultra; load it in FCEUX and save it again"},
        {"header cut short", [&] { return Bytes(packed.begin(), packed.begin() + 15); },
         "it ends inside its 16-byte header"},
        {"body larger than any state",
         [] { return WithLe32(Good(false), 4, FCEUXState::kMaxBodySize + 1); },
         "its header states 33554433 bytes of data, more than any save state holds"},
        {"uncompressed body cut short",
         [] {
             Bytes file = Good(false);
             // Dropping the last byte leaves bodySize - 1 bytes after the header.
             file.pop_back();
             return file;
         },
         "it is cut short: its header states " + std::to_string(bodySize) + " bytes of data, and " +
             std::to_string(bodySize - 1) + " follow"},
        {"compressed body cut short", [&] { return Bytes(packed.begin(), packed.end() - 1); },
         "it is cut short: its header states " + std::to_string(packed.size() - 16) +
             " bytes of compressed data, and " + std::to_string(packed.size() - 17) + " follow"},
        {"zlib stream cut short", [&] { return WithLe32(packed, 12, 40); },
         "its compressed data is cut short"},
        {"zlib header broken", [&] { return Flipped(packed, 16); },
         "its compressed data is damaged: incorrect header check"},
        {"zlib checksum wrong", [&] { return Flipped(packed, packed.size() - 1); },
         "its compressed data is damaged: incorrect data check"},
        {"inflates to more than stated",
         [&] { return WithLe32(packed, 4, static_cast<std::uint32_t>(bodySize - 1)); },
         "its compressed data unpacks to more than the " + std::to_string(bodySize - 1) +
             " bytes its header states"},
        {"inflates to less than stated",
         [&] { return WithLe32(packed, 4, static_cast<std::uint32_t>(bodySize + 1)); },
         "its compressed data unpacks to " + std::to_string(bodySize) + " bytes, not the " +
             std::to_string(bodySize + 1) + " its header states"},
        {"no RAM chunk",
         [] {
             // The chunk is named "RAN", so it is not taken for the RAM.
             return StateFile(Join({CpuWith(Chunk("RAN", test::GameRam())), Section(8, {})}), true);
         },
         "it holds no RAM chunk"},
        {"RAM chunk of 1 KB", [] { return StateFile(CpuWith(Chunk("RAM", Bytes(1024))), false); },
         "its RAM chunk holds 1024 bytes instead of 2048"},
        {"two RAM chunks",
         [] {
             return StateFile(CpuWith(Join({Chunk("RAM", Bytes(2048)), Chunk("RAM", Bytes(2048))})),
                              false);
         },
         "it holds more than one RAM chunk"},
        {"section past the end of the data",
         [] {
             Bytes body = Join({test::CpuSection(test::GameRam()), Section(8, Bytes(10))});
             body.pop_back(); // the section still says 10
             // The CPU section is whole; only the section after it falls short.
             return StateFile(body, false);
         },
         "its section of type 8 runs past the end of the data"},
        {"data ending inside a section header",
         [] {
             // These three bytes are part of a section header that needs five (the type and the
             // 4-byte size).
             return StateFile(Join({test::CpuSection(test::GameRam()), Bytes{8, 0, 0}}), true);
         },
         "its data ends inside a section header"},
        {"chunk past the end of the CPU section",
         [] {
             Bytes chunk = Chunk("RAM", test::GameRam());
             // The chunk still states 2048 bytes, but only 2047 remain in its section.
             chunk.pop_back();
             return StateFile(Join({test::Section(1, chunk), Section(8, Bytes(4))}), false);
         },
         "its chunk \"RAM\" runs past the end of the CPU section"},
        {"CPU section ending inside a chunk header",
         [] {
             // Two bytes cannot hold an 8-byte chunk header.
             return StateFile(CpuWith(Join({Chunk("RAM", Bytes(2048)), Bytes{'J', 'A'}})), false);
         },
         "its CPU section ends inside a chunk header"},
    };
    for (const Damage& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            const FCEUXState state(c.file(), kName);
            // Reaching this line means the damaged file was accepted.
            ADD_FAILURE() << "accepted";
        } catch (const EBadFCEUXState& e) {
            // The message joins the file's name, the format's name and the case's problem.
            EXPECT_EQ(e.what(),
                      "The file " + kName + " is not a usable FCEUX save state: " + c.problem);
        }
    }
}

} // namespace
} // namespace shellforge
