#pragma once
// A save state's bytes as its format sees them: where the game's RAM is in them, and how an
// edit gets back into the file. A format never opens a file; the command that read the bytes
// writes them.
#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <span>
#include <string>
#include <vector>

namespace shellforge {

struct RamByte {
    std::int32_t address;
    std::uint8_t value;
};

// The NES's 2 KB of RAM, which every format holds whole.
inline constexpr std::size_t kNesRamSize = 0x800;

// A RAM address, 0 to 0x7FF, as an index into the NES's RAM. Throws std::out_of_range for any
// other address.
inline std::size_t RamIndex(std::int32_t address) {
    if (address < 0 || static_cast<std::size_t>(address) >= kNesRamSize)
        throw std::out_of_range("RAM address " + std::to_string(address));
    return static_cast<std::size_t>(address);
}

class StateImage {
public:
    virtual ~StateImage() = default;

    // The RAM byte at address, 0 to 0x7FF. Throws EFileTooShort where the file has no such byte.
    virtual std::uint8_t Ram(std::int32_t address) const = 0;
    // Where RAM address 0 lies in the file when the file holds the RAM as it is: then an edit
    // is written there, in place. Nothing when the RAM is packed in a container that must be
    // written whole.
    virtual std::optional<std::int64_t> RamFileOffset() const = 0;
    // The whole file with these RAM bytes changed, and nothing else.
    virtual std::vector<std::uint8_t> WithRam(std::span<const RamByte> changes) const = 0;
};

// How one kind of save state is read: the most of a file it needs, and what it makes of it.
struct StateFormat {
    std::size_t maxFileSize;
    // fileName only names the file in errors. Throws the format's error for a file that is not
    // one of its states, or is cut short or damaged.
    std::unique_ptr<StateImage> (*parse)(std::span<const std::uint8_t> file,
                                         const std::string& fileName);
    // Whether the file begins as this format's states do, damaged or not. Nothing for a format
    // without a signature (a fixed layout, which reads any file long enough): only the type the
    // user picks, or the name's extension, says that a file is one of its states.
    bool (*carriesSignature)(std::span<const std::uint8_t> file) = nullptr;
};

} // namespace shellforge
