#include "base/SiblingFile.h"

#include "base/Errors.h"

#include <cerrno>
#include <fcntl.h>
#include <libgen.h>
#include <sys/stat.h>
#include <unistd.h>

namespace shellforge {
namespace {

int Descriptor(std::intptr_t handle) {
    return static_cast<int>(handle);
}

// The folder that holds fileName, so that the rename itself reaches the disk.
void SyncFolderOf(const std::string& fileName) {
    std::string copy = fileName;
    const int folder = ::open(::dirname(copy.data()), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder >= 0) {
        ::fsync(folder);
        ::close(folder);
    }
}

} // namespace

SiblingFile::SiblingFile(const std::string& original)
    : name_(original + "." + std::to_string(::getpid()) + ".tmp") {
    // O_EXCL: never take over a file that is already there.
    const int fd = ::open(name_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0600);
    if (fd < 0)
        throw EFCreateError(name_);
    handle_ = fd;
}

SiblingFile::HeldRename SiblingFile::SubstituteHeldRename(HeldRename rename) {
    return rename; // POSIX renames a held file itself; there is nothing to stand in for
}

SiblingFile::~SiblingFile() {
    Close();
    if (!placed_)
        ::unlink(name_.c_str());
}

void SiblingFile::Close() {
    if (handle_ >= 0)
        ::close(Descriptor(handle_));
    handle_ = -1;
}

void SiblingFile::Write(std::span<const std::uint8_t> bytes) {
    while (!bytes.empty()) {
        const ssize_t count = ::write(Descriptor(handle_), bytes.data(), bytes.size());
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0)
            throw EWriteError();
        bytes = bytes.subspan(static_cast<std::size_t>(count));
    }
    if (::fsync(Descriptor(handle_)) != 0)
        throw EWriteError();
}

void SiblingFile::KeepAttributesOf(const std::string& original) {
    struct stat info {};
    if (::stat(original.c_str(), &info) != 0 ||
        ::fchmod(Descriptor(handle_), info.st_mode & 07777) != 0)
        throw EWriteError();
    // Only root may give a file away; for anyone else the owner is already right.
    if (::geteuid() == 0 && ::fchown(Descriptor(handle_), info.st_uid, info.st_gid) != 0)
        throw EWriteError();
}

// Renaming over a file is not stopped by whoever has it open, so there is nothing to wait for,
// and the held original can always be replaced.
bool SiblingFile::ReplaceHeld(const std::string& original, SharingRetry& retry) {
    Replace(original, retry, [] { return true; });
    return true;
}

void SiblingFile::Replace(const std::string& original, SharingRetry&,
                          const std::function<bool()>&) {
    Close();
    if (::rename(name_.c_str(), original.c_str()) != 0)
        throw EReplaceError(original);
    placed_ = true;
    SyncFolderOf(original);
}

} // namespace shellforge
