#include "base/Errors.h"
#include "base/ExclusiveFile.h"
#include "base/RewriteFile.h"
#include "savestate/formats/NestopiaState.h"
#include "savestate/formats/RetroArchState.h"
#include "savestate/StateBytes.h"
#include "savestate/StateFile.h"
#include "NestopiaFiles.h"
#include "RunRewrite.h"
#include "StateFolderTest.h"
#include "TestPlatform.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <iterator>
#include <set>

namespace shellforge {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

using test::RunRewrite;

class RewriteFileTest : public test::StateFolderTest {
protected:
    RewriteFileTest() : StateFolderTest("state.fc0") {}
};

TEST_F(RewriteFileTest, PutsTheNewBytesInPlaceAndLeavesNothingElse) {
    const std::string name = Create({1, 2, 3, 4, 5});
    Bytes seen;
    RunRewrite(name, 100, [&](Bytes old) {
        seen = old;
        return Bytes{9, 8, 7, 6, 5, 4, 3, 2, 1}; // longer than before
    });
    EXPECT_EQ(seen, (Bytes{1, 2, 3, 4, 5}));
    EXPECT_EQ(Contents(), (Bytes{9, 8, 7, 6, 5, 4, 3, 2, 1}));
    EXPECT_EQ(Folder(), std::set<std::string>{"state.fc0"});

    // A file longer than the limit shows as one byte more than it, and no more is read.
    RunRewrite(name, 4, [&](Bytes old) {
        seen = old;
        return Bytes{1};
    });
    EXPECT_EQ(seen, (Bytes{9, 8, 7, 6, 5}));
    EXPECT_EQ(Contents(), Bytes{1});
}

// Returns what run threw, or "".
std::string ErrorText(const std::function<void()>& run) {
    try {
        run();
        return "";
    } catch (const std::exception& e) {
        return e.what();
    }
}

TEST_F(RewriteFileTest, AFailureBeforeTheReplaceLeavesTheFileAndTheFolderAsTheyWere) {
    const auto rewriteTo = [](const std::string& file, const Bytes& bytes) {
        RunRewrite(file, 100, [&](Bytes) { return bytes; });
    };
    struct Case {
        const char* name;
        std::function<std::string(const std::string& file)> run; // returns the error text
        const char* error;                                       // nullptr: "Cannot open file"
    };
    const Case cases[] = {
        {"the rewrite refuses the old bytes",
         [](const std::string& file) {
             return ErrorText([&] {
                 RunRewrite(file, 100,
                            [](Bytes) -> Bytes { throw std::runtime_error("not a state"); });
             });
         },
         "not a state"},
        {"read-only",
         [&](const std::string& file) {
             test::MakeReadOnly(fs::u8path(file));
             return test::ErrorTextAsOrdinaryUser([&] { rewriteTo(file, {0}); });
         },
         nullptr},
        {"held by another process",
         [&](const std::string& file) {
             test::OtherProcessHolding emulator(file);
             return ErrorText([&] { rewriteTo(file, {0}); });
         },
         nullptr},
        {"missing",
         [&](const std::string& file) {
             fs::remove(fs::u8path(file));
             return ErrorText([&] { rewriteTo(file, {0}); });
         },
         nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes bytes{1, 2, 3};
        const std::string name = Create(bytes);
        EXPECT_EQ(c.run(name), c.error ? c.error : "Cannot open file " + name);
        if (fs::exists(path())) {
            EXPECT_EQ(Contents(), bytes);
            EXPECT_EQ(Folder(), std::set<std::string>{"state.fc0"});
            fs::permissions(path(), fs::perms::owner_all);
        } else {
            EXPECT_EQ(Folder(), std::set<std::string>{});
        }
    }
}

// A result larger than the format's largest file would be written and then refused by Load.
TEST_F(RewriteFileTest, ANewFileLargerThanTheLimitIsRefusedBeforeAnythingIsWritten) {
    const std::string name = Create({1, 2, 3});
    EXPECT_EQ(ErrorText([&] { RunRewrite(name, 4, [](Bytes) { return Bytes(5, 9); }); }),
              "The file " + name +
                  " would have 5 bytes once saved, more than the 4 bytes that any save state "
                  "holds, so nothing was written");
    EXPECT_EQ(Contents(), (Bytes{1, 2, 3}));
    EXPECT_EQ(Folder(), std::set<std::string>{"state.fc0"});
    RunRewrite(name, 4, [](Bytes) { return Bytes(4, 9); }); // the largest there may be
    EXPECT_EQ(Contents(), Bytes(4, 9));
}

// A state as large as its format loads, whose packed bytes grow once edited and packed again at
// the format's own level, is not saved, and stays as it was.
TEST_F(RewriteFileTest, ASaveThatWouldGrowAStatePastItsFormatsLimitWritesNothing) {
    struct Case {
        const char* name;
        int filterIndex;
        Bytes state; // filled with bytes that the format keeps, up to its limit
    };
    const Case cases[] = {
        {"RetroArch RZIP", 5, test::Rzip(test::Rastate(test::NstChunk(test::GameRam(), false)))},
        {"Nestopia with packed RAM", 4, test::NstChunk(test::GameRam(), true)},
    };
    const StateWeaponEdits edits{{{1, 11}, {2, 22}, {3, 33}, {4, 44}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const FileType& type = *FileTypeAt(c.filterIndex);
        const StateFormat& format = *type.format;
        Bytes file = c.state;
        file.resize(format.maxFileSize, 0);
        const std::string name = Create(file);
        SharingRetry retry;
        ReadStateWeapons(type, name, retry); // Load takes it
        const std::string error = ErrorText([&] { WriteStateWeapons(type, name, edits, retry); });
        EXPECT_TRUE(error.starts_with("The file " + name + " would have ")) << error;
        EXPECT_TRUE(error.ends_with(" bytes once saved, more than the " +
                                    std::to_string(format.maxFileSize) +
                                    " bytes that any save state holds, so nothing was written"))
            << error;
        EXPECT_TRUE(Contents() == file);
        EXPECT_EQ(Folder(), std::set<std::string>{"state.fc0"});
        // The browser's Save, on the same bytes, refuses it in the same words.
        EXPECT_EQ(ErrorText([&] { StateWithWeapons(type, file, name, edits); }), error);
    }
}

} // namespace
} // namespace shellforge
