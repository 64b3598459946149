// ReadStateByte and WriteStateByte on a real file: each run predicts the outcome from the input
// alone and checks the routine's result, its exception and the file's bytes afterwards.
//
// Input, read front to back (bytes past the end read as zero):
//   flags    bit 0: write instead of read; bits 1-2: 2 = a missing file, 3 = a folder, else the
//   file length   2 bytes, modulo 401 offset   mode byte % 4, then 0: length + int8, 1: int8, 2:
//   raw int32, 3: uint16 % 512 value    mode byte % 4, then 0: raw int32, 1: int16, 2: uint8, 3:
//   255 + int8 contents the rest of the input, then a pattern up to length
#include "base/Errors.h"
#include "savestate/Functions.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

using namespace shellforge;

// Hands out the input a byte at a time and yields 0 once it is used up, so every input, even an
// empty one, decodes to a full case.
class Reader {
public:
    Reader(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    std::uint8_t Byte() {
        if (size_ == 0)
            return 0;
        --size_;
        return *data_++;
    }
    // Joins count bytes with the first one highest: 01 02 read with a count of 2 give 0x0102 =
    // 258.
    std::uint32_t Bytes(int count) {
        std::uint32_t value = 0;
        for (int i = 0; i < count; ++i)
            value = value << 8 | Byte();
        return value;
    }
    std::size_t left() const { return size_; }

private:
    const std::uint8_t* data_;
    std::size_t size_;
};

// One folder per process holding the file that every run rewrites.
struct Scratch {
    // The file is rewritten every run, missing is never created, and dir itself serves as the
    // folder target.
    std::string dir, file, missing;
    Scratch() {
        const char* tmp = std::getenv("TMPDIR");
        // An unset or empty TMPDIR falls back to /tmp; mkdtemp fills in the XXXXXX with a unique
        // suffix and creates the folder, so separate processes never share one.
        std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/shellforge-fuzz-XXXXXX";
        if (!::mkdtemp(pattern.data())) {
            std::perror("mkdtemp");
            std::abort();
        }
        dir = pattern;
        file = dir + "/state.ss0";
        missing = dir + "/missing.rs0";
    }
    // The two files go first because rmdir removes only an empty folder.
    ~Scratch() {
        ::unlink(file.c_str());
        ::unlink(missing.c_str());
        ::rmdir(dir.c_str());
    }
};

const Scratch& TheScratch() {
    // A function-local static: built on the first run, reused by every later one and destroyed
    // when the process exits.
    static const Scratch scratch;
    return scratch;
}

[[noreturn]] void Fail(const std::string& what) {
    std::fprintf(stderr, "ReadStateByte/WriteStateByte: %s\n", what.c_str());
    std::abort();
}

void WriteWhole(const std::string& name, const std::vector<std::uint8_t>& bytes) {
    // O_TRUNC leaves exactly these bytes even after a longer earlier run; a short write or a
    // failed close aborts, because the prediction would then be wrong.
    const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0 || ::write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()) ||
        ::close(fd) != 0)
        Fail("cannot prepare " + name);
}

std::vector<std::uint8_t> ReadWhole(const std::string& name) {
    const int fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        Fail("cannot read back " + name);
    std::vector<std::uint8_t> bytes;
    std::uint8_t buffer[512];
    ssize_t count;
    // Reads until read returns 0 at the end of the file; a negative count is an error and aborts
    // once the descriptor is closed.
    while ((count = ::read(fd, buffer, sizeof buffer)) > 0)
        bytes.insert(bytes.end(), buffer, buffer + count);
    ::close(fd);
    if (count < 0)
        Fail("cannot read back " + name);
    return bytes;
}

// Mode 0 lands around the file's end, e.g. length 100 and byte 0xFE give 100 - 2 = 98; mode 1
// gives -128 to 127; mode 2 any 32-bit value; mode 3 0 to 511, past the longest file of 400 bytes.
std::int32_t DecodeOffset(Reader& in, std::size_t length) {
    switch (in.Byte() % 4) {
    case 0:
        return static_cast<std::int32_t>(length) + static_cast<std::int8_t>(in.Byte());
    case 1:
        return static_cast<std::int8_t>(in.Byte());
    case 2:
        return static_cast<std::int32_t>(in.Bytes(4));
    default:
        return in.Bytes(2) % 512;
    }
}

// Mode 3 gives 127 to 382, around the 255 limit: byte 0x80 gives 255 - 128 = 127, byte 0x01 gives
// 256.
std::int32_t DecodeValue(Reader& in) {
    switch (in.Byte() % 4) {
    case 0:
        return static_cast<std::int32_t>(in.Bytes(4));
    case 1:
        return static_cast<std::int16_t>(in.Bytes(2));
    case 2:
        return in.Byte();
    default:
        return 255 + static_cast<std::int8_t>(in.Byte());
    }
}

enum class Outcome { Done, OpenError, TooShort };

const char* Name(Outcome outcome) {
    switch (outcome) {
    case Outcome::Done:
        return "success";
    case Outcome::OpenError:
        return "EFOpenError";
    default:
        return "EFileTooShort";
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const Scratch& scratch = TheScratch();
    Reader in(data, size);
    const std::uint8_t flags = in.Byte();
    const bool write = flags & 1;
    const int target = flags >> 1 & 3;
    const std::size_t length = in.Bytes(2) % 401;
    const std::int32_t offset = DecodeOffset(in, length);
    const std::int32_t value = DecodeValue(in);
    // Bytes the input no longer supplies follow i * 37 + flags: with flags 4 a three-byte file
    // holds 4, 41, 78.
    std::vector<std::uint8_t> before(length);
    for (std::size_t i = 0; i < length; ++i)
        before[i] = in.left() ? in.Byte() : static_cast<std::uint8_t>(i * 37 + flags);

    // The real file is written every run, even when the missing file or the folder is the target,
    // so the check at the end also proves those calls left it untouched.
    WriteWhole(scratch.file, before);
    const std::string& name = target == 2   ? scratch.missing
                              : target == 3 ? scratch.dir
                                            : scratch.file;
    // True for 0 to length - 1; an empty file has no offset inside it.
    const bool inside = offset >= 0 && static_cast<std::size_t>(offset) < length;

    // A write above 255 is predicted to succeed without touching anything, whatever the target or
    // offset; negative values are not skipped, and their low byte is written.
    const bool skipped = write && value > 255; // before the file is even opened
    // The order decides: a skipped write first, then an open failure for the missing file or the
    // folder, then too short for an offset outside the file on either side.
    const Outcome wanted = skipped       ? Outcome::Done
                           : target >= 2 ? Outcome::OpenError
                           : !inside     ? Outcome::TooShort
                                         : Outcome::Done;
    // Only a successful, unskipped write changes the expected bytes, and only at offset.
    std::vector<std::uint8_t> after = before;
    if (write && !skipped && wanted == Outcome::Done)
        after[static_cast<std::size_t>(offset)] = static_cast<std::uint8_t>(value & 0xFF);

    const std::string call = std::string(write ? "WriteStateByte(" : "ReadStateByte(") +
                             std::to_string(offset) + ", " + name +
                             (write ? ", " + std::to_string(value) : "") + ") on " +
                             std::to_string(length) + " bytes: ";
    // Stays Done when the call returns normally.
    Outcome got = Outcome::Done;
    std::string message;
    try {
        if (write) {
            WriteStateByte(offset, name, value);
        } else {
            const std::int32_t byte = ReadStateByte(offset, name);
            // A read that returns must be for an inside offset and give the byte written there.
            if (!inside || byte != before[static_cast<std::size_t>(offset)])
                Fail(call + "read " + std::to_string(byte));
        }
    } catch (const EFOpenError& e) {
        got = Outcome::OpenError;
        message = e.what();
        // Both messages are compared whole; EFileTooShort's is rebuilt from the same name and
        // offset.
        if (message != "Cannot open file " + name)
            Fail(call + "message '" + message + "'");
    } catch (const EFileTooShort& e) {
        got = Outcome::TooShort;
        message = e.what();
        if (message != EFileTooShort(name, offset).what())
            Fail(call + "message '" + message + "'");
    } catch (const std::exception& e) {
        // Any other standard exception is a failure.
        Fail(call + "unexpected exception '" + e.what() + "'");
    }
    if (got != wanted)
        Fail(call + Name(got) + " instead of " + Name(wanted) + " " + message);

    // Whatever the target, the real file must end up holding exactly the predicted bytes.
    if (ReadWhole(scratch.file) != after)
        Fail(call + "the file's bytes are not the expected ones");
    // The missing file must still not exist, so neither a read nor a write may create it.
    struct stat info {};
    if (::stat(scratch.missing.c_str(), &info) == 0)
        Fail(call + "created the missing file");
    return 0;
}
