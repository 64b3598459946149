// A save state reached through a link: a rewrite replaces the file that the link names, and a
// file with several names is refused for a rewrite, which would give the new bytes to one alone.
#include "base/Errors.h"
#include "savestate/formats/FCEUXState.h"
#include "savestate/StateFile.h"
#include "FCEUXFiles.h"
#include "StateFolderTest.h"
#include "TypeOf.h"

#include <gtest/gtest.h>

#include <set>

namespace shellforge {
namespace {

namespace fs = std::filesystem;
using test::Bytes;

const StateWeaponEdits kEdits{{{1, 11}, {2, 22}, {3, 33}, {4, 44}}};

StateWeapons Save(const std::string& name) {
    SharingRetry retry;
    return WriteStateWeapons(test::TypeOf(kFCEUXFormat), name, kEdits, retry);
}

StateWeapons Read(const std::string& name) {
    SharingRetry retry;
    return ReadStateWeapons(test::TypeOf(kFCEUXFormat), name, retry);
}

std::set<std::string> Names(const fs::path& folder) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.insert(test::Utf8(entry.path().filename()));
    return names;
}

class StateFileLinkTest : public test::StateFolderTest {
protected:
    StateFileLinkTest() : StateFolderTest("tmnt.fc1") {}
};

TEST_F(StateFileLinkTest, ASymbolicLinkStaysALinkToTheEditedState) {
    const fs::path states = dir_ / "states";
    fs::create_directory(states);
    const fs::path link = states / "linked.fc1";
    Create(test::StateFile(test::StateBody(test::GameRam()), true));
    if (!test::MakeSymbolicLink(link, path()))
        GTEST_SKIP() << "this user may not make symbolic links here";

    Save(test::Utf8(link));
    EXPECT_TRUE(test::IsSymbolicLink(link));
    EXPECT_EQ(Read(test::Utf8(path()))[3].weaponAmount, 44);
    // The new file was made beside the target, and nothing is left behind in either folder.
    EXPECT_EQ(Names(states), std::set<std::string>{"linked.fc1"});
    EXPECT_EQ(Folder(), (std::set<std::string>{"states", "tmnt.fc1"}));
}

TEST_F(StateFileLinkTest, AHardLinkedStateIsEditedInPlaceButNotRewritten) {
    for (const bool compressed : {false, true}) {
        SCOPED_TRACE(compressed ? "compressed" : "uncompressed");
        const Bytes before = test::StateFile(test::StateBody(test::GameRam()), compressed);
        const std::string name = Create(before);
        const fs::path other = dir_ / "other.fc1";
        fs::create_hard_link(path(), other);
        if (compressed) {
            try {
                Save(name);
                ADD_FAILURE() << "a rewrite split the hard links";
            } catch (const EHardLinked& e) {
                EXPECT_EQ(std::string(e.what()), EHardLinked(name, 2).what());
            }
            EXPECT_EQ(Contents(), before);
        } else {
            Save(name);
            EXPECT_EQ(Read(test::Utf8(other))[0].weaponAmount, 11);
        }
        EXPECT_EQ(Folder(), (std::set<std::string>{"other.fc1", "tmnt.fc1"}));
        fs::remove(other);
    }
}

} // namespace
} // namespace shellforge
