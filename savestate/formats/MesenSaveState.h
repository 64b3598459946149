#pragma once
// The "Mesen Save State" type: Mesen 2's states (.mss, "MSS", Mesen2State.h) and the old Mesen's
// (0.9.x, .mst, "MST", MesenState.h), told apart by their first bytes. Mesen 2 loads no .mst and
// Mesen no .mss.
#include "savestate/StateImage.h"

#include <cstddef>
#include <span>
#include <stdexcept>
#include <string>

namespace shellforge {

// A file that is not a Mesen or Mesen 2 state of the NES, or one cut short or damaged.
class EBadMesenSaveState : public std::runtime_error {
public:
    EBadMesenSaveState(const std::string& fileName, const std::string& problem)
        : std::runtime_error("The file " + fileName +
                             " is not a usable Mesen save state: " + problem) {}
};

// Mesen 2 reads a screenshot of at most 2 MiB and a body under 10 MiB; an old Mesen state of the
// NES holds some 20 KB. What follows a Mesen 2 body is kept, within this bound.
inline constexpr std::size_t kMesenSaveStateMaxFileSize = std::size_t{16} << 20;

// Throws EBadMesenSaveState.
std::unique_ptr<StateImage> ParseMesenSaveState(std::span<const std::uint8_t> file,
                                                const std::string& fileName);

// Whether the file begins with MSS or MST.
bool CarriesMesenSaveState(std::span<const std::uint8_t> file);

inline constexpr StateFormat kMesenSaveStateFormat{kMesenSaveStateMaxFileSize, ParseMesenSaveState,
                                                   CarriesMesenSaveState};

} // namespace shellforge
