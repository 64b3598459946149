#include "savestate/formats/FCEUXState.h"

#include "savestate/Bytes.h"
#include "savestate/formats/FceuSections.h"
#include "savestate/UnpackedState.h"
#include "savestate/Zlib.h"

#include <zlib.h>

#include <cstring>
#include <utility>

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

// Checks the whole file and finds its RAM.
UnpackedState Read(std::span<const std::uint8_t> file, const std::string& fileName) {
    auto bad = [&](const std::string& problem) { return EBadFCEUXState(fileName, problem); };
    if (file.size() > FCEUXState::kMaxFileSize)
        throw bad(MoreThanAnyStateHolds(FCEUXState::kMaxFileSize));
    if (file.size() < 4 || std::memcmp(file.data(), "FCS", 3) != 0)
        throw bad("it does not begin with FCSX");
    if (file[3] != 'X')
        throw bad("it is in the old format of FCE Ultra; load it in FCEUX and save it again");
    if (file.size() < FCEUXState::kHeaderSize)
        throw bad("it ends inside its 16-byte header");
    const auto header = file.first(FCEUXState::kHeaderSize);
    const std::uint32_t bodySize = Le32(&header[4]);
    const std::uint32_t packedSize = Le32(&header[12]);
    if (bodySize > FCEUXState::kMaxBodySize)
        throw bad("its header states " + std::to_string(bodySize) +
                  " bytes of data, more than any save state holds");
    const auto rest = file.subspan(FCEUXState::kHeaderSize);
    auto ramIn = [&](std::span<const std::uint8_t> body) {
        try {
            return FindFceuRam(body, FceuChunks::InCpuSection);
        } catch (const CoreStateError& e) {
            throw bad(e.what());
        }
    };

    if (packedSize == kUncompressed) {
        if (bodySize > rest.size())
            throw bad("it is cut short: its header states " + std::to_string(bodySize) +
                      " bytes of data, and " + std::to_string(rest.size()) + " follow");
        const std::size_t ram = FCEUXState::kHeaderSize + ramIn(rest.first(bodySize));
        return UnpackedState(std::vector<std::uint8_t>(file.begin(), file.end()), ram);
    }
    if (packedSize > rest.size())
        throw bad("it is cut short: its header states " + std::to_string(packedSize) +
                  " bytes of compressed data, and " + std::to_string(rest.size()) + " follow");
    // Bytes inside the stated length after the stream's end are as ignored as those after it.
    auto [body, used] = Inflate(rest.first(packedSize), bodySize, fileName);
    const std::size_t ram = ramIn(body);
    // The header's compressed size follows the new stream; what followed the old one stays.
    return UnpackedState(
        std::move(body), ram,
        [header = std::vector<std::uint8_t>(header.begin(), header.end()),
         trailing = std::vector<std::uint8_t>(rest.begin() + static_cast<std::ptrdiff_t>(used),
                                              rest.end())](std::span<const std::uint8_t> body) {
            const std::vector<std::uint8_t> packed = DeflateStream(body, kCompressionLevel);
            std::vector<std::uint8_t> file = header;
            file.insert(file.end(), packed.begin(), packed.end());
            PutLe32(&file[12], static_cast<std::uint32_t>(packed.size()));
            file.insert(file.end(), trailing.begin(), trailing.end());
            return file;
        });
}

} // namespace

FCEUXState::FCEUXState(std::span<const std::uint8_t> file, const std::string& fileName)
    : UnpackedState(Read(file, fileName)) {}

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
