/*
 * Reads a RetroArch save state down to the NES core's RAM. An RZIP file is first inflated chunk by
 * chunk into one buffer, and a RASTATE buffer is walked to its MEM block. The core is then picked
 * by the first bytes of what was found, and that core's own finder gives the RAM's offset.
 * ParseRetroArchState runs these steps in that order and hands the whole buffer and the RAM's
 * offset to UnpackedState. For an RZIP file it also hands a function that packs the changed buffer
 * again with the header, chunk size and trailing bytes that were read. A core finder's error
 * becomes the RetroArch error, with the core's name in front of it.
 */
#include "savestate/formats/RetroArchState.h"

#include "savestate/Bytes.h"
#include "savestate/FormatError.h"
#include "savestate/formats/FceummState.h"
#include "savestate/formats/MesenCoreState.h"
#include "savestate/formats/NestopiaState.h"
#include "savestate/formats/QuickNesState.h"
#include "savestate/UnpackedState.h"
#include "savestate/Zlib.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <string_view>

namespace shellforge {
namespace {

constexpr char kRzipMagic[] = "#RZIPv";
// Magic, version, '#', chunk size and data size: 6 + 1 + 1 + 4 + 8 = 20 bytes.
constexpr std::size_t kRzipHeaderSize = 20;
constexpr std::size_t kRzipChunkHeaderSize = 4;
constexpr std::uint8_t kRzipVersion = 1;
// rzip_stream.c's RZIP_COMPRESSION_LEVEL.
constexpr int kRzipLevel = 6;

constexpr char kRastateMagic[] = "RASTATE";
constexpr std::size_t kRastateHeaderSize = 8;
constexpr std::uint8_t kRastateVersion = 1;
constexpr std::size_t kBlockHeaderSize = 8;
constexpr char kMemBlock[] = "MEM ";
constexpr char kEndBlock[] = "END ";

const std::string kOnlyCores =
    "only states of RetroArch's Nestopia, FCEUmm, QuickNES and Mesen cores can be edited";

// The cores whose states can be edited, told apart by their state's first bytes.
struct Core {
    const char* name;
    std::string_view magic;
    // Where RAM address 0 lies in the core's bytes. Throws CoreStateError.
    std::size_t (*findRam)(std::span<const std::uint8_t> state);
};
// CoreOf takes the first entry whose magic fits, but none of these four magics begins another, so
// their order does not change the result.
constexpr Core kCores[] = {
    {"Nestopia", {"NST\x1a", 4}, FindNestopiaCoreRam},
    {"FCEUmm", {"FCS\xFF", 4}, FindFceummRam},
    {"QuickNES", {"NESS", 4}, FindQuickNesRam},
    {"Mesen", {"MST", 3}, FindMesenCoreRam},
};

const Core* CoreOf(std::span<const std::uint8_t> state) {
    for (const Core& core : kCores)
        if (Begins(state, core.magic))
            return &core;
    return nullptr;
}

using RetroArchProblem = Problem<EBadRetroArchState>;

struct Unpacked {
    std::vector<std::uint8_t> header;
    std::vector<std::uint8_t> data;
    // Kept from the header so that Pack cuts the changed data into chunks of the same size.
    std::uint32_t chunkSize = 0;
    std::vector<std::uint8_t> trailing; // after the last chunk; RetroArch never reads it
};

std::string ChunkAt(std::size_t at) {
    return "its compressed chunk at offset " + std::to_string(at);
}

// Reads the chunks until they give the size the header states, as rzipstream_read does.
Unpacked Unpack(std::span<const std::uint8_t> file, const RetroArchProblem& fail) {
    if (file.size() < kRzipHeaderSize)
        fail("its RZIP header is cut short");
    // Byte 6 follows the 6-byte magic "#RZIPv", which the caller has already matched.
    if (file[6] != kRzipVersion)
        fail("its RZIP version is " + std::to_string(file[6]) + ", and only version 1 can be read");
    if (file[7] != '#')
        fail("its RZIP header is damaged");
    Unpacked unpacked;
    unpacked.header.assign(file.begin(), file.begin() + kRzipHeaderSize);
    unpacked.chunkSize = Le32(&file[8]);
    const std::uint64_t total = Le64(&file[12]);
    if (unpacked.chunkSize == 0)
        fail("its RZIP header states a chunk size of 0 bytes");
    if (total == 0)
        fail("its RZIP header states 0 bytes of data");
    // Bounding total here also keeps the cast to size_t below from losing bits, and keeps the
    // growing buffer within a state's size.
    if (total > kRetroArchMaxFileSize)
        fail("its RZIP header states " + std::to_string(total) +
             " bytes of data, more than any save state holds");

    std::vector<std::uint8_t>& data = unpacked.data;
    std::size_t at = kRzipHeaderSize;
    // Each chunk is limited to what is left, so the loop ends with data exactly total bytes long.
    while (data.size() < total) {
        const std::size_t left = static_cast<std::size_t>(total) - data.size();
        if (at == file.size())
            fail("its compressed data unpacks to " + std::to_string(data.size()) +
                 " bytes instead of the " + std::to_string(total) + " bytes its header states");
        if (file.size() - at < kRzipChunkHeaderSize)
            fail("its compressed data ends inside a chunk header");
        const std::uint32_t size = Le32(&file[at]);
        if (size == 0)
            fail(ChunkAt(at) + " is empty");
        if (size > file.size() - at - kRzipChunkHeaderSize)
            fail(ChunkAt(at) + " runs past the end of the file");
        // For example, with a total of 300000 and a chunk size of 131072, the third chunk may give
        // at most 300000 - 262144 = 37856 bytes.
        const std::size_t limit = std::min<std::size_t>(unpacked.chunkSize, left);
        const InflatedStream chunk =
            InflateStream(file.subspan(at + kRzipChunkHeaderSize, size), limit);
        // A last chunk that holds more than the data's stated size is the whole data's fault.
        if (chunk.end == InflatedStream::End::TooLong && limit != unpacked.chunkSize)
            fail("its compressed data unpacks to more than the " + std::to_string(total) +
                 " bytes its header states");
        if (const std::string problem = InflateProblem(
                chunk, ChunkAt(at),
                "its chunk size of " + std::to_string(unpacked.chunkSize) + " bytes");
            !problem.empty())
            fail(problem);
        // rzipstream_read_chunk refuses both.
        if (chunk.bytes.empty())
            fail(ChunkAt(at) + " unpacks to no bytes");
        if (chunk.used != size)
            fail(ChunkAt(at) + " holds " + std::to_string(size - chunk.used) +
                 " bytes after its zlib stream");
        data.insert(data.end(), chunk.bytes.begin(), chunk.bytes.end());
        at += kRzipChunkHeaderSize + size;
    }
    // The trailing bytes are kept as they are so that Pack can put them back after the new chunks.
    unpacked.trailing.assign(file.begin() + static_cast<std::ptrdiff_t>(at), file.end());
    return unpacked;
}

// The file again from the header that was read, as rzipstream_write and rzipstream_close write
// it: whole chunks, then the rest, each deflated on its own.
std::vector<std::uint8_t> Pack(const Unpacked& unpacked, std::span<const std::uint8_t> data) {
    std::vector<std::uint8_t> file = unpacked.header;
    // Only the data size field is rewritten; the magic, version, '#' and chunk size stay as they
    // were read.
    PutLe64(&file[12], data.size());
    // The data is cut into whole chunks, then a shorter last one: 300000 bytes at 131072 give
    // pieces of 131072, 131072 and 37856. Empty data writes no chunk.
    for (std::size_t at = 0; at < data.size(); at += unpacked.chunkSize) {
        const auto piece =
            data.subspan(at, std::min<std::size_t>(unpacked.chunkSize, data.size() - at));
        const std::vector<std::uint8_t> packed = DeflateStream(piece, kRzipLevel);
        // The 4-byte size is reserved first and filled in once the deflated size is known.
        file.resize(file.size() + kRzipChunkHeaderSize);
        PutLe32(&file[file.size() - kRzipChunkHeaderSize],
                static_cast<std::uint32_t>(packed.size()));
        file.insert(file.end(), packed.begin(), packed.end());
    }
    file.insert(file.end(), unpacked.trailing.begin(), unpacked.trailing.end());
    return file;
}

struct Span {
    std::size_t offset;
    std::size_t size;
};

// The MEM block, walked to as content_load_rastate1 does: blocks until "END " or the end of the
// data, each padded to a multiple of 8.
Span FindMem(std::span<const std::uint8_t> data, const RetroArchProblem& fail) {
    if (data.size() < kRastateHeaderSize)
        fail("its RASTATE header is cut short");
    // Byte 7 follows the 7-byte magic "RASTATE", which the caller has already matched.
    if (data[7] != kRastateVersion)
        fail("its RASTATE version is " + std::to_string(data[7]) +
             ", and only version 1 can be read");
    std::optional<Span> mem;
    std::size_t at = kRastateHeaderSize;
    while (at < data.size()) {
        if (data.size() - at < kBlockHeaderSize)
            fail("its data ends inside a block header");
        const std::uint8_t* id = &data[at];
        const std::uint32_t size = Le32(&data[at + 4]);
        const std::size_t begin = at + kBlockHeaderSize;
        // The header check above keeps begin within the data, so this subtraction cannot wrap.
        if (size > data.size() - begin)
            fail("its " + TagName(id) + " block runs past the end of the data");
        // An "END " block is checked against the data's end like any other block; no block after
        // it is read.
        if (std::memcmp(id, kEndBlock, 4) == 0)
            break;
        if (std::memcmp(id, kMemBlock, 4) == 0) {
            if (mem)
                fail("it holds more than one MEM block");
            mem = Span{begin, size};
        }
        // RetroArch stops just the same where a last block's padding is cut off.
        const std::size_t padded = (std::size_t{size} + 7) / 8 * 8;
        // A size of 13 is padded to 16. The min stops at the data's end rather than past it, so
        // the next test ends the loop.
        at = begin + std::min(padded, data.size() - begin);
    }
    if (!mem)
        fail("it holds no MEM block");
    return *mem;
}

// Whether the file is packed with RZIP, or begins with RASTATE or a known core's state.
bool CarriesRetroArchState(std::span<const std::uint8_t> file) {
    // Lets the format be recognised by its first bytes alone, without any parsing.
    return Begins(file, kRzipMagic) || Begins(file, kRastateMagic) || CoreOf(file);
}

} // namespace

std::unique_ptr<StateImage> ParseRetroArchState(std::span<const std::uint8_t> file,
                                                const std::string& fileName) {
    const RetroArchProblem fail(fileName);
    if (file.size() > kRetroArchMaxFileSize)
        fail(MoreThanAnyStateHolds(kRetroArchMaxFileSize));

    // RetroArch takes a file for RZIP by its magic, and any other file as it is.
    std::optional<Unpacked> unpacked;
    std::vector<std::uint8_t> data;
    if (Begins(file, kRzipMagic)) {
        unpacked = Unpack(file, fail);
        // The data is moved out so that the lambda below carries only the header, the chunk size
        // and the trailing bytes. The clear leaves the moved-from vector empty.
        data = std::move(unpacked->data);
        unpacked->data.clear();
    } else {
        data.assign(file.begin(), file.end());
    }

    const bool rastate = Begins(data, kRastateMagic);
    // Without RASTATE, the whole buffer is taken as the core's state.
    const Span state = rastate ? FindMem(data, fail) : Span{0, data.size()};
    const auto bytes = std::span(data).subspan(state.offset, state.size);
    const Core* core = CoreOf(bytes);
    // The two refusals differ only in the text they give, telling a RASTATE with a foreign core
    // apart from a file that is neither.
    if (!core && rastate)
        fail("its core's state is of another core; " + kOnlyCores);
    if (!core)
        fail("it begins with neither RASTATE nor a known core's state; " + kOnlyCores);

    std::size_t ram = 0;
    try {
        // The finder's offset is relative to the core's bytes; adding the MEM block's offset makes
        // it an offset into data, the buffer that UnpackedState keeps.
        ram = state.offset + core->findRam(bytes);
    } catch (const CoreStateError& e) {
        fail(std::string("in the ") + core->name + " core's state, " + e.what());
    }
    // A plain file's data is a copy of the whole file, so the RAM is edited in place and nothing
    // needs repacking.
    if (!unpacked)
        return std::make_unique<UnpackedState>(std::move(data), ram);
    return std::make_unique<UnpackedState>(
        std::move(data), ram, [rzip = std::move(*unpacked)](std::span<const std::uint8_t> changed) {
            return Pack(rzip, changed);
        });
}

// Registers the size bound, the parser and the check on the first bytes as one format.
const StateFormat kRetroArchFormat{kRetroArchMaxFileSize, ParseRetroArchState,
                                   CarriesRetroArchState};

} // namespace shellforge
