/*
 * Finds where the 2 KB RAM chunk's data starts in an FCEU-family body of sections. FindFceuRam
 * steps through the sections, each a type byte and a u32 size. It hands the byte range of the CPU
 * section, or of every section with InEverySection, to WalkChunks, which steps through that
 * range's chunks. Every size is checked against the room left in its parent before it is used, and
 * any mismatch, duplicate or missing RAM chunk ends in Fail.
 */
#include "savestate/formats/FceuSections.h"

#include "savestate/Bytes.h"

#include <cctype>
#include <cstring>
#include <optional>
#include <string>

namespace shellforge {
namespace {

constexpr std::uint8_t kCpuSection = 1;
constexpr std::size_t kSectionHeaderSize = 5;
constexpr std::size_t kChunkHeaderSize = 8;
constexpr char kRamChunk[4] = {'R', 'A', 'M', '\0'};

// A chunk's name for a message: its letters, without the padding NULs.
std::string ChunkName(const std::uint8_t* name) {
    std::string text;
    // Stops at the first NUL, so "RAM\0" shows as "RAM", and turns unprintable bytes into '?'.
    for (int i = 0; i < 4 && name[i]; ++i)
        text += std::isprint(name[i]) ? static_cast<char>(name[i]) : '?';
    return '"' + text + '"';
}

std::string SectionName(std::uint8_t type) {
    return type == kCpuSection ? "CPU section" : "section of type " + std::to_string(type);
}

// Walks the chunks of one section, [at, end); returns where the CPU's RAM chunk's data starts.
std::optional<std::size_t> WalkChunks(std::span<const std::uint8_t> bytes, std::size_t at,
                                      std::size_t end, std::uint8_t type) {
    std::optional<std::size_t> ram;
    while (at < end) {
        // Comparing the room left, end - at, cannot wrap around, since the loop runs only while at
        // < end.
        if (end - at < kChunkHeaderSize)
            Fail("its " + SectionName(type) + " ends inside a chunk header");
        const std::uint8_t* name = &bytes[at];
        const std::uint32_t size = Le32(&bytes[at + 4]);
        at += kChunkHeaderSize;
        // The size is checked against the room after the chunk header: with at 10 and end 20 after
        // the header, a size of 12 fails.
        if (size > end - at)
            Fail("its chunk " + ChunkName(name) + " runs past the end of the " + SectionName(type));
        // A chunk named "RAM\0" counts only inside a CPU section; elsewhere it is stepped over
        // like any other chunk.
        if (type == kCpuSection && std::memcmp(name, kRamChunk, sizeof kRamChunk) == 0) {
            if (ram)
                Fail("it holds more than one RAM chunk");
            if (size != kNesRamSize)
                Fail("its RAM chunk holds " + std::to_string(size) + " bytes instead of " +
                     std::to_string(kNesRamSize));
            // The offset of the chunk's data, past its 8-byte header, counted from the start of
            // the whole sections span rather than the section.
            ram = at;
        }
        at += size;
    }
    return ram;
}

} // namespace

std::size_t FindFceuRam(std::span<const std::uint8_t> sections, FceuChunks chunks) {
    std::optional<std::size_t> ram;
    std::size_t at = 0;
    while (at < sections.size()) {
        if (sections.size() - at < kSectionHeaderSize)
            Fail("its data ends inside a section header");
        const std::uint8_t type = sections[at];
        const std::uint32_t size = Le32(&sections[at + 1]);
        at += kSectionHeaderSize;
        if (size > sections.size() - at)
            Fail("its " + SectionName(type) + " runs past the end of the data");
        // With InCpuSection, every other section is skipped whole, since its data need not be
        // chunks.
        if (type == kCpuSection || chunks == FceuChunks::InEverySection) {
            // A second CPU section would be loaded over the first.
            if (const auto found = WalkChunks(sections, at, at + size, type)) {
                // WalkChunks only catches two RAM chunks within one section; this catches one in
                // each of two sections.
                if (ram)
                    Fail("it holds more than one RAM chunk");
                ram = found;
            }
        }
        at += size;
    }
    if (!ram)
        Fail("it holds no RAM chunk");
    return *ram;
}

} // namespace shellforge
