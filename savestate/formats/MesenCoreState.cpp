#include "savestate/formats/MesenCoreState.h"

#include "savestate/Bytes.h"
#include "savestate/Zlib.h"

#include <algorithm>
#include <cctype>
#include <optional>
#include <string>

namespace shellforge {
namespace {

constexpr std::uint32_t kFormatVersion = 13;
constexpr std::size_t kHashSize = 40;
// PPU::PixelCount 16-bit pixels, as SaveStateManager::SaveState packs them.
constexpr std::size_t kScreenSize = 256 * 240 * 2;
constexpr const char* kBlocks[] = {"CPU",    "PPU",     "memory manager", "APU", "control manager",
                                   "mapper", "HD audio"};
constexpr std::size_t kMemoryManagerBlock = 2;

// Reads the state front to back; every length is checked against what is left.
class Reader {
public:
    explicit Reader(std::span<const std::uint8_t> state) : state_(state) {}

    std::size_t At() const { return at_; }

    std::uint32_t U32(const std::string& what) { return Le32(&state_[Take(4, what)]); }

    // The next size bytes; returns where they start.
    std::size_t Take(std::size_t size, const std::string& what) {
        if (size > state_.size() - at_)
            Fail("the Mesen state is cut short in its " + what);
        const std::size_t start = at_;
        at_ += size;
        return start;
    }

private:
    std::span<const std::uint8_t> state_;
    std::size_t at_ = 0;
};

void CheckHeader(std::span<const std::uint8_t> state, Reader& read) {
    if (!Begins(state, "MST"))
        Fail("it does not begin with MST");
    read.Take(7, "header");
    const std::uint32_t version = read.U32("header");
    if (version != kFormatVersion)
        Fail("its Mesen format version is " + std::to_string(version) + ", and only " +
             std::to_string(kFormatVersion) + " can be read");
    read.Take(3, "header"); // mapper, sub-mapper
    const std::size_t hash = read.Take(kHashSize, "ROM's SHA-1");
    if (!std::all_of(&state[hash], &state[hash] + kHashSize,
                     [](std::uint8_t c) { return std::isdigit(c) || (c >= 'A' && c <= 'F'); }))
        Fail("its ROM's SHA-1 is not 40 hexadecimal digits");
}

void SkipScreenshot(std::span<const std::uint8_t> state, Reader& read) {
    const std::uint32_t size = read.U32("screenshot");
    const std::size_t at = read.Take(size, "screenshot");
    const InflatedStream screen = InflateStream(state.subspan(at, size), kScreenSize);
    if (screen.end != InflatedStream::End::Complete || screen.bytes.size() != kScreenSize ||
        screen.used != size)
        Fail("its screenshot is not one zlib stream of the 256 x 240 screen");
}

// A block's data divides into groups: a u32 size, the same size again, and that many bytes.
void CheckGroups(std::span<const std::uint8_t> data, const std::string& block) {
    std::size_t at = 0;
    while (at < data.size()) {
        const std::size_t left = data.size() - at;
        if (left < 8 || Le32(&data[at]) != Le32(&data[at + 4]) || Le32(&data[at]) > left - 8)
            Fail("the " + block + " block is damaged: its groups do not add up to its size");
        at += 8 + Le32(&data[at]);
    }
}

std::size_t WalkToRam(std::span<const std::uint8_t> state, MesenHeader header) {
    Reader read(state);
    CheckHeader(state, read);
    if (header == MesenHeader::Standalone)
        SkipScreenshot(state, read);
    const std::uint32_t name = read.U32("ROM name");
    read.Take(name, "ROM name");
    std::optional<std::size_t> ram;
    for (std::size_t i = 0; i < std::size(kBlocks); ++i) {
        const std::string block = kBlocks[i];
        const std::uint32_t size = read.U32(block + " block");
        const std::size_t data = read.Take(size, block + " block");
        CheckGroups(state.subspan(data, size), block);
        if (i != kMemoryManagerBlock)
            continue;
        // MemoryManager::StreamState: one group, the RAM array's count and the 2 KB.
        if (size != 12 + kNesRamSize || Le32(&state[data]) != 4 + kNesRamSize ||
            Le32(&state[data + 8]) != kNesRamSize)
            Fail("the memory manager block does not hold the 2 KB of RAM");
        ram = data + 12;
    }
    return *ram;
}

bool Walks(std::span<const std::uint8_t> state, MesenHeader header) {
    try {
        WalkToRam(state, header);
        return true;
    } catch (const CoreStateError&) {
        return false;
    }
}

} // namespace

std::size_t FindMesenRam(std::span<const std::uint8_t> state, MesenHeader header) {
    try {
        return WalkToRam(state, header);
    } catch (const CoreStateError&) {
        // Each would read the other's state as garbage (the core takes the screenshot's size for
        // the name's length; Mesen crashed on a core's state): say what the file is rather than
        // where the walk failed.
        if (header == MesenHeader::Libretro && Walks(state, MesenHeader::Standalone))
            Fail("it is a state of the standalone Mesen, with a screenshot, which RetroArch's "
                 "Mesen core cannot load");
        if (header == MesenHeader::Standalone && Walks(state, MesenHeader::Libretro))
            Fail("it is a state of RetroArch's Mesen core, which has no screenshot, and Mesen "
                 "itself cannot load it");
        throw;
    }
}

} // namespace shellforge
