#include "savestate/formats/NestopiaState.h"

#include "savestate/Bytes.h"
#include "savestate/Zlib.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>

namespace shellforge {
namespace {

constexpr std::size_t kHeaderSize = 8; // id, length
constexpr std::uint8_t kNstId[4] = {'N', 'S', 'T', 0x1A};
constexpr std::uint8_t kCpuId[4] = {'C', 'P', 'U', 0};
constexpr std::uint8_t kRamId[4] = {'R', 'A', 'M', 0};
// Nestopia's flag byte before packed data (core/NstState.cpp, enum Compression).
constexpr std::uint8_t kNoCompression = 0;
constexpr std::uint8_t kZlibCompression = 1;
// Saver::Compress packs with the best level; a packed RAM written again is packed the same way.
constexpr int kCompressionLevel = Z_BEST_COMPRESSION;

bool IsId(const std::uint8_t* tag, const std::uint8_t (&id)[4]) {
    return std::memcmp(tag, id, 4) == 0;
}

// Calls f(header) for each chunk in [begin, end), the data of the chunk named parent. Like
// Nestopia's State::Loader::Begin, each child's length must fit in what is left of its parent.
template <typename F>
void EachChild(std::span<const std::uint8_t> bytes, std::size_t begin, std::size_t end,
               const std::string& parent, F f) {
    std::size_t at = begin;
    while (at < end) {
        if (end - at < kHeaderSize)
            Fail("the " + parent + " chunk ends inside a chunk header");
        const std::uint32_t length = Le32(&bytes[at + 4]);
        if (length > end - at - kHeaderSize)
            Fail("the " + TagName(&bytes[at]) + " chunk runs past the end of the " + parent +
                 " chunk");
        f(at);
        at += kHeaderSize + length;
    }
}

std::size_t DataEnd(std::span<const std::uint8_t> bytes, std::size_t header) {
    return header + kHeaderSize + Le32(&bytes[header + 4]);
}

// The one child chunk with this id; Nestopia would load a second one over the first.
std::size_t OnlyChild(std::span<const std::uint8_t> bytes, std::size_t parentHeader,
                      const std::uint8_t (&id)[4]) {
    const std::string parent = TagName(&bytes[parentHeader]);
    const std::string name = TagName(id);
    std::optional<std::size_t> found;
    EachChild(bytes, parentHeader + kHeaderSize, DataEnd(bytes, parentHeader), parent,
              [&](std::size_t header) {
                  if (!IsId(&bytes[header], id))
                      return;
                  if (found)
                      Fail("the " + parent + " chunk holds more than one " + name + " chunk");
                  found = header;
              });
    if (!found)
        Fail("the " + parent + " chunk holds no " + name + " chunk");
    return *found;
}

// The RAM chunk's data: Loader::Uncompress reads the flag, then the 2 KB or, packed, the rest of
// the chunk as one zlib stream.
void ReadRam(std::span<const std::uint8_t> data, NestopiaRam& found) {
    if (data.empty())
        Fail("the RAM chunk is empty");
    const auto rest = data.subspan(1);
    switch (data[0]) {
    case kNoCompression:
        if (rest.size() != kNesRamSize)
            Fail("the RAM chunk holds " + std::to_string(data.size()) + " bytes instead of " +
                 std::to_string(kNesRamSize + 1) + " bytes");
        std::copy(rest.begin(), rest.end(), found.ram.begin());
        return;
    case kZlibCompression: {
        const InflatedStream ram = InflateStream(rest, kNesRamSize);
        if (const std::string problem =
                InflateProblem(ram, "the compressed RAM", std::to_string(kNesRamSize) + " bytes");
            !problem.empty())
            Fail(problem);
        if (ram.bytes.size() != kNesRamSize)
            Fail("the compressed RAM unpacks to " + std::to_string(ram.bytes.size()) +
                 " bytes instead of " + std::to_string(kNesRamSize) + " bytes");
        // Nestopia never writes any; a rewrite would drop them.
        if (ram.used != rest.size())
            Fail("the RAM chunk holds " + std::to_string(rest.size() - ram.used) +
                 " bytes after its compressed data");
        std::copy(ram.bytes.begin(), ram.bytes.end(), found.ram.begin());
        found.compressed = true;
        return;
    }
    default:
        Fail("the RAM chunk's first byte, " + std::to_string(data[0]) +
             ", names no known compression");
    }
}

class NestopiaImage final : public StateImage {
public:
    NestopiaImage(std::span<const std::uint8_t> file, const NestopiaRam& found)
        : file_(file.begin(), file.end()), found_(found) {}

    std::uint8_t Ram(std::int32_t address) const override { return found_.ram[RamIndex(address)]; }

    std::optional<std::int64_t> RamFileOffset() const override {
        if (const auto offset = found_.Offset())
            return static_cast<std::int64_t>(*offset);
        return std::nullopt;
    }

    std::vector<std::uint8_t> WithRam(std::span<const RamByte> changes) const override {
        return NestopiaWithRam(file_, found_, changes);
    }

private:
    std::vector<std::uint8_t> file_;
    NestopiaRam found_;
};

// Whether the file begins with the NST chunk's id. A bare state of RetroArch's Nestopia core has
// the same bytes as a .nst.
bool CarriesNestopiaState(std::span<const std::uint8_t> file) {
    return file.size() >= 4 && IsId(file.data(), kNstId);
}

} // namespace

std::optional<std::size_t> NestopiaRam::Offset() const {
    if (compressed)
        return std::nullopt;
    return ramChunk + kHeaderSize + 1;
}

NestopiaRam FindNestopiaRam(std::span<const std::uint8_t> state) {
    if (state.size() < 4 || !IsId(state.data(), kNstId))
        Fail("it does not begin with NST");
    if (state.size() < kHeaderSize)
        Fail("it ends inside the header of its NST chunk");
    const std::uint32_t length = Le32(&state[4]);
    if (length > state.size() - kHeaderSize)
        Fail("the NST chunk is cut short: it states " + std::to_string(length) + " bytes, and " +
             std::to_string(state.size() - kHeaderSize) + " follow");
    NestopiaRam found;
    found.stateEnd = kHeaderSize + length;
    const auto nst = state.first(found.stateEnd);
    found.cpuChunk = OnlyChild(nst, 0, kCpuId);
    found.ramChunk = OnlyChild(nst, found.cpuChunk, kRamId);
    ReadRam(nst.subspan(found.ramChunk + kHeaderSize, Le32(&nst[found.ramChunk + 4])), found);
    return found;
}

std::size_t FindNestopiaCoreRam(std::span<const std::uint8_t> state) {
    const NestopiaRam found = FindNestopiaRam(state);
    // Built with NST_NO_ZLIB, the core neither writes nor loads a packed RAM chunk.
    if (found.compressed)
        Fail("its RAM is compressed, which the core cannot load");
    return *found.Offset();
}

std::vector<std::uint8_t> NestopiaWithRam(std::span<const std::uint8_t> state,
                                          const NestopiaRam& found,
                                          std::span<const RamByte> changes) {
    auto ram = found.ram;
    for (const RamByte& change : changes)
        ram[RamIndex(change.address)] = change.value;
    if (const auto offset = found.Offset()) {
        std::vector<std::uint8_t> changed(state.begin(), state.end());
        std::copy(ram.begin(), ram.end(), changed.begin() + static_cast<std::ptrdiff_t>(*offset));
        return changed;
    }

    const std::vector<std::uint8_t> packed = DeflateStream(ram, kCompressionLevel);
    const std::size_t data = found.ramChunk + kHeaderSize;
    const std::uint32_t oldLength = Le32(&state[found.ramChunk + 4]);
    const auto newLength = static_cast<std::uint32_t>(1 + packed.size());
    std::vector<std::uint8_t> changed(state.begin(), state.begin() + data + 1); // with the flag
    changed.insert(changed.end(), packed.begin(), packed.end());
    changed.insert(changed.end(), state.begin() + data + oldLength, state.end());
    // The lengths of the RAM chunk and of each chunk around it. All stay far below 4 GB, so the
    // arithmetic modulo 2^32 gives each its new length.
    const std::uint32_t growth = newLength - oldLength;
    for (const std::size_t header : {std::size_t{0}, found.cpuChunk, found.ramChunk})
        PutLe32(&changed[header + 4], Le32(&changed[header + 4]) + growth);
    return changed;
}

std::unique_ptr<StateImage> ParseNestopiaState(std::span<const std::uint8_t> file,
                                               const std::string& fileName) {
    auto bad = [&](const std::string& problem) { return EBadNestopiaState(fileName, problem); };
    if (file.size() > kNestopiaMaxFileSize)
        throw bad(MoreThanAnyStateHolds(kNestopiaMaxFileSize));
    if (Begins(file, "RASTATE") || Begins(file, "#RZIPv"))
        throw bad("it is a RetroArch save state, so load it as one");
    try {
        return std::make_unique<NestopiaImage>(file, FindNestopiaRam(file));
    } catch (const CoreStateError& e) {
        throw bad(e.what());
    }
}

const StateFormat kNestopiaFormat{kNestopiaMaxFileSize, ParseNestopiaState, CarriesNestopiaState};

} // namespace shellforge
