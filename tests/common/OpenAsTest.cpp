// A file refused under the type picked says which type opens it, where another type's format
// reads it; RockNES and NESten, which read any file long enough, never count, and refuse a file
// that another type reads.
#include "savestate/FileTypes.h"
#include "savestate/StateFile.h"
#include "FCEUXFiles.h"
#include "Mesen2Files.h"
#include "MesenFiles.h"
#include "NestopiaFiles.h"
#include "StateFolderTest.h"

#include <gtest/gtest.h>

namespace shellforge {
namespace {

using test::Bytes;
using test::GameRam;
using test::Join;

const FileType& Type(int filterIndex) {
    return *FileTypeAt(filterIndex);
}
const FileType& kFCEUX = Type(3);
const FileType& kNestopia = Type(4);
const FileType& kMednafen = Type(6);
const FileType& kMesen = Type(7);

class OpenAsTest : public test::StateFolderTest {
protected:
    OpenAsTest() : StateFolderTest("tmnt.sav") {}

    // What Load says of the file under the type: "" when it loads.
    std::string LoadError(const Bytes& file, const FileType& type) {
        const std::string name = Create(file);
        SharingRetry retry;
        try {
            ReadStateWeapons(type, name, retry);
        } catch (const std::runtime_error& e) {
            return e.what();
        }
        return "";
    }
};

TEST_F(OpenAsTest, ARefusalNamesTheTypesThatReadTheFile) {
    const Bytes mesen2 = test::mesen2::State(GameRam(), true);
    const Bytes nestopia = test::NstChunk(GameRam(), false);
    const Bytes fceux = test::StateFile(test::StateBody(GameRam()), true);
    const Bytes libretro = test::MesenLibretro(GameRam());
    const Bytes mst = test::MesenStandalone(GameRam());
    // Past what the Nestopia type reads, within what the Mesen type does.
    const Bytes largeMesen2 = Join({mesen2, Bytes(kNestopiaMaxFileSize, 0)});
    struct Case {
        const char* name;
        const Bytes& file;
        const FileType& type;
        std::string refusal; // after "The file NAME is not a usable "
        std::string openAs;
    };
    const Case cases[] = {
        {"a Mesen 2 state as Mednafen", mesen2, kMednafen,
         "Mednafen save state: it is not gzip-compressed and does not begin with MDFNSVST",
         ". Open it as Mesen Save State"},
        {"an FCEUX state as Mesen", fceux, kMesen,
         "Mesen save state: it begins with neither MSS, as Mesen 2's states do, nor MST, as the "
         "old Mesen's do",
         ". Open it as FCEUX Save State"},
        {"a Nestopia state, which RetroArch reads too, as FCEUX", nestopia, kFCEUX,
         "FCEUX save state: it does not begin with FCSX",
         ". Open it as Nestopia Save State or RetroArch Save State"},
        {"a large Mesen 2 state as Nestopia", largeMesen2, kNestopia,
         "Nestopia save state: it has more than " + std::to_string(kNestopiaMaxFileSize) +
             " bytes, more than any save state holds",
         ". Open it as Mesen Save State"},
        {"a state of RetroArch's Mesen core as Mesen", libretro, kMesen,
         "Mesen save state: it is a state of RetroArch's Mesen core, which has no screenshot, "
         "and Mesen itself cannot load it",
         ". Open it as RetroArch Save State"},
        {"a Mesen .mst as RetroArch", mst, Type(5),
         "RetroArch save state: in the Mesen core's state, it is a state of the standalone "
         "Mesen, with a screenshot, which RetroArch's Mesen core cannot load",
         ". Open it as Mesen Save State"},
        {"an FCEUX state as NESten", fceux, Type(2),
         "NESten save state: it is a save state of another kind", ". Open it as FCEUX Save State"},
        {"a Nestopia state as RockNES", nestopia, Type(1),
         "RockNES save state: it is a save state of another kind",
         ". Open it as Nestopia Save State or RetroArch Save State"},
        {"a large Mesen 2 state, past what NESten reads, as NESten", largeMesen2, Type(2),
         "NESten save state: it is a save state of another kind", ". Open it as Mesen Save State"},
        {"a file only the fixed layouts read", GameRam(), kMesen,
         "Mesen save state: it begins with neither MSS, as Mesen 2's states do, nor MST, as the "
         "old Mesen's do",
         ""},
        {"a damaged state of the type picked", Bytes(mesen2.begin(), mesen2.end() - 1), kMesen,
         "Mesen save state: its packed body runs past the end of the file", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(LoadError(c.file, c.type),
                  "The file " + test::Utf8(path()) + " is not a usable " + c.refusal + c.openAs);
        EXPECT_EQ(Contents(), c.file);
    }
    // What no other type reads, the fixed layouts take.
    const Bytes layout = Join({Bytes(29, 0), GameRam()});
    for (const int filterIndex : {1, 2}) {
        EXPECT_EQ(LoadError(layout, Type(filterIndex)), "");
        EXPECT_EQ(Contents(), layout);
    }
    // The format alone, as the tests of each one use it, names no other type.
    EXPECT_THROW(kMednafenFormat.parse(mesen2, "x"), EBadMednafenState);
}

// RockNES and NESten read any file long enough, so they are never named, but a file picked as
// one of them may name another.
TEST(OpenAs, TheFixedLayoutsNeverCount) {
    const Bytes mst = test::MesenStandalone(GameRam());
    EXPECT_EQ(OtherTypesReading(mst, Type(1), "x"), std::vector<const FileType*>{&kMesen});
    EXPECT_EQ(OtherTypesReading(mst, kMesen, "x"), std::vector<const FileType*>{});
}

// Save and Recharge Health check the file again: the emulator may have saved another kind.
TEST_F(OpenAsTest, SaveAndRechargeNameTheTypeThatNowReadsTheFile) {
    const std::string name = Create(test::mesen2::State(GameRam(), true));
    SharingRetry retry;
    ReadStateWeapons(kMesen, name, retry);
    const Bytes fceux = test::StateFile(test::StateBody(GameRam()), false);
    Create(fceux);
    const std::string error = "The file " + name +
                              " is not a usable Mesen save state: it begins with neither MSS, as "
                              "Mesen 2's states do, nor MST, as the old "
                              "Mesen's do. Open it as FCEUX Save State";
    EXPECT_THROW(
        {
            try {
                WriteStateWeapons(kMesen, name, StateWeaponEdits{}, retry);
            } catch (const EOtherFileType& e) {
                EXPECT_EQ(e.what(), error);
                throw;
            }
        },
        EOtherFileType);
    EXPECT_THROW(
        {
            try {
                RestoreHealth(kMesen, name, Character::Raphael, retry);
            } catch (const EOtherFileType& e) {
                EXPECT_EQ(e.what(), error);
                throw;
            }
        },
        EOtherFileType);
    EXPECT_EQ(Contents(), fceux);
    EXPECT_EQ(Folder(), std::set<std::string>{"tmnt.sav"});
}

TEST(OpenAs, NamesOneTypeOrSeveral) {
    const FileType* one[] = {&kMesen};
    const FileType* three[] = {&kFCEUX, &kNestopia, &kMesen};
    EXPECT_EQ(WithTypesToOpenAs("refused", {}), "refused");
    EXPECT_EQ(WithTypesToOpenAs("refused", one), "refused. Open it as Mesen Save State");
    EXPECT_EQ(WithTypesToOpenAs("refused", three),
              "refused. Open it as FCEUX Save State, Nestopia Save State or Mesen Save State");
}

} // namespace
} // namespace shellforge
