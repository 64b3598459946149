/*
 * Wraps zlib. InflateStream inflates one stream into at most maxSize bytes, reporting how much
 * input it used and whether the stream ended, ran past the bound, stopped short or was damaged.
 * InflateProblem words that outcome for an error, and DeflateStream compresses in one call.
 */
#include "savestate/Zlib.h"

#include <zlib.h>

#include <algorithm>
#include <limits>
#include <new>
#include <stdexcept>

namespace shellforge {
namespace {

// Owns one z_stream so inflateEnd runs on every way out of InflateStream, exceptions included.
class Inflater {
public:
    Inflater() {
        if (inflateInit(&stream_) != Z_OK)
            throw std::bad_alloc();
    }
    ~Inflater() { inflateEnd(&stream_); }
    Inflater(const Inflater&) = delete;
    Inflater& operator=(const Inflater&) = delete;
    z_stream& operator*() { return stream_; }
    z_stream* operator->() { return &stream_; }

private:
    // Zeroed, so zlib uses its default allocators.
    z_stream stream_{};
};

} // namespace

InflatedStream InflateStream(std::span<const std::uint8_t> input, std::size_t maxSize) {
    // zlib counts in uInt; nothing here comes near that.
    if (input.size() > std::numeric_limits<uInt>::max() ||
        maxSize >= std::numeric_limits<uInt>::max())
        throw std::length_error("zlib stream too large");
    constexpr std::size_t kStep = 64 * 1024;
    InflatedStream result;
    Inflater stream;
    stream->next_in = const_cast<Bytef*>(input.data());
    stream->avail_in = static_cast<uInt>(input.size());
    // One byte of room past the bound shows a stream that holds more.
    const std::size_t room = maxSize + 1;
    int status = Z_OK;
    while (status == Z_OK) {
        if (stream->avail_out == 0) {
            const std::size_t done = result.bytes.size();
            // The buffer holds maxSize + 1 bytes and the stream has not ended, so it holds more
            // than the bound.
            if (done == room)
                break;
            // Grows by the larger of 64 KB and the bytes so far, capped at room: with maxSize
            // 100000, room is 100001 and the buffer goes to 65536, then 100001.
            result.bytes.resize(std::min(room, done + std::max(kStep, done)));
            stream->next_out = result.bytes.data() + done;
            stream->avail_out = static_cast<uInt>(result.bytes.size() - done);
        }
        status = inflate(&*stream, Z_NO_FLUSH);
    }
    if (status == Z_MEM_ERROR)
        throw std::bad_alloc();
    const std::size_t produced = stream->total_out;
    result.used = input.size() - stream->avail_in;
    // Tested first, since the break above leaves status at Z_OK, which the last branch would call
    // damage.
    if (produced > maxSize) {
        result.end = InflatedStream::End::TooLong;
    } else if (status == Z_BUF_ERROR) {
        // With room left for output, only a lack of input stops the stream short of its end.
        result.end = InflatedStream::End::CutShort;
    } else if (status != Z_STREAM_END) {
        result.end = InflatedStream::End::Damaged;
        result.damage = status == Z_NEED_DICT ? "it needs a preset dictionary"
                        : stream->msg         ? stream->msg
                                              : "zlib cannot read it";
    }
    // Drops the extra byte of a stream that ran past the bound.
    result.bytes.resize(std::min(produced, maxSize));
    return result;
}

std::string InflateProblem(const InflatedStream& stream, const std::string& what,
                           const std::string& bound) {
    switch (stream.end) {
    case InflatedStream::End::TooLong:
        return what + " unpacks to more than " + bound;
    case InflatedStream::End::CutShort:
        return what + " is cut short";
    case InflatedStream::End::Damaged:
        return what + " is damaged: " + stream.damage;
    case InflatedStream::End::Complete:
        break;
    }
    // Complete has no problem to report.
    return "";
}

std::vector<std::uint8_t> DeflateStream(std::span<const std::uint8_t> data, int level) {
    // The buffer takes compressBound's worst case; size then becomes the length actually written.
    uLongf size = compressBound(static_cast<uLong>(data.size()));
    std::vector<std::uint8_t> packed(size);
    // With room for the worst case, only memory can run out.
    if (compress2(packed.data(), &size, data.data(), static_cast<uLong>(data.size()), level) !=
        Z_OK)
        throw std::bad_alloc();
    packed.resize(size);
    return packed;
}

} // namespace shellforge
