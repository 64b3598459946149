#include "base/ExclusiveFile.h"

#include "base/Errors.h"
#include "base/LongPath.h"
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

// Waiting helps only when someone else has the file or the byte for a moment.
SharingRetry::Outcome AfterFailure(DWORD busyError) {
    return GetLastError() == busyError ? SharingRetry::Outcome::Busy : SharingRetry::Outcome::Done;
}

} // namespace

void ExclusiveFile::Open(Access access) {
    std::wstring path = Widen(fileName_);
    // Past MAX_PATH only the \\?\ form opens everywhere, long-path policy on or off.
    if (path.size() >= MAX_PATH)
        path = ExtendedLengthPath(path);
    const DWORD rights = access == Access::Read    ? GENERIC_READ
                         : access == Access::Write ? GENERIC_WRITE
                                                   : GENERIC_READ | GENERIC_WRITE;
    HANDLE file = INVALID_HANDLE_VALUE;
    retry_.Run([&] {
        // Share mode 0: nobody else, the emulator included, may have the file open meanwhile.
        file = CreateFileW(path.c_str(), rights, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                           nullptr);
        return file != INVALID_HANDLE_VALUE ? SharingRetry::Outcome::Done
                                            : AfterFailure(ERROR_SHARING_VIOLATION);
    });
    if (file == INVALID_HANDLE_VALUE)
        throw EFOpenError(fileName_);
    handle_ = reinterpret_cast<std::intptr_t>(file);
}

ExclusiveFile::~ExclusiveFile() {
    CloseHandle(AsHandle(handle_));
}

std::uint8_t ExclusiveFile::ReadByteAt(std::int64_t offset) {
    unsigned char byte = 0;
    bool read = false;
    retry_.Run([&] {
        DWORD count = 0;
        if (!SeekTo(AsHandle(handle_), offset))
            return SharingRetry::Outcome::Done;
        if (!ReadFile(AsHandle(handle_), &byte, 1, &count, nullptr))
            return AfterFailure(ERROR_LOCK_VIOLATION);
        read = count == 1;
        return SharingRetry::Outcome::Done;
    });
    if (!read)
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
    bool written = false;
    retry_.Run([&] {
        DWORD count = 0;
        if (!SeekTo(file, offset))
            return SharingRetry::Outcome::Done;
        if (!WriteFile(file, &value, 1, &count, nullptr))
            return AfterFailure(ERROR_LOCK_VIOLATION);
        written = count == 1;
        return SharingRetry::Outcome::Done;
    });
    if (!written)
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
        bool read = false;
        retry_.Run([&] {
            read = ReadFile(AsHandle(handle_), buffer, static_cast<DWORD>(wanted), &count, nullptr);
            return read ? SharingRetry::Outcome::Done : AfterFailure(ERROR_LOCK_VIOLATION);
        });
        if (!read)
            throw EReadError();
        if (count == 0)
            break;
        bytes.insert(bytes.end(), buffer, buffer + count);
    }
    return bytes;
}

} // namespace shellforge
