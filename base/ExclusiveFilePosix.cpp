/*
 * Opens the file with open(), refuses directories, then takes an exclusive non-blocking flock,
 * tried again through SharingRetry while another holder has it. Single bytes are read and written
 * by lseek followed by read or write, each repeated while interrupted (EINTR). handle_ holds the
 * int descriptor widened to intptr_t, and -1 once closed.
 */
#include "base/ExclusiveFile.h"

#include "base/Errors.h"
#include "base/FileEvents.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace shellforge {
namespace {

int Descriptor(std::intptr_t handle) {
    return static_cast<int>(handle);
}

// A descriptor that closes itself unless it is handed on.
class ScopedFd {
public:
    // Closes in its destructor unless release() has handed the descriptor on, so every throw in
    // Open closes it.
    explicit ScopedFd(int fd) : fd_(fd) {}
    ~ScopedFd() {
        if (fd_ >= 0)
            ::close(fd_);
    }
    ScopedFd(const ScopedFd&) = delete;
    ScopedFd& operator=(const ScopedFd&) = delete;
    int get() const { return fd_; }
    int release() {
        const int fd = fd_;
        fd_ = -1;
        return fd;
    }

private:
    int fd_;
};

} // namespace

void ExclusiveFile::Open(Access access) {
    const int mode = access == Access::Read    ? O_RDONLY
                     : access == Access::Write ? O_WRONLY
                                               : O_RDWR;
    const int flags = mode | O_CLOEXEC | O_NOCTTY;
    ScopedFd fd(::open(fileName_.c_str(), flags));
    struct stat info {};
    // A directory can be opened read-only, so S_ISDIR is checked; a failed fstat counts as a
    // failed open too.
    if (fd.get() < 0 || ::fstat(fd.get(), &info) != 0 || S_ISDIR(info.st_mode))
        throw EFOpenError(fileName_);
    // Another holder of the lock is what a sharing violation is on Windows.
    bool locked = false;
    const bool done = retry_.Run([&] {
        // errno is read only when flock failed. Only EWOULDBLOCK is worth waiting for; any other
        // failure ends the retry with locked false, which becomes EFOpenError.
        locked = ::flock(fd.get(), LOCK_EX | LOCK_NB) == 0;
        return !locked && errno == EWOULDBLOCK ? SharingRetry::Outcome::Busy
                                               : SharingRetry::Outcome::Done;
    });
    // done is false only when the retries ran out with the lock still held elsewhere.
    if (!done)
        throw EFileBusy(fileName_);
    if (!locked)
        throw EFOpenError(fileName_);
    // Handed on only once every check has passed.
    handle_ = fd.release();
}

void ExclusiveFile::Close() {
    if (handle_ >= 0)
        ::close(Descriptor(handle_));
    // Reset, so the destructor's Close after an explicit one closes nothing twice.
    handle_ = -1;
}

FileIdentity ExclusiveFile::Identity() const {
    struct stat info {};
    if (::fstat(Descriptor(handle_), &info) != 0)
        throw EReadError();
    // Seconds and nanoseconds are joined into one count: 2 s and 500 ns give 2000000500.
    return {static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino),
            static_cast<std::int64_t>(info.st_size),
            static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1'000'000'000 + info.st_mtim.tv_nsec};
}

std::uint32_t ExclusiveFile::Links() const {
    struct stat info {};
    if (::fstat(Descriptor(handle_), &info) != 0)
        throw EReadError();
    return static_cast<std::uint32_t>(info.st_nlink);
}

std::string ExclusiveFile::FinalPath() const {
    // With a null buffer realpath allocates the result, which is freed once copied.
    char* resolved = ::realpath(fileName_.c_str(), nullptr);
    if (!resolved)
        throw EReadError();
    std::string path(resolved);
    std::free(resolved);
    return path;
}

bool ExclusiveFile::StillNamed() const {
    struct stat named {
    }, held{};
    // stat follows the name through symbolic links, so the device and inode are those of the file
    // it leads to now.
    return ::stat(fileName_.c_str(), &named) == 0 && ::fstat(Descriptor(handle_), &held) == 0 &&
           named.st_dev == held.st_dev && named.st_ino == held.st_ino;
}

std::uint8_t ExclusiveFile::ReadByteAt(std::int64_t offset) {
    unsigned char byte = 0;
    ssize_t count = -1;
    // lseek returns the new offset, so success is equality. A negative offset skips the read,
    // leaving count at -1.
    if (offset >= 0 && ::lseek(Descriptor(handle_), offset, SEEK_SET) == offset) {
        do
            count = ::read(Descriptor(handle_), &byte, 1);
        while (count < 0 && errno == EINTR);
    }
    // A read at the end returns 0, which is also reported as too short.
    if (count != 1)
        throw EFileTooShort(fileName_, offset);
    return byte;
}

void ExclusiveFile::WriteByteAt(std::int64_t offset, std::uint8_t value) {
    NotifyFile(FileEvent::Write, fileName_);
    struct stat info {};
    if (::fstat(Descriptor(handle_), &info) != 0)
        throw EWriteError();
    // Devices have no length to respect; only a regular file can be grown by mistake.
    if (offset < 0 || (S_ISREG(info.st_mode) && offset >= info.st_size))
        throw EFileTooShort(fileName_, offset);
    if (::lseek(Descriptor(handle_), offset, SEEK_SET) != offset)
        throw EWriteError();
    ssize_t count;
    do
        count = ::write(Descriptor(handle_), &value, 1);
    while (count < 0 && errno == EINTR);
    if (count != 1)
        throw EWriteError();
}

void ExclusiveFile::SeekToStart() {
    if (::lseek(Descriptor(handle_), 0, SEEK_SET) != 0)
        throw EReadError();
}

std::size_t ExclusiveFile::ReadSome(std::uint8_t* buffer, std::size_t size) {
    for (;;) {
        // Returns 0 at the end of the file, which ends ReadFromStart's loop.
        const ssize_t count = ::read(Descriptor(handle_), buffer, size);
        if (count >= 0)
            return static_cast<std::size_t>(count);
        if (errno != EINTR)
            throw EReadError();
    }
}

} // namespace shellforge
