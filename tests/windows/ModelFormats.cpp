/*
 * Models each save-state format as a pair of functions: a reader that either finds the offset of
 * the NES's 2 KB RAM or returns the sentence that refuses the file, and a writer that builds a
 * random state, sometimes damaged in one way, along with the offset or refusal the reader must
 * give. For a packed format the reader returns the unpacked data as View::data and, as around, the
 * file's bytes outside the stream. kModelFormats ties each pair to a filter number that
 * ModelFormatAt looks up. ReaderDisagrees runs a writer's output through its reader and reports
 * any mismatch.
 */
#include "ModelFormats.h"

#include "CoreFiles.h"
#include "FCEUXFiles.h"
#include "MednafenFiles.h"
#include "Mesen2Files.h"
#include "MesenFiles.h"
#include "NestopiaFiles.h"

#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <new>
#include <set>
#include <sstream>
#include <stdexcept>

namespace shellforge::test::model {
namespace {

// The game's fields set now and then to the values that matter; random bytes elsewhere, or mostly
// zeros as a game's RAM often is, so that a packed RAM packs to sizes that differ by its bytes.
Bytes RandomRam(std::mt19937& rng) {
    // Sixty times in a hundred the random RAM becomes all zeros with at most 300 random bytes
    // scattered in it.
    Bytes ram = RandomBytes(rng, kRamSize);
    if (Chance(rng, 60)) {
        ram.assign(kRamSize, 0);
        for (int i = Uniform(rng, 0, 300); i > 0; --i)
            ram[Size(rng, 0, int(kRamSize) - 1)] = static_cast<std::uint8_t>(rng());
    }
    // At kGameRamMap's four code offsets and four amount offsets, the fields get edge values:
    // codes from 0 to 4, and amounts at either end of a byte's range, 0 or 255.
    for (std::size_t i = 0; i < 4; ++i) {
        if (Chance(rng, 75))
            ram[kGameRamMap.codes[i]] = static_cast<std::uint8_t>(Uniform(rng, 0, 4));
        if (Chance(rng, 20))
            ram[kGameRamMap.amounts[i]] = Chance(rng, 50) ? 0 : 255;
    }
    return ram;
}

// False when the bytes are too short to hold magic at at, so nothing is read past the end. Each
// char is cast to unsigned, so a magic byte such as 0xFF matches.
bool Begins(const Bytes& bytes, std::string_view magic, std::size_t at = 0) {
    return bytes.size() >= at + magic.size() &&
           std::equal(magic.begin(), magic.end(), bytes.begin() + static_cast<std::ptrdiff_t>(at),
                      [](char c, std::uint8_t b) { return static_cast<std::uint8_t>(c) == b; });
}

// Half-open range [from, to); the caller keeps to within bytes.
Bytes Part(const Bytes& bytes, std::size_t from, std::size_t to) {
    return Bytes(bytes.begin() + static_cast<std::ptrdiff_t>(from),
                 bytes.begin() + static_cast<std::ptrdiff_t>(to));
}

// ---- FCEUX -----------------------------------------------------------------------------------

constexpr std::size_t kFceuxHeaderSize = 16;
// 2048 bytes, the only RAM chunk size the walk accepts.
constexpr std::size_t kFceuxRamSize = 0x800;
// Stored in the header's packed-size field when the body follows uncompressed.
constexpr std::uint32_t kUncompressed = 0xFFFFFFFF;
// 32 MiB: a stated body size above it is refused before a buffer of that size is allocated.
constexpr std::uint32_t kMostBody = 32u << 20;

// What a file is as an FCEUX state: why it is not one, or its parts.
struct FceuxView {
    // When set, the other fields are partial and must not be used.
    std::optional<std::string> problem;
    bool compressed = false;
    Bytes body;
    std::size_t ramAt = 0;      // in the body
    std::size_t packedSize = 0; // as the header states it
    std::size_t streamSize = 0; // what the zlib stream really takes
    Bytes trailing;             // after the body or the stream, ignored by FCEUX
};

// Type 1 is the section whose chunks ReadFceux walks; every other type is named only by its
// number.
std::string SectionName(unsigned type) {
    return type == 1 ? "CPU section" : "section of type " + N(type);
}

// The walk of header, body, sections and the CPU section's chunks.
FceuxView ReadFceux(const Bytes& file) {
    FceuxView view;
    // Returns the partial view with its problem set, so each check can end the walk in one
    // statement.
    auto bad = [&view](std::string problem) {
        view.problem = std::move(problem);
        return view;
    };
    // The first three letters are checked apart from the fourth, so an old-format file gets its
    // own advice instead of the generic refusal.
    if (file.size() < 4 || file[0] != 'F' || file[1] != 'C' || file[2] != 'S')
        return bad("it does not begin with FCSX");
    if (file[3] != 'X')
        return bad("it is in the old format of FCE Ultra; load it in FCEUX and save it again");
    if (file.size() < kFceuxHeaderSize)
        return bad("it ends inside its 16-byte header");
    const std::uint32_t bodySize = Le32At(file, 4);
    const std::uint32_t packed = Le32At(file, 12);
    // Checked before anything is allocated, because out below is sized from bodySize.
    if (bodySize > kMostBody)
        return bad("its header states " + N(bodySize) +
                   " bytes of data, more than any save state holds");
    const std::size_t rest = file.size() - kFceuxHeaderSize;
    view.compressed = packed != kUncompressed;
    // For a plain body, used is the stated size. For a packed one it becomes the input zlib
    // consumed. Either way it marks where trailing bytes begin.
    std::size_t used = bodySize;
    if (view.compressed) {
        if (packed > rest)
            return bad("it is cut short: its header states " + N(packed) +
                       " bytes of compressed data, and " + N(rest) + " follow");
        // One byte more than stated shows a body that is too long.
        Bytes out(std::size_t{bodySize} + 1);
        z_stream stream{};
        // inflateInit can fail only for lack of memory or a library mismatch, so its failure is
        // thrown as bad_alloc instead of becoming a problem with the file.
        if (inflateInit(&stream) != Z_OK)
            throw std::bad_alloc();
        stream.next_in = const_cast<Bytef*>(file.data() + kFceuxHeaderSize);
        stream.avail_in = packed;
        stream.next_out = out.data();
        stream.avail_out = static_cast<uInt>(out.size());
        // One call with all the input and an output buffer one byte larger than stated.
        // Z_STREAM_END means the stream is complete. Z_BUF_ERROR means it needed more input or
        // more room.
        const int result = inflate(&stream, Z_FINISH);
        const std::size_t produced = stream.total_out;
        used = stream.total_in;
        // Taken before inflateEnd releases the stream.
        const std::string message =
            stream.msg ? stream.msg : "zlib error " + std::to_string(result);
        inflateEnd(&stream);
        // Tested first, because a stream that fills all bodySize + 1 bytes also ends in
        // Z_BUF_ERROR. With bodySize 100, a stream of 150 bytes stops at 101 and is reported as
        // too long, not cut short.
        if (produced > bodySize)
            return bad("its compressed data unpacks to more than the " + N(bodySize) +
                       " bytes its header states");
        if (result == Z_BUF_ERROR)
            return bad("its compressed data is cut short");
        if (result != Z_STREAM_END)
            return bad("its compressed data is damaged: " + message);
        // A complete stream that ends before bodySize bytes.
        if (produced != bodySize)
            return bad("its compressed data unpacks to " + N(produced) + " bytes, not the " +
                       N(bodySize) + " its header states");
        out.resize(bodySize);
        view.body = std::move(out);
        view.packedSize = packed;
        // streamSize can be less than packedSize when the stated length covers slack bytes after
        // the stream. FceuxRead reports that difference as unlike.
        view.streamSize = used;
    } else {
        if (bodySize > rest)
            return bad("it is cut short: its header states " + N(bodySize) +
                       " bytes of data, and " + N(rest) + " follow");
        view.body.assign(file.begin() + kFceuxHeaderSize,
                         file.begin() + static_cast<std::ptrdiff_t>(kFceuxHeaderSize + bodySize));
    }
    // Starts after the consumed stream, so slack inside the stated packed length lands in trailing
    // too.
    view.trailing.assign(file.begin() + static_cast<std::ptrdiff_t>(kFceuxHeaderSize + used),
                         file.end());
    const Bytes& body = view.body;
    std::optional<std::size_t> ram;
    // Each section is a type byte and a 32-bit size. With type 1 and size 20 at offset 0, its
    // chunks occupy bytes 5 to 24, and the next section starts at 25.
    for (std::size_t at = 0; at < body.size();) {
        if (body.size() - at < 5)
            return bad("its data ends inside a section header");
        const unsigned type = body[at];
        const std::size_t size = Le32At(body, at + 1);
        at += 5;
        if (size > body.size() - at)
            return bad("its " + SectionName(type) + " runs past the end of the data");
        const std::size_t end = at + size;
        // Only the CPU section is split into chunks, each a 4-byte name and a 32-bit size. Other
        // sections are skipped whole by at = end.
        while (type == 1 && at < end) {
            if (end - at < 8)
                return bad("its CPU section ends inside a chunk header");
            std::string name;
            // The name, kept for messages only, stops at the first NUL; unprintable bytes become
            // '?'.
            for (std::size_t i = 0; i < 4 && body[at + i]; ++i)
                name += body[at + i] >= 0x20 && body[at + i] < 0x7F ? char(body[at + i]) : '?';
            // Exactly the four bytes R, A, M and NUL, so "RAMX", "ram" or "RA" are passed over
            // like any other chunk.
            const bool isRam =
                std::equal(body.begin() + static_cast<std::ptrdiff_t>(at),
                           body.begin() + static_cast<std::ptrdiff_t>(at + 4), "RAM\0");
            const std::size_t chunkSize = Le32At(body, at + 4);
            at += 8;
            if (chunkSize > end - at)
                return bad("its chunk \"" + name + "\" runs past the end of the CPU section");
            if (isRam) {
                // A second RAM chunk is refused before its size is checked, so a 3-byte duplicate
                // also reads as two RAM chunks.
                if (ram)
                    return bad("it holds more than one RAM chunk");
                if (chunkSize != kFceuxRamSize)
                    return bad("its RAM chunk holds " + N(chunkSize) + " bytes instead of 2048");
                // The RAM's offset within the body, not the file.
                ram = at;
            }
            at += chunkSize;
        }
        // Needed for the sections that are not walked. After a CPU section's chunks, at already
        // equals end.
        at = end;
    }
    if (!ram)
        return bad("it holds no RAM chunk");
    view.ramAt = *ram;
    return view;
}

// compressBound gives room for any input, so compress2 cannot run out of space. The buffer is then
// cut to the size actually written. A level of -1 is zlib's default.
Bytes Packed(const Bytes& body, int level) {
    uLongf size = compressBound(static_cast<uLong>(body.size()));
    Bytes packed(size);
    if (compress2(packed.data(), &size, body.data(), static_cast<uLong>(body.size()), level) !=
        Z_OK)
        throw std::runtime_error("compress2 failed");
    packed.resize(size);
    return packed;
}

// A section FCEUX's reader passes over: raw bytes, or chunks that may look like a RAM chunk.
Bytes OtherSection(std::mt19937& rng) {
    // Type 1 is absent, so the decoy chunk named RAM, which is 2048 bytes half the time, must be
    // ignored by the walk.
    static constexpr std::array<std::uint8_t, 6> kTypes{2, 3, 4, 5, 8, 0x10};
    const std::uint8_t type = OneOf(rng, kTypes);
    if (Chance(rng, 30)) {
        const Bytes decoy = RandomBytes(rng, Chance(rng, 50) ? kFceuxRamSize : Size(rng, 0, 30));
        return Section(type, Join({Chunk("RAM", decoy), Chunk("JOY", RandomBytes(rng, 3))}));
    }
    return Section(type, RandomBytes(rng, Size(rng, 0, 40)));
}

// An FCEUX state as the emulator writes it: the game's fields set as RandomState sets them,
// registers and other sections of random number and size, so that the RAM lies anywhere.
// One time in four it is damaged in one way, and says what FCEUX's reader must make of it.
struct BuiltFceux {
    Bytes bytes;
    // A description of the random choices, for failure messages.
    std::string made;
    std::optional<std::size_t> ramAt;   // in the body, for a usable state
    std::optional<std::string> problem; // what the damage must make a reader say
    bool damaged = false;               // a damage whose problem is only known to zlib
    bool compressed = false;
};

BuiltFceux RandomFceuxState(std::mt19937& rng) {
    // The damages from kStreamCut on need a stream, so an uncompressed state draws from 1 to
    // kCutShort and a compressed one from 1 to kStreamByte.
    enum Damage {
        kNone,
        kEndsInSectionHeader,
        kSectionTooLong,
        kEndsInChunkHeader,
        kChunkTooLong,
        kTwoRams,
        kRamSize,
        kNoRam,
        kNotFcsx,
        kOldFormat,
        kShortHeader,
        kHugeBody,
        kCutShort,
        kStreamCut, // those from here on only for a compressed state
        kBodySizeSmaller,
        kBodySizeLarger,
        kZlibHeader,
        kStreamByte,
        kDamages
    };
    BuiltFceux built;
    const bool compressed = Chance(rng, 50);
    built.compressed = compressed;
    int damage = kNone;
    if (Chance(rng, 25))
        damage = Uniform(rng, 1, (compressed ? kDamages : kStreamCut) - 1);
    std::ostringstream made;
    made << (compressed ? "compressed" : "uncompressed");

    const Bytes ram = RandomRam(rng);
    // Register chunks of 1 or 2 bytes go before the RAM, so its offset varies with their number
    // and size.
    static constexpr std::array<const char*, 8> kRegisters{"PC", "A", "X",  "Y",
                                                           "S",  "P", "DB", "JAMM"};
    // Only "RAM\0" is the RAM.
    static constexpr std::array<const char*, 4> kLater{"RAMX", "ram", "RA", "DB"};
    std::vector<Bytes> chunks;
    std::vector<std::string> names;
    auto add = [&](const std::string& name, const Bytes& data) {
        chunks.push_back(Chunk(name, data));
        names.push_back(name);
    };
    for (int i = Uniform(rng, 0, 8); i > 0; --i)
        add(OneOf(rng, kRegisters), RandomBytes(rng, Size(rng, 1, 2)));
    // The register chunks' total size, headers included, used below to compute the RAM's offset.
    std::size_t registers = 0;
    for (const Bytes& chunk : chunks)
        registers += chunk.size();
    if (damage == kRamSize) {
        // Sizes on either side of 2048, and far from it, each of which the size check must refuse.
        static constexpr std::array<std::size_t, 5> kSizes{0, 1, 0x7FF, 0x801, 0x1000};
        const std::size_t size = OneOf(rng, kSizes);
        add("RAM", RandomBytes(rng, size));
        built.problem = "its RAM chunk holds " + N(size) + " bytes instead of 2048";
    } else if (damage == kNoRam) {
        built.problem = "it holds no RAM chunk";
    } else {
        add("RAM", ram);
    }
    if (damage == kTwoRams) {
        add("RAM", Chance(rng, 50) ? ram : Bytes(3));
        built.problem = "it holds more than one RAM chunk";
    }
    for (int i = Uniform(rng, 0, 2); i > 0; --i)
        add(OneOf(rng, kLater), RandomBytes(rng, Size(rng, 0, 10)));
    Bytes cpu;
    for (const Bytes& chunk : chunks)
        cpu = Join({cpu, chunk});
    // Between one and seven extra bytes, fewer than a chunk's 8-byte header.
    if (damage == kEndsInChunkHeader) {
        cpu = Join({cpu, RandomBytes(rng, Size(rng, 1, 7))});
        built.problem = "its CPU section ends inside a chunk header";
    } else if (damage == kChunkTooLong && !chunks.empty()) {
        // The size field of the last chunk, 4 bytes into its header. It grows by 1 to 10, so the
        // chunk claims more than the CPU section holds.
        const std::size_t sizeAt = cpu.size() - chunks.back().size() + 4;
        PutLe32At(cpu, sizeAt, Le32At(cpu, sizeAt) + std::uint32_t(Uniform(rng, 1, 10)));
        built.problem = "its chunk \"" + names.back() + "\" runs past the end of the CPU section";
    }
    Bytes before;
    for (int i = Uniform(rng, 0, 2); i > 0; --i)
        before = Join({before, OtherSection(rng)});
    Bytes after;
    // Tracks the header of the last section in the body. It starts at the CPU section with type 1,
    // so that section is the one grown when no section follows it.
    std::size_t lastSectionAt = before.size();
    unsigned lastType = 1;
    for (int i = Uniform(rng, 0, 3); i > 0; --i) {
        const Bytes section = OtherSection(rng);
        // Offset of this section's header: the sections before, the CPU section's 5-byte header
        // and chunks, then the sections already after it.
        lastSectionAt = before.size() + 5 + cpu.size() + after.size();
        lastType = section[0];
        after = Join({after, section});
    }
    Bytes body = Join({before, Section(1, cpu), after});
    if (!built.problem && damage != kChunkTooLong)
        built.ramAt = before.size() + 5 + registers + 8;
    if (damage == kEndsInSectionHeader) {
        // Between one and four bytes, fewer than a section's 5-byte header.
        body = Join({body, RandomBytes(rng, Size(rng, 1, 4))});
        built.problem = "its data ends inside a section header";
    } else if (damage == kSectionTooLong) {
        PutLe32At(body, lastSectionAt + 1,
                  Le32At(body, lastSectionAt + 1) + std::uint32_t(Uniform(rng, 1, 10)));
        built.problem = "its " + SectionName(lastType) + " runs past the end of the data";
        built.ramAt.reset();
    }
    if (built.ramAt)
        made << ", RAM at body offset " << *built.ramAt;
    made << ", " << chunks.size() << " CPU chunks, " << before.size() << "+" << after.size()
         << " bytes of other sections";

    // The header, then the body as it is or packed at any level, maybe with bytes inside the
    // stated length after the stream, then maybe bytes FCEUX ignores.
    static constexpr std::array<std::uint32_t, 3> kVersions{20605, 22020, 9829};
    // The 16-byte header: FCSX, the body size at 4, one of three version words at 8, and at 12 the
    // packed size or kUncompressed.
    Bytes header{'F', 'C', 'S', 'X'};
    AppendLe32(header, static_cast<std::uint32_t>(body.size()));
    AppendLe32(header, OneOf(rng, kVersions));
    Bytes stored = body;
    std::size_t streamSize = 0;
    if (compressed) {
        // From -1, zlib's default, to 9, so streams of every level are read.
        const int level = Uniform(rng, -1, 9);
        stored = Packed(body, level);
        streamSize = stored.size();
        made << ", level " << level;
        // Slack bytes inside the stated packed length leave the state usable. The reader records
        // only that its length differs from the stream's.
        if (damage == kNone && Chance(rng, 15)) {
            const std::size_t slack = Size(rng, 1, 8);
            stored = Join({stored, RandomBytes(rng, slack)});
            made << ", " << slack << " bytes after the stream";
        }
    }
    AppendLe32(header, compressed ? static_cast<std::uint32_t>(stored.size()) : kUncompressed);
    Bytes trailing;
    // Never with kCutShort, because the cut must leave fewer bytes than stated, and trailing bytes
    // would only be cut off again.
    if (damage != kCutShort && Chance(rng, 30)) {
        trailing = RandomBytes(rng, Size(rng, 1, 20));
        made << ", " << trailing.size() << " trailing bytes";
    }
    Bytes file = Join({header, stored, trailing});
    switch (damage) {
    case kNotFcsx:
        // Either cut to 0 to 3 bytes, too short to hold FCSX, or one of its first three bytes
        // changed by a nonzero XOR.
        if (Chance(rng, 30)) {
            file.resize(Size(rng, 0, 3));
        } else {
            const std::size_t at = Size(rng, 0, 2);
            file[at] = static_cast<std::uint8_t>(file[at] ^ Uniform(rng, 1, 255));
        }
        built.problem = "it does not begin with FCSX";
        break;
    case kOldFormat:
        // Any fourth byte other than 'X', since the XOR value is never zero.
        file[3] = Chance(rng, 50) ? 0x1A : static_cast<std::uint8_t>('X' ^ Uniform(rng, 1, 255));
        built.problem = "it is in the old format of FCE Ultra; load it in FCEUX and save it again";
        break;
    case kShortHeader:
        // Between 4 and 15 bytes: past the four-byte check, short of the 16-byte header.
        file.resize(Size(rng, 4, 15));
        built.problem = "it ends inside its 16-byte header";
        break;
    case kHugeBody: {
        // Above kMostBody, either all ones or just over the limit.
        const std::uint32_t size = Chance(rng, 50) ? 0xFFFFFFFF : kMostBody + Uniform(rng, 1, 9999);
        PutLe32At(file, 4, size);
        built.problem =
            "its header states " + N(size) + " bytes of data, more than any save state holds";
        break;
    }
    case kCutShort: {
        const std::size_t stated = compressed ? stored.size() : body.size();
        // Keeps fewer body bytes than stated. With 500 stated, between 0 and 499 follow the
        // header.
        file.resize(kFceuxHeaderSize + Size(rng, 0, int(stated) - 1));
        built.problem = "it is cut short: its header states " + N(stated) + " bytes of " +
                        (compressed ? "compressed " : "") + "data, and " +
                        N(file.size() - kFceuxHeaderSize) + " follow";
        break;
    }
    case kStreamCut:
        // The stated packed size becomes shorter than the stream, so zlib runs out of input before
        // the stream's end and returns Z_BUF_ERROR.
        PutLe32At(file, 12, std::uint32_t(Uniform(rng, 0, int(streamSize) - 1)));
        built.problem = "its compressed data is cut short";
        break;
    // Stating fewer bytes than the body makes the stream fill the buffer of bodySize + 1, and the
    // reader reports the excess.
    case kBodySizeSmaller: {
        const std::uint32_t size =
            static_cast<std::uint32_t>(body.size()) - std::uint32_t(Uniform(rng, 1, 100));
        PutLe32At(file, 4, size);
        built.problem =
            "its compressed data unpacks to more than the " + N(size) + " bytes its header states";
        break;
    }
    // Stating more bytes than the body makes the stream end early, and the reader reports the
    // shortfall.
    case kBodySizeLarger: {
        const std::uint32_t size =
            static_cast<std::uint32_t>(body.size()) + std::uint32_t(Uniform(rng, 1, 100));
        PutLe32At(file, 4, size);
        built.problem = "its compressed data unpacks to " + N(body.size()) + " bytes, not the " +
                        N(size) + " its header states";
        break;
    }
    case kZlibHeader:
        // 0x7800 is not a multiple of 31, which zlib's two-byte header must be, so zlib reports an
        // incorrect header check.
        file[kFceuxHeaderSize] = 0x78;
        file[kFceuxHeaderSize + 1] = 0x00;
        built.problem = "its compressed data is damaged: incorrect header check";
        break;
    case kStreamByte: {
        // Past the zlib header: what zlib makes of it is zlib's to say.
        const std::size_t at = kFceuxHeaderSize + Size(rng, 2, int(streamSize) - 1);
        file[at] = static_cast<std::uint8_t>(file[at] ^ Uniform(rng, 1, 255));
        built.damaged = true;
        made << ", byte " << at << " of the stream changed";
        break;
    }
    default:
        break;
    }
    // Any stated problem leaves no RAM to find, including the damages that set ramAt before the
    // file was changed.
    if (built.problem)
        built.ramAt.reset();
    built.bytes = std::move(file);
    built.made = made.str();
    return built;
}

// For a plain state the whole file is the data and the RAM's offset is counted from the file's
// start. For a packed one the data is the unpacked body, and around keeps the header's first 12
// bytes, without the packed-size field, plus whatever follows the stream.
View FceuxRead(const Bytes& file) {
    FceuxView fceux = ReadFceux(file);
    View view;
    view.problem = std::move(fceux.problem);
    if (view.problem)
        return view;
    view.packed = fceux.compressed;
    if (!view.packed) {
        view.data = file;
        view.ramAt = kFceuxHeaderSize + fceux.ramAt;
        return view;
    }
    view.data = std::move(fceux.body);
    view.ramAt = fceux.ramAt;
    view.around = Join({Part(file, 0, 12), fceux.trailing});
    // A difference between the stated length and the stream's real length is noted as unlike, not
    // refused.
    if (fceux.packedSize != fceux.streamSize)
        view.unlike = "states " + N(fceux.packedSize) +
                      " bytes of compressed data for a stream of " + N(fceux.streamSize);
    return view;
}

Built FceuxWrite(std::mt19937& rng) {
    BuiltFceux fceux = RandomFceuxState(rng);
    Built built{std::move(fceux.bytes), std::move(fceux.made), fceux.ramAt,
                std::move(fceux.problem), fceux.damaged};
    // RandomFceuxState counts the RAM's offset in the body. A plain state's reader counts it in
    // the file, 16 bytes further.
    if (built.ramAt && !fceux.compressed)
        *built.ramAt += kFceuxHeaderSize;
    return built;
}

// ---- zlib, for the readers -------------------------------------------------------------------

// One stream at the start of input, unpacked to at most most bytes.
struct Unpacked {
    // How the single inflate call ended. TooLong means more than most bytes came out, whatever
    // zlib returned.
    enum class End { Complete, TooLong, CutShort, Damaged } end = End::Complete;
    Bytes bytes;
    std::size_t used = 0;
    std::string message;
};

// Inflates one zlib stream, or a gzip member when gzip is set, from the start of input. Unused
// input is left alone, and used tells where the stream ended.
Unpacked Unpack(const std::uint8_t* input, std::size_t size, std::size_t most, bool gzip) {
    Unpacked unpacked;
    // zlib packs at most about 1032 to 1: room for more than that shows a stream that is too long.
    unpacked.bytes.resize(std::min(most + 1, size * 1100 + 1024));
    z_stream stream{};
    // Adding 16 to the window bits makes zlib expect a gzip wrapper instead of a zlib header.
    if (inflateInit2(&stream, gzip ? 16 + MAX_WBITS : MAX_WBITS) != Z_OK)
        throw std::bad_alloc();
    stream.next_in = const_cast<Bytef*>(input);
    stream.avail_in = static_cast<uInt>(size);
    stream.next_out = unpacked.bytes.data();
    stream.avail_out = static_cast<uInt>(unpacked.bytes.size());
    const int result = inflate(&stream, Z_FINISH);
    unpacked.used = stream.total_in;
    unpacked.bytes.resize(stream.total_out);
    if (stream.msg)
        unpacked.message = stream.msg;
    inflateEnd(&stream);
    // Tested first, because a full buffer also ends in Z_BUF_ERROR.
    if (unpacked.bytes.size() > most)
        unpacked.end = Unpacked::End::TooLong;
    else if (result == Z_BUF_ERROR)
        unpacked.end = Unpacked::End::CutShort;
    else if (result != Z_STREAM_END)
        unpacked.end = Unpacked::End::Damaged;
    // A stream that needs a dictionary is counted as damaged, with this reason in place of zlib's
    // message.
    if (result == Z_NEED_DICT)
        unpacked.message = "it needs a preset dictionary";
    return unpacked;
}

// ---- Nestopia --------------------------------------------------------------------------------

// A chunk's id as the errors name it: without its NUL, space or end-of-file padding.
std::string IdName(const Bytes& bytes, std::size_t at) {
    // Trailing NUL, space and 0x1A bytes are dropped, so the top chunk's id "NST\x1a" is named
    // NST.
    std::size_t length = 4;
    while (length > 0 && (bytes[at + length - 1] == 0 || bytes[at + length - 1] == ' ' ||
                          bytes[at + length - 1] == 0x1A))
        --length;
    std::string name;
    for (std::size_t i = 0; i < length; ++i)
        name += bytes[at + i] >= 0x20 && bytes[at + i] < 0x7F ? char(bytes[at + i]) : '?';
    return name.empty() ? "unnamed" : name;
}

struct NstRam {
    std::optional<std::string> problem;
    bool packed = false;
    // Offsets of the RAM and CPU chunks' 8-byte headers in the file. unpacked is filled only when
    // packed is set.
    std::size_t ramChunk = 0; // its header
    std::size_t cpuChunk = 0;
    Unpacked unpacked;
};

// The one child with this id of the chunk whose header is at parent, every child checked.
std::optional<std::size_t> OnlyChunk(const Bytes& bytes, std::size_t parent, std::string_view id,
                                     std::optional<std::string>& problem) {
    // A chunk is a 4-byte id and a 32-bit size, then its data. The parent's data is assumed to lie
    // within bytes, which the callers' earlier checks ensure.
    const std::string name = IdName(bytes, parent);
    const std::size_t end = parent + 8 + Le32At(bytes, parent + 4);
    std::optional<std::size_t> found;
    // The walk goes on after a match, so a second match or a later overrun is still refused.
    for (std::size_t at = parent + 8; at < end;) {
        if (end - at < 8) {
            problem = "the " + name + " chunk ends inside a chunk header";
            return std::nullopt;
        }
        const std::size_t size = Le32At(bytes, at + 4);
        if (size > end - at - 8) {
            problem =
                "the " + IdName(bytes, at) + " chunk runs past the end of the " + name + " chunk";
            return std::nullopt;
        }
        if (Begins(bytes, id, at)) {
            if (found) {
                // id.substr(0, 3) drops the trailing NUL from the id in the message.
                problem = "the " + name + " chunk holds more than one " +
                          std::string(id.substr(0, 3)) + " chunk";
                return std::nullopt;
            }
            found = at;
        }
        at += 8 + size;
    }
    if (!found)
        problem = "the " + name + " chunk holds no " + std::string(id.substr(0, 3)) + " chunk";
    return found;
}

// The RAM of the CPU chunk of the NST chunk at the start of state.
NstRam FindNstRam(const Bytes& state) {
    NstRam found;
    // Four bytes: the letters NST and 0x1A.
    if (!Begins(state, std::string_view("NST\x1a", 4))) {
        found.problem = "it does not begin with NST";
        return found;
    }
    if (state.size() < 8) {
        found.problem = "it ends inside the header of its NST chunk";
        return found;
    }
    const std::size_t length = Le32At(state, 4);
    if (length > state.size() - 8) {
        found.problem = "the NST chunk is cut short: it states " + N(length) + " bytes, and " +
                        N(state.size() - 8) + " follow";
        return found;
    }
    // Only the top chunk is walked, so bytes after it are ignored. NestopiaWrite may append such a
    // tail.
    const Bytes nst = Part(state, 0, 8 + length);
    const auto cpu = OnlyChunk(nst, 0, std::string_view("CPU\0", 4), found.problem);
    if (!cpu)
        return found;
    const auto ram = OnlyChunk(nst, *cpu, std::string_view("RAM\0", 4), found.problem);
    if (!ram)
        return found;
    found.cpuChunk = *cpu;
    found.ramChunk = *ram;
    const std::size_t size = Le32At(nst, *ram + 4);
    const std::size_t data = *ram + 8;
    // Checked before the flag byte is read, since an empty chunk has none.
    if (size == 0) {
        found.problem = "the RAM chunk is empty";
    } else if (nst[data] == 0) {
        if (size != 1 + kRamSize)
            found.problem = "the RAM chunk holds " + N(size) + " bytes instead of 2049 bytes";
    } else if (nst[data] == 1) {
        found.packed = true;
        // Flag 1 means a zlib stream fills the rest of the chunk and must unpack to exactly 2048
        // bytes.
        found.unpacked = Unpack(&nst[data + 1], size - 1, kRamSize, false);
        const Unpacked& u = found.unpacked;
        if (u.end == Unpacked::End::TooLong)
            found.problem = "the compressed RAM unpacks to more than 2048 bytes";
        else if (u.end == Unpacked::End::CutShort)
            found.problem = "the compressed RAM is cut short";
        else if (u.end == Unpacked::End::Damaged)
            found.problem = "the compressed RAM is damaged: " + u.message;
        else if (u.bytes.size() != kRamSize)
            found.problem = "the compressed RAM unpacks to " + N(u.bytes.size()) +
                            " bytes instead of 2048 bytes";
        else if (u.used != size - 1)
            found.problem =
                "the RAM chunk holds " + N(size - 1 - u.used) + " bytes after its compressed data";
    } else {
        found.problem =
            "the RAM chunk's first byte, " + N(nst[data]) + ", names no known compression";
    }
    return found;
}

View NestopiaRead(const Bytes& file) {
    View view;
    // Both RetroArch containers can wrap an NST state, so they are refused first with advice
    // instead of a failed magic check.
    if (Begins(file, "RASTATE") || Begins(file, "#RZIPv")) {
        view.problem = "it is a RetroArch save state, so load it as one";
        return view;
    }
    NstRam found = FindNstRam(file);
    view.problem = found.problem;
    if (view.problem)
        return view;
    if (!found.packed) {
        view.data = file;
        // Past the RAM chunk's 8-byte header and its flag byte.
        view.ramAt = found.ramChunk + 9;
        return view;
    }
    // The RAM alone; around it the file without the stream, the lengths counted without it.
    view.packed = true;
    view.data = std::move(found.unpacked.bytes);
    const std::size_t stream = Le32At(file, found.ramChunk + 4) - 1;
    Bytes around = file;
    around.erase(around.begin() + static_cast<std::ptrdiff_t>(found.ramChunk + 9),
                 around.begin() + static_cast<std::ptrdiff_t>(found.ramChunk + 9 + stream));
    // The NST, CPU and RAM headers all lie before the erased stream, so their offsets still hold.
    // Each stated length shrinks by the stream's size. A 301-byte RAM chunk, the flag and a
    // 300-byte stream, reads as 1.
    for (std::size_t header : {std::size_t{0}, found.cpuChunk, found.ramChunk})
        PutLe32At(around, header + 4,
                  Le32At(around, header + 4) - static_cast<std::uint32_t>(stream));
    view.around = std::move(around);
    return view;
}

// Nestopia's state of the test program, its chunks of random sizes so that the RAM lies anywhere,
// maybe damaged in one of the ways a reader names without zlib.
enum NstDamage {
    // kNstCut can occur only in a state that is a file of its own. The three damages after it can
    // occur only for a packed RAM. RandomNstDamage draws from the matching range.
    kNstNone,
    kNstNotNst,
    kNstNoCpu,
    kNstTwoRams,
    kNstRamSize,
    kNstFlag,
    kNstChunkPast,
    kNstCut,       // from here on only in a file of its own
    kNstPackedCut, // from here on only for a packed RAM
    kNstPackedExtra,
    kNstPackedByte,
    kNstDamages
};

struct NstBuilt {
    Bytes bytes;
    std::optional<std::size_t> ramAt; // in the bytes, or in the RAM for a packed one
    std::optional<std::string> problem;
    bool damaged = false;
    std::string made;
};

// None of these ids is CPU or RAM, so OnlyChunk passes over them.
Bytes RandomChunks(std::mt19937& rng, int most) {
    static constexpr std::array<const char*, 6> kIds{"NFO", "APU", "PPU", "FRM", "CLK", "RAX"};
    Bytes chunks;
    for (int i = Uniform(rng, 0, most); i > 0; --i)
        chunks = Join({chunks, Chunk(OneOf(rng, kIds), RandomBytes(rng, Size(rng, 0, 24)))});
    return chunks;
}

NstBuilt RandomNst(std::mt19937& rng, bool packed, int damage) {
    NstBuilt built;
    std::ostringstream made;
    made << (packed ? "RAM packed" : "plain RAM");
    const Bytes ram = RandomRam(rng);
    // The flag byte, then either the plain RAM or its zlib stream at a random level from 1 to 9.
    Bytes ramData = packed ? Join({{1}, Packed(ram, Uniform(rng, 1, 9))}) : Join({{0}, ram});
    switch (damage) {
    case kNstRamSize:
        // Any length from 0 to 2060 except 2049, which becomes 2050, with the flag forced to 0, so
        // the plain-size check applies to it.
        ramData.resize(Chance(rng, 20) ? 0 : Size(rng, 1, 2060));
        if (ramData.size() == 1 + kRamSize)
            ramData.push_back(0);
        if (!ramData.empty())
            ramData[0] = 0;
        built.problem = ramData.empty() ? "the RAM chunk is empty"
                                        : "the RAM chunk holds " + N(ramData.size()) +
                                              " bytes instead of 2049 bytes";
        break;
    case kNstFlag:
        // Any flag above 1 names no known compression.
        ramData[0] = static_cast<std::uint8_t>(Uniform(rng, 2, 255));
        built.problem =
            "the RAM chunk's first byte, " + N(ramData[0]) + ", names no known compression";
        break;
    case kNstPackedCut:
        // Keeps the flag and part of the stream. Even with only the flag left, zlib gets no input
        // and reports the stream as cut short.
        ramData.resize(Size(rng, 1, int(ramData.size()) - 1));
        built.problem = "the compressed RAM is cut short";
        break;
    case kNstPackedExtra: {
        const std::size_t extra = Size(rng, 1, 9);
        ramData = Join({ramData, RandomBytes(rng, extra)});
        built.problem = "the RAM chunk holds " + N(extra) + " bytes after its compressed data";
        break;
    }
    case kNstPackedByte: {
        // Never the flag at index 0. What zlib makes of the changed byte is zlib's to say, so
        // damaged stands in for a problem.
        const std::size_t at = Size(rng, 1, int(ramData.size()) - 1);
        ramData[at] = static_cast<std::uint8_t>(ramData[at] ^ Uniform(rng, 1, 255));
        built.damaged = true;
        made << ", byte " << at << " of its RAM chunk changed";
        break;
    }
    default:
        break;
    }
    const Bytes reg = RandomBytes(rng, Size(rng, 5, 9));
    const Bytes cpuBefore = RandomChunks(rng, 2);
    // CLK is always the CPU chunk's last child, and its 8 data bytes fix where its size field
    // lies.
    Bytes cpuAfter = Join({Chunk("FRM", RandomBytes(rng, 5)), Chunk("CLK", RandomBytes(rng, 8))});
    if (damage == kNstTwoRams) {
        cpuAfter = Join({cpuAfter, Chunk("RAM", Join({{0}, ram}))});
        built.problem = "the CPU chunk holds more than one RAM chunk";
    }
    Bytes cpuData = Join({Chunk("REG", reg), cpuBefore, Chunk("RAM", ramData), cpuAfter});
    if (damage == kNstChunkPast) {
        // The CLK chunk, last, says it is longer than what is left of the CPU chunk.
        const std::size_t sizeAt = cpuData.size() - 8 - 4;
        PutLe32At(cpuData, sizeAt, Le32At(cpuData, sizeAt) + std::uint32_t(Uniform(rng, 1, 9)));
        built.problem = "the CLK chunk runs past the end of the CPU chunk";
    }
    const Bytes before =
        Join({Chunk("NFO", RandomBytes(rng, Size(rng, 0, 12))), RandomChunks(rng, 2)});
    // A RAM chunk nested in IMG and then MPR. OnlyChunk reads only the CPU chunk's own children,
    // so this one must be ignored.
    const Bytes mapperRam = Chunk("RAM", Join({{0}, RandomBytes(rng, kRamSize)}));
    const Bytes after = Join({RandomChunks(rng, 2), Chunk("IMG", Chunk("MPR", mapperRam)),
                              Chunk("PRT", Chunk("0", {0}))});
    const std::string cpuId = damage == kNstNoCpu ? "CPX" : "CPU";
    if (damage == kNstNoCpu)
        built.problem = "the NST chunk holds no CPU chunk";
    built.bytes = Chunk(std::string("NST\x1a", 4), Join({before, Chunk(cpuId, cpuData), after}));
    if (damage == kNstNotNst) {
        built.bytes[0] = static_cast<std::uint8_t>('N' ^ Uniform(rng, 1, 255));
        built.problem = "it does not begin with NST";
    } else if (damage == kNstCut) {
        const std::size_t stated = built.bytes.size() - 8;
        // Keeps the 8-byte header and fewer bytes than it states.
        built.bytes.resize(8 + Size(rng, 0, int(stated) - 1));
        built.problem = "the NST chunk is cut short: it states " + N(stated) + " bytes, and " +
                        N(built.bytes.size() - 8) + " follow";
    }
    if (!built.problem && !built.damaged)
        built.ramAt = packed ? 0 : 8 + before.size() + 8 + 8 + reg.size() + cpuBefore.size() + 9;
    made << ", " << before.size() << "+" << cpuBefore.size() << " bytes of chunks before the RAM";
    built.made = made.str();
    return built;
}

int RandomNstDamage(std::mt19937& rng, bool packed, bool own) {
    // Four states in five are undamaged.
    if (!Chance(rng, 20))
        return kNstNone;
    // A packed RAM may get any damage. A plain one in its own file stops at kNstCut, and one
    // inside another container stops before it.
    const int last = packed ? kNstDamages - 1 : own ? kNstCut : kNstCut - 1;
    int damage = Uniform(rng, 1, last);
    // A packed RAM chunk of the wrong length is a damaged stream.
    if (packed && damage == kNstRamSize)
        damage = kNstFlag;
    return damage;
}

Built NestopiaWrite(std::mt19937& rng) {
    const bool packed = Chance(rng, 50);
    NstBuilt nst = RandomNst(rng, packed, RandomNstDamage(rng, packed, true));
    Built built{std::move(nst.bytes), "Nestopia, " + nst.made, nst.ramAt, nst.problem, nst.damaged};
    // Nestopia reads its one chunk and stops: what follows is kept.
    if (!built.problem && Chance(rng, 20)) {
        const Bytes tail = RandomBytes(rng, Size(rng, 1, 12));
        built.bytes = Join({built.bytes, tail});
        built.made += ", " + N(tail.size()) + " bytes after it";
    }
    return built;
}

// ---- RetroArch -------------------------------------------------------------------------------

// A core's state in a RetroArch state: where its RAM lies in it, or why it cannot be edited.
struct CoreView {
    std::optional<std::string> problem;
    // Counted from the start of the core's bytes.
    std::size_t ramAt = 0;
};

// A core's state from the emulator, and what a reader must make of it.
struct CoreBuilt {
    Bytes bytes;
    std::optional<std::size_t> ramAt;
    std::optional<std::string> problem;
    std::string made;
};

CoreView NestopiaCoreRead(const Bytes& core) {
    const NstRam found = FindNstRam(core);
    if (found.problem)
        return {"in the Nestopia core's state, " + *found.problem};
    if (found.packed)
        return {"in the Nestopia core's state, its RAM is compressed, which the core cannot load"};
    // Past the RAM chunk's 8-byte header and flag byte.
    return {std::nullopt, found.ramChunk + 9};
}

// Now and then packed, as the core cannot load it, or damaged.
CoreBuilt NestopiaCoreWrite(std::mt19937& rng) {
    const bool packed = Chance(rng, 5);
    // The damage is drawn as for a plain RAM inside a container even when the RAM is packed, so no
    // damage needs a stream.
    NstBuilt nst = RandomNst(rng, packed, RandomNstDamage(rng, false, false));
    CoreBuilt built{std::move(nst.bytes), nst.ramAt, std::nullopt, "Nestopia core, " + nst.made};
    if (Chance(rng, 50)) {
        // The tail follows the NST chunk, which FindNstRam never reads past.
        built.bytes = Join({built.bytes, kCoreTail});
        built.made += ", the newer core's tail";
    }
    // A damage's problem outranks the packed RAM's, matching NestopiaCoreRead, which refuses a
    // damaged chunk before it looks at the flag.
    if (nst.problem)
        built.problem = "in the Nestopia core's state, " + *nst.problem;
    else if (packed)
        built.problem =
            "in the Nestopia core's state, its RAM is compressed, which the core cannot load";
    if (built.problem)
        built.ramAt.reset();
    return built;
}

CoreView QuickNesCoreRead(const Bytes& state) {
    auto bad = [](const std::string& problem) {
        return CoreView{"in the QuickNES core's state, " + problem};
    };
    // The state opens with the NESS group: its tag and a size of 0xFFFFFFFF, which marks a group.
    if (state.size() < 8 || !Begins(state, "NESS") || Le32At(state, 4) != 0xFFFFFFFF)
        return bad("it does not begin with the group NESS");
    std::optional<std::size_t> ram;
    int depth = 1;
    // Each block has a 4-byte tag and a 32-bit size. A size of 0xFFFFFFFF opens a group, and an
    // empty "gend" block closes one. depth starts at 1 inside NESS, and the walk ends at NESS's
    // own gend, so later bytes are ignored.
    for (std::size_t at = 8; depth > 0;) {
        if (state.size() - at < 8)
            return bad("it ends before the end of its group NESS");
        const std::size_t tag = at;
        const std::uint32_t size = Le32At(state, at + 4);
        at += 8;
        if (Begins(state, "gend", tag)) {
            if (size != 0)
                return bad("a group's end block is not empty");
            --depth;
        } else if (size == 0xFFFFFFFF) {
            ++depth;
        } else {
            if (size > state.size() - at)
                return bad("its block " + IdName(state, tag) + " runs past the end of the state");
            // Only an LRAM block directly inside NESS counts. One in a nested group is skipped
            // with its data.
            if (depth == 1 && Begins(state, "LRAM", tag)) {
                if (ram)
                    return bad("it holds more than one LRAM block");
                if (size != kRamSize)
                    return bad("its LRAM block holds " + N(size) + " bytes instead of 2048 bytes");
                ram = at;
            }
            at += size;
        }
    }
    if (!ram)
        return bad("it holds no LRAM block");
    return {std::nullopt, *ram};
}

// Blocks of random sizes before the RAM, one group with an LRAM block that is not the CPU's.
CoreBuilt QuickNesCoreWrite(std::mt19937& rng) {
    static constexpr std::array<const char*, 5> kTags{"TIME", "CPUR", "PPUR", "MAPR", "SPRT"};
    auto blocks = [&rng](int most) {
        Bytes all;
        for (int i = Uniform(rng, 0, most); i > 0; --i)
            all = Join({all, QuickNesBlock(OneOf(rng, kTags), RandomBytes(rng, Size(rng, 0, 60)))});
        return all;
    };
    CoreBuilt built;
    Bytes ram = RandomRam(rng);
    // Damage 1 is a wrong RAM size, 2 a misnamed RAM block, 3 a second LRAM block, and 4 a missing
    // end for NESS.
    const int damage = Chance(rng, 15) ? Uniform(rng, 1, 4) : 0;
    std::string tag = "LRAM";
    if (damage == 1) {
        ram.resize(Chance(rng, 50) ? 0x7FF : 0x801);
        built.problem = "its LRAM block holds " + N(ram.size()) + " bytes instead of 2048 bytes";
    } else if (damage == 2) {
        tag = "LRAX";
        built.problem = "it holds no LRAM block";
    }
    Bytes before = blocks(3);
    // A nested group whose LRAM block must not be taken for the RAM.
    if (Chance(rng, 50))
        before = Join(
            {before, QuickNesGroup("XTRA", QuickNesBlock("LRAM", RandomBytes(rng, kRamSize)))});
    Bytes after = blocks(2);
    if (damage == 3) {
        after = Join({after, QuickNesBlock("LRAM", ram)});
        built.problem = "it holds more than one LRAM block";
    }
    built.bytes = QuickNesGroup("NESS", Join({before, QuickNesBlock(tag, ram), after}));
    if (damage == 4) {
        built.bytes.resize(built.bytes.size() - 8); // without its group's end
        built.problem = "it ends before the end of its group NESS";
    }
    if (built.problem)
        built.problem = "in the QuickNES core's state, " + *built.problem;
    else
        built.ramAt = 8 + before.size() + 8;
    built.made = "QuickNES core, " + N(before.size()) + " bytes of blocks before the RAM";
    return built;
}

// FCEUmm's header, then FCEUX's sections, with chunks in every one of them; only the CPU
// section's RAM counts.
CoreView FceummCoreRead(const Bytes& state) {
    auto bad = [](const std::string& problem) {
        return CoreView{"in the FCEUmm core's state, " + problem};
    };
    if (state.size() < 16)
        return bad("it ends inside its 16-byte header");
    // The 16-byte header's size at offset 4 must equal exactly what follows. The "cut short"
    // wording applies only when it states more.
    const std::size_t stated = Le32At(state, 4), follow = state.size() - 16;
    if (stated != follow)
        return bad(std::string(stated > follow ? "it is cut short: " : "") + "its header states " +
                   N(stated) + " bytes of sections, and " + N(follow) + " follow");
    std::optional<std::size_t> ram;
    for (std::size_t at = 16; at < state.size();) {
        if (state.size() - at < 5)
            return bad("its data ends inside a section header");
        const unsigned type = state[at];
        const std::size_t size = Le32At(state, at + 1);
        at += 5;
        if (size > state.size() - at)
            return bad("its " + SectionName(type) + " runs past the end of the data");
        const std::size_t end = at + size;
        std::optional<std::size_t> found;
        // Every section is walked for chunks, not only the CPU section, so a chunk overrunning any
        // section is refused.
        while (at < end) {
            if (end - at < 8)
                return bad("its " + SectionName(type) + " ends inside a chunk header");
            std::string name;
            for (std::size_t i = 0; i < 4 && state[at + i]; ++i)
                name += state[at + i] >= 0x20 && state[at + i] < 0x7F ? char(state[at + i]) : '?';
            // A chunk named RAM counts only in the type-1 section, which is why the decoy RAM
            // chunks in other sections are never size-checked.
            const bool isRam = type == 1 && Begins(state, std::string_view("RAM\0", 4), at);
            const std::size_t chunk = Le32At(state, at + 4);
            at += 8;
            if (chunk > end - at)
                return bad("its chunk \"" + name + "\" runs past the end of the " +
                           SectionName(type));
            if (isRam) {
                if (found)
                    return bad("it holds more than one RAM chunk");
                if (chunk != kRamSize)
                    return bad("its RAM chunk holds " + N(chunk) + " bytes instead of 2048");
                found = at;
            }
            at += chunk;
        }
        // found is per section, so a RAM chunk in a second type-1 section is caught here.
        if (found) {
            if (ram)
                return bad("it holds more than one RAM chunk");
            ram = found;
        }
    }
    if (!ram)
        return bad("it holds no RAM chunk");
    return {std::nullopt, *ram};
}

CoreBuilt FceummCoreWrite(std::mt19937& rng) {
    static constexpr std::array<const char*, 6> kRegisters{"PC", "A", "X", "Y", "S", "P"};
    // "RAM" sits among the chunk names for other sections, which never have type 1, so those
    // chunks must be ignored.
    static constexpr std::array<const char*, 5> kChunks{"JAMM", "NTAR", "PPUR", "RAM", "WRAM"};
    static constexpr std::array<std::uint8_t, 5> kTypes{2, 3, 4, 5, 0x10};
    auto other = [&rng](const Bytes& last = {}) {
        Bytes chunks;
        for (int i = Uniform(rng, 0, 3); i > 0; --i)
            chunks = Join({chunks, Chunk(OneOf(rng, kChunks), RandomBytes(rng, Size(rng, 0, 40)))});
        return Section(OneOf(rng, kTypes), Join({chunks, last}));
    };
    CoreBuilt built;
    // Damage 1 is a wrong RAM size, 2 a second CPU section with its own RAM, 3 an overrunning last
    // chunk, and 4 a header that misstates the sections' size.
    const int damage = Chance(rng, 15) ? Uniform(rng, 1, 4) : 0;
    Bytes ram = RandomRam(rng);
    if (damage == 1) {
        ram.resize(Chance(rng, 50) ? 0x7FF : 0x801);
        built.problem = "its RAM chunk holds " + N(ram.size()) + " bytes instead of 2048";
    }
    Bytes registers;
    for (int i = Uniform(rng, 0, 6); i > 0; --i)
        registers =
            Join({registers, Chunk(OneOf(rng, kRegisters), RandomBytes(rng, Size(rng, 1, 2)))});
    const Bytes before = Chance(rng, 30) ? other() : Bytes{};
    Bytes after;
    for (int i = Uniform(rng, 0, 2); i > 0; --i)
        after = Join({after, other()});
    if (damage == 2) {
        after = Join({after, Section(1, Chunk("RAM", RandomBytes(rng, kRamSize)))});
        built.problem = "it holds more than one RAM chunk";
    } else if (damage == 3) {
        // The last section's last chunk says it is longer than what is left of the section.
        Bytes wram = Chunk("WRAM", RandomBytes(rng, Size(rng, 0, 20)));
        // The WRAM chunk is put last in its section and then claims 1 to 9 more bytes than it
        // holds.
        PutLe32At(wram, 4, Le32At(wram, 4) + std::uint32_t(Uniform(rng, 1, 9)));
        const Bytes section = other(wram);
        after = Join({after, section});
        built.problem =
            "its chunk \"WRAM\" runs past the end of the section of type " + N(section[0]);
    }
    const Bytes sections = Join({before, Section(1, Join({registers, Chunk("RAM", ram)})), after});
    std::uint32_t stated = static_cast<std::uint32_t>(sections.size());
    if (damage == 4) {
        const auto by = std::uint32_t(Uniform(rng, 1, 9));
        // Off by 1 to 9 in either direction. Only a larger figure gets the "cut short" wording.
        stated = Chance(rng, 50) ? stated + by : stated - by;
        built.problem = std::string(stated > sections.size() ? "it is cut short: " : "") +
                        "its header states " + N(stated) + " bytes of sections, and " +
                        N(sections.size()) + " follow";
    }
    built.bytes = Join({FceummHeader(stated), sections});
    if (built.problem)
        built.problem = "in the FCEUmm core's state, " + *built.problem;
    else
        built.ramAt = 16 + before.size() + 5 + registers.size() + 8;
    built.made =
        "FCEUmm core, " + N(before.size()) + "+" + N(after.size()) + " bytes of other sections";
    return built;
}

// ---- the old Mesen, standalone or RetroArch's core ---------------------------------------------

// Why a Mesen walk stops.
struct Refused {
    // Thrown by MstRam and Mesen2Read, and caught by ReadMst and MesenRead, which turn it into a
    // View's problem.
    std::string problem;
};

// 122,880 bytes: a 256 by 240 screen at 2 bytes per pixel.
constexpr std::size_t kMesenScreen = 256 * 240 * 2;
// The seven blocks in file order, named for messages. Index kMesenRamBlock holds the RAM.
constexpr std::array<const char*, 7> kMesenBlocks{
    "CPU", "PPU", "memory manager", "APU", "control manager", "mapper", "HD audio"};
constexpr std::size_t kMesenRamBlock = 2;

// Header, the standalone's screenshot, the ROM's name and the 7 blocks of groups; where the RAM
// lies. Throws Refused.
std::size_t MstRam(const Bytes& s, bool standalone) {
    std::size_t at = 0;
    // Checks that size bytes remain, advances past them and returns where they began. Each field's
    // what names the field in the cut-short message.
    auto take = [&](std::size_t size, const std::string& what) {
        if (size > s.size() - at)
            throw Refused{"the Mesen state is cut short in its " + what};
        at += size;
        return at - size;
    };
    auto u32 = [&](const std::string& what) { return Le32At(s, take(4, what)); };
    if (!Begins(s, "MST"))
        throw Refused{"it does not begin with MST"};
    // Seven bytes starting with MST, then the version, then three more header bytes.
    take(7, "header");
    const std::uint32_t version = u32("header");
    if (version != 13)
        throw Refused{"its Mesen format version is " + N(version) + ", and only 13 can be read"};
    take(3, "header");
    const std::size_t sha = take(40, "ROM's SHA-1");
    // Only digits and upper-case A to F pass, so lower-case hex is refused too.
    for (std::size_t i = sha; i < sha + 40; ++i)
        if (!((s[i] >= '0' && s[i] <= '9') || (s[i] >= 'A' && s[i] <= 'F')))
            throw Refused{"its ROM's SHA-1 is not 40 hexadecimal digits"};
    if (standalone) {
        const std::size_t size = u32("screenshot");
        const std::size_t from = take(size, "screenshot");
        // The screenshot must be one stream that fills exactly 122,880 bytes and uses its whole
        // stated size.
        const Unpacked screen = Unpack(s.data() + from, size, kMesenScreen, false);
        if (screen.end != Unpacked::End::Complete || screen.bytes.size() != kMesenScreen ||
            screen.used != size)
            throw Refused{"its screenshot is not one zlib stream of the 256 x 240 screen"};
    }
    take(u32("ROM name"), "ROM name");
    std::size_t ram = 0;
    for (std::size_t i = 0; i < kMesenBlocks.size(); ++i) {
        const std::string block = kMesenBlocks[i];
        const std::size_t size = u32(block + " block");
        const std::size_t data = take(size, block + " block");
        // Each group is two equal 32-bit sizes followed by that many bytes, and the groups must
        // fill the block exactly.
        for (std::size_t group = data; group < data + size;) {
            const std::size_t left = data + size - group;
            if (left < 8 || Le32At(s, group) != Le32At(s, group + 4) || Le32At(s, group) > left - 8)
                throw Refused{"the " + block +
                              " block is damaged: its groups do not add up to its size"};
            group += 8 + Le32At(s, group);
        }
        if (i != kMesenRamBlock)
            continue;
        // The memory-manager block must be a single group: its size of 4 + 2048, then 2048 again,
        // then the RAM. A block at data 1000 puts the RAM at 1012.
        if (size != 12 + kRamSize || Le32At(s, data) != 4 + kRamSize ||
            Le32At(s, data + 8) != kRamSize)
            throw Refused{"the memory manager block does not hold the 2 KB of RAM"};
        ram = data + 12;
    }
    // Set on every walk that returns, since the loop always reaches the memory-manager block or
    // throws first.
    return ram;
}

// A walk that fails is said as the other kind of state where that kind's walk succeeds.
CoreView ReadMst(const Bytes& state, bool standalone) {
    try {
        return {std::nullopt, MstRam(state, standalone)};
    } catch (const Refused& refused) {
        try {
            MstRam(state, !standalone);
        } catch (const Refused&) {
            return {refused.problem};
        }
        // Reached only when the file fails as the kind asked for and walks cleanly as the other
        // kind.
        return {standalone ? "it is a state of RetroArch's Mesen core, which has no screenshot, "
                             "and Mesen itself cannot load it"
                           : "it is a state of the standalone Mesen, with a screenshot, which "
                             "RetroArch's Mesen core cannot load"};
    }
}

enum MstDamage {
    // kMstOtherKind builds the other kind's layout under this kind's name. kMstScreenshot is drawn
    // only for the standalone, whose state has a screenshot.
    kMstNone,
    kMstVersion,
    kMstSha,
    kMstRamSize,
    kMstGroups,
    kMstCut,
    kMstOtherKind,  // the libretro core's state as a .mst, or the standalone's as a core's
    kMstScreenshot, // only for the standalone
    kMstDamages
};

// An old Mesen state with groups of random number and size in every block, so that the RAM lies
// anywhere; the libretro core's padded with zeros.
CoreBuilt RandomMst(std::mt19937& rng, bool standalone) {
    namespace t = shellforge::test;
    int damage = kMstNone;
    if (Chance(rng, 20))
        damage = Uniform(rng, 1, (standalone ? kMstDamages : kMstScreenshot) - 1);
    CoreBuilt built;
    std::ostringstream made;
    // The screenshot is present for the standalone and absent for the core, and kMstOtherKind
    // swaps the two.
    const bool screenshot = standalone != (damage == kMstOtherKind);
    std::uint32_t version = 13;
    if (damage == kMstVersion) {
        version = Chance(rng, 50) ? 12 : std::uint32_t(Uniform(rng, 14, 300));
        built.problem = "its Mesen format version is " + N(version) + ", and only 13 can be read";
    }
    std::string sha = t::kMesenSha1;
    if (damage == kMstSha) {
        // None of these passes the upper-case hex check, not even 'a' and 'f'.
        static constexpr std::array<char, 5> kNotHex{'a', 'f', 'G', ' ', '\0'};
        sha[Size(rng, 0, 39)] = OneOf(rng, kNotHex);
        built.problem = "its ROM's SHA-1 is not 40 hexadecimal digits";
    }
    std::size_t screen = kMesenScreen;
    if (damage == kMstScreenshot) {
        // Half, two bytes short of, and two bytes over the screen's 122,880 bytes, so the unpacked
        // size never matches.
        static constexpr std::array<std::size_t, 3> kScreens{kMesenScreen / 2, kMesenScreen - 2,
                                                             kMesenScreen + 2};
        screen = OneOf(rng, kScreens);
        built.problem = "its screenshot is not one zlib stream of the 256 x 240 screen";
    }
    std::string name = "t";
    for (int i = Uniform(rng, 0, 20); i > 0; --i)
        name += char('a' + Uniform(rng, 0, 25));
    const Bytes front =
        Join({t::MesenHeaderBytes(version, sha), screenshot ? t::MesenScreenshot(screen) : Bytes{},
              t::MesenName(name + ".nes")});
    // Between fewest and most groups, each holding 0 to biggest random bytes.
    auto groups = [&rng](int fewest, int most, int biggest) {
        Bytes all;
        for (int i = Uniform(rng, fewest, most); i > 0; --i)
            all = Join({all, t::MesenGroup(RandomBytes(rng, Size(rng, 0, biggest)))});
        return all;
    };
    Bytes ram = RandomRam(rng);
    if (damage == kMstRamSize) {
        ram.resize(Chance(rng, 50) ? kRamSize - 1 : kRamSize + 1);
        built.problem = "the memory manager block does not hold the 2 KB of RAM";
    }
    // The PPU's block holds a group per sprite on the line.
    std::vector<Bytes> blocks{groups(1, 3, 60),
                              Join({t::MesenGroup(RandomBytes(rng, 488)), groups(0, 8, 9)}),
                              t::MesenGroup(Join({t::Le32Bytes(std::uint32_t(ram.size())), ram})),
                              groups(1, 2, 460),
                              groups(1, 3, 50),
                              groups(1, 3, 300),
                              groups(0, 1, 20)};
    if (damage == kMstGroups) {
        // Blocks with at least one group at their start: each groups() call here asks for one or
        // more, and the PPU block begins with its fixed group. HD audio may have none, and the RAM
        // block is left alone.
        static constexpr std::array<std::size_t, 5> kGrouped{0, 1, 3, 4, 5};
        const std::size_t block = OneOf(rng, kGrouped);
        // Grows the first group's second size copy, so the two copies differ.
        PutLe32At(blocks[block], 4, Le32At(blocks[block], 4) + std::uint32_t(Uniform(rng, 1, 9)));
        built.problem = std::string("the ") + kMesenBlocks[block] +
                        " block is damaged: its groups do not add up to its size";
    }
    Bytes state = front;
    std::vector<std::size_t> starts;
    for (const Bytes& block : blocks) {
        starts.push_back(state.size());
        state = Join({state, t::MesenBlock(block)});
    }
    // The memory-manager block's start, its 4-byte size, then the group's two sizes and the RAM's
    // size (12).
    const std::size_t ramAt = starts[kMesenRamBlock] + 4 + 12;
    if (damage == kMstCut) {
        // Inside a block after the RAM, or its size.
        const std::size_t block = Size(rng, 3, 6);
        state.resize(
            Size(rng, int(starts[block]), int(starts[block] + 4 + blocks[block].size()) - 1));
        built.problem =
            std::string("the Mesen state is cut short in its ") + kMesenBlocks[block] + " block";
    } else if (damage == kMstOtherKind) {
        built.problem =
            standalone ? "it is a state of RetroArch's Mesen core, which has no screenshot, and "
                         "Mesen itself cannot load it"
                       : "it is a state of the standalone Mesen, with a screenshot, which "
                         "RetroArch's Mesen core cannot load";
    }
    made << (screenshot ? "with a screenshot" : "without a screenshot") << ", "
         << ramAt - front.size() << " bytes of blocks before the RAM";
    // Only the core's state gets zero padding after the seventh block, which MstRam never reads. A
    // cut state gets none.
    if (!standalone && damage != kMstCut && Chance(rng, 70)) {
        const std::size_t padding = Size(rng, 0, 600);
        state = Join({state, Bytes(padding, 0)});
        made << ", " << padding << " bytes of padding";
    }
    if (!built.problem)
        built.ramAt = ramAt;
    built.bytes = std::move(state);
    built.made = made.str();
    return built;
}

CoreView MesenCoreRead(const Bytes& state) {
    CoreView view = ReadMst(state, false);
    if (view.problem)
        view.problem = "in the Mesen core's state, " + *view.problem;
    return view;
}

CoreBuilt MesenCoreWrite(std::mt19937& rng) {
    CoreBuilt built = RandomMst(rng, false);
    built.made = "Mesen core, " + built.made;
    if (built.problem)
        built.problem = "in the Mesen core's state, " + *built.problem;
    return built;
}

// The cores whose states RetroArch's reader tells by their first bytes. Another core is one more
// entry: its magic, its reader and its emulator.
struct ModelCore {
    // The magic is matched at the start of the core's bytes, in kCores' order.
    std::string_view magic;
    CoreView (*read)(const Bytes& core);
    CoreBuilt (*write)(std::mt19937& rng);
};
const std::array<ModelCore, 4> kCores{
    {{std::string_view("NST\x1a", 4), NestopiaCoreRead, NestopiaCoreWrite},
     {std::string_view("FCS\xFF", 4), FceummCoreRead, FceummCoreWrite},
     {"NESS", QuickNesCoreRead, QuickNesCoreWrite},
     {std::string_view("MST", 3), MesenCoreRead, MesenCoreWrite}}};

const ModelCore* CoreOf(const Bytes& data, std::size_t at) {
    // First match in kCores' order, or null for a core none of them claims.
    for (const ModelCore& core : kCores)
        if (Begins(data, core.magic, at))
            return &core;
    return nullptr;
}

// What a state of no known core gets, in a RASTATE block or alone.
const std::string kOnlyCores =
    "only states of RetroArch's Nestopia, FCEUmm, QuickNES and Mesen cores can be edited";
std::string UnknownCore(bool rastate) {
    return rastate ? "its core's state is of another core; " + kOnlyCores
                   : "it begins with neither RASTATE nor a known core's state; " + kOnlyCores;
}

View RetroArchRead(const Bytes& file) {
    View view;
    auto bad = [&view](std::string problem) {
        view.problem = std::move(problem);
        return view;
    };
    Bytes data = file;
    // The RZIP header is 20 bytes: "#RZIPv", a version byte, '#', the chunk size at 8, and the
    // 64-bit total size at 12. Compressed chunks follow, each a 32-bit size and a zlib stream.
    if (Begins(file, "#RZIPv")) {
        if (file.size() < 20)
            return bad("its RZIP header is cut short");
        if (file[6] != 1)
            return bad("its RZIP version is " + N(file[6]) + ", and only version 1 can be read");
        if (file[7] != '#')
            return bad("its RZIP header is damaged");
        const std::size_t chunkSize = Le32At(file, 8);
        const std::uint64_t total = Le32At(file, 12) | std::uint64_t{Le32At(file, 16)} << 32;
        if (chunkSize == 0)
            return bad("its RZIP header states a chunk size of 0 bytes");
        if (total == 0)
            return bad("its RZIP header states 0 bytes of data");
        if (total > (32u << 20))
            return bad("its RZIP header states " + std::to_string(total) +
                       " bytes of data, more than any save state holds");
        data.clear();
        std::size_t at = 20;
        // Chunks are read until the total is reached, and bytes after them are kept in around.
        while (data.size() < total) {
            const std::string chunk = "its compressed chunk at offset " + N(at);
            if (at == file.size())
                return bad("its compressed data unpacks to " + N(data.size()) +
                           " bytes instead of the " + std::to_string(total) +
                           " bytes its header states");
            if (file.size() - at < 4)
                return bad("its compressed data ends inside a chunk header");
            const std::size_t size = Le32At(file, at);
            if (size == 0)
                return bad(chunk + " is empty");
            if (size > file.size() - at - 4)
                return bad(chunk + " runs past the end of the file");
            // No chunk may unpack past the chunk size or past what the total still allows. With a
            // chunk size of 1000 and a total of 2500, the limits are 1000, 1000 and 500, and the
            // wording of a too-long error names whichever bound applied.
            const std::size_t limit = std::min<std::size_t>(chunkSize, total - data.size());
            const Unpacked piece = Unpack(&file[at + 4], size, limit, false);
            if (piece.end == Unpacked::End::TooLong)
                return bad(limit == chunkSize
                               ? chunk + " unpacks to more than its chunk size of " + N(chunkSize) +
                                     " bytes"
                               : "its compressed data unpacks to more than the " +
                                     std::to_string(total) + " bytes its header states");
            if (piece.end == Unpacked::End::CutShort)
                return bad(chunk + " is cut short");
            if (piece.end == Unpacked::End::Damaged)
                return bad(chunk + " is damaged: " + piece.message);
            if (piece.bytes.empty())
                return bad(chunk + " unpacks to no bytes");
            if (piece.used != size)
                return bad(chunk + " holds " + N(size - piece.used) +
                           " bytes after its zlib stream");
            // rzipstream_write fills every chunk but the last.
            if (piece.bytes.size() != limit && !view.unlike)
                view.unlike = chunk + " unpacks to " + N(piece.bytes.size()) +
                              " bytes, less than its chunk size";
            data.insert(data.end(), piece.bytes.begin(), piece.bytes.end());
            at += 4 + size;
        }
        view.packed = true;
        // The header's first 12 bytes, without the total size field, plus whatever follows the
        // last chunk.
        view.around = Join({Part(file, 0, 12), Part(file, at, file.size())});
    }
    // Without RASTATE, the whole data is the core's state.
    std::size_t core = 0, coreSize = data.size();
    if (Begins(data, "RASTATE")) {
        if (data.size() < 8)
            return bad("its RASTATE header is cut short");
        if (data[7] != 1)
            return bad("its RASTATE version is " + N(data[7]) + ", and only version 1 can be read");
        std::optional<std::size_t> mem;
        // Blocks are a 4-byte id and a 32-bit size, with data padded to a multiple of 8. END stops
        // the walk, and the MEM block's unpadded data is the core's state.
        for (std::size_t at = 8; at < data.size();) {
            if (data.size() - at < 8)
                return bad("its data ends inside a block header");
            const std::size_t size = Le32At(data, at + 4);
            if (size > data.size() - at - 8)
                return bad("its " + IdName(data, at) + " block runs past the end of the data");
            if (Begins(data, "END ", at))
                break;
            if (Begins(data, "MEM ", at)) {
                if (mem)
                    return bad("it holds more than one MEM block");
                mem = at + 8;
                coreSize = size;
            }
            // A 13-byte block advances 8 + 16. The padding is capped at the data's end, so the
            // last block needs no full padding.
            at += 8 + std::min((size + 7) / 8 * 8, data.size() - at - 8);
        }
        if (!mem)
            return bad("it holds no MEM block");
        core = *mem;
    }
    const Bytes coreState = Part(data, core, core + coreSize);
    const ModelCore* known = CoreOf(coreState, 0);
    // The message says whether RASTATE wrapped the unknown state.
    if (!known)
        return bad(UnknownCore(Begins(data, "RASTATE")));
    const CoreView found = known->read(coreState);
    if (found.problem)
        return bad(*found.problem);
    view.data = std::move(data);
    // Counted in the unpacked data, past the RASTATE headers when there are any.
    view.ramAt = core + found.ramAt;
    return view;
}

Bytes RandomBlocks(std::mt19937& rng, int most) {
    // None is MEM or END, so the walk passes over these blocks.
    static constexpr std::array<const char*, 3> kIds{"ACHV", "RPLY", "XTRA"};
    Bytes blocks;
    for (int i = Uniform(rng, 0, most); i > 0; --i)
        blocks = Join({blocks, Block(OneOf(rng, kIds), RandomBytes(rng, Size(rng, 0, 30)))});
    return blocks;
}

enum RaDamage {
    // kRaOtherCore applies to any container. The RASTATE damages apply only when RASTATE wraps the
    // core. The RZIP damages apply only with RZIP.
    kRaNone,
    kRaOtherCore,
    kRaVersion, // from here on only in RASTATE
    kRaNoMem,
    kRaTwoMems,
    kRaBlockPast,
    kRaRzipVersion, // from here on only with RZIP
    kRaRzipCut,
    kRaRzipByte,
    kRaDamages
};

Built RetroArchWrite(std::mt19937& rng) {
    // RZIP is RetroArch's default; the core's bytes alone are what older versions wrote.
    const int container = Uniform(rng, 0, 99);
    const bool rzip = container >= 50;
    // Draws below 50 are uncompressed: 0 to 24 give the core's bytes alone and 25 to 49 give
    // RASTATE. Draws from 50 are RZIP, with RASTATE three times in four.
    const bool rastate = (container >= 25 && !rzip) || (rzip && Chance(rng, 75));
    int damage = kRaNone;
    if (Chance(rng, 15))
        damage = Uniform(rng, 1,
                         rzip      ? kRaDamages - 1
                         : rastate ? kRaRzipVersion - 1
                                   : kRaVersion - 1);
    Built built;
    std::ostringstream made;
    made << "RetroArch, " << (rzip ? "RZIP of " : "") << (rastate ? "RASTATE" : "the core's bytes");
    CoreBuilt coreBuilt = OneOf(rng, kCores).write(rng);
    made << ", " << coreBuilt.made;
    Bytes core = coreBuilt.bytes;
    built.problem = coreBuilt.problem;
    // ZZZ and 0x1A match no core's magic.
    if (damage == kRaOtherCore)
        core = Join({{'Z', 'Z', 'Z', 0x1A}, RandomBytes(rng, Size(rng, 0, 40))});
    // An unknown core replaces any problem the core had, since the reader looks for a known core
    // before reading it.
    if (!CoreOf(core, 0))
        built.problem = UnknownCore(rastate);
    Bytes data = core;
    std::size_t coreAt = 0;
    if (rastate) {
        const Bytes before = RandomBlocks(rng, 2);
        Bytes after = RandomBlocks(rng, 2);
        // The RASTATE header (8), the blocks before, and the MEM block's 8-byte header.
        coreAt = 8 + before.size() + 8;
        const bool memBlock = damage != kRaNoMem;
        if (damage == kRaTwoMems) {
            after = Join({after, Block("MEM ", core)});
            built.problem = "it holds more than one MEM block";
        } else if (damage == kRaNoMem) {
            built.problem = "it holds no MEM block";
        }
        Bytes end = Block("END ", {});
        if (damage == kRaBlockPast) {
            // An unpadded chunk in place of END whose size runs past the data's end, which the
            // walk refuses before reaching any END.
            end = Chunk("ACHV", RandomBytes(rng, Size(rng, 0, 6)));
            PutLe32At(end, 4, Le32At(end, 4) + std::uint32_t(Uniform(rng, 1, 9)));
            built.problem = "its ACHV block runs past the end of the data";
        }
        data = Join({{'R', 'A', 'S', 'T', 'A', 'T', 'E', 1},
                     before,
                     memBlock ? Block("MEM ", core) : Bytes{},
                     after,
                     end});
        // Never with kRaBlockPast, because extra bytes could cover the overrun.
        if (damage != kRaBlockPast && Chance(rng, 20))
            data = Join({data, RandomBytes(rng, Size(rng, 1, 9))});
        // Applied after the data is built. The version is checked before any block is walked, so
        // its problem replaces any set before.
        if (damage == kRaVersion) {
            data[7] = static_cast<std::uint8_t>(Uniform(rng, 2, 255));
            built.problem =
                "its RASTATE version is " + N(data[7]) + ", and only version 1 can be read";
        }
    }
    if (!built.problem && coreBuilt.ramAt)
        built.ramAt = coreAt + *coreBuilt.ramAt;
    if (!rzip) {
        built.bytes = std::move(data);
        built.made = made.str();
        return built;
    }
    // Smaller chunk sizes split the data into several chunks, so a chunked read is exercised.
    static constexpr std::array<std::uint32_t, 4> kChunkSizes{131072, 4096, 1000, 333};
    const std::uint32_t chunkSize = OneOf(rng, kChunkSizes);
    Bytes file = Rzip(data, chunkSize);
    made << ", chunks of " << chunkSize;
    if (damage == kRaRzipVersion) {
        file[6] = static_cast<std::uint8_t>(Uniform(rng, 2, 255));
        built.problem = "its RZIP version is " + N(file[6]) + ", and only version 1 can be read";
    } else if (damage == kRaRzipCut) {
        // The last chunk's stream ends early.
        std::size_t last = 20;
        for (std::size_t at = 20; at < file.size(); at += 4 + Le32At(file, at))
            last = at;
        const std::size_t keep = Size(rng, 0, int(Le32At(file, last)) - 1);
        file.resize(last + 4 + keep);
        built.problem =
            "its compressed chunk at offset " + N(last) + " runs past the end of the file";
    } else if (damage == kRaRzipByte) {
        // From offset 24, past the 20-byte header and the first chunk's size. What zlib makes of
        // the change is zlib's to say.
        const std::size_t at = Size(rng, 24, int(file.size()) - 1);
        file[at] = static_cast<std::uint8_t>(file[at] ^ Uniform(rng, 1, 255));
        built.damaged = true;
        made << ", byte " << at << " changed";
    }
    // Never after a cut, whose last chunk must run past the file's end.
    if (damage != kRaRzipCut && Chance(rng, 20)) {
        const Bytes tail = RandomBytes(rng, Size(rng, 1, 9));
        file = Join({file, tail});
        made << ", " << tail.size() << " bytes after its chunks";
    }
    if (built.problem || built.damaged)
        built.ramAt.reset();
    built.bytes = std::move(file);
    built.made = made.str();
    return built;
}

// ---- Mednafen --------------------------------------------------------------------------------

bool KnownMednafen(std::uint32_t version) {
    // Two ranges of header version words. Anything else is refused.
    return (version >= 0x926 && version <= 0x939) ||
           (version >= 0x00093902 && version <= 0x00103201);
}

std::string CName(const Bytes& bytes, std::size_t at, std::size_t size) {
    std::string name;
    // Up to size bytes, ending at the first NUL. Bytes are kept raw, and Quoted replaces
    // unprintable ones.
    for (std::size_t i = 0; i < size && bytes[at + i]; ++i)
        name += char(bytes[at + i]);
    return name;
}

std::string Quoted(const std::string& name) {
    std::string text = "\"";
    for (char c : name)
        text += c >= 0x20 && c < 0x7F ? c : '?';
    return text + "\"";
}

constexpr std::size_t kMostMednafen = 16u << 20;

View MednafenRead(const Bytes& file) {
    View view;
    auto bad = [&view](std::string problem) {
        view.problem = std::move(problem);
        return view;
    };
    // 0x1F 0x8B opens a gzip member. After it, around keeps only the bytes past the member.
    const bool gzip = file.size() >= 2 && file[0] == 0x1F && file[1] == 0x8B;
    Bytes state = file;
    if (gzip) {
        const Unpacked unpacked = Unpack(file.data(), file.size(), kMostMednafen, true);
        if (unpacked.end == Unpacked::End::TooLong)
            return bad("its compressed data unpacks to more than any save state holds");
        if (unpacked.end == Unpacked::End::CutShort)
            return bad("its compressed data is cut short");
        if (unpacked.end == Unpacked::End::Damaged)
            return bad("its compressed data is damaged" +
                       (unpacked.message.empty() ? "" : ": " + unpacked.message));
        state = unpacked.bytes;
        view.packed = true;
        view.around = Part(file, unpacked.used, file.size());
    }
    const std::string it = gzip ? "its unpacked data" : "it";
    // The older magic is recognized to give its own refusal instead of the generic one.
    if (Begins(state, "MEDNAFENSVESTATE"))
        return bad(
            "it was saved by a Mednafen older than 0.9, whose layout Shellforge does not know");
    if (!Begins(state, "MDFNSVST"))
        return bad(it + (gzip ? " does" : " is not gzip-compressed and does") +
                   " not begin with MDFNSVST");
    if (state.size() < 32)
        return bad(it + " ends inside the 32-byte header");
    const std::uint32_t version = Le32At(state, 16);
    // The top bit of the length field marks a big-endian state. The version check comes before
    // that bit is read.
    const std::uint32_t length = Le32At(state, 20) & 0x7FFFFFFF;
    if (!KnownMednafen(version)) {
        char hex[16];
        std::snprintf(hex, sizeof hex, "0x%08X", static_cast<unsigned>(version));
        return bad(std::string("it was saved by a version of Mednafen (") + hex +
                   ") whose layout Shellforge does not know");
    }
    if (Le32At(state, 20) & 0x80000000)
        return bad("it was saved on a big-endian computer, whose states Shellforge does not read");
    if (length < 32)
        return bad("its header states a length of " + N(length) +
                   " bytes, less than the header itself");
    if (length > kMostMednafen)
        return bad("its header states a length of " + N(length) +
                   " bytes, more than any save state holds");
    if (length > state.size())
        return bad("it is cut short: its header states " + N(length) + " bytes, and only " +
                   N(state.size()) + " are there");
    // Width at 24 times height at 28 times 3 bytes, computed in 64 bits. Sections start after the
    // 32-byte header and the preview.
    const std::uint64_t preview = std::uint64_t{Le32At(state, 24)} * Le32At(state, 28) * 3;
    if (preview > length - 32)
        return bad("its preview image runs past the end of the state");
    std::set<std::string> sections;
    std::optional<std::size_t> ram;
    bool cpu = false;
    // The walk stops at the stated length, so bytes after it are ignored.
    for (std::size_t at = 32 + static_cast<std::size_t>(preview); at < length;) {
        // A section is a 32-byte name and a 32-bit size. Names must be unique.
        if (length - at < 36)
            return bad("it ends inside a section header");
        const std::string name = CName(state, at, 32);
        const std::size_t size = Le32At(state, at + 32);
        at += 36;
        if (size > length - at)
            return bad("its section " + Quoted(name) + " runs past the end of the state");
        if (!sections.insert(name).second)
            return bad("it holds the section " + Quoted(name) + " twice");
        const std::size_t end = at + size;
        cpu = cpu || name == "CPU";
        // Only the CPU section is split into variables: a 1-byte name length, the name, a 32-bit
        // size, then the data.
        while (name == "CPU" && at < end) {
            const std::size_t nameSize = state[at];
            if (end - at < 1 + nameSize + 4)
                return bad("its section \"CPU\" ends inside a variable's header");
            const std::string variable = CName(state, at + 1, nameSize);
            const std::size_t variableSize = Le32At(state, at + 1 + nameSize);
            at += 1 + nameSize + 4;
            if (variableSize > end - at)
                return bad("the variable " + Quoted(variable) +
                           " of its section \"CPU\" runs past the section's end");
            if (variable == "RAM") {
                if (ram)
                    return bad("its section \"CPU\" holds the variable \"RAM\" twice");
                if (variableSize != kRamSize)
                    return bad("its RAM is " + N(variableSize) +
                               " bytes long instead of the NES's 2 KB");
                // The offset of the RAM's value in the state, which is the unpacked data for a
                // gzip file.
                ram = at;
            }
            at += variableSize;
        }
        at = end;
    }
    if (!cpu)
        return bad("it holds no section \"CPU\", so it is not a state of the NES");
    if (!ram)
        return bad(
            "its section \"CPU\" holds no variable \"RAM\", so it is not a state of the NES");
    view.data = std::move(state);
    view.ramAt = *ram;
    return view;
}

enum MdfnDamage {
    kMdfnNone,
    kMdfnVersion,
    kMdfnBigEndian,
    kMdfnCut,
    kMdfnNoCpu,
    kMdfnNoRam,
    kMdfnRamSize,
    kMdfnTwice,
    // Damages from kMdfnGzipCut on can occur only for a gzip file.
    kMdfnGzipCut, // from here on only for a gzip state
    kMdfnGzipByte,
    kMdfnDamages
};

Built MednafenWrite(std::mt19937& rng) {
    namespace m = mednafen;
    const bool gzip = Chance(rng, 50);
    int damage = kMdfnNone;
    if (Chance(rng, 20))
        damage = Uniform(rng, 1, (gzip ? kMdfnDamages : kMdfnGzipCut) - 1);
    Built built;
    std::ostringstream made;
    made << "Mednafen, " << (gzip ? "gzip" : "plain");
    static constexpr std::array<std::uint32_t, 5> kVersions{0x926, 0x939, 0x00093902,
                                                            m::kVersion129, 0x00103201};
    static constexpr std::array<std::uint32_t, 4> kUnknown{0x925, 0x940, 0x00093901, 0x00103202};
    const std::uint32_t version =
        damage == kMdfnVersion ? OneOf(rng, kUnknown) : OneOf(rng, kVersions);
    if (damage == kMdfnVersion) {
        char hex[16];
        std::snprintf(hex, sizeof hex, "0x%08X", static_cast<unsigned>(version));
        built.problem = std::string("it was saved by a version of Mednafen (") + hex +
                        ") whose layout Shellforge does not know";
    }
    Bytes ram = RandomRam(rng);
    if (damage == kMdfnRamSize) {
        static constexpr std::array<std::size_t, 4> kSizes{0, 0x7FF, 0x801, 0x1000};
        ram.resize(OneOf(rng, kSizes));
        built.problem = "its RAM is " + N(ram.size()) + " bytes long instead of the NES's 2 KB";
    }
    static constexpr std::array<const char*, 4> kRegisters{"PC", "A", "X", "IRQlow"};
    Bytes registers;
    for (int i = Uniform(rng, 0, 6); i > 0; --i)
        registers = Join(
            {registers, m::Variable(OneOf(rng, kRegisters), RandomBytes(rng, Size(rng, 1, 4)))});
    const std::string ramName = damage == kMdfnNoRam ? "RAX" : "RAM";
    if (damage == kMdfnNoRam)
        built.problem =
            "its section \"CPU\" holds no variable \"RAM\", so it is not a state of the NES";
    const Bytes cpuVariables = Join({registers, m::Variable(ramName, ram),
                                     Chance(rng, 50) ? m::Variable("S", {0xFD}) : Bytes{}});
    const std::string cpuName = damage == kMdfnNoCpu ? "CPX" : "CPU";
    if (damage == kMdfnNoCpu)
        built.problem = "it holds no section \"CPU\", so it is not a state of the NES";
    // Other sections before and after, some with what looks like the RAM.
    static constexpr std::array<const char*, 5> kOthers{"MDFNRINP", "GENIE", "CPUC", "PPU", "INP0"};
    std::vector<std::string> others(kOthers.begin(), kOthers.end());
    std::shuffle(others.begin(), others.end(), rng);
    // A random subset of the other sections, in random order, split at a random point between
    // before and after the CPU section.
    others.resize(Size(rng, 0, int(others.size())));
    const std::size_t split = Size(rng, 0, int(others.size()));
    auto section = [&](const std::string& name) {
        // Half the other sections hold a 2 KB variable named RAM, which must not be taken for the
        // CPU's.
        return m::Section(name, Chance(rng, 50) ? m::Variable("RAM", RandomBytes(rng, kRamSize))
                                                : RandomBytes(rng, Size(rng, 0, 20)));
    };
    Bytes before, after;
    for (std::size_t i = 0; i < others.size(); ++i)
        (i < split ? before : after) = Join({i < split ? before : after, section(others[i])});
    if (damage == kMdfnTwice) {
        // When no other section was drawn, PPU is added both before and after, so the name still
        // appears twice.
        const std::string twice = others.empty() ? "PPU" : others.front();
        after = Join({after, section(twice)});
        if (others.empty())
            before = Join({before, section(twice)});
        built.problem = "it holds the section " + Quoted(twice) + " twice";
    }
    const m::Preview preview{std::uint32_t(Uniform(rng, 0, 3)), std::uint32_t(Uniform(rng, 0, 3))};
    Bytes state =
        m::State(Join({before, m::Section(cpuName, cpuVariables), after}), preview, version);
    // Header (32), preview (width times height times 3), sections before, CPU section header (36),
    // register variables, then the RAM variable's name length (1), "RAM" (3) and size (4). With a
    // 2 by 3 preview and nothing before: 32 + 18 + 36 + 8 = 94.
    const std::size_t ramAt = 32 + std::size_t{preview.width} * preview.height * 3 + before.size() +
                              36 + registers.size() + 1 + 3 + 4;
    if (damage == kMdfnBigEndian) {
        PutLe32At(state, 20, Le32At(state, 20) | 0x80000000);
        built.problem =
            "it was saved on a big-endian computer, whose states Shellforge does not read";
    } else if (damage == kMdfnCut) {
        const std::size_t length = state.size();
        // Keeps the full 32-byte header but fewer bytes than its length states.
        state.resize(Size(rng, 32, int(length) - 1));
        built.problem = "it is cut short: its header states " + N(length) + " bytes, and only " +
                        N(state.size()) + " are there";
    }
    made << ", version " << std::hex << version << std::dec << ", a preview of " << preview.width
         << "x" << preview.height << ", " << before.size() << " bytes of sections before \"CPU\"";
    if (!built.problem)
        built.ramAt = ramAt;
    Bytes tail;
    // A tail would undo the cut, and it would not be read as part of a truncated gzip stream
    // anyway.
    if (damage != kMdfnCut && damage != kMdfnGzipCut && Chance(rng, 20)) {
        tail = RandomBytes(rng, Size(rng, 1, 9));
        made << ", " << tail.size() << " bytes after it";
    }
    if (!gzip) {
        built.bytes = Join({state, tail});
        built.made = made.str();
        return built;
    }
    Bytes file = m::Gzip(state);
    if (damage == kMdfnGzipCut) {
        // Keeps at least the 10-byte gzip header.
        file.resize(Size(rng, 10, int(file.size()) - 1));
        built.problem = "its compressed data is cut short";
        built.ramAt.reset();
    } else if (damage == kMdfnGzipByte) {
        // From offset 10, past the gzip header. What zlib makes of the change is zlib's to say.
        const std::size_t at = Size(rng, 10, int(file.size()) - 1);
        file[at] = static_cast<std::uint8_t>(file[at] ^ Uniform(rng, 1, 255));
        built.damaged = true;
        built.ramAt.reset();
        made << ", byte " << at << " changed";
    }
    built.bytes = Join({file, tail});
    built.made = made.str();
    return built;
}

// ---- Mesen 2 and the standalone Mesen ----------------------------------------------------------

constexpr std::uint32_t kMesen2Most = 10u << 20;
// Limits on sizes stated before reading: 10 MiB for a body, 2 MiB for a screenshot.
constexpr std::uint32_t kMesen2MostScreen = 2u << 20;
const std::string kMesen2Ram = "memoryManager.internalRam";

std::string ConsoleName(std::uint32_t type) {
    static constexpr std::array<const char*, 7> kNames{
        "SNES", "Game Boy", "NES", "PC Engine", "Master System", "Game Boy Advance", "WonderSwan"};
    // Index 2 is the NES, the only console Mesen2Read accepts.
    return type < kNames.size() ? std::string("the ") + kNames[type] : "console type " + N(type);
}

std::string ShownKey(const std::string& key) {
    // Keys longer than 60 characters are cut, with an ellipsis inside the quotes.
    return key.size() > 60 ? '"' + key.substr(0, 60) + "...\"" : '"' + key + '"';
}

std::string ZlibSays(const Unpacked& unpacked) {
    return unpacked.message.empty() ? "zlib cannot read it" : unpacked.message;
}

// The records of a Mesen 2 body; where the RAM record's value lies. Throws Refused.
std::size_t Mesen2Ram(const Bytes& body) {
    // Each record is a NUL-terminated key, a 32-bit size, then the value. Keys may use only 0x21
    // to 0x7E, so a space also fails.
    if (body.empty())
        throw Refused{"its body holds no records"};
    std::optional<std::size_t> ram;
    for (std::size_t at = 0; at < body.size();) {
        const auto nul = std::find(body.begin() + std::ptrdiff_t(at), body.end(), 0);
        if (nul == body.end())
            throw Refused{"its body ends inside a record's key"};
        const std::string key(body.begin() + std::ptrdiff_t(at), nul);
        if (key.empty())
            throw Refused{"its body has a record at byte " + N(at) + " without a key"};
        for (const char c : key)
            if (std::uint8_t(c) <= 0x20 || std::uint8_t(c) >= 0x7F)
                throw Refused{"its body has a record at byte " + N(at) +
                              " whose key is not printable text"};
        at += key.size() + 1;
        if (body.size() - at < 4)
            throw Refused{"its record " + ShownKey(key) + " ends inside its size"};
        const std::size_t size = Le32At(body, at);
        at += 4;
        if (size > body.size() - at)
            throw Refused{"its record " + ShownKey(key) + " runs past the end of the body"};
        // Only an exact key match counts, so "vsSubConsole.memoryManager.internalRam" is passed
        // over.
        if (key == kMesen2Ram) {
            if (ram)
                throw Refused{"its body holds the record " + ShownKey(kMesen2Ram) + " twice"};
            if (size != kRamSize)
                throw Refused{"its record " + ShownKey(kMesen2Ram) + " is " + N(size) +
                              " bytes long instead of the NES's 2 KB"};
            ram = at;
        }
        at += size;
    }
    if (!ram)
        throw Refused{"its body holds no record " + ShownKey(kMesen2Ram) + ", the NES's RAM"};
    return *ram;
}

// The fields before the body, the screenshot unpacked, then the body plain or packed.
View Mesen2Read(const Bytes& f) {
    // Starts past "MSS", which MesenRead has already checked. Every step checks the bytes left, so
    // at never passes the file's end.
    std::size_t at = 3;
    auto u32 = [&](const std::string& what) {
        if (f.size() - at < 4)
            throw Refused{"it ends inside its " + what};
        at += 4;
        return Le32At(f, at - 4);
    };
    auto bytes = [&](std::size_t size, const std::string& what) {
        if (size > f.size() - at)
            throw Refused{"its " + what + " runs past the end of the file"};
        at += size;
        return at - size;
    };
    // The first header field is skipped unread.
    u32("header");
    const std::uint32_t format = u32("header");
    if (format != 3 && format != 4)
        throw Refused{"it is in format " + N(format) +
                      " of Mesen 2's save states, and Shellforge reads formats 3 and 4 only"};
    // Format 3 has 40 more header bytes before the console type.
    if (format == 3)
        bytes(40, "header");
    const std::uint32_t console = u32("header");
    if (console != 2)
        throw Refused{"it is a state of " + ConsoleName(console) + ", not of the NES"};
    // The screenshot header is its unpacked size, three fields not used here, and its packed size.
    const std::uint32_t screen = u32("screenshot's header");
    for (int field = 0; field < 3; ++field)
        u32("screenshot's header");
    const std::uint32_t packedScreen = u32("screenshot's header");
    if (screen > kMesen2MostScreen)
        throw Refused{"its screenshot is stated as " + N(screen) +
                      " bytes, more than a screen holds"};
    if (packedScreen > kMesen2MostScreen)
        throw Refused{"its screenshot's packed size is stated as " + N(packedScreen) +
                      " bytes, more than Mesen 2 reads"};
    const std::size_t shot = bytes(packedScreen, "screenshot");
    // The stream must unpack without error and within its stated size; falling short of that size
    // is not refused.
    const Unpacked unpackedShot = Unpack(f.data() + shot, packedScreen, screen, false);
    if (unpackedShot.end == Unpacked::End::TooLong)
        throw Refused{"its screenshot unpacks to more than the " + N(screen) + " bytes it states"};
    if (unpackedShot.end == Unpacked::End::CutShort)
        throw Refused{"its screenshot is cut short"};
    if (unpackedShot.end == Unpacked::End::Damaged)
        throw Refused{"its screenshot is damaged: " + ZlibSays(unpackedShot)};
    bytes(u32("ROM name's length"), "ROM name");
    const std::size_t bodyAt = at;
    if (at == f.size())
        throw Refused{"it ends before its body"};
    // The flag sits at bodyAt: 0 means the body follows plain to the file's end, and 1 means two
    // sizes and a zlib stream follow.
    const std::uint8_t flag = f[at++];
    if (flag > 1)
        throw Refused{"its body's flag is " + N(flag) +
                      ", where Mesen 2 writes 0 for a plain body and 1 for a packed one"};
    View view;
    if (flag == 0) {
        if (f.size() - at >= kMesen2Most)
            throw Refused{"its body is " + N(f.size() - at) +
                          " bytes, more than any save state holds"};
        view.data = f;
        // The RAM's offset is counted in the file for a plain body.
        view.ramAt = at + Mesen2Ram(Part(f, at, f.size()));
        return view;
    }
    const std::uint32_t size = u32("body's sizes");
    const std::uint32_t packedSize = u32("body's sizes");
    if (size >= kMesen2Most)
        throw Refused{"its body's size is stated as " + N(size) +
                      " bytes, more than Mesen 2 reads"};
    if (packedSize >= kMesen2Most)
        throw Refused{"its packed body's size is stated as " + N(packedSize) +
                      " bytes, more than Mesen 2 reads"};
    const std::size_t from = bytes(packedSize, "packed body");
    // The packed size bounds the input, so bytes after the stream are ignored, and unlike notes
    // any slack inside it.
    Unpacked body = Unpack(f.data() + from, packedSize, size, false);
    if (body.end == Unpacked::End::TooLong)
        throw Refused{"its packed body unpacks to more than the " + N(size) + " bytes it states"};
    if (body.end == Unpacked::End::CutShort)
        throw Refused{"its packed body is cut short"};
    if (body.end == Unpacked::End::Damaged)
        throw Refused{"its packed body is damaged: " + ZlibSays(body)};
    if (body.bytes.size() != size)
        throw Refused{"its packed body unpacks to " + N(body.bytes.size()) + " bytes, not the " +
                      N(size) + " it states"};
    view.packed = true;
    view.ramAt = Mesen2Ram(body.bytes);
    view.data = std::move(body.bytes);
    // The packed size follows the stream; the flag and the unpacked size stay.
    view.around = Join({Part(f, 0, bodyAt + 5), Part(f, at, f.size())});
    if (body.used != packedSize)
        view.unlike =
            "states " + N(packedSize) + " bytes of packed body for a stream of " + N(body.used);
    return view;
}

View MesenRead(const Bytes& file) {
    try {
        // MSS is dispatched to the Mesen 2 reader and MST to the standalone walk. A Refused thrown
        // by either path becomes the View's problem.
        if (Begins(file, "MSS"))
            return Mesen2Read(file);
        if (!Begins(file, "MST"))
            throw Refused{"it begins with neither MSS, as Mesen 2's states do, nor MST, as the old "
                          "Mesen's do"};
        const CoreView mst = ReadMst(file, true);
        if (mst.problem)
            throw Refused{*mst.problem};
        View view;
        view.data = file;
        view.ramAt = mst.ramAt;
        return view;
    } catch (const Refused& refused) {
        View view;
        view.problem = refused.problem;
        return view;
    }
}

enum MssDamage {
    kMssNone,
    kMssFormat,
    kMssConsole,
    kMssFlag,
    kMssRamSize,
    kMssTwoRams,
    kMssNoRam,
    kMssRecordPast,
    // Damages from kMssPackedCut on can occur only for a packed body.
    kMssPackedCut, // from here on only for a packed body
    kMssSizeLarger,
    kMssSizeSmaller,
    kMssStreamByte,
    kMssDamages
};

// Mesen 2's state: records of random number and size before the RAM, as the PPU's sprites make
// them, and other 2 KB records under other keys.
Built RandomMss(std::mt19937& rng) {
    namespace m = mesen2;
    const bool packed = Chance(rng, 50);
    int damage = kMssNone;
    if (Chance(rng, 20))
        damage = Uniform(rng, 1, (packed ? kMssDamages : kMssPackedCut) - 1);
    Built built;
    std::ostringstream made;
    made << "Mesen 2, " << (packed ? "packed" : "plain");
    // One state in five uses format 3, with its 40 extra header bytes.
    std::uint32_t format = Chance(rng, 20) ? 3 : 4;
    if (damage == kMssFormat) {
        static constexpr std::array<std::uint32_t, 4> kFormats{1, 2, 5, 0x100};
        format = OneOf(rng, kFormats);
        built.problem = "it is in format " + N(format) +
                        " of Mesen 2's save states, and Shellforge reads formats 3 and 4 only";
    }
    std::uint32_t console = m::kNes;
    if (damage == kMssConsole) {
        static constexpr std::array<std::uint32_t, 5> kOthers{0, 1, 3, 6, 9};
        console = OneOf(rng, kOthers);
        built.problem = "it is a state of " + ConsoleName(console) + ", not of the NES";
    }
    static constexpr std::array<std::array<std::uint32_t, 2>, 3> kScreens{
        {{256, 240}, {64, 60}, {2, 1}}};
    const auto& screen = OneOf(rng, kScreens);
    std::string name = "t";
    for (int i = Uniform(rng, 0, 20); i > 0; --i)
        name += char('a' + Uniform(rng, 0, 25));
    const Bytes front = Join(
        {m::Header(format, console), m::Screenshot(screen[0], screen[1]), m::Name(name + ".nes")});
    static constexpr std::array<const char*, 6> kKeys{"cpu.pc",         "cpu.sp",
                                                      "ppu.frameCount", "apu.square1.duty",
                                                      "mapper.prgRam",  "ppu.paletteRam"};
    auto records = [&rng](int most) {
        Bytes all;
        for (int i = Uniform(rng, 0, most); i > 0; --i)
            all = Join({all, m::Record(OneOf(rng, kKeys), RandomBytes(rng, Size(rng, 0, 40)))});
        return all;
    };
    Bytes before = records(4);
    // One record per sprite, under keys that vary in length, so the RAM's offset varies too.
    for (int i = Uniform(rng, 0, 8); i > 0; --i)
        before = Join({before, m::Record("ppu.spriteTiles[" + N(std::size_t(i)) + "].tileAddr",
                                         RandomBytes(rng, 2))});
    if (Chance(rng, 50))
        before =
            Join({before, m::Record("vsSubConsole." + kMesen2Ram, RandomBytes(rng, kRamSize))});
    Bytes ram = RandomRam(rng);
    if (damage == kMssRamSize) {
        static constexpr std::array<std::size_t, 4> kSizes{0, 0x7FF, 0x801, 0x1000};
        ram.resize(OneOf(rng, kSizes));
        built.problem = "its record " + ShownKey(kMesen2Ram) + " is " + N(ram.size()) +
                        " bytes long instead of the NES's 2 KB";
    }
    std::string ramKey = kMesen2Ram;
    if (damage == kMssNoRam) {
        // The key's last letter changes from 'm' to 'n', so no record matches exactly.
        ramKey.back() = 'n';
        built.problem = "its body holds no record " + ShownKey(kMesen2Ram) + ", the NES's RAM";
    }
    Bytes after = Join({records(3), m::Record("mapper.nametableRam", RandomBytes(rng, kRamSize))});
    if (damage == kMssTwoRams) {
        after = Join({after, m::Record(kMesen2Ram, Chance(rng, 50) ? ram : Bytes(3))});
        built.problem = "its body holds the record " + ShownKey(kMesen2Ram) + " twice";
    } else if (damage == kMssRecordPast) {
        Bytes last = m::Record("controlManager.pollCounter", RandomBytes(rng, Size(rng, 0, 6)));
        // The key "controlManager.pollCounter" has 26 characters, so with its NUL the size field
        // sits at offset 27.
        PutLe32At(last, 27, Le32At(last, 27) + std::uint32_t(Uniform(rng, 1, 9)));
        after = Join({after, last});
        built.problem = "its record \"controlManager.pollCounter\" runs past the end of the body";
    }
    const Bytes body = Join({before, m::Record(ramKey, ram), after});
    // The records before, the 25-character key, its NUL, and the 4-byte size.
    const std::size_t ramAt = before.size() + kMesen2Ram.size() + 1 + 4;
    Bytes file =
        Join({front, packed ? m::PackedBody(body, Uniform(rng, 1, 9)) : m::PlainBody(body)});
    const std::size_t flagAt = front.size();
    if (damage == kMssFlag) {
        file[flagAt] = std::uint8_t(Uniform(rng, 2, 255));
        built.problem = "its body's flag is " + N(file[flagAt]) +
                        ", where Mesen 2 writes 0 for a plain body and 1 for a packed one";
    } else if (damage == kMssPackedCut) {
        // Keeps the flag and both sizes (9 bytes) but cuts the stream, so the packed body runs
        // past the file's end.
        file.resize(Size(rng, int(flagAt) + 9, int(file.size()) - 1));
        built.problem = "its packed body runs past the end of the file";
    } else if (damage == kMssSizeLarger || damage == kMssSizeSmaller) {
        const auto by = std::uint32_t(Uniform(rng, 1, 100));
        // Stating more bytes than the body leaves the stream short of that size. Stating fewer
        // makes the stream overflow the stated size.
        const std::uint32_t stated = damage == kMssSizeLarger ? std::uint32_t(body.size()) + by
                                                              : std::uint32_t(body.size()) - by;
        PutLe32At(file, flagAt + 1, stated);
        built.problem = damage == kMssSizeLarger ? "its packed body unpacks to " + N(body.size()) +
                                                       " bytes, not the " + N(stated) + " it states"
                                                 : "its packed body unpacks to more than the " +
                                                       N(stated) + " bytes it states";
    } else if (damage == kMssStreamByte) {
        // From flagAt + 11, past the flag, both sizes and zlib's two-byte header. What zlib makes
        // of the change is zlib's to say.
        const std::size_t at = Size(rng, int(flagAt) + 11, int(file.size()) - 1);
        file[at] = static_cast<std::uint8_t>(file[at] ^ Uniform(rng, 1, 255));
        built.damaged = true;
        made << ", byte " << at << " changed";
    }
    made << ", format " << format << ", " << ramAt << " bytes of body before the RAM";
    if (!built.problem && !built.damaged)
        built.ramAt = packed ? ramAt : flagAt + 1 + ramAt;
    // Mesen 2 reads no further than a packed body; what follows is kept.
    if (packed && damage != kMssPackedCut && Chance(rng, 20)) {
        const Bytes tail = RandomBytes(rng, Size(rng, 1, 9));
        file = Join({file, tail});
        made << ", " << tail.size() << " bytes after it";
    }
    built.bytes = std::move(file);
    built.made = made.str();
    return built;
}

Built MesenWrite(std::mt19937& rng) {
    // Half the states are Mesen 2's MSS, and half are the standalone's MST with a screenshot.
    if (Chance(rng, 50))
        return RandomMss(rng);
    CoreBuilt mst = RandomMst(rng, true);
    return {std::move(mst.bytes), "Mesen, " + mst.made, mst.ramAt, std::move(mst.problem), false};
}

} // namespace

// Each entry pairs a reader with a writer under a filter number.
const std::array<ModelFormat, 5> kModelFormats{{
    {"FCEUX", "fceux", 3, FceuxRead, FceuxWrite},
    {"Nestopia", "nestopia", 4, NestopiaRead, NestopiaWrite},
    {"RetroArch", "retroarch", 5, RetroArchRead, RetroArchWrite},
    {"Mednafen", "mednafen", 6, MednafenRead, MednafenWrite},
    {"Mesen", "mesen", 7, MesenRead, MesenWrite},
}};

const ModelFormat* ModelFormatAt(int filter) {
    // Null when no entry has the filter.
    for (const ModelFormat& format : kModelFormats)
        if (format.filter == filter)
            return &format;
    return nullptr;
}

std::optional<std::string> ReaderDisagrees(const ModelFormat& format, const Built& built) {
    // A state damaged at random has a problem only zlib can name, so it is never compared.
    if (built.damaged)
        return std::nullopt;
    const View view = format.read(built.bytes);
    // The problems must match word for word, with "usable" standing for none in the message.
    if (view.problem != built.problem)
        return "it says '" + view.problem.value_or("usable") + "', not '" +
               built.problem.value_or("usable") + "'";
    // For a usable state, the writer must have recorded an offset and the reader must find the RAM
    // exactly there.
    if (!view.problem && (!built.ramAt || view.ramAt != *built.ramAt))
        return "it finds the RAM at " + N(view.ramAt) + ", not " +
               (built.ramAt ? N(*built.ramAt) : "nowhere");
    return std::nullopt;
}

} // namespace shellforge::test::model
