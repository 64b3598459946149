/*
 * Reads or writes one byte of a save-state file per call, opening the file through ExclusiveFile
 * each time. The forms without a retry make a fresh SharingRetry and pass it on to the forms that
 * take one. A caller making several calls can therefore share one retry across them.
 */
#include "savestate/Functions.h"

#include "base/ExclusiveFile.h"

namespace shellforge {

std::int32_t ReadStateByte(std::int32_t Offset, const std::string& FileName) {
    SharingRetry retry;
    return ReadStateByte(Offset, FileName, retry);
}

void WriteStateByte(std::int32_t Offset, const std::string& FileName, std::int32_t Value) {
    SharingRetry retry;
    WriteStateByte(Offset, FileName, Value, retry);
}

std::int32_t ReadStateByte(std::int32_t Offset, const std::string& FileName, SharingRetry& retry) {
    ExclusiveFile file(FileName, ExclusiveFile::Access::Read, retry);
    return file.ReadByteAt(Offset);
}

void WriteStateByte(std::int32_t Offset, const std::string& FileName, std::int32_t Value,
                    SharingRetry& retry) {
    // The check comes before the open, so a skipped value leaves the file untouched.
    if (Value > 255)
        return;
    ExclusiveFile file(FileName, ExclusiveFile::Access::Write, retry);
    // -1 & 0xFF gives 255.
    file.WriteByteAt(Offset, static_cast<std::uint8_t>(Value & 0xFF));
}

} // namespace shellforge
