#pragma once
// One existing file, opened for reading only or writing only, that no other process can open
// while we hold it. It is never created, truncated or grown. The destructor closes it.
#include "base/SharingRetry.h"

#include <cstdint>
#include <memory>
#include <string>

namespace shellforge {

class ExclusiveFile {
public:
    enum class Access { Read, Write };

    // fileName is UTF-8. Throws EFOpenError when the file cannot be had exclusively. A file
    // that is busy for a moment (a sharing violation, or on POSIX a flock held elsewhere) is
    // tried again as retry allows; retry must outlive this object, whose reads and writes
    // wait through it too when a byte is locked.
    ExclusiveFile(const std::string& fileName, Access access, SharingRetry& retry);
    // The same with a retry of its own, for an open that is a command by itself.
    ExclusiveFile(const std::string& fileName, Access access);
    ~ExclusiveFile();
    ExclusiveFile(const ExclusiveFile&) = delete;
    ExclusiveFile& operator=(const ExclusiveFile&) = delete;

    // Throws EFileTooShort when there is no byte at offset.
    std::uint8_t ReadByteAt(std::int64_t offset);
    // Throws EFileTooShort when there is no byte at offset, so the file never grows,
    // and EWriteError when the byte cannot be written.
    void WriteByteAt(std::int64_t offset, std::uint8_t value);

private:
    void Open(Access access);

    std::string fileName_;
    std::unique_ptr<SharingRetry> ownRetry_; // only when the caller gave none
    SharingRetry& retry_;
    std::intptr_t handle_; // a Win32 HANDLE or a POSIX descriptor
};

} // namespace shellforge
