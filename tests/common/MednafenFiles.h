#pragma once
// Synthetic Mednafen NES save states, put together piece by piece the way Mednafen 1.29 writes
// them, so that a test can build a good one or break any piece of it.
#include "TestBytes.h"

#include <zlib.h>

#include <cstdint>
#include <initializer_list>
#include <stdexcept>
#include <string>
#include <vector>

namespace shellforge::test::mednafen {

constexpr std::uint32_t kVersion129 = 0x00102900;

// A variable: its name's length in one byte, the name, its size, its data.
inline Bytes Variable(const std::string& name, const Bytes& data) {
    Bytes variable(1 + name.size());
    variable[0] = static_cast<std::uint8_t>(name.size());
    name.copy(reinterpret_cast<char*>(variable.data() + 1), name.size());
    AppendLe32(variable, static_cast<std::uint32_t>(data.size()));
    variable.insert(variable.end(), data.begin(), data.end());
    return variable;
}

// A section: its name padded with NULs to 32 bytes, its size, its variables.
inline Bytes Section(const std::string& name, const Bytes& variables) {
    Bytes section(32, 0);
    name.copy(reinterpret_cast<char*>(section.data()), 32);
    AppendLe32(section, static_cast<std::uint32_t>(variables.size()));
    section.insert(section.end(), variables.begin(), variables.end());
    return section;
}

// The CPU's registers, then the RAM, as x6502.cpp saves them.
inline Bytes CpuVariables(const Bytes& ram) {
    return Join({Variable("PC", {0x00, 0xC0, 0, 0}), Variable("A", {1}), Variable("P", {0x24}),
                 Variable("PI", {0x24}), Variable("X", {2}), Variable("Y", {3}),
                 Variable("S", {0xFD}), Variable("RAM", ram)});
}

// Sections like Mednafen's for the NES, smaller. Others hold what looks like the RAM: only the
// CPU section's counts.
inline Bytes Sections(const Bytes& ram) {
    return Join(
        {Section("MDFNRINP", Variable("0000000001", {0})),
         Section("GENIE", Variable("RAM", Pattern(0x800, 99))), Section("CPU", CpuVariables(ram)),
         Section("CPUC", Join({Variable("jammed", {0}), Variable("count", {0, 0, 0, 0})})),
         Section("PPU",
                 Join({Variable("NTAR", Pattern(0x800, 7)), Variable("RAM", Pattern(0x800, 98))})),
         Section("INP0", {})});
}

struct Preview {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};

// The 32-byte header: magic, time, version, the state's length, the preview's size.
inline Bytes Header(std::uint32_t length, Preview preview = {},
                    std::uint32_t version = kVersion129) {
    Bytes header{'M', 'D', 'F', 'N', 'S', 'V', 'S', 'T'};
    AppendLe32(header, 0x6B234D7A); // a time in 2026, in two halves
    AppendLe32(header, 0);
    AppendLe32(header, version);
    AppendLe32(header, length);
    AppendLe32(header, preview.width);
    AppendLe32(header, preview.height);
    return header;
}

// A whole state: header, preview, sections, with the length that they make.
inline Bytes State(const Bytes& sections, Preview preview = {},
                   std::uint32_t version = kVersion129) {
    const Bytes image(std::size_t{preview.width} * preview.height * 3, 0x74); // grey
    const auto length = static_cast<std::uint32_t>(32 + image.size() + sections.size());
    return Join({Header(length, preview, version), image, sections});
}

inline Bytes Gzip(const Bytes& data) {
    z_stream stream{};
    if (deflateInit2(&stream, 9, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        throw std::runtime_error("deflateInit2 failed");
    Bytes packed(deflateBound(&stream, static_cast<uLong>(data.size())));
    stream.next_in = const_cast<Bytef*>(data.data());
    stream.avail_in = static_cast<uInt>(data.size());
    stream.next_out = packed.data();
    stream.avail_out = static_cast<uInt>(packed.size());
    const int result = deflate(&stream, Z_FINISH);
    packed.resize(stream.total_out);
    deflateEnd(&stream);
    if (result != Z_STREAM_END)
        throw std::runtime_error("deflate failed");
    return packed;
}

// What the gzip member at the start of file unpacks to.
inline Bytes Gunzip(const Bytes& file) {
    z_stream stream{};
    if (inflateInit2(&stream, 16 + MAX_WBITS) != Z_OK)
        throw std::runtime_error("inflateInit2 failed");
    Bytes data(4u << 20); // more than any state a test makes
    stream.next_in = const_cast<Bytef*>(file.data());
    stream.avail_in = static_cast<uInt>(file.size());
    stream.next_out = data.data();
    stream.avail_out = static_cast<uInt>(data.size());
    const int result = inflate(&stream, Z_FINISH);
    data.resize(stream.total_out);
    inflateEnd(&stream);
    if (result != Z_STREAM_END)
        throw std::runtime_error("the file does not gunzip");
    return data;
}

} // namespace shellforge::test::mednafen
