#include "savestate/formats/MednafenState.h"

#include "savestate/Bytes.h"
#include "savestate/UnpackedState.h"

#include <zlib.h>

#include <algorithm>
#include <cctype>
#include <new>
#include <optional>
#include <set>
#include <utility>

namespace shellforge {
namespace {

constexpr std::size_t kHeaderSize = 32;
constexpr std::size_t kSectionHeaderSize = 36; // name, size
constexpr std::uint32_t kBigEndian = 0x80000000;
// A plain state's bytes, or a gzip file's, and room for what follows them.
constexpr std::size_t kMaxFileSize = std::size_t{2} * kMaxMednafenStateSize;
// filesys.state_comp_level's default; Mednafen reads any level.
constexpr int kCompressionLevel = 6;

// The versions whose layout we checked in Mednafen's source history (src/state.cpp and
// src/nes/x6502.cpp of each release from 0.9.26 to 1.32.1; the few point releases missing from
// it lie between releases of the same layout): 0.9.26 to 0.9.39.1, numbered 0x926 to 0x939, and
// 0.9.39.2 to 1.32.1, numbered 0x00093902 to 0x00103201. All write the same header, sections and
// variables, with the RAM as "RAM" in "CPU". Mednafen itself loads any number from 0x900 on; a
// state of any other version is refused rather than guessed at.
bool KnownVersion(std::uint32_t version) {
    return (version >= 0x926 && version <= 0x939) ||
           (version >= 0x00093902 && version <= 0x00103201);
}

// A section's or variable's name as Mednafen compares it: up to its first NUL.
std::string CName(const std::uint8_t* name, std::size_t size) {
    const auto* end = std::find(name, name + size, std::uint8_t{0});
    return std::string(name, end);
}

// A name for a message: its printable letters, quoted.
std::string Shown(const std::string& name) {
    std::string text;
    for (const char c : name)
        text += std::isprint(static_cast<unsigned char>(c)) ? c : '?';
    return '"' + text + '"';
}

// By hand: snprintf would link a whole printf into the .exe.
std::string Hex(std::uint32_t value) {
    std::string text = "0x00000000";
    for (std::size_t i = text.size(); value != 0; value >>= 4)
        text[--i] = "0123456789ABCDEF"[value & 0xF];
    return text;
}

bool IsGzip(std::span<const std::uint8_t> file) {
    return file.size() >= 2 && file[0] == 0x1F && file[1] == 0x8B;
}

// A zlib stream, ended with the function that ends its kind.
template <int (*End)(z_streamp)> class ZStream {
public:
    ZStream() = default;
    ~ZStream() {
        if (live_)
            End(&stream_);
    }
    ZStream(const ZStream&) = delete;
    ZStream& operator=(const ZStream&) = delete;
    void Started(int result) {
        if (result != Z_OK)
            throw std::bad_alloc(); // with valid arguments, only memory can run out
        live_ = true;
    }
    z_stream* operator->() { return &stream_; }
    z_stream* get() { return &stream_; }

private:
    z_stream stream_{};
    bool live_ = false;
};
using Inflater = ZStream<inflateEnd>;
using Deflater = ZStream<deflateEnd>;

// Unpacks the gzip member at the start of input. The output grows with what the stream really
// holds, up to the bound. Returns the data and how much of input the member took.
std::pair<std::vector<std::uint8_t>, std::size_t> Gunzip(std::span<const std::uint8_t> input,
                                                         const std::string& fileName) {
    auto bad = [&](const std::string& problem) { return EBadMednafenState(fileName, problem); };
    constexpr std::size_t kStep = 256 * 1024;
    // One byte past the bound shows data that is too long.
    constexpr std::size_t kRoom = std::size_t{kMaxMednafenStateSize} + 1;
    Inflater stream;
    stream.Started(inflateInit2(stream.get(), 16 + MAX_WBITS));
    stream->next_in = const_cast<Bytef*>(input.data());
    stream->avail_in = static_cast<uInt>(input.size());
    std::vector<std::uint8_t> data;
    int result = Z_OK;
    while (result == Z_OK) {
        if (stream->avail_out == 0) {
            const std::size_t done = data.size();
            if (done == kRoom)
                break;
            data.resize(std::min(kRoom, done + std::max(kStep, done)));
            stream->next_out = data.data() + done;
            stream->avail_out = static_cast<uInt>(data.size() - done);
        }
        result = inflate(stream.get(), Z_NO_FLUSH);
    }
    if (stream->total_out > kMaxMednafenStateSize)
        throw bad("its compressed data unpacks to more than any save state holds");
    if (result == Z_MEM_ERROR)
        throw std::bad_alloc();
    // With room left for output, only a lack of input stops the stream short of its end.
    if (result == Z_BUF_ERROR)
        throw bad("its compressed data is cut short");
    if (result != Z_STREAM_END)
        throw bad(std::string("its compressed data is damaged") +
                  (stream->msg ? std::string(": ") + stream->msg : std::string()));
    data.resize(stream->total_out);
    return {std::move(data), input.size() - stream->avail_in};
}

std::vector<std::uint8_t> Gzip(std::span<const std::uint8_t> data) {
    Deflater stream;
    stream.Started(deflateInit2(stream.get(), kCompressionLevel, Z_DEFLATED, 16 + MAX_WBITS, 8,
                                Z_DEFAULT_STRATEGY));
    std::vector<std::uint8_t> packed(deflateBound(stream.get(), static_cast<uLong>(data.size())));
    stream->next_in = const_cast<Bytef*>(data.data());
    stream->avail_in = static_cast<uInt>(data.size());
    stream->next_out = packed.data();
    stream->avail_out = static_cast<uInt>(packed.size());
    // With room for the worst case, one call finishes the stream.
    if (deflate(stream.get(), Z_FINISH) != Z_STREAM_END)
        throw std::bad_alloc();
    packed.resize(stream->total_out);
    return packed;
}

// Checks the header and walks the sections, and the variables of "CPU", to the one RAM.
// Returns where the RAM lies in state.
std::size_t FindRam(std::span<const std::uint8_t> state, bool compressed,
                    const std::string& fileName) {
    auto bad = [&](const std::string& problem) { return EBadMednafenState(fileName, problem); };
    const std::string data = compressed ? "its unpacked data" : "it";
    if (Begins(state, "MEDNAFENSVESTATE"))
        throw bad("it was saved by a Mednafen older than 0.9, whose layout Shellforge does not "
                  "know");
    if (!Begins(state, "MDFNSVST"))
        throw bad(data + (compressed ? " does" : " is not gzip-compressed and does") +
                  " not begin with MDFNSVST");
    if (state.size() < kHeaderSize)
        throw bad(data + " ends inside the 32-byte header");
    const std::uint32_t version = Le32(&state[16]);
    const std::uint32_t lengthField = Le32(&state[20]);
    const std::uint32_t length = lengthField & ~kBigEndian;
    if (!KnownVersion(version))
        throw bad("it was saved by a version of Mednafen (" + Hex(version) +
                  ") whose layout Shellforge does not know");
    if (lengthField & kBigEndian)
        throw bad("it was saved on a big-endian computer, whose states Shellforge does not read");
    if (length < kHeaderSize)
        throw bad("its header states a length of " + std::to_string(length) +
                  " bytes, less than the header itself");
    if (length > kMaxMednafenStateSize)
        throw bad("its header states a length of " + std::to_string(length) +
                  " bytes, more than any save state holds");
    if (length > state.size())
        throw bad("it is cut short: its header states " + std::to_string(length) +
                  " bytes, and only " + std::to_string(state.size()) + " are there");
    // Mednafen reads the state's length and no more; what may follow is not ours to walk.
    state = state.first(length);

    const std::uint64_t preview = std::uint64_t{Le32(&state[24])} * Le32(&state[28]) * 3;
    if (preview > length - kHeaderSize)
        throw bad("its preview image runs past the end of the state");
    std::size_t at = kHeaderSize + static_cast<std::size_t>(preview);
    std::set<std::string> sections;
    std::optional<std::size_t> ram;
    bool cpu = false;
    while (at < state.size()) {
        if (state.size() - at < kSectionHeaderSize)
            throw bad("it ends inside a section header");
        const std::string name = CName(&state[at], 32);
        const std::uint32_t size = Le32(&state[at + 32]);
        at += kSectionHeaderSize;
        if (size > state.size() - at)
            throw bad("its section " + Shown(name) + " runs past the end of the state");
        // Mednafen refuses such a state, whichever section it is.
        if (!sections.insert(name).second)
            throw bad("it holds the section " + Shown(name) + " twice");
        const std::size_t end = at + size;
        cpu = cpu || name == "CPU";
        while (name == "CPU" && at < end) {
            const std::size_t nameSize = state[at];
            if (end - at < 1 + nameSize + 4)
                throw bad("its section \"CPU\" ends inside a variable's header");
            const std::string variable = CName(&state[at + 1], nameSize);
            const std::uint32_t variableSize = Le32(&state[at + 1 + nameSize]);
            at += 1 + nameSize + 4;
            if (variableSize > end - at)
                throw bad("the variable " + Shown(variable) +
                          " of its section \"CPU\" runs past the section's end");
            if (variable == "RAM") {
                if (ram)
                    throw bad("its section \"CPU\" holds the variable \"RAM\" twice");
                if (variableSize != kNesRamSize)
                    throw bad("its RAM is " + std::to_string(variableSize) +
                              " bytes long instead of the NES's 2 KB");
                ram = at;
            }
            at += variableSize;
        }
        at = end;
    }
    if (!cpu)
        throw bad("it holds no section \"CPU\", so it is not a state of the NES");
    if (!ram)
        throw bad("its section \"CPU\" holds no variable \"RAM\", so it is not a state of the NES");
    return *ram;
}

std::unique_ptr<StateImage> Parse(std::span<const std::uint8_t> file, const std::string& fileName) {
    if (file.size() > kMaxFileSize)
        throw EBadMednafenState(fileName, MoreThanAnyStateHolds(kMaxFileSize));
    if (!IsGzip(file)) {
        std::vector<std::uint8_t> state(file.begin(), file.end());
        const std::size_t ram = FindRam(state, false, fileName);
        return std::make_unique<UnpackedState>(std::move(state), ram);
    }
    auto [state, used] = Gunzip(file, fileName);
    const std::size_t ram = FindRam(state, true, fileName);
    // Mednafen's own states are one gzip member; anything after it is kept as it is.
    std::vector<std::uint8_t> trailing(file.begin() + static_cast<std::ptrdiff_t>(used),
                                       file.end());
    return std::make_unique<UnpackedState>(
        std::move(state), ram,
        [trailing = std::move(trailing)](std::span<const std::uint8_t> bytes) {
            std::vector<std::uint8_t> packed = Gzip(bytes);
            packed.insert(packed.end(), trailing.begin(), trailing.end());
            return packed;
        });
}

// A gzip file, a plain state, or one older than 0.9, which gets its own refusal.
bool Carries(std::span<const std::uint8_t> file) {
    return IsGzip(file) || Begins(file, "MDFNSVST") || Begins(file, "MEDNAFENSVESTATE");
}

} // namespace

const StateFormat kMednafenFormat{kMaxFileSize, Parse, Carries};

} // namespace shellforge
