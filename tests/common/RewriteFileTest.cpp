#include "base/Errors.h"
#include "base/RewriteFile.h"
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

class RewriteFileTest : public ::testing::Test {
protected:
    void SetUp() override { dir_ = test::MakeTempDir(); }
    void TearDown() override {
        std::error_code ignored;
        fs::permissions(path(), fs::perms::owner_all, ignored);
        fs::remove_all(dir_, ignored);
    }

    std::string Create(const Bytes& bytes) const {
        std::ofstream(path(), std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()),
                   static_cast<std::streamsize>(bytes.size()));
        return test::Utf8(path());
    }
    Bytes Contents() const {
        std::ifstream in(path(), std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    std::set<std::string> Folder() const {
        std::set<std::string> names;
        for (const auto& entry : fs::directory_iterator(dir_))
            names.insert(test::Utf8(entry.path().filename()));
        return names;
    }
    fs::path path() const { return dir_ / "state.fc0"; }

    fs::path dir_;
};

TEST_F(RewriteFileTest, PutsTheNewBytesInPlaceAndLeavesNothingElse) {
    const std::string name = Create({1, 2, 3, 4, 5});
    Bytes seen;
    RewriteFile(name, 100, [&](Bytes old) {
        seen = old;
        return Bytes{9, 8, 7, 6, 5, 4, 3, 2, 1}; // longer than before
    });
    EXPECT_EQ(seen, (Bytes{1, 2, 3, 4, 5}));
    EXPECT_EQ(Contents(), (Bytes{9, 8, 7, 6, 5, 4, 3, 2, 1}));
    EXPECT_EQ(Folder(), std::set<std::string>{"state.fc0"});

    // A file longer than the limit shows as one byte more than it, and no more is read.
    RewriteFile(name, 4, [&](Bytes old) {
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
        RewriteFile(file, 100, [&](Bytes) { return bytes; });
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
                 RewriteFile(file, 100,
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

} // namespace
} // namespace shellforge
