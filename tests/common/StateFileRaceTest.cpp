// Another process (the emulator) saves over the save state at each moment of a command: the
// command either works on the new bytes or refuses, and never overwrites or damages what the
// other wrote. Only a program that our hold does not bind (a Linux one under Wine) can get our
// bytes into its save, during an in-place write: then the command says so and takes nothing back.
#include "base/Errors.h"
#include "base/FileEvents.h"
#include "savestate/formats/FCEUXState.h"
#include "savestate/formats/FixedLayout.h"
#include "savestate/Layouts.h"
#include "savestate/StateFile.h"
#include "savestate/Values.h"
#include "FCEUXFiles.h"
#include "StateFolderTest.h"
#include "TestPlatform.h"
#include "TypeOf.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <utility>

namespace shellforge {
namespace {

namespace fs = std::filesystem;
using test::Bytes;

const StateWeaponEdits kEdits{{{1, 11}, {2, 22}, {3, 33}, {4, 44}}};

std::vector<RamByte> SaveChanges() {
    std::vector<RamByte> changes;
    for (std::size_t i = 0; i < 4; ++i)
        changes.push_back(
            {kGameRam[i].weaponCode, static_cast<std::uint8_t>(*kEdits[i].weaponCode)});
    for (std::size_t i = 0; i < 4; ++i)
        changes.push_back(
            {kGameRam[i].weaponAmount, static_cast<std::uint8_t>(kEdits[i].weaponAmount)});
    return changes;
}
const std::vector<RamByte> kRechargeDon{
    {OffsetsOf(kGameRam, Character::Donatello).health, static_cast<std::uint8_t>(kRestoredHealth)}};

// The file as the command leaves it when it works on bytes.
Bytes Edited(const StateFormat& format, const Bytes& bytes, const std::vector<RamByte>& changes) {
    const auto image = format.parse(bytes, "x");
    const auto offset = image->RamFileOffset();
    if (!offset)
        return image->WithRam(changes);
    Bytes edited = bytes;
    for (const RamByte& change : changes)
        edited[static_cast<std::size_t>(*offset + change.address)] = change.value;
    return edited;
}

struct Kind {
    const char* name;
    const StateFormat& format;
    Bytes before; // what the command finds at first
    Bytes after;  // what the emulator writes meanwhile
};

std::vector<Kind> Kinds() {
    using namespace test;
    return {
        {"NESten", kNEStenFormat, Pattern(29 + 0x800 + 40, 1), Pattern(29 + 0x800 + 40, 2)},
        // FCEUX's own save key writes a compressed state over a Lua save's uncompressed one:
        // a write at the old offset would land in the middle of its zlib stream.
        {"FCEUX uncompressed, then compressed", kFCEUXFormat,
         StateFile(StateBody(GameRam(1)), false), StateFile(StateBody(GameRam(2)), true)},
        {"FCEUX compressed, then compressed again", kFCEUXFormat,
         StateFile(StateBody(GameRam(3)), true), StateFile(StateBody(GameRam(4)), true, {9})},
    };
}

struct Command {
    const char* name;
    const std::vector<RamByte> changes;
    std::function<void(const StateFormat&, const std::string&)> run;
};

std::vector<Command> Commands() {
    return {
        {"Save", SaveChanges(),
         [](const StateFormat& format, const std::string& name) {
             SharingRetry retry;
             WriteStateWeapons(test::TypeOf(format), name, kEdits, retry);
         }},
        {"Recharge Health", kRechargeDon,
         [](const StateFormat& format, const std::string& name) {
             SharingRetry retry;
             RestoreHealth(test::TypeOf(format), name, Character::Donatello, retry);
         }},
    };
}

class StateFileRaceTest : public test::StateFolderTest {
protected:
    StateFileRaceTest() : StateFolderTest("tmnt.fc0") {}
};

// What another program writes at its moment, as the emulator saves.
enum class Writer {
    Saves,           // at once, trying once: our hold keeps it out
    SavesLater,      // opens the file at once and writes a little later
    Unbound,         // one that our hold does not bind (under Wine a Linux program), in place
    UnboundRenaming, // the same, saving a new file that it renames over ours
    Holds,           // keeps it open for a while without writing, as a virus scanner can
};

// The file as a program that wrote `after` leaves it once the command wrote what it could in
// place: the changes until the first that lies past its end.
Bytes WrittenInto(const StateFormat& format, const Bytes& before, Bytes after,
                  const std::vector<RamByte>& changes) {
    const std::int64_t offset = *format.parse(before, "x")->RamFileOffset();
    for (const RamByte& change : changes) {
        const auto at = static_cast<std::size_t>(offset + change.address);
        if (at >= after.size())
            break;
        after[at] = change.value;
    }
    return after;
}

TEST_F(StateFileRaceTest, AnotherWriterAtAnyMomentIsNeitherOverwrittenNorDamaged) {
    struct Moment {
        FileEvent event;
        const char* when;
        Writer writer = Writer::Saves;
        bool afterRelease = false; // only once a rewrite has let the file go
    };
    const Moment moments[] = {
        {FileEvent::Open, "before the read"},
        {FileEvent::Read, "after the read"},
        {FileEvent::Released, "let go to check"},
        {FileEvent::Replace, "before replacing"},
        // Its open makes the rename wait, and it writes while the rename waits.
        {FileEvent::Rename, "opened between the check and the rename", Writer::SavesLater, true},
        // Longer than the rename waits: it gives up, and says that the file is as it was.
        {FileEvent::Rename, "held for 2.5 s from the check on", Writer::Holds, true},
        {FileEvent::Write, "while the edit is written in place", Writer::Unbound},
        {FileEvent::Write, "renamed over while the edit is written in place",
         Writer::UnboundRenaming},
    };
    for (const Kind& kind : Kinds()) {
        for (const Command& command : Commands()) {
            for (const Moment& moment : moments) {
                SCOPED_TRACE(std::string(kind.name) + ", " + command.name + ", " + moment.when);
                const std::string name = Create(kind.before);
                std::optional<bool> wrote; // once the moment came: whether the emulator got in
                std::unique_ptr<test::OtherProcessSavingLater> later;
                std::unique_ptr<test::OtherProcessHolding> holder;
                bool released = false;
                std::string error;
                {
                    ScopedFileListener listening([&](FileEvent event, const std::string&) {
                        released = released || event == FileEvent::Released;
                        if (event != moment.event || wrote || (moment.afterRelease && !released))
                            return;
                        if (moment.writer == Writer::SavesLater) {
                            later = std::make_unique<test::OtherProcessSavingLater>(
                                name, kind.after, std::chrono::milliseconds(150));
                            wrote = later->Opened();
                        } else if (moment.writer == Writer::Holds) {
                            try {
                                holder = std::make_unique<test::OtherProcessHolding>(
                                    name, std::chrono::milliseconds(2500));
                                wrote = true;
                            } catch (const std::exception&) {
                                wrote = false; // kept out
                            }
                        } else {
                            wrote = moment.writer == Writer::Saves
                                        ? test::OtherProcessSaves(name, kind.after)
                                        : test::UnboundProgramSaves(name, kind.after,
                                                                    moment.writer == Writer::Unbound
                                                                        ? test::SaveBy::Writing
                                                                        : test::SaveBy::Renaming);
                        }
                    });
                    try {
                        command.run(kind.format, name);
                    } catch (const std::exception& e) {
                        error = e.what();
                    }
                }
                later.reset(); // it has written
                holder.reset();
                const Bytes file = Contents();
                if (!wrote || !*wrote) {
                    // Kept out, or the moment never came: the command works on what it read.
                    EXPECT_EQ(error, "");
                    EXPECT_EQ(file, Edited(kind.format, kind.before, command.changes));
                } else if (moment.writer == Writer::Holds) {
                    EXPECT_EQ(error, EReplaceError(name).what());
                    EXPECT_EQ(file, kind.before);
                } else if (moment.writer != Writer::Saves && moment.writer != Writer::SavesLater) {
                    // Nothing can keep our bytes out of its save now, but they are not taken
                    // back (that would change its save further), and no success is reported.
                    // A save renamed over ours has none of them.
                    EXPECT_EQ(error, EWrittenByAnother(name).what());
                    EXPECT_EQ(file, moment.writer == Writer::Unbound
                                        ? WrittenInto(kind.format, kind.before, kind.after,
                                                      command.changes)
                                        : kind.after);
                } else if (error.empty()) {
                    EXPECT_EQ(moment.event, FileEvent::Open)
                        << "a write after the read went unseen";
                    EXPECT_EQ(file, Edited(kind.format, kind.after, command.changes));
                } else {
                    EXPECT_EQ(error, EChangedWhileSaving(name).what());
                    EXPECT_EQ(file, kind.after);
                }
                EXPECT_EQ(Folder(), std::set<std::string>{"tmnt.fc0"});
            }
        }
    }
}

// A write that fails because a program outside our hold cut the file short puts nothing back:
// the bytes already written lie in that program's save now, and ours would change it further.
TEST_F(StateFileRaceTest, AWriteThatAnUnboundWriterCutShortPutsNothingBack) {
    const Bytes before = test::Pattern(kNEStenRamOffset + 0x800 + 40, 1);
    // Long enough for the weapon codes, too short for the amounts.
    const Bytes after = test::Pattern(kNEStenRamOffset + kGameRam[0].weaponAmount, 2);
    const std::string name = Create(before);
    bool wrote = false, came = false;
    std::string error;
    {
        ScopedFileListener listening([&](FileEvent event, const std::string&) {
            if (event == FileEvent::Write && !std::exchange(came, true))
                wrote = test::UnboundProgramSaves(name, after, test::SaveBy::Writing);
        });
        try {
            SharingRetry retry;
            WriteStateWeapons(test::TypeOf(kNEStenFormat), name, kEdits, retry);
        } catch (const std::exception& e) {
            error = e.what();
        }
    }
    if (!wrote)
        GTEST_SKIP() << "every program here is kept out while the file is held";
    // Its own words: the file is not unwritten, as the error for a change before the write says.
    EXPECT_EQ(error, "The file " + name +
                         " changed while it was being saved: another program wrote it at the "
                         "same time. Load it again to see what it holds now");
    EXPECT_EQ(Contents(), WrittenInto(kNEStenFormat, before, after, SaveChanges()));
}

// Every command opens the save state once; only a rewrite where the system cannot replace a held
// file opens it again, to check it.
TEST_F(StateFileRaceTest, EachCommandOpensTheFileOnce) {
    for (const Kind& kind : Kinds()) {
        SCOPED_TRACE(kind.name);
        const std::string name = Create(kind.before);
        int opens = 0, released = 0;
        ScopedFileListener listening([&](FileEvent event, const std::string& file) {
            EXPECT_EQ(file, name);
            opens += event == FileEvent::Open;
            released += event == FileEvent::Released;
        });
        const auto count = [&](const std::function<void(SharingRetry&)>& command) {
            opens = released = 0;
            SharingRetry retry;
            command(retry);
            return opens - released;
        };
        EXPECT_EQ(
            count([&](SharingRetry& r) { ReadStateWeapons(test::TypeOf(kind.format), name, r); }),
            1);
        EXPECT_EQ(count([&](SharingRetry& r) {
                      WriteStateWeapons(test::TypeOf(kind.format), name, kEdits, r);
                  }),
                  1);
        EXPECT_EQ(count([&](SharingRetry& r) {
                      RestoreHealth(test::TypeOf(kind.format), name, Character::Leonardo, r);
                  }),
                  1);
        EXPECT_LE(released, 1);
    }
}

// A save that wrote, and whose reading back failed, says so: it is not a failed save.
TEST_F(StateFileRaceTest, ASaveThatWroteButCouldNotReadBackSaysItWasSaved) {
    const Kind kind = Kinds()[0];
    const std::string name = Create(kind.before);
    // The read after the write: a RockNES or NESten pick reads more before, to check that no
    // other type reads the file.
    bool written = false;
    ScopedFileListener failing([&](FileEvent event, const std::string&) {
        written = written || event == FileEvent::Write;
        if (event == FileEvent::Read && written)
            throw EReadError();
    });
    SharingRetry retry;
    try {
        WriteStateWeapons(test::TypeOf(kind.format), name, kEdits, retry);
        ADD_FAILURE() << "the failed read went unnoticed";
    } catch (const ESavedNotReadBack& e) {
        EXPECT_EQ(std::string(e.what()), ESavedNotReadBack(name, "Stream read error").what());
    }
    EXPECT_EQ(Contents(), Edited(kind.format, kind.before, SaveChanges()));
}

} // namespace
} // namespace shellforge
