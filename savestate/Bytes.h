#pragma once
// Little-endian numbers and 4-letter tags, as the chunked save-state formats store them.
#include <cctype>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <string_view>

namespace shellforge {

inline std::uint32_t Le32(const std::uint8_t* bytes) {
    return std::uint32_t{bytes[0]} | std::uint32_t{bytes[1]} << 8 | std::uint32_t{bytes[2]} << 16 |
           std::uint32_t{bytes[3]} << 24;
}

inline std::uint64_t Le64(const std::uint8_t* bytes) {
    return std::uint64_t{Le32(bytes)} | std::uint64_t{Le32(bytes + 4)} << 32;
}

inline void PutLe32(std::uint8_t* bytes, std::uint32_t value) {
    for (int i = 0; i < 4; ++i)
        bytes[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

inline void PutLe64(std::uint8_t* bytes, std::uint64_t value) {
    PutLe32(bytes, static_cast<std::uint32_t>(value));
    PutLe32(bytes + 4, static_cast<std::uint32_t>(value >> 32));
}

// Whether the bytes begin with magic; a magic with a NUL in it is given with its size.
inline bool Begins(std::span<const std::uint8_t> bytes, std::string_view magic) {
    return bytes.size() >= magic.size() &&
           std::memcmp(bytes.data(), magic.data(), magic.size()) == 0;
}

// A 4-byte tag for a message: "MEM " as MEM, "RAM\0" as RAM, "NST\x1a" as NST.
inline std::string TagName(const std::uint8_t* tag) {
    int length = 4;
    while (length > 0 &&
           (tag[length - 1] == 0 || tag[length - 1] == ' ' || tag[length - 1] == 0x1A))
        --length;
    std::string name;
    for (int i = 0; i < length; ++i)
        name += std::isprint(tag[i]) ? static_cast<char>(tag[i]) : '?';
    return name.empty() ? "unnamed" : name;
}

} // namespace shellforge
