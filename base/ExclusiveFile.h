#pragma once
// One existing file, opened for reading, writing or both, that no other process can open while
// we hold it. It is never created, truncated or grown. The destructor closes it.
#include <cstdint>
#include <string>
#include <vector>

namespace shellforge {

class ExclusiveFile {
public:
    // ReadWrite also proves, before anything is written, that the file may be changed.
    enum class Access { Read, Write, ReadWrite };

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
    // The file's bytes from the start: all of them, or only the first maxSize + 1 when it is
    // longer, so that the caller can tell without reading it all. Throws EReadError.
    std::vector<std::uint8_t> ReadAll(std::size_t maxSize);

private:
    std::string fileName_;
    std::intptr_t handle_; // a Win32 HANDLE or a POSIX descriptor
};

} // namespace shellforge
