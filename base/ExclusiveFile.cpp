// What both platforms share; each opens the file its own way in Open().
#include "base/ExclusiveFile.h"

#include "base/FileEvents.h"

#include <algorithm>

namespace shellforge {

// The Open event comes before the attempt, so a test's listener sees it even when Open throws.
ExclusiveFile::ExclusiveFile(const std::string& fileName, Access access, SharingRetry& retry)
    : fileName_(fileName), retry_(retry) {
    NotifyFile(FileEvent::Open, fileName_);
    Open(access);
}

// ownRetry_ is declared before retry_, so it exists by the time retry_ is bound to it.
ExclusiveFile::ExclusiveFile(const std::string& fileName, Access access)
    : fileName_(fileName), ownRetry_(std::make_unique<SharingRetry>()), retry_(*ownRetry_) {
    NotifyFile(FileEvent::Open, fileName_);
    Open(access);
}

ExclusiveFile::~ExclusiveFile() {
    Close();
}

std::vector<std::uint8_t> ExclusiveFile::ReadFromStart(std::size_t maxSize) {
    SeekToStart();
    std::vector<std::uint8_t> bytes;
    std::uint8_t buffer[64 * 1024];
    // With maxSize 10 at most 11 bytes are read; getting all 11 tells the caller the file is too
    // long.
    while (bytes.size() <= maxSize) {
        // Never zero inside the loop, since bytes.size() is at most maxSize here.
        const std::size_t wanted = std::min(sizeof buffer, maxSize + 1 - bytes.size());
        const std::size_t count = ReadSome(buffer, wanted);
        if (count == 0)
            break;
        bytes.insert(bytes.end(), buffer, buffer + count);
    }
    return bytes;
}

std::vector<std::uint8_t> ExclusiveFile::ReadAll(std::size_t maxSize) {
    std::vector<std::uint8_t> bytes = ReadFromStart(maxSize);
    NotifyFile(FileEvent::Read, fileName_);
    return bytes;
}

// Rereads through ReadFromStart, not ReadAll, so no Read event is sent. The two-range std::equal
// also fails when the lengths differ.
bool ExclusiveFile::Unchanged(std::span<const std::uint8_t> read, std::size_t maxSize) {
    const std::vector<std::uint8_t> now = ReadFromStart(maxSize);
    return StillNamed() && std::equal(now.begin(), now.end(), read.begin(), read.end());
}

} // namespace shellforge
