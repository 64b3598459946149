#pragma once
// Bytes for the synthetic save states of the tests: little-endian numbers, parts joined, and
// patterns that tell every byte from its neighbours.
#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <vector>

namespace shellforge::test {

using Bytes = std::vector<std::uint8_t>;

inline void AppendLe32(Bytes& bytes, std::uint32_t value) {
    for (int i = 0; i < 4; ++i)
        bytes.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

inline std::uint32_t Le32At(const Bytes& bytes, std::size_t at) {
    return std::uint32_t{bytes[at]} | std::uint32_t{bytes[at + 1]} << 8 |
           std::uint32_t{bytes[at + 2]} << 16 | std::uint32_t{bytes[at + 3]} << 24;
}

inline void PutLe32At(Bytes& bytes, std::size_t at, std::uint32_t value) {
    for (std::size_t i = 0; i < 4; ++i)
        bytes[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

inline Bytes Join(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const Bytes& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

inline Bytes Pattern(std::size_t size, unsigned seed) {
    Bytes bytes(size);
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<std::uint8_t>(i * 31 + seed);
    return bytes;
}

inline Bytes GameRam(unsigned seed = 5) {
    return Pattern(0x800, seed);
}

// Where needle first stands in haystack; haystack's size when nowhere.
inline std::size_t Find(const Bytes& haystack, const Bytes& needle) {
    const auto at = std::search(haystack.begin(), haystack.end(), needle.begin(), needle.end());
    return static_cast<std::size_t>(at - haystack.begin());
}

} // namespace shellforge::test
