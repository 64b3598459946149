#pragma once
// One zlib stream in, or out, with the output bounded: the formats that keep their RAM packed
// (Nestopia's compressed RAM chunk, RetroArch's RZIP chunks) say how much they can hold.
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace shellforge {

struct InflatedStream {
    enum class End {
        Complete, // the stream ended within the bound
        TooLong,  // it holds more than the bound
        CutShort, // the input ends inside it
        Damaged,  // zlib refuses it; damage says why
    };
    End end = End::Complete;
    std::vector<std::uint8_t> bytes; // what it unpacked to, at most the bound
    std::size_t used = 0;            // how much of the input the stream takes
    std::string damage;
};

// Inflates the zlib stream at the start of input to at most maxSize bytes. The output grows with
// what the stream really holds, so a large bound costs nothing until the data is there.
InflatedStream InflateStream(std::span<const std::uint8_t> input, std::size_t maxSize);

// Why a stream that did not end well is refused, as a phrase about what it is: "<what> unpacks
// to more than <bound>", "<what> is cut short" or "<what> is damaged: <why>". Empty for a stream
// that is complete.
std::string InflateProblem(const InflatedStream& stream, const std::string& what,
                           const std::string& bound);

// One zlib stream of data at this level.
std::vector<std::uint8_t> DeflateStream(std::span<const std::uint8_t> data, int level);

} // namespace shellforge
