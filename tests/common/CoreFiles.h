#pragma once
// Synthetic states of RetroArch's FCEUmm and QuickNES cores, put together piece by piece the way
// the cores serialize them, so that a test can build a good one or break any piece. FCEUmm's
// sections and chunks have the shape of FCEUX's.
#include "FCEUXFiles.h"

#include <string>

namespace shellforge::test {

// FCEUmm's header: "FCS", 0xFF, the sections' size, its version number, 4 unused bytes.
inline Bytes FceummHeader(std::uint32_t sectionsSize) {
    Bytes header{'F', 'C', 'S', 0xFF};
    AppendLe32(header, sectionsSize);
    AppendLe32(header, 9813);
    AppendLe32(header, 0);
    return header;
}

// What FCEUSS_Save_Mem writes, smaller: every section holds chunks, and the PPU's holds what
// looks like a RAM chunk, which is not the CPU's.
inline Bytes FceummSections(const Bytes& cpuSection) {
    return Join(
        {cpuSection, Section(2, Join({Chunk("JAMM", {0}), Chunk("IQLB", {0})})),
         Section(3, Join({Chunk("NTAR", Pattern(64, 2)), Chunk("RAM", Pattern(0x800, 99)),
                          Chunk("PPUR", Pattern(4, 1))})),
         Section(4, Chunk("JOYS", Bytes(8, 0))), Section(5, Chunk("FAC3", Pattern(5, 3))),
         Section(0x10, Join({Chunk("WRAM", Pattern(256, 4)), Chunk("TBTG", Bytes(8, 0))}))});
}

inline Bytes FceummStateOf(const Bytes& sections) {
    return Join({FceummHeader(static_cast<std::uint32_t>(sections.size())), sections});
}

inline Bytes FceummState(const Bytes& ram) {
    return FceummStateOf(FceummSections(CpuSection(ram)));
}

// A QuickNES block: its tag as it reads, its size, its data.
inline Bytes QuickNesBlock(const std::string& tag, const Bytes& data) {
    return Chunk(tag, data);
}

// A group: its tag with the size 0xFFFFFFFF, its blocks, and the block "gend" of size 0.
inline Bytes QuickNesGroup(const std::string& tag, const Bytes& blocks) {
    Bytes begin(tag.begin(), tag.end());
    AppendLe32(begin, 0xFFFFFFFF);
    return Join({begin, blocks, QuickNesBlock("gend", {})});
}

// What Nes_State::write_blocks writes, smaller, with a cartridge's CHR RAM and mapper
// registers, and a group of its own that holds an LRAM block that is not the CPU's.
inline Bytes QuickNesBlocks(const Bytes& lram) {
    return Join({QuickNesBlock("TIME", Pattern(8, 1)), QuickNesBlock("CPUR", Pattern(8, 2)),
                 QuickNesBlock("PPUR", Pattern(52, 3)), QuickNesBlock("MAPR", {1, 2, 3}),
                 QuickNesGroup("XTRA", QuickNesBlock("LRAM", Pattern(0x800, 99))), lram,
                 QuickNesBlock("SPRT", Pattern(256, 4)), QuickNesBlock("CHRR", Pattern(128, 5)),
                 QuickNesBlock("SRAM", Pattern(64, 6))});
}

inline Bytes QuickNesState(const Bytes& ram) {
    return QuickNesGroup("NESS", QuickNesBlocks(QuickNesBlock("LRAM", ram)));
}

} // namespace shellforge::test
