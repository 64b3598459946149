// How a compressed state is put in place on Windows: renamed over while we still hold it where
// the system can (Windows 10 1607 on, NTFS), and elsewhere let go, checked again and renamed
// over, waiting for a program that has the file for a moment.
#include "base/FileEvents.h"
#include "base/SiblingFile.h"
#include "savestate/FCEUXState.h"
#include "savestate/StateFile.h"
#include "FCEUXFiles.h"
#include "StateFolderTest.h"
#include "TestPlatform.h"

#include <gtest/gtest.h>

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
        WriteStateWeapons(kFCEUXFormat, name, kEdits, retry);
    }
    int Amount(std::size_t character) {
        SharingRetry retry;
        return ReadStateWeapons(kFCEUXFormat, name, retry)[character].weaponAmount;
    }

    std::string name;
    int opens = 0, released = 0;
};

TEST_F(HeldReplaceTest, WhereTheSystemRenamesAHeldFileTheStateIsNeverLetGo) {
    std::vector<std::pair<std::string, std::string>> renames;
    SubstitutedRename rename([&](const std::string& from, const std::string& to) {
        renames.emplace_back(from, to);
        return true; // as Windows does; the file itself stays as it was
    });
    Save();
    ASSERT_EQ(renames.size(), 1u);
    EXPECT_EQ(renames[0].second, name);
    EXPECT_EQ(opens, 1);
    EXPECT_EQ(released, 0);
    fs::remove(fs::u8path(renames[0].first));
}

TEST_F(HeldReplaceTest, WhereTheSystemRefusesTheFileIsCheckedAgainBeforeTheReplace) {
    SubstitutedRename rename([](const std::string&, const std::string&) { return false; });
    Save();
    EXPECT_EQ(opens, 2);
    EXPECT_EQ(released, 1);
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
    WriteStateWeapons(kFCEUXFormat, state, kEdits, retry);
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
