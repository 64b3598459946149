#include "base/ExclusiveFile.h"

#include "base/Errors.h"
#include "base/Utf8.h"

#include <windows.h>

#include <algorithm>

namespace shellforge {
namespace {

HANDLE AsHandle(std::intptr_t handle) {
    return reinterpret_cast<HANDLE>(handle);
}

bool SeekTo(HANDLE file, std::int64_t offset) {
    LARGE_INTEGER distance;
    distance.QuadPart = offset;
    return offset >= 0 && SetFilePointerEx(file, distance, nullptr, FILE_BEGIN);
}

} // namespace

ExclusiveFile::ExclusiveFile(const std::string& fileName, Access access) : fileName_(fileName) {
    // Share mode 0: nobody else, the emulator included, may have the file open meanwhile.
    const DWORD rights = access == Access::Read    ? GENERIC_READ
                         : access == Access::Write ? GENERIC_WRITE
                                                   : GENERIC_READ | GENERIC_WRITE;
    const HANDLE file = CreateFileW(Widen(fileName).c_str(), rights, 0, nullptr, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        throw EFOpenError(fileName);
    handle_ = reinterpret_cast<std::intptr_t>(file);
}

ExclusiveFile::~ExclusiveFile() {
    CloseHandle(AsHandle(handle_));
}

std::uint8_t ExclusiveFile::ReadByteAt(std::int64_t offset) {
    unsigned char byte = 0;
    DWORD count = 0;
    if (!SeekTo(AsHandle(handle_), offset) ||
        !ReadFile(AsHandle(handle_), &byte, 1, &count, nullptr) || count != 1)
        throw EFileTooShort(fileName_, offset);
    return byte;
}

void ExclusiveFile::WriteByteAt(std::int64_t offset, std::uint8_t value) {
    const HANDLE file = AsHandle(handle_);
    // Devices have no length to respect; only a disk file can be grown by mistake.
    LARGE_INTEGER size{};
    if (offset < 0 || (GetFileType(file) == FILE_TYPE_DISK &&
                       (!GetFileSizeEx(file, &size) || offset >= size.QuadPart)))
        throw EFileTooShort(fileName_, offset);
    DWORD count = 0;
    if (!SeekTo(file, offset) || !WriteFile(file, &value, 1, &count, nullptr) || count != 1)
        throw EWriteError();
}

std::vector<std::uint8_t> ExclusiveFile::ReadAll(std::size_t maxSize) {
    if (!SeekTo(AsHandle(handle_), 0))
        throw EReadError();
    std::vector<std::uint8_t> bytes;
    std::uint8_t buffer[64 * 1024];
    while (bytes.size() <= maxSize) {
        const std::size_t wanted = std::min(sizeof buffer, maxSize + 1 - bytes.size());
        DWORD count = 0;
        if (!ReadFile(AsHandle(handle_), buffer, static_cast<DWORD>(wanted), &count, nullptr))
            throw EReadError();
        if (count == 0)
            break;
        bytes.insert(bytes.end(), buffer, buffer + count);
    }
    return bytes;
}

} // namespace shellforge
