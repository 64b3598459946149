/*
 * Implements the test platform for POSIX systems, mostly by forking children that stand in for
 * another program or for an ordinary user. Pipes carry what parent and child must agree on: the
 * text a body threw, whether the child opened the file, and when a holding child may let go. Each
 * class keeps its child's pid in its Process, and its destructor waits on that pid, so the child
 * has finished before the test goes on. Symbolic links and /dev/full are taken as present here.
 */
#include "TestPlatform.h"

#include "base/ExclusiveFile.h"

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <poll.h>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

namespace shellforge::test {
namespace fs = std::filesystem;

fs::path MakeTempDir() {
    // mkdtemp replaces the XXXXXX in the buffer itself, so pattern must be a writable string and
    // then holds the folder's name.
    std::string pattern = (fs::temp_directory_path() / "shellforge-XXXXXX").string();
    if (!mkdtemp(pattern.data()))
        throw std::runtime_error("mkdtemp failed");
    // mkdtemp makes the folder for its owner alone; read and execute for group and others let a
    // child that has become nobody in ErrorTextAsOrdinaryUser reach the files inside.
    fs::permissions(pattern, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                 fs::perms::others_read | fs::perms::others_exec);
    return pattern;
}

std::string ErrorTextAsOrdinaryUser(const std::function<void()>& body) {
    auto run = [&]() -> std::string {
        try {
            body();
            return "";
        } catch (const std::exception& e) {
            return e.what();
        }
    };
    // A user other than root is already bound by permissions, so the body runs in this process.
    if (geteuid() != 0)
        return run();
    // Root ignores file permissions: run the body in a child that has become nobody.
    int fds[2];
    if (pipe(fds) != 0)
        throw std::runtime_error("pipe failed");
    const pid_t child = fork();
    if (child == 0) {
        close(fds[0]);
        const std::string text =
            (setgid(65534) == 0 && setuid(65534) == 0) ? run() : "setuid failed";
        const ssize_t written = write(fds[1], text.data(), text.size());
        // _exit leaves out the exit handlers and test framework state that fork copied into the
        // child.
        _exit(written == static_cast<ssize_t>(text.size()) ? 0 : 1);
    }
    // The parent closes its write end so read returns 0 once the child exits; otherwise the loop
    // below would wait forever.
    close(fds[1]);
    std::string text;
    char buffer[256];
    for (ssize_t n; (n = read(fds[0], buffer, sizeof buffer)) > 0;)
        text.append(buffer, static_cast<std::size_t>(n));
    close(fds[0]);
    int status = 0;
    // Only the text matters: empty means the body threw nothing.
    waitpid(child, &status, 0);
    return text;
}

void MakeReadOnly(const fs::path& file) {
    fs::permissions(file, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
}

bool MakeSymbolicLink(const fs::path& link, const fs::path& target) {
    // When the link cannot be made, create_symlink throws rather than this returning false.
    fs::create_symlink(target, link);
    return true;
}

bool IsSymbolicLink(const fs::path& link) {
    return fs::is_symlink(link);
}

std::string FullDevicePath() {
    return "/dev/full";
}

// The child opens without any lock, so only a hold that binds every process could keep it out;
// true only when the child exits with 0, which needs its flush to succeed.
bool OtherProcessSaves(const std::string& fileName, const std::vector<std::uint8_t>& bytes) {
    const pid_t child = fork();
    if (child == 0) {
        std::ofstream out(fileName, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()),
                  static_cast<std::streamsize>(bytes.size()));
        _exit(out.flush() ? 0 : 3);
    }
    int status = -1;
    waitpid(child, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

struct OtherProcessSavingLater::Process {
    pid_t pid = -1;
};

OtherProcessSavingLater::OtherProcessSavingLater(const std::string& fileName,
                                                 const std::vector<std::uint8_t>& bytes,
                                                 std::chrono::milliseconds later)
    : process_(std::make_unique<Process>()) {
    int opened[2];
    if (pipe(opened) != 0)
        throw std::runtime_error("pipe failed");
    process_->pid = fork();
    if (process_->pid == 0) {
        close(opened[0]);
        // Without O_CREAT a missing file fails to open instead of being made.
        const int fd = open(fileName.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
        const char byte = fd >= 0;
        // The byte is 1 when the open succeeded and 0 when it failed; the parent reads it before
        // its constructor returns.
        if (write(opened[1], &byte, 1) != 1 || fd < 0)
            _exit(1);
        // poll with no descriptors only sleeps for later milliseconds.
        poll(nullptr, 0, static_cast<int>(later.count()));
        _exit(write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size()) ? 0 : 1);
    }
    close(opened[1]);
    char byte = 0;
    // A child that ends before writing makes read return 0, so opened_ stays false.
    opened_ = read(opened[0], &byte, 1) == 1 && byte == 1;
    close(opened[0]);
}

OtherProcessSavingLater::~OtherProcessSavingLater() {
    int status = 0;
    // Waiting here means the late write has ended before the test looks at the file.
    waitpid(process_->pid, &status, 0);
}

bool UnboundProgramSaves(const std::string& fileName, const std::vector<std::uint8_t>& bytes,
                         SaveBy how) {
    if (how == SaveBy::Writing)
        return OtherProcessSaves(fileName, bytes);
    const std::string next = fileName + ".new";
    // Renaming writes fileName.new in full first, then puts it in the file's place.
    return OtherProcessSaves(next, bytes) && std::rename(next.c_str(), fileName.c_str()) == 0;
}

struct OtherProcessHolding::Process {
    pid_t pid = -1;
    int release = -1;
};

OtherProcessHolding::OtherProcessHolding(const std::string& fileName)
    : OtherProcessHolding(fileName, std::chrono::minutes(1)) {}

OtherProcessHolding::OtherProcessHolding(const std::string& fileName,
                                         std::chrono::milliseconds holdFor)
    : process_(std::make_unique<Process>()) {
    int ready[2], release[2];
    if (pipe(ready) != 0 || pipe(release) != 0)
        throw std::runtime_error("pipe failed");
    process_->pid = fork();
    if (process_->pid == 0) {
        close(ready[0]);
        close(release[1]);
        // held stays open for as long as this child lives, and closes with it at _exit.
        ExclusiveFile held(fileName, ExclusiveFile::Access::Read);
        char byte = 1;
        if (write(ready[1], &byte, 1) != 1)
            _exit(1);
        pollfd released{release[0], POLLIN, 0};
        // poll returns when the parent closes its end of release, which the destructor does, or
        // after holdFor milliseconds, whichever comes first.
        poll(&released, 1, static_cast<int>(holdFor.count()));
        _exit(0);
    }
    close(ready[1]);
    close(release[0]);
    process_->release = release[1];
    char byte = 0;
    // Waiting for the byte means the constructor returns only once the child holds the file; a
    // child that ends first makes read return 0 and this throws.
    const bool holding = read(ready[0], &byte, 1) == 1;
    close(ready[0]);
    if (!holding)
        throw std::runtime_error("the other process could not open the file");
}

OtherProcessHolding::~OtherProcessHolding() {
    close(process_->release); // the child's read returns and it exits, closing the file
    int status = 0;
    waitpid(process_->pid, &status, 0);
}

} // namespace shellforge::test
