#include "base/SiblingFile.h"

#include "base/Errors.h"
#include "base/Utf8.h"

#include <windows.h>

#include <algorithm>

namespace shellforge {
namespace {

HANDLE AsHandle(std::intptr_t handle) {
    return reinterpret_cast<HANDLE>(handle);
}

// What a user may have set on a save state and expects to find again. Read-only never gets
// here: such a file is refused before it is rewritten.
constexpr DWORD kKeptAttributes = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
                                  FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;

} // namespace

SiblingFile::SiblingFile(const std::string& original)
    : name_(original + "." + std::to_string(GetCurrentProcessId()) + ".tmp") {
    // CREATE_NEW: never take over a file that is already there.
    const HANDLE file = CreateFileW(Widen(name_).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        throw EFCreateError(name_);
    handle_ = reinterpret_cast<std::intptr_t>(file);
}

SiblingFile::~SiblingFile() {
    Close();
    if (!placed_)
        DeleteFileW(Widen(name_).c_str());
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
    if (!GetFileAttributesExW(Widen(original).c_str(), GetFileExInfoStandard, &data))
        throw EWriteError();
    FILE_BASIC_INFO info{}; // times left at 0 stay as they are
    info.CreationTime.LowPart = data.ftCreationTime.dwLowDateTime;
    info.CreationTime.HighPart = static_cast<LONG>(data.ftCreationTime.dwHighDateTime);
    const DWORD kept = data.dwFileAttributes & kKeptAttributes;
    info.FileAttributes = kept ? kept : FILE_ATTRIBUTE_NORMAL;
    if (!SetFileInformationByHandle(AsHandle(handle_), FileBasicInfo, &info, sizeof info))
        throw EWriteError();
}

void SiblingFile::Replace(const std::string& original) {
    Close();
    // Unlike ReplaceFileW, this keeps the attributes we set and leaves no file of its own behind.
    if (!MoveFileExW(Widen(name_).c_str(), Widen(original).c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        throw EReplaceError(original);
    placed_ = true;
}

} // namespace shellforge
