#pragma once
// One existing file, opened for reading only or writing only, that no other process can open
// while we hold it. It is never created, truncated or grown. The destructor closes it.
#include <cstdint>
#include <string>

namespace shellforge {

class ExclusiveFile {
public:
    enum class Access { Read, Write };

    // fileName is UTF-8. Throws EFOpenError when the file cannot be had exclusively.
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
    std::string fileName_;
    std::intptr_t handle_; // a Win32 HANDLE or a POSIX descriptor
};

} // namespace shellforge
