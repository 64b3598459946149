/*
 * Tests, on POSIX, how RewriteFile replaces a file through a new file beside it: the file keeps
 * its permission bits, and a folder that refuses new files or a write cut short leaves the old
 * bytes and no extra entry. Each test gets a fresh folder holding state.fc0 with "abc".
 */
#include "base/Errors.h"
#include "base/ExclusiveFile.h"
#include "base/RewriteFile.h"
#include "RunRewrite.h"
#include "TestPlatform.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fstream>
#include <functional>
#include <iterator>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace shellforge {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

using test::RunRewrite;

class RewriteFilePosix : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = test::MakeTempDir();
        std::ofstream(file(), std::ios::binary).write("abc", 3);
    }
    void TearDown() override {
        // The owner gets full rights back first, so a folder one test made read-only can still be
        // removed.
        fs::permissions(dir_, fs::perms::owner_all);
        fs::remove_all(dir_);
    }
    fs::path file() const { return dir_ / "state.fc0"; }
    std::string contents() const {
        std::ifstream in(file(), std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    std::size_t entries() const {
        return static_cast<std::size_t>(
            std::distance(fs::directory_iterator(dir_), fs::directory_iterator()));
    }

    fs::path dir_;
};

// kNewBytes ignores the old bytes and always gives ten 'x' bytes, three more than "abc".
const auto kNewBytes = [](Bytes) { return Bytes(10, 'x'); };

TEST_F(RewriteFilePosix, KeepsThePermissions) {
    ::chmod(file().c_str(), 0604);
    RunRewrite(file().string(), 100, kNewBytes);
    struct stat info {};
    ASSERT_EQ(::stat(file().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0604u);
    EXPECT_EQ(contents(), std::string(10, 'x'));
}

TEST_F(RewriteFilePosix, AFolderThatTakesNoNewFileIsReportedAndChangesNothing) {
    ::chmod(file().c_str(), 0666);
    // With read and execute but no write on the folder, no new entry can be made there, while the
    // file itself, at 0666, is still writable.
    fs::permissions(dir_, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                              fs::perms::group_exec | fs::perms::others_read |
                              fs::perms::others_exec);
    const std::string error =
        test::ErrorTextAsOrdinaryUser([&] { RunRewrite(file().string(), 100, kNewBytes); });
    const std::string prefix = "Cannot create file " + file().string() + ".";
    // Only the start, the file name followed by a dot, and the ending .tmp of the new file's name
    // are checked.
    EXPECT_EQ(error.substr(0, prefix.size()), prefix);
    EXPECT_EQ(error.substr(error.size() - 4), ".tmp");
    EXPECT_EQ(contents(), "abc");
    // A single entry shows that no new file was left behind.
    EXPECT_EQ(entries(), 1u);
}

// The file-size limit stops the new file's write halfway.
TEST_F(RewriteFilePosix, AWriteThatFailsRemovesTheNewFileAndKeepsTheOld) {
    // The file-size limit is set in a child so it never binds the test process.
    const pid_t child = fork();
    if (child == 0) {
        // With SIGXFSZ ignored, a write past the limit fails with an error instead of killing the
        // child.
        std::signal(SIGXFSZ, SIG_IGN);
        // Four bytes let the ten-byte write through only in part.
        const rlimit limit{4, 4};
        setrlimit(RLIMIT_FSIZE, &limit);
        try {
            RunRewrite(file().string(), 100, kNewBytes);
        } catch (const EWriteError&) {
            _exit(0);
        } catch (...) {
            _exit(2);
        }
        _exit(1);
    }
    int status = -1;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    // The child's exit code tells the cases apart: 0 is EWriteError, 1 no failure, 2 any other
    // exception.
    EXPECT_EQ(WEXITSTATUS(status), 0) << "1: nothing failed, 2: the wrong error";
    EXPECT_EQ(contents(), "abc");
    EXPECT_EQ(entries(), 1u);
}

} // namespace
} // namespace shellforge
