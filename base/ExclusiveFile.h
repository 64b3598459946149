#pragma once
// One existing file, opened for reading, writing or both, that no other process can open while
// we hold it. It is never created, truncated or grown. The destructor closes it.
#include "base/SharingRetry.h"

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace shellforge {

// What tells one file, and one state of it, from another: if any of it differs, the file was
// replaced or written since.
struct FileIdentity {
    std::uint64_t volume = 0;
    std::uint64_t id = 0; // the file ID, or on POSIX the inode
    std::int64_t size = 0;
    std::int64_t lastWrite = 0; // in the platform's own units
    bool operator==(const FileIdentity&) const = default;
};

class ExclusiveFile {
public:
    // ReadWrite also proves, before anything is written, that the file may be changed. On
    // Windows it lets others delete or rename the file meanwhile, which is what replacing it
    // while we hold it needs; reading and writing stay ours alone.
    enum class Access { Read, Write, ReadWrite };

    // fileName is UTF-8. Throws EFOpenError when the file cannot be had exclusively. A file
    // that is busy for a moment (a sharing violation, or on POSIX a flock held elsewhere) is
    // tried again as retry allows, and is EFileBusy when it still was; retry must outlive this
    // object, whose reads and writes wait through it too when a byte is locked.
    ExclusiveFile(const std::string& fileName, Access access, SharingRetry& retry);
    // The same with a retry of its own, for an open that is a command by itself.
    ExclusiveFile(const std::string& fileName, Access access);
    ~ExclusiveFile();
    ExclusiveFile(const ExclusiveFile&) = delete;
    ExclusiveFile& operator=(const ExclusiveFile&) = delete;

    const std::string& Name() const { return fileName_; }

    // Throws EFileTooShort when there is no byte at offset.
    std::uint8_t ReadByteAt(std::int64_t offset);
    // Throws EFileTooShort when there is no byte at offset, so the file never grows,
    // and EWriteError when the byte cannot be written.
    void WriteByteAt(std::int64_t offset, std::uint8_t value);
    // The file's bytes from the start: all of them, or only the first maxSize + 1 when it is
    // longer, so that the caller can tell without reading it all. Throws EReadError.
    std::vector<std::uint8_t> ReadAll(std::size_t maxSize);

    // Throws EReadError.
    FileIdentity Identity() const;
    // How many names the file has; a rewrite would give only this one the new bytes.
    std::uint32_t Links() const;
    // The file that the name finally leads to, through every symbolic link. Throws EReadError.
    std::string FinalPath() const;
    // Whether the file, still under its name, holds what ReadAll(maxSize) gave: on POSIX
    // another program may write despite our lock, or rename another file over ours, and under
    // Wine a Linux program may. Throws EReadError.
    bool Unchanged(std::span<const std::uint8_t> read, std::size_t maxSize);
    // Whether the name still leads to the file we hold.
    bool StillNamed() const;

    // Lets the file go before the object dies; nothing may be called after it.
    void Close();

private:
    void Open(Access access);
    std::vector<std::uint8_t> ReadFromStart(std::size_t maxSize);
    // The platform's part of ReadFromStart: back to the first byte, and the next bytes from
    // there, as many as come at once (none at the end). Both throw EReadError.
    void SeekToStart();
    std::size_t ReadSome(std::uint8_t* buffer, std::size_t size);

    std::string fileName_;
    std::unique_ptr<SharingRetry> ownRetry_; // only when the caller gave none
    SharingRetry& retry_;
    std::intptr_t handle_ = -1; // a Win32 HANDLE or a POSIX descriptor; -1 once closed
};

} // namespace shellforge
