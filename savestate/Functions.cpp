#include "savestate/Functions.h"

#include "base/ExclusiveFile.h"

namespace shellforge {

std::int32_t ReadStateByte(std::int32_t Offset, const std::string& FileName) {
    ExclusiveFile file(FileName, ExclusiveFile::Access::Read);
    return file.ReadByteAt(Offset);
}

void WriteStateByte(std::int32_t Offset, const std::string& FileName, std::int32_t Value) {
    if (Value > 255)
        return;
    ExclusiveFile file(FileName, ExclusiveFile::Access::Write);
    file.WriteByteAt(Offset, static_cast<std::uint8_t>(Value & 0xFF));
}

} // namespace shellforge
