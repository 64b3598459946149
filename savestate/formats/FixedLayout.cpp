/*
 * Reads RockNES and NESten states as the RAM at a fixed offset into a copy of the file. Parse is
 * instantiated once per offset constant, and each StateFormat is built from that Parse and from
 * ReadUpTo's byte count. RamFileOffset hands out the offset itself, so edits go straight into the
 * file, and WithRam refuses to build a file.
 */
#include "savestate/formats/FixedLayout.h"

#include "base/Errors.h"
#include "savestate/FormatError.h"
#include "savestate/Layouts.h"

#include <stdexcept>

namespace shellforge {
namespace {

class FixedLayoutImage : public StateImage {
public:
    FixedLayoutImage(std::span<const std::uint8_t> file, const std::string& fileName,
                     std::int32_t ramOffset)
        : file_(file.begin(), file.end()), fileName_(fileName), ramOffset_(ramOffset) {}

    std::uint8_t Ram(std::int32_t address) const override {
        // Summing in 64 bits keeps a negative or very large address from overflowing; a sum below
        // zero or past the copy throws EFileTooShort.
        const std::int64_t offset = std::int64_t{ramOffset_} + address;
        if (offset < 0 || offset >= static_cast<std::int64_t>(file_.size()))
            throw EFileTooShort(fileName_, offset);
        return file_[static_cast<std::size_t>(offset)];
    }
    std::optional<std::int64_t> RamFileOffset() const override { return ramOffset_; }
    std::vector<std::uint8_t> WithRam(std::span<const RamByte>) const override {
        throw std::logic_error("a fixed layout is edited in place");
    }

private:
    std::vector<std::uint8_t> file_; // as much of the file as holds the RAM
    std::string fileName_;
    std::int32_t ramOffset_;
};

template <std::int32_t kRamOffset>
std::unique_ptr<StateImage> Parse(std::span<const std::uint8_t> file, const std::string& name) {
    return std::make_unique<FixedLayoutImage>(file, name, kRamOffset);
}

// Only the bytes up to the end of the RAM matter; the rest is never read.
constexpr std::size_t ReadUpTo(std::int32_t ramOffset) {
    // An offset of 100 gives 100 + kNesRamSize, the first byte after the RAM.
    return static_cast<std::size_t>(ramOffset + kNesRamSize);
}

} // namespace

const StateFormat kRockNESFormat{ReadUpTo(kRockNESRamOffset), &Parse<kRockNESRamOffset>};
const StateFormat kNEStenFormat{ReadUpTo(kNEStenRamOffset), &Parse<kNEStenRamOffset>};

std::string NotALayoutState(const StateFormat& layout, const std::string& fileName) {
    const std::string problem = "it is a save state of another kind";
    // The format is told apart by its address, so only these two objects are accepted; any other
    // StateFormat throws logic_error.
    if (&layout == &kRockNESFormat)
        return EBadState<"RockNES">(fileName, problem).what();
    if (&layout == &kNEStenFormat)
        return EBadState<"NESten">(fileName, problem).what();
    throw std::logic_error("not a fixed layout");
}

} // namespace shellforge
