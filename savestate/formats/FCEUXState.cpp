#include "savestate/formats/FCEUXState.h"

#include "savestate/Bytes.h"
#include "savestate/formats/FceuSections.h"
#include "savestate/Zlib.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <tuple>

namespace shellforge {
namespace {

constexpr std::uint32_t kUncompressed = 0xFFFFFFFF;
// The level FCEUX uses for its own compressed saves.
constexpr int kCompressionLevel = Z_DEFAULT_COMPRESSION;

// Inflates the one zlib stream at the start of input, which must give exactly size bytes.
// Returns the body and how much of input the stream took.
std::pair<std::vector<std::uint8_t>, std::size_t>
Inflate(std::span<const std::uint8_t> input, std::uint32_t size, const std::string& fileName) {
    auto bad = [&](const std::string& problem) { return EBadFCEUXState(fileName, problem); };
    InflatedStream stream = InflateStream(input, size);
    if (const std::string problem =
            InflateProblem(stream, "its compressed data",
                           "the " + std::to_string(size) + " bytes its header states");
        !problem.empty())
        throw bad(problem);
    if (stream.bytes.size() != size)
        throw bad("its compressed data unpacks to " + std::to_string(stream.bytes.size()) +
                  " bytes, not the " + std::to_string(size) + " its header states");
    return {std::move(stream.bytes), stream.used};
}

} // namespace

FCEUXState::FCEUXState(std::span<const std::uint8_t> file, const std::string& fileName) {
    auto bad = [&](const std::string& problem) { return EBadFCEUXState(fileName, problem); };
    if (file.size() > kMaxFileSize)
        throw bad("it is larger than any save state (" + std::to_string(file.size()) + " bytes)");
    if (file.size() < 4 || std::memcmp(file.data(), "FCS", 3) != 0)
        throw bad("it does not begin with FCSX");
    if (file[3] != 'X')
        throw bad("it is in the old format of FCE Ultra; load it in FCEUX and save it again");
    if (file.size() < kHeaderSize)
        throw bad("it ends inside its 16-byte header");
    std::copy_n(file.begin(), kHeaderSize, header_.begin());
    const std::uint32_t bodySize = Le32(&header_[4]);
    const std::uint32_t packedSize = Le32(&header_[12]);
    if (bodySize > kMaxBodySize)
        throw bad("its header states " + std::to_string(bodySize) +
                  " bytes of data, more than any save state holds");
    const auto rest = file.subspan(kHeaderSize);

    compressed_ = packedSize != kUncompressed;
    std::size_t used = 0; // how much of rest the body takes
    if (compressed_) {
        if (packedSize > rest.size())
            throw bad("it is cut short: its header states " + std::to_string(packedSize) +
                      " bytes of compressed data, and " + std::to_string(rest.size()) + " follow");
        // Bytes inside the stated length after the stream's end are as ignored as those after it.
        std::tie(body_, used) = Inflate(rest.first(packedSize), bodySize, fileName);
    } else {
        if (bodySize > rest.size())
            throw bad("it is cut short: its header states " + std::to_string(bodySize) +
                      " bytes of data, and " + std::to_string(rest.size()) + " follow");
        body_.assign(rest.begin(), rest.begin() + bodySize);
        used = bodySize;
    }
    trailing_.assign(rest.begin() + static_cast<std::ptrdiff_t>(used), rest.end());
    try {
        ramOffset_ = FindFceuRam(body_, FceuChunks::InCpuSection);
    } catch (const CoreStateError& e) {
        throw bad(e.what());
    }
}

std::span<const std::uint8_t, kNesRamSize> FCEUXState::Ram() const {
    return std::span<const std::uint8_t, kNesRamSize>(body_.data() + ramOffset_, kNesRamSize);
}

std::uint8_t FCEUXState::Ram(std::int32_t address) const {
    return Ram()[RamIndex(address)];
}

std::optional<std::int64_t> FCEUXState::RamFileOffset() const {
    if (compressed_)
        return std::nullopt;
    return static_cast<std::int64_t>(kHeaderSize + ramOffset_);
}

std::vector<std::uint8_t> FCEUXState::WithRam(std::span<const RamByte> changes) const {
    std::vector<std::uint8_t> body = body_;
    for (const RamByte& change : changes)
        body[ramOffset_ + RamIndex(change.address)] = change.value;
    std::vector<std::uint8_t> file(header_.begin(), header_.end());
    if (!compressed_) {
        file.insert(file.end(), body.begin(), body.end());
    } else {
        const std::vector<std::uint8_t> packed = DeflateStream(body, kCompressionLevel);
        file.insert(file.end(), packed.begin(), packed.end());
        PutLe32(&file[12], static_cast<std::uint32_t>(packed.size()));
    }
    file.insert(file.end(), trailing_.begin(), trailing_.end());
    return file;
}

namespace {

std::unique_ptr<StateImage> ParseFCEUX(std::span<const std::uint8_t> file,
                                       const std::string& fileName) {
    return std::make_unique<FCEUXState>(file, fileName);
}

// FCEUX's "FCSX", or an old FCE Ultra state, which gets its own refusal; "FCS" and 255 is
// FCEUmm's core state.
bool CarriesFCEUX(std::span<const std::uint8_t> file) {
    return Begins(file, "FCS") && !Begins(file, "FCS\xFF");
}

} // namespace

const StateFormat kFCEUXFormat{FCEUXState::kMaxFileSize, &ParseFCEUX, &CarriesFCEUX};

} // namespace shellforge
