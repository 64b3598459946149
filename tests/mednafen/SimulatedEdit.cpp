// Stands in for the editor in scripts/mednafen-roundtrip.sh until the editor opens Mednafen
// states: edits the game's fields through the committed format, as a command would (a plain
// state in place at its RAM's offset, a gzip one rewritten whole), and writes the RAM that
// Mednafen must then load. Usage: SimulatedEdit STATE CASE, with STATE.ram beside it.
#include "savestate/MednafenState.h"

#include <cstdint>
#include <fstream>
#include <iostream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using namespace shellforge;
using Bytes = std::vector<std::uint8_t>;

// Weapons $73-$76, health $77-$7A (recharged to 128), amounts $A8-$AB, as the editor's Save
// and Recharge Health write them.
const std::vector<RamByte> kCases[] = {
    {{0x73, 4},
     {0x74, 3},
     {0x75, 1},
     {0x76, 0},
     {0xA8, 1},
     {0xA9, 99},
     {0xAA, 0},
     {0xAB, 64},
     {0x77, 128},
     {0x7A, 128}},
    {{0x73, 0},
     {0x74, 4},
     {0x75, 2},
     {0x76, 3},
     {0xA8, 9},
     {0xA9, 80},
     {0xAA, 77},
     {0xAB, 10},
     {0x78, 128},
     {0x79, 128}},
};

Bytes Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot open " + path);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

void Write(const std::string& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    if (!out.flush())
        throw std::runtime_error("cannot write " + path);
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: SimulatedEdit STATE CASE\n";
        return 2;
    }
    try {
        const std::string path = argv[1];
        const auto& changes = kCases[std::stoul(argv[2]) % std::size(kCases)];
        const auto state = kMednafenFormat.parse(Read(path), path);
        Bytes ram = Read(path + ".ram");
        if (ram.size() != 0x800)
            throw std::runtime_error(path + ".ram does not hold 2048 bytes");
        for (std::int32_t i = 0; i < 0x800; ++i)
            if (state->Ram(i) != ram[static_cast<std::size_t>(i)])
                throw std::runtime_error("the format reads other RAM than " + path + ".ram holds");
        if (const auto offset = state->RamFileOffset()) {
            std::fstream file(path, std::ios::binary | std::ios::in | std::ios::out);
            for (const RamByte& change : changes) {
                file.seekp(*offset + change.address);
                file.put(static_cast<char>(change.value));
            }
            if (!file.flush())
                throw std::runtime_error("cannot write " + path);
        } else {
            Write(path, state->WithRam(changes));
        }
        for (const RamByte& change : changes)
            ram[static_cast<std::size_t>(change.address)] = change.value;
        Write(path + ".expected", ram);
        std::cout << "  " << path << ": " << changes.size() << " RAM bytes edited "
                  << (state->RamFileOffset() ? "in place" : "by rewriting the gzip file") << "\n";
    } catch (const std::exception& e) {
        std::cerr << "SimulatedEdit: " << e.what() << "\n";
        return 1;
    }
    return 0;
}
