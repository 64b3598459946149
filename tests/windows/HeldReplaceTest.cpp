// How a compressed state is put in place on Windows: renamed over while we still hold it where
// the system can (Windows 10 1607 on, NTFS), and elsewhere let go, checked again and renamed
// over, waiting for a program that has the file for a moment.
#include "base/Errors.h"
#include "base/FileEvents.h"
#include "base/SiblingFile.h"
#include "savestate/formats/FCEUXState.h"
#include "savestate/StateFile.h"
#include "FCEUXFiles.h"
#include "StateFolderTest.h"
#include "TestPlatform.h"
#include "TypeOf.h"
#include "Wine.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <cstdint>
#include <memory>
#include <set>
#include <utility>
#include <vector>

namespace shellforge {
namespace {

namespace fs = std::filesystem;

const StateWeaponEdits kEdits{{{1, 11}, {2, 22}, {3, 33}, {4, 44}}};

// Puts the system's rename back however the test ends.
class SubstitutedRename {
public:
    explicit SubstitutedRename(SiblingFile::HeldRename rename)
        : before_(SiblingFile::SubstituteHeldRename(std::move(rename))) {}
    ~SubstitutedRename() { SiblingFile::SubstituteHeldRename(std::move(before_)); }
    SubstitutedRename(const SubstitutedRename&) = delete;
    SubstitutedRename& operator=(const SubstitutedRename&) = delete;

private:
    SiblingFile::HeldRename before_;
};

class HeldReplaceTest : public test::StateFolderTest {
protected:
    HeldReplaceTest() : StateFolderTest("tmnt.fc1") {}

    // Saves the edits into a compressed state, counting the opens and the times it let go.
    void Save() {
        name = Create(test::StateFile(test::StateBody(test::GameRam()), true));
        ScopedFileListener counting([this](FileEvent event, const std::string&) {
            opens += event == FileEvent::Open;
            released += event == FileEvent::Released;
        });
        SharingRetry retry;
        WriteStateWeapons(test::TypeOf(kFCEUXFormat), name, kEdits, retry);
    }
    int Amount(std::size_t character) {
        SharingRetry retry;
        return ReadStateWeapons(test::TypeOf(kFCEUXFormat), name, retry)[character].weaponAmount;
    }

    std::string name;
    int opens = 0, released = 0;
};

// A sharing or lock violation is another program's brief open of the held file: waited for,
// still held, and when it lasts, the file is left as it was.
TEST_F(HeldReplaceTest, WhereTheSystemRenamesAHeldFileTheStateIsNeverLetGo) {
    struct Case {
        const char* name;
        std::uint32_t busy;
        bool lasts; // or renamed on the second try
    };
    const Case cases[] = {
        {"a sharing violation", ERROR_SHARING_VIOLATION, false},
        {"a lock violation", ERROR_LOCK_VIOLATION, false},
        {"a sharing violation that lasts", ERROR_SHARING_VIOLATION, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        opens = released = 0;
        std::vector<std::pair<std::string, std::string>> renames;
        SubstitutedRename rename([&](const std::string& from, const std::string& to) {
            renames.emplace_back(from, to);
            // As Windows does; the file itself stays as it was.
            return c.lasts || renames.size() == 1 ? c.busy : std::uint32_t{ERROR_SUCCESS};
        });
        std::string error;
        try {
            Save();
        } catch (const std::exception& e) {
            error = e.what();
        }
        ASSERT_FALSE(renames.empty());
        EXPECT_EQ(renames.back().second, name);
        EXPECT_EQ(opens, 1);
        EXPECT_EQ(released, 0);
        if (!c.lasts) {
            EXPECT_EQ(error, "");
            EXPECT_EQ(renames.size(), 2u);
            fs::remove(fs::u8path(renames.back().first));
        } else {
            EXPECT_EQ(error, "Cannot replace file " + name + ": it is unchanged");
            EXPECT_EQ(Contents(), test::StateFile(test::StateBody(test::GameRam()), true));
            EXPECT_EQ(Folder(), std::set<std::string>{"tmnt.fc1"});
        }
    }
}

// Through a link, the refusal names the link, as the user opened it, not the file it leads to.
TEST_F(HeldReplaceTest, AReplaceThatFailsNamesTheFileAsOpened) {
    const test::Bytes before = test::StateFile(test::StateBody(test::GameRam()), true);
    Create(before);
    const fs::path link = dir_ / "linked.fc1";
    if (!test::MakeSymbolicLink(link, path()))
        GTEST_SKIP() << "this user may not make symbolic links here";
    SubstitutedRename rename([](const std::string&, const std::string&) {
        return std::uint32_t{ERROR_SHARING_VIOLATION};
    });
    std::string error;
    try {
        SharingRetry retry;
        WriteStateWeapons(test::TypeOf(kFCEUXFormat), test::Utf8(link), kEdits, retry);
    } catch (const EReplaceError& e) {
        error = e.what();
    }
    EXPECT_EQ(error, "Cannot replace file " + test::Utf8(link) + ": it is unchanged");
    EXPECT_EQ(Contents(), before);
    EXPECT_EQ(Folder(), (std::set<std::string>{"linked.fc1", "tmnt.fc1"}));
    // Wine's remove_all of the folder hangs on a Linux link to a file beside it.
    fs::remove(link);
}

// Each answer of a system that does not rename a held file takes the fallback at once.
TEST_F(HeldReplaceTest, WhereTheSystemRefusesTheFileIsCheckedAgainBeforeTheReplace) {
    const std::pair<std::uint32_t, const char*> answers[] = {
        {ERROR_INVALID_PARAMETER,
         "Wine 8, Wine 10.0, Windows before 10 1607: the class is unknown"},
        {ERROR_NOT_SUPPORTED, "FAT32 and exFAT: no POSIX renames"},
        {ERROR_ACCESS_DENIED, "a Wine 10 whose rename has no POSIX semantics, over a held file"},
        // A network share, a FUSE mount or another file system may answer as it likes.
        {ERROR_NOT_SAME_DEVICE, "another Wine 10 setup: not the same device"},
    };
    for (const auto& [answer, system] : answers) {
        SCOPED_TRACE(system);
        opens = released = 0;
        int tries = 0;
        SubstitutedRename rename([&, answer = answer](const std::string&, const std::string&) {
            ++tries;
            return answer;
        });
        EXPECT_NO_THROW(Save());
        EXPECT_EQ(tries, 1);
        EXPECT_EQ(opens, 2);
        EXPECT_EQ(released, 1);
        EXPECT_EQ(Amount(3), 44);
        EXPECT_EQ(Folder(), std::set<std::string>{"tmnt.fc1"});
    }
}

// The system's own answer, not a stand-in's. No Wine renames a file that is still open: Wine 8
// and Debian 13's Wine 10.0 both refuse the call (invalid parameter, held or not). The fallback
// must then give the whole edit and no leftover file. Windows 10 1607 on renames it on NTFS, and
// other file systems refuse, so there the test takes either path.
TEST_F(HeldReplaceTest, TheSystemsOwnRenameOfAHeldFileReplacesItOrTakesTheFallback) {
    ASSERT_NO_THROW(Save());
    if (test::UnderWine()) {
        EXPECT_EQ(released, 1) << "Wine renamed a file that was still open";
        EXPECT_EQ(opens, 2);
    } else {
        EXPECT_EQ(opens - released, 1);
    }
    EXPECT_EQ(Amount(0), 11);
    EXPECT_EQ(Amount(3), 44);
    EXPECT_EQ(Folder(), std::set<std::string>{"tmnt.fc1"});
}

// A virus scanner that opens the file just as it is renamed over: Windows and Wine answer the
// rename with access denied, which is waited out like a sharing violation.
TEST_F(HeldReplaceTest, AProgramThatHasTheFileAtTheRenameIsWaitedFor) {
    std::vector<std::unique_ptr<test::OtherProcessHolding>> scanners;
    ScopedFileListener scanning([&](FileEvent event, const std::string& file) {
        if (event != FileEvent::Rename)
            return;
        try {
            scanners.push_back(
                std::make_unique<test::OtherProcessHolding>(file, std::chrono::milliseconds(300)));
        } catch (const std::exception&) {
            // Kept out: we still hold the file, as for the rename of a held file.
        }
    });
    const std::string state = Create(test::StateFile(test::StateBody(test::GameRam()), true));
    SharingRetry retry;
    WriteStateWeapons(test::TypeOf(kFCEUXFormat), state, kEdits, retry);
    const bool scanned = !scanners.empty();
    scanners.clear();
    name = state;
    EXPECT_EQ(Amount(0), 11);
    EXPECT_EQ(Folder(), std::set<std::string>{"tmnt.fc1"});
    if (!scanned)
        GTEST_SKIP() << "the state was replaced while held, so no other program could have it";
}

} // namespace
} // namespace shellforge
