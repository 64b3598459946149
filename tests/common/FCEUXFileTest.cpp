/*
 * Runs the FCEUX save-state commands end to end on a file in a test folder: reading the weapons,
 * writing weapon edits and restoring health, each through the format's type with its own
 * SharingRetry. The cases cover compressed and uncompressed states, each with and without trailing
 * bytes. The tests check that reading leaves the file as it was, and that edits change only the
 * RAM bytes they name inside the body. They also check that damaged or read-only files are refused
 * with the expected text, stay untouched, and leave no other file in the folder.
 */
#include "base/Errors.h"
#include "savestate/formats/FCEUXState.h"
#include "savestate/StateFile.h"
#include "FCEUXFiles.h"
#include "StateFolderTest.h"
#include "TestPlatform.h"
#include "TypeOf.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <fstream>
#include <iterator>
#include <set>

namespace shellforge {
namespace {

namespace fs = std::filesystem;
using test::Bytes;

class FCEUXFileTest : public test::StateFolderTest {
protected:
    // Every test works on the one file tmnt.fc1 in the fixture's folder.
    FCEUXFileTest() : StateFolderTest("tmnt.fc1") {}
};

// Each call is a command of its own, with its own time to wait for a busy file.
StateWeapons Read(const std::string& name) {
    SharingRetry retry;
    return ReadStateWeapons(test::TypeOf(kFCEUXFormat), name, retry);
}
void Write(const std::string& name, const StateWeaponEdits& edits) {
    SharingRetry retry;
    WriteStateWeapons(test::TypeOf(kFCEUXFormat), name, edits, retry);
}
void Restore(const std::string& name, Character character) {
    SharingRetry retry;
    RestoreHealth(test::TypeOf(kFCEUXFormat), name, character, retry);
}

// The game's RAM with known weapons and amounts.
Bytes RamWith(const std::array<std::uint8_t, 4>& codes,
              const std::array<std::uint8_t, 4>& amounts) {
    Bytes ram = test::GameRam();
    for (std::size_t i = 0; i < 4; ++i) {
        // kGameRam[i] gives character i's weapon code and amount addresses; they are cast to
        // size_t to index the RAM.
        ram[static_cast<std::size_t>(kGameRam[i].weaponCode)] = codes[i];
        ram[static_cast<std::size_t>(kGameRam[i].weaponAmount)] = amounts[i];
    }
    return ram;
}

struct Kind {
    const char* name;
    bool compressed;
    Bytes trailing;
};
// Each kind pairs compression with trailing bytes, which the state must carry over unchanged.
const Kind kKinds[] = {{"uncompressed", false, {}},
                       {"compressed", true, {}},
                       {"uncompressed, then bytes FCEUX ignores", false, {1, 2}},
                       {"compressed, then bytes FCEUX ignores", true, {3, 4, 5}}};

TEST_F(FCEUXFileTest, ReadsTheWeaponsAndAmountsFromTheRam) {
    for (const Kind& kind : kKinds) {
        SCOPED_TRACE(kind.name);
        const Bytes file = test::StateFile(test::StateBody(RamWith({0, 4, 2, 7}, {9, 0, 255, 100})),
                                           kind.compressed, kind.trailing);
        const std::string name = Create(file);
        const StateWeapons weapons = Read(name);
        const int codes[] = {0, 4, 2, 7}, amounts[] = {9, 0, 255, 100};
        for (std::size_t i = 0; i < 4; ++i) {
            EXPECT_EQ(weapons[i].weaponCode, codes[i]);
            EXPECT_EQ(weapons[i].weaponAmount, amounts[i]);
        }
        // Reading must never write the file.
        EXPECT_EQ(Contents(), file);
    }
}

TEST_F(FCEUXFileTest, SaveAndRestoreChangeOnlyTheirRamBytes) {
    // No code for Raphael keeps his; an amount above 255 is skipped, -1 stores 255.
    const StateWeaponEdits edits{{{3, 10}, {std::nullopt, 256}, {1, -1}, {4, 0}}};
    for (const Kind& kind : kKinds) {
        SCOPED_TRACE(kind.name);
        const Bytes ram = RamWith({0, 2, 0, 0}, {1, 2, 3, 4});
        const Bytes body = test::StateBody(ram);
        const Bytes original = test::StateFile(body, kind.compressed, kind.trailing);
        const std::string name = Create(original);
        Write(name, edits);
        Restore(name, Character::Michaelangelo);

        Bytes wanted = body;
        // The RAM is located inside the body by its bytes, so the wanted body is built in body
        // offsets whatever header or packing surrounds it.
        const auto ramInBody = static_cast<std::size_t>(
            std::search(body.begin(), body.end(), ram.begin(), ram.end()) - body.begin());
        // The edits land here: codes 3, 1 and 4 go to 0x73, 0x75 and 0x76, and amounts 10, 255 and
        // 0 go to 0xA8, 0xAA and 0xAB. Raphael's bytes at 0x74 and 0xA9 stay as they were.
        const auto set = [&](std::int32_t address, std::uint8_t value) {
            wanted[ramInBody + static_cast<std::size_t>(address)] = value;
        };
        set(0x73, 3);
        set(0x75, 1);
        set(0x76, 4);
        set(0xA8, 10);
        set(0xAA, 255);
        set(0xAB, 0);
        set(0x79, 128); // Michaelangelo's health

        const Bytes file = Contents();
        if (kind.compressed) {
            // The first 12 header bytes (magic, body size, version) must stay; bytes 12 to 15 hold
            // the packed size, which may change.
            EXPECT_EQ(Bytes(file.begin(), file.begin() + 12),
                      Bytes(original.begin(), original.begin() + 12));
            // The inflated body is compared rather than the packed bytes, which depend on how the
            // data was deflated.
            EXPECT_EQ(test::Inflated(file, body.size()), wanted);
            EXPECT_EQ(
                Bytes(file.end() - static_cast<std::ptrdiff_t>(kind.trailing.size()), file.end()),
                kind.trailing);
        } else {
            EXPECT_EQ(file, test::StateFile(wanted, false, kind.trailing));
        }
        // No temporary or extra file may be left beside the state.
        EXPECT_EQ(Folder(), std::set<std::string>{"tmnt.fc1"});
    }
}

TEST_F(FCEUXFileTest, DamagedAndReadOnlyStatesAreRefusedAndStayAsTheyWere) {
    const StateWeaponEdits edits{{{1, 1}, {1, 1}, {1, 1}, {1, 1}}};
    const Bytes good = test::StateFile(test::StateBody(test::GameRam()), true);
    Bytes badChecksum = good;
    badChecksum.back() ^= 1;
    const Bytes noRam = test::StateFile(test::Section(1, test::Chunk("PC", {0, 0})), false);
    struct Case {
        const char* name;
        Bytes file;
        bool readOnly;
        const char* problem; // nullptr: refused as read-only, "Cannot open file"
    };
    const Case cases[] = {
        {"zlib checksum wrong", badChecksum, false,
         "its compressed data is damaged: incorrect data check"},
        {"no RAM chunk", noRam, false, "it holds no RAM chunk"},
        {"read-only, compressed", good, true, nullptr},
        {"read-only, uncompressed", test::StateFile(test::StateBody(test::GameRam()), false), true,
         nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string name = Create(c.file);
        // Writable by the ordinary user too, whoever made it: only then does the content count.
        if (c.readOnly)
            test::MakeReadOnly(path());
        else
            fs::permissions(path(), fs::perms::owner_all | fs::perms::group_all |
                                        fs::perms::others_read | fs::perms::others_write);
        // A case with a problem expects the format's refusal, and a read-only case expects the
        // open to fail.
        const std::string refused =
            c.problem ? "The file " + name + " is not a usable FCEUX save state: " + c.problem
                      : "Cannot open file " + name;
        // Reading a read-only file succeeds, so only the damaged cases expect a refusal from Read.
        EXPECT_EQ(test::ErrorTextAsOrdinaryUser([&] { Read(name); }), c.problem ? refused : "");
        EXPECT_EQ(test::ErrorTextAsOrdinaryUser([&] { Write(name, edits); }), refused);
        EXPECT_EQ(test::ErrorTextAsOrdinaryUser([&] { Restore(name, Character::Leonardo); }),
                  refused);
        EXPECT_EQ(Contents(), c.file);
        EXPECT_EQ(Folder(), std::set<std::string>{"tmnt.fc1"});
        // Owner permissions are restored so that the file can be removed and the next case can
        // create it afresh.
        fs::permissions(path(), fs::perms::owner_all);
        fs::remove(path());
    }
}

} // namespace
} // namespace shellforge
