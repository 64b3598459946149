#pragma once
// A state's bytes as its format unpacked them, where the RAM lies in them, and how they go back
// into the file: the StateImage of every format whose RAM is one run of bytes, in the file as it
// is or inside a container that is written again whole.
#include "savestate/StateImage.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <vector>

namespace shellforge {

class UnpackedState : public StateImage {
public:
    // The whole file again around the changed bytes.
    using Pack = std::function<std::vector<std::uint8_t>(std::span<const std::uint8_t> bytes)>;

    // A file that holds the RAM as it is: bytes is the whole file, and an edit goes in place.
    UnpackedState(std::vector<std::uint8_t> file, std::size_t ramOffset);
    // Bytes unpacked from a container, which an edit packs again with pack.
    UnpackedState(std::vector<std::uint8_t> bytes, std::size_t ramOffset, Pack pack);

    bool Packed() const { return static_cast<bool>(pack_); }
    // The game's 2 KB of RAM.
    std::span<const std::uint8_t, kNesRamSize> Ram() const;
    std::uint8_t Ram(std::int32_t address) const override;
    std::optional<std::int64_t> RamFileOffset() const override;
    std::vector<std::uint8_t> WithRam(std::span<const RamByte> changes) const override;

private:
    std::vector<std::uint8_t> bytes_;
    std::size_t ramOffset_; // RAM address 0 in bytes_
    Pack pack_;             // none: bytes_ is the file
};

} // namespace shellforge
