#include "base/ExclusiveFile.h"

#include "base/Errors.h"
#include "base/Utf8.h"

#include <windows.h>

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
    const HANDLE file =
        CreateFileW(Widen(fileName).c_str(), access == Access::Read ? GENERIC_READ : GENERIC_WRITE,
                    0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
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

} // namespace shellforge
