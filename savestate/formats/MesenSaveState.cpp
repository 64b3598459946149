/*
 * Turns a Mesen save state into a StateImage, chosen by its first three bytes: "MSS" for Mesen 2's
 * layout, "MST" for the old Mesen's. For Mesen 2, HeaderReader steps through the header fields in
 * order: the optional SHA-1, the console type, a screenshot that must unpack, and the name. Then
 * it reads the body's flag. A packed body is inflated and searched by FindRam, and Mesen2Packer
 * keeps the file so that a changed body can be deflated back between the untouched header and the
 * trailing bytes. A plain body, and an old .mst walked by FindMesenRam, keep the whole file, with
 * the RAM edited in place at an offset into it.
 */
#include "savestate/formats/MesenSaveState.h"

#include "savestate/Bytes.h"
#include "savestate/FormatError.h"
#include "savestate/formats/MesenCoreState.h"
#include "savestate/UnpackedState.h"
#include "savestate/Zlib.h"

#include <cstring>
#include <iterator>
#include <optional>
#include <stdexcept>
#include <string_view>
#include <utility>

namespace shellforge {
namespace {

constexpr std::size_t kMagicSize = 3;
constexpr std::uint32_t kOldFormat = 3; // with the SHA-1 that Mesen 2 skips
constexpr std::uint32_t kFormat = 4;
constexpr std::size_t kShaSize = 40;
// This is index 2 of the names table in ConsoleName.
constexpr std::uint32_t kNes = 2;
// Mesen 2 reads no packed screenshot larger; the NES's own is 256 x 240 16-bit pixels.
constexpr std::uint32_t kMaxScreenshotSize = 2u << 20;
constexpr std::uint8_t kPlain = 0;
constexpr std::uint8_t kPacked = 1;
constexpr std::string_view kRamKey = "memoryManager.internalRam";
// The level Mesen 2 packs its bodies at; it reads any.
constexpr int kCompressionLevel = 1;

// Type values index kNames in order, so 2 gives "the NES"; a value past the table, such as 7, is
// shown as "console type 7".
std::string ConsoleName(std::uint32_t type) {
    constexpr const char* kNames[] = {"SNES",          "Game Boy",         "NES",       "PC Engine",
                                      "Master System", "Game Boy Advance", "WonderSwan"};
    if (type < std::size(kNames))
        return std::string("the ") + kNames[type];
    return "console type " + std::to_string(type);
}

// A key for a message: keys are printable ASCII already, a long one is cut.
std::string Shown(std::string_view key) {
    // A 100-character key is shown as its first 60 characters followed by "..." inside the quotes.
    constexpr std::size_t kLongest = 60;
    if (key.size() > kLongest)
        return '"' + std::string(key.substr(0, kLongest)) + "...\"";
    return '"' + std::string(key) + '"';
}

using Mesen2Problem = Problem<EBadMesenSaveState>;

// Reads the fields before the body in order, each checked against the end of the file.
class HeaderReader {
public:
    HeaderReader(std::span<const std::uint8_t> file, const Mesen2Problem& fail)
        : file_(file), fail_(fail) {}

    // Unlike U32 and Bytes, U8 takes the whole message as given rather than building one from a
    // field name.
    std::uint8_t U8(const std::string& problem) {
        if (at_ == file_.size())
            fail_(problem);
        return file_[at_++];
    }
    std::uint32_t U32(const std::string& what) {
        // Comparing what is left, rather than at_ + 4, keeps the arithmetic from wrapping, since
        // at_ only moves past bytes already checked to be there.
        if (file_.size() - at_ < 4)
            fail_("it ends inside its " + what);
        const std::uint32_t value = Le32(&file_[at_]);
        at_ += 4;
        return value;
    }
    std::span<const std::uint8_t> Bytes(std::size_t size, const std::string& what) {
        if (size > file_.size() - at_)
            fail_("its " + what + " runs past the end of the file");
        const auto bytes = file_.subspan(at_, size);
        at_ += size;
        return bytes;
    }
    std::size_t At() const { return at_; }

private:
    std::span<const std::uint8_t> file_;
    const Mesen2Problem& fail_;
    // This starts past the magic that ParseMesenSaveState has already matched, so At() gives
    // positions in the whole file.
    std::size_t at_ = kMagicSize;
};

// All five u32 fields are read before any size is judged, so a file that ends inside this header
// is reported as cut short first.
void CheckScreenshot(HeaderReader& header, const Mesen2Problem& fail) {
    const std::uint32_t size = header.U32("screenshot's header");
    for (int field = 0; field < 3; ++field) // width, height, scale
        header.U32("screenshot's header");
    const std::uint32_t packedSize = header.U32("screenshot's header");
    if (size > kMaxScreenshotSize)
        fail("its screenshot is stated as " + std::to_string(size) +
             " bytes, more than a screen holds");
    if (packedSize > kMaxScreenshotSize)
        fail("its screenshot's packed size is stated as " + std::to_string(packedSize) +
             " bytes, more than Mesen 2 reads");
    // Mesen 2 refuses a state whose screenshot does not unpack.
    const InflatedStream screenshot = InflateStream(header.Bytes(packedSize, "screenshot"), size);
    if (const std::string problem = InflateProblem(
            screenshot, "its screenshot", "the " + std::to_string(size) + " bytes it states");
        !problem.empty())
        fail(problem);
}

std::vector<std::uint8_t> Unpack(std::span<const std::uint8_t> packed, std::uint32_t size,
                                 const Mesen2Problem& fail) {
    // A stream that inflates cleanly can still come out at another length, which the size check
    // below catches separately.
    InflatedStream body = InflateStream(packed, size);
    if (const std::string problem = InflateProblem(
            body, "its packed body", "the " + std::to_string(size) + " bytes it states");
        !problem.empty())
        fail(problem);
    // Mesen 2 refuses a body that unpacks to any other size.
    if (body.bytes.size() != size)
        fail("its packed body unpacks to " + std::to_string(body.bytes.size()) +
             " bytes, not the " + std::to_string(size) + " it states");
    return std::move(body.bytes);
}

// Walks the records as Mesen 2 reads them and returns where the RAM record's value lies.
std::size_t FindRam(std::span<const std::uint8_t> body, const Mesen2Problem& fail) {
    // A plain body with nothing after the flag byte ends up here.
    if (body.empty())
        fail("its body holds no records");
    std::optional<std::size_t> ram;
    std::size_t at = 0;
    while (at < body.size()) {
        const auto* start = body.data() + at;
        // The search is bounded by the bytes left, so a key with no NUL fails instead of reading
        // past the body.
        const auto* nul = static_cast<const std::uint8_t*>(std::memchr(start, 0, body.size() - at));
        if (!nul)
            fail("its body ends inside a record's key");
        const std::string_view key(reinterpret_cast<const char*>(start),
                                   static_cast<std::size_t>(nul - start));
        if (key.empty())
            fail("its body has a record at byte " + std::to_string(at) + " without a key");
        // Where char is signed, bytes from 128 up are negative and fail the first test, so any
        // byte outside 33 to 126 is refused.
        for (const char c : key)
            if (c <= ' ' || c >= 127)
                fail("its body has a record at byte " + std::to_string(at) +
                     " whose key is not printable text");
        at += key.size() + 1;
        // For example, the key "ab" at byte 0 moves at to 3, and the four size bytes must then fit
        // in what is left after byte 3.
        if (body.size() - at < 4)
            fail("its record " + Shown(key) + " ends inside its size");
        const std::uint32_t size = Le32(&body[at]);
        at += 4;
        // Comparing against what is left keeps at += size below from passing the end of the body.
        if (size > body.size() - at)
            fail("its record " + Shown(key) + " runs past the end of the body");
        // Only the RAM record is checked for duplicates and size; other keys may repeat freely.
        if (key == kRamKey) {
            if (ram)
                fail("its body holds the record " + Shown(kRamKey) + " twice");
            if (size != kNesRamSize)
                fail("its record " + Shown(kRamKey) + " is " + std::to_string(size) +
                     " bytes long instead of the NES's 2 KB");
            // This is an offset into the span FindRam was given: the unpacked vector for a packed
            // state, or the bytes after the flag for a plain one.
            ram = at;
        }
        at += size;
    }
    if (!ram)
        fail("its body holds no record " + Shown(kRamKey) + ", the NES's RAM");
    return *ram;
}

// How a packed body goes back into its file: the header, screenshot and name stay byte for
// byte, and what followed the old stream follows the new one.
class Mesen2Packer {
public:
    // The file is copied so that the packer stays valid after the caller's span is gone.
    Mesen2Packer(std::span<const std::uint8_t> file, const std::string& fileName,
                 std::size_t bodyAt, std::size_t trailingAt)
        : file_(file.begin(), file.end()), fileName_(fileName), bodyAt_(bodyAt),
          trailingAt_(trailingAt) {}

    std::vector<std::uint8_t> operator()(std::span<const std::uint8_t> body) const {
        const std::vector<std::uint8_t> packed = DeflateStream(body, kCompressionLevel);
        // A body that hardly packs may grow past what Mesen 2 reads; then nothing is written.
        const std::size_t size = bodyAt_ + 9 + packed.size() + (file_.size() - trailingAt_);
        // The >= follows the parser's own limit, so a packed size of exactly kMesen2MaxBodySize is
        // refused as well.
        if (packed.size() >= kMesen2MaxBodySize)
            throw EBadMesenSaveState(fileName_, "its body, packed again, would be " +
                                                    std::to_string(packed.size()) +
                                                    " bytes, more than Mesen 2 reads");
        if (size > kMesenSaveStateMaxFileSize)
            throw EBadMesenSaveState(fileName_, "with its body packed again, it would be " +
                                                    std::to_string(size) +
                                                    " bytes long, larger than any save state");
        // The flag and the unpacked size stay; the packed size follows the new stream.
        std::vector<std::uint8_t> file(file_.begin(),
                                       file_.begin() + static_cast<std::ptrdiff_t>(bodyAt_ + 9));
        // Offset 5 skips the flag byte and the unpacked size, and lands on the packed size.
        PutLe32(&file[bodyAt_ + 5], static_cast<std::uint32_t>(packed.size()));
        file.insert(file.end(), packed.begin(), packed.end());
        file.insert(file.end(), file_.begin() + static_cast<std::ptrdiff_t>(trailingAt_),
                    file_.end());
        return file;
    }

private:
    std::vector<std::uint8_t> file_;
    std::string fileName_;
    std::size_t bodyAt_;     // where the flag byte lies
    std::size_t trailingAt_; // where a packed body's stated size ends
};

std::unique_ptr<StateImage> ParseMesen2(std::span<const std::uint8_t> file,
                                        const std::string& fileName) {
    const Mesen2Problem fail(fileName);
    HeaderReader header(file, fail);
    // The emulator version is read only to move past it.
    header.U32("header"); // the emulator's version: a newer Mesen 2 still writes this layout
    const std::uint32_t format = header.U32("header");
    if (format != kOldFormat && format != kFormat)
        fail("it is in format " + std::to_string(format) +
             " of Mesen 2's save states, and Shellforge reads formats 3 and 4 only");
    // The SHA-1 is skipped without being checked.
    if (format == kOldFormat)
        header.Bytes(kShaSize, "header");
    const std::uint32_t console = header.U32("header");
    if (console != kNes)
        fail("it is a state of " + ConsoleName(console) + ", not of the NES");
    CheckScreenshot(header, fail);
    // The inner call reads the length first, and Bytes then skips that many name bytes.
    header.Bytes(header.U32("ROM name's length"), "ROM name");

    // The flag byte's position is kept because Mesen2Packer copies the file up to it and its two
    // sizes.
    const std::size_t bodyAt = header.At();
    const std::uint8_t flag = header.U8("it ends before its body");
    if (flag != kPlain && flag != kPacked)
        fail("its body's flag is " + std::to_string(flag) +
             ", where Mesen 2 writes 0 for a plain body and 1 for a packed one");
    if (flag == kPacked) {
        const std::uint32_t size = header.U32("body's sizes");
        const std::uint32_t packedSize = header.U32("body's sizes");
        // Both sizes are refused before inflating, so no inflate is ever asked for 10 MiB or more.
        if (size >= kMesen2MaxBodySize)
            fail("its body's size is stated as " + std::to_string(size) +
                 " bytes, more than Mesen 2 reads");
        if (packedSize >= kMesen2MaxBodySize)
            fail("its packed body's size is stated as " + std::to_string(packedSize) +
                 " bytes, more than Mesen 2 reads");
        std::vector<std::uint8_t> body =
            Unpack(header.Bytes(packedSize, "packed body"), size, fail);
        const std::size_t ram = FindRam(body, fail);
        // Mesen 2 reads no further; what follows is kept as it is.
        return std::make_unique<UnpackedState>(std::move(body), ram,
                                               Mesen2Packer(file, fileName, bodyAt, header.At()));
    }
    // A plain body runs to the end of the file, less the flag byte. For example, a 30000-byte file
    // with bodyAt 1000 gives 28999.
    const std::size_t size = file.size() - bodyAt - 1;
    if (size >= kMesen2MaxBodySize)
        fail("its body is " + std::to_string(size) + " bytes, more than any save state holds");
    // Adding back bodyAt + 1 turns FindRam's body-relative offset into a file offset. No packer is
    // passed, because the RAM is edited in place.
    const std::size_t ram = bodyAt + 1 + FindRam(file.subspan(bodyAt + 1), fail);
    return std::make_unique<UnpackedState>(std::vector<std::uint8_t>(file.begin(), file.end()),
                                           ram);
}

// An old Mesen .mst: nothing in it is packed, so the RAM is edited in place.
std::unique_ptr<StateImage> ParseMesenStandalone(std::span<const std::uint8_t> file,
                                                 const std::string& fileName) {
    try {
        // Passing Standalone lets FindMesenRam name a RetroArch core state as such when its walk
        // fails.
        const std::size_t ram = FindMesenRam(file, MesenHeader::Standalone);
        return std::make_unique<UnpackedState>(std::vector<std::uint8_t>(file.begin(), file.end()),
                                               ram);
    } catch (const CoreStateError& error) {
        // The walk's message is kept and attached to the file's name.
        throw EBadMesenSaveState(fileName, error.what());
    }
}

// Whether the file begins with MSS or MST.
bool CarriesMesenSaveState(std::span<const std::uint8_t> file) {
    // Any file with either magic is claimed here, even one the parser later refuses.
    return Begins(file, "MSS") || Begins(file, "MST");
}

} // namespace

std::unique_ptr<StateImage> ParseMesenSaveState(std::span<const std::uint8_t> file,
                                                const std::string& fileName) {
    // The size bound is applied before either layout is read.
    if (file.size() > kMesenSaveStateMaxFileSize)
        throw EBadMesenSaveState(fileName, MoreThanAnyStateHolds(kMesenSaveStateMaxFileSize));
    if (Begins(file, "MSS"))
        return ParseMesen2(file, fileName);
    if (Begins(file, "MST"))
        return ParseMesenStandalone(file, fileName);
    throw EBadMesenSaveState(
        fileName,
        "it begins with neither MSS, as Mesen 2's states do, nor MST, as the old Mesen's do");
}

// This ties the file-size bound, the parser and the magic check into one format entry.
const StateFormat kMesenSaveStateFormat{kMesenSaveStateMaxFileSize, ParseMesenSaveState,
                                        CarriesMesenSaveState};

} // namespace shellforge
