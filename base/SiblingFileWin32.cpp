#include "base/SiblingFile.h"

#include "base/Errors.h"
#include "base/WidePath.h"

#include <windows.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <utility>
#include <vector>

namespace shellforge {
namespace {

HANDLE AsHandle(std::intptr_t handle) {
    return reinterpret_cast<HANDLE>(handle);
}

// What a user may have set on a save state and expects to find again. Read-only never gets
// here: such a file is refused before it is rewritten.
constexpr DWORD kKeptAttributes = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
                                  FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;

// Windows 10 1607 renames over a file that is still open, where every handle of it shares
// delete. mingw-w64 declares the class and flags only for newer targets than ours.
constexpr FILE_INFO_BY_HANDLE_CLASS kFileRenameInfoEx = static_cast<FILE_INFO_BY_HANDLE_CLASS>(22);
constexpr DWORD kRenameReplaceIfExists = 0x1;
constexpr DWORD kRenamePosixSemantics = 0x2;

// FILE_RENAME_INFO, whose first member is the flags for the Ex class and a BOOLEAN otherwise.
std::vector<std::uint8_t> RenameInfo(DWORD flags, const std::wstring& to) {
    struct Header {
        DWORD flags;
        HANDLE rootDirectory;
        DWORD fileNameLength;
    };
    const std::size_t nameOffset = offsetof(FILE_RENAME_INFO, FileName);
    static_assert(offsetof(FILE_RENAME_INFO, RootDirectory) == offsetof(Header, rootDirectory));
    std::vector<std::uint8_t> info(nameOffset + (to.size() + 1) * sizeof(wchar_t));
    const Header header{flags, nullptr, static_cast<DWORD>(to.size() * sizeof(wchar_t))};
    std::memcpy(info.data(), &header, sizeof header);
    std::memcpy(info.data() + nameOffset, to.c_str(), (to.size() + 1) * sizeof(wchar_t));
    return info;
}

// The fallback's rename waits only while another program has the target for a moment; Windows
// answers that with a sharing violation, or with access denied when it renames over a file
// (Wine does for a target that any handle holds).
bool Busy(DWORD error) {
    return error == ERROR_SHARING_VIOLATION || error == ERROR_ACCESS_DENIED;
}

// While we hold the file, only another program's brief open of it stops its rename, and
// nobody can write it meanwhile, so that alone is waited for. Every other answer takes the
// fallback, which checks the file again before it renames: Windows before 10 1607, Wine 8 and
// Debian 13's Wine 10.0 do not know the class (they answer invalid parameter), FAT32 and exFAT
// have no POSIX renames, other Wine 10 setups have answered access denied (a lower layer that
// renames without POSIX semantics) or not the same device, and a network share or another file
// system may answer as it likes.
bool HeldBusy(DWORD error) {
    return error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION;
}

SiblingFile::HeldRename& Substitute() {
    static SiblingFile::HeldRename rename;
    return rename;
}

} // namespace

SiblingFile::HeldRename SiblingFile::SubstituteHeldRename(HeldRename rename) {
    return std::exchange(Substitute(), std::move(rename));
}

SiblingFile::SiblingFile(const std::string& original)
    : name_(original + "." + std::to_string(GetCurrentProcessId()) + ".tmp") {
    // CREATE_NEW: never take over a file that is already there. DELETE: the file is renamed,
    // or removed, through this handle.
    const HANDLE file = CreateFileW(PathOf(name_).c_str(), GENERIC_WRITE | DELETE, 0, nullptr,
                                    CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        throw EFCreateError(name_);
    handle_ = reinterpret_cast<std::intptr_t>(file);
}

SiblingFile::~SiblingFile() {
    bool gone = placed_;
    if (!gone && handle_ != -1) {
        FILE_DISPOSITION_INFO dispose{TRUE};
        gone = SetFileInformationByHandle(AsHandle(handle_), FileDispositionInfo, &dispose,
                                          sizeof dispose);
    }
    Close();
    if (!gone)
        DeleteFileW(PathOf(name_).c_str());
}

void SiblingFile::Close() {
    if (handle_ != -1)
        CloseHandle(AsHandle(handle_));
    handle_ = -1;
}

void SiblingFile::Write(std::span<const std::uint8_t> bytes) {
    while (!bytes.empty()) {
        const DWORD wanted = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1u << 20));
        DWORD count = 0;
        if (!WriteFile(AsHandle(handle_), bytes.data(), wanted, &count, nullptr) || count == 0)
            throw EWriteError();
        bytes = bytes.subspan(count);
    }
    if (!FlushFileBuffers(AsHandle(handle_)))
        throw EWriteError();
}

void SiblingFile::KeepAttributesOf(const std::string& original) {
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!GetFileAttributesExW(PathOf(original).c_str(), GetFileExInfoStandard, &data))
        throw EWriteError();
    FILE_BASIC_INFO info{}; // times left at 0 stay as they are
    info.CreationTime.LowPart = data.ftCreationTime.dwLowDateTime;
    info.CreationTime.HighPart = static_cast<LONG>(data.ftCreationTime.dwHighDateTime);
    const DWORD kept = data.dwFileAttributes & kKeptAttributes;
    info.FileAttributes = kept ? kept : FILE_ATTRIBUTE_NORMAL;
    if (!SetFileInformationByHandle(AsHandle(handle_), FileBasicInfo, &info, sizeof info))
        throw EWriteError();
}

bool SiblingFile::ReplaceHeld(const std::string& original, SharingRetry& retry) {
    const std::wstring to = PathOf(original);
    std::vector<std::uint8_t> info = RenameInfo(kRenameReplaceIfExists | kRenamePosixSemantics, to);
    DWORD error = ERROR_SUCCESS;
    retry.Run([&] {
        if (const HeldRename& substitute = Substitute())
            error = substitute(name_, original);
        else
            error = SetFileInformationByHandle(AsHandle(handle_), kFileRenameInfoEx, info.data(),
                                               static_cast<DWORD>(info.size()))
                        ? ERROR_SUCCESS
                        : GetLastError();
        return HeldBusy(error) ? SharingRetry::Outcome::Busy : SharingRetry::Outcome::Done;
    });
    if (HeldBusy(error))
        throw EReplaceError(original);
    if (error != ERROR_SUCCESS)
        return false;
    placed_ = true;
    FlushFileBuffers(AsHandle(handle_)); // the rename too, as far as the file system allows
    return true;
}

void SiblingFile::Replace(const std::string& original, SharingRetry& retry,
                          const std::function<bool()>& checkAgain) {
    // The classic rename through our own handle: it keeps the attributes we set, and no other
    // program can take the file between its creation and this.
    const std::vector<std::uint8_t> info = RenameInfo(TRUE, PathOf(original));
    retry.Run([&] {
        // A program that had the file may have saved it: only the instant between a check and
        // its try is unseen, however long the wait.
        if (!checkAgain())
            return SharingRetry::Outcome::Busy;
        placed_ = SetFileInformationByHandle(AsHandle(handle_), FileRenameInfo,
                                             const_cast<std::uint8_t*>(info.data()),
                                             static_cast<DWORD>(info.size()));
        return placed_ || !Busy(GetLastError()) ? SharingRetry::Outcome::Done
                                                : SharingRetry::Outcome::Busy;
    });
    if (!placed_)
        throw EReplaceError(original);
    FlushFileBuffers(AsHandle(handle_));
}

} // namespace shellforge
