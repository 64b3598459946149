#include "base/ExclusiveFile.h"

#include "base/Errors.h"
#include "base/FileEvents.h"
#include "base/Utf8.h"
#include "base/WidePath.h"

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

// Waiting helps only when someone else has the file or the byte for a moment.
SharingRetry::Outcome AfterFailure(DWORD busyError) {
    return GetLastError() == busyError ? SharingRetry::Outcome::Busy : SharingRetry::Outcome::Done;
}

} // namespace

void ExclusiveFile::Open(Access access) {
    const std::wstring path = PathOf(fileName_);
    const DWORD rights = access == Access::Read    ? GENERIC_READ
                         : access == Access::Write ? GENERIC_WRITE
                                                   : GENERIC_READ | GENERIC_WRITE;
    HANDLE file = INVALID_HANDLE_VALUE;
    const bool done = retry_.Run([&] {
        // Nobody else, the emulator included, may read or write the file meanwhile. A writer
        // lets it be replaced while held, which needs every handle to share delete.
        const DWORD sharing = access == Access::ReadWrite ? FILE_SHARE_DELETE : 0;
        file = CreateFileW(path.c_str(), rights, sharing, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
        return file != INVALID_HANDLE_VALUE ? SharingRetry::Outcome::Done
                                            : AfterFailure(ERROR_SHARING_VIOLATION);
    });
    if (!done)
        throw EFileBusy(fileName_);
    if (file == INVALID_HANDLE_VALUE)
        throw EFOpenError(fileName_);
    handle_ = reinterpret_cast<std::intptr_t>(file);
}

void ExclusiveFile::Close() {
    if (handle_ != -1)
        CloseHandle(AsHandle(handle_));
    handle_ = -1;
}

namespace {

BY_HANDLE_FILE_INFORMATION InformationOf(HANDLE file) {
    BY_HANDLE_FILE_INFORMATION info{};
    if (!GetFileInformationByHandle(file, &info))
        throw EReadError();
    return info;
}

std::uint64_t Join(DWORD high, DWORD low) {
    return std::uint64_t{high} << 32 | low;
}

} // namespace

FileIdentity ExclusiveFile::Identity() const {
    const BY_HANDLE_FILE_INFORMATION info = InformationOf(AsHandle(handle_));
    return {info.dwVolumeSerialNumber, Join(info.nFileIndexHigh, info.nFileIndexLow),
            static_cast<std::int64_t>(Join(info.nFileSizeHigh, info.nFileSizeLow)),
            static_cast<std::int64_t>(
                Join(info.ftLastWriteTime.dwHighDateTime, info.ftLastWriteTime.dwLowDateTime))};
}

std::uint32_t ExclusiveFile::Links() const {
    return InformationOf(AsHandle(handle_)).nNumberOfLinks;
}

std::string ExclusiveFile::FinalPath() const {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = GetFinalPathNameByHandleW(
            AsHandle(handle_), path.data(), static_cast<DWORD>(path.size()), FILE_NAME_NORMALIZED);
        if (length == 0)
            throw EReadError();
        if (length < path.size()) {
            path.resize(length);
            break;
        }
        path.resize(length); // the size it needs, its terminating NUL included
    }
    // The \\?\ form again only where the path is too long without it, as everywhere else.
    if (path.starts_with(L"\\\\?\\UNC\\"))
        path = L"\\" + path.substr(7);
    else if (path.starts_with(L"\\\\?\\") && path.size() >= 6 && path[5] == L':')
        path = path.substr(4);
    return Narrow(path);
}

// A writer shares delete, so that another program may rename a file over ours meanwhile, and
// under Wine a Linux program may anyway. Asking for no access at all opens the name whoever
// has the file, and its file ID says whether it is still ours.
bool ExclusiveFile::StillNamed() const {
    const HANDLE named = CreateFileW(PathOf(fileName_).c_str(), 0,
                                     FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                     nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (named == INVALID_HANDLE_VALUE)
        return false;
    BY_HANDLE_FILE_INFORMATION name{}, held{};
    const bool same = GetFileInformationByHandle(named, &name) &&
                      GetFileInformationByHandle(AsHandle(handle_), &held) &&
                      name.dwVolumeSerialNumber == held.dwVolumeSerialNumber &&
                      name.nFileIndexHigh == held.nFileIndexHigh &&
                      name.nFileIndexLow == held.nFileIndexLow;
    CloseHandle(named);
    return same;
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
    NotifyFile(FileEvent::Write, fileName_);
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

void ExclusiveFile::SeekToStart() {
    if (!SeekTo(AsHandle(handle_), 0))
        throw EReadError();
}

std::size_t ExclusiveFile::ReadSome(std::uint8_t* buffer, std::size_t size) {
    DWORD count = 0;
    bool read = false;
    retry_.Run([&] {
        read = ReadFile(AsHandle(handle_), buffer, static_cast<DWORD>(size), &count, nullptr);
        return read ? SharingRetry::Outcome::Done : AfterFailure(ERROR_LOCK_VIOLATION);
    });
    if (!read)
        throw EReadError();
    return count;
}

} // namespace shellforge
