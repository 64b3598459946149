/*
 * Holds a state's unpacked bytes and the RAM's offset in them, and reads RAM bytes there. On an
 * edit it copies the bytes and patches them, then returns them as the file or passes them to pack.
 */
#include "savestate/UnpackedState.h"

#include <stdexcept>
#include <utility>

namespace shellforge {

UnpackedState::UnpackedState(std::vector<std::uint8_t> file, std::size_t ramOffset)
    : UnpackedState(std::move(file), ramOffset, nullptr) {}

UnpackedState::UnpackedState(std::vector<std::uint8_t> bytes, std::size_t ramOffset, Pack pack)
    : bytes_(std::move(bytes)), ramOffset_(ramOffset), pack_(std::move(pack)) {
    // Each format's walk checks this already; a RAM found outside would be its fault.
    if (ramOffset_ > bytes_.size() || bytes_.size() - ramOffset_ < kNesRamSize)
        throw std::logic_error("the state's RAM lies outside its bytes");
}

std::span<const std::uint8_t, kNesRamSize> UnpackedState::Ram() const {
    return std::span<const std::uint8_t, kNesRamSize>(bytes_.data() + ramOffset_, kNesRamSize);
}

std::uint8_t UnpackedState::Ram(std::int32_t address) const {
    return bytes_[ramOffset_ + RamIndex(address)];
}

std::optional<std::int64_t> UnpackedState::RamFileOffset() const {
    if (pack_)
        return std::nullopt;
    return static_cast<std::int64_t>(ramOffset_);
}

std::vector<std::uint8_t> UnpackedState::WithRam(std::span<const RamByte> changes) const {
    // A copy, so this image still holds the old bytes.
    std::vector<std::uint8_t> bytes = bytes_;
    for (const RamByte& change : changes)
        bytes[ramOffset_ + RamIndex(change.address)] = change.value;
    if (!pack_)
        return bytes;
    return pack_(bytes);
}

} // namespace shellforge
