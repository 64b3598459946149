#pragma once
// What every StateImage format must keep to, on any bytes: it refuses them with its own error
// naming the file and ending in a word or a number (the box adds the full stop), or it reads a RAM
// that a rewrite gives back. A RAM kept as it is lies in the file at its offset and changes there
// alone; a packed one changes nothing but itself either, which shows as a change and its undoing
// writing the same file as no change.
#include "savestate/StateImage.h"

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace shellforge::fuzz {

[[noreturn]] inline void Fail(const char* format, const std::string& what) {
    std::fprintf(stderr, "%s: %s\n", format, what.c_str());
    std::abort();
}

template <typename Error>
int CheckStateImage(const std::uint8_t* data, std::size_t size, const StateFormat& stateFormat,
                    const char* format, const std::string& name, const std::string& kind) {
    if (size > stateFormat.maxFileSize)
        return 0;
    const std::vector<std::uint8_t> file(data, data + size);
    auto parse = [&](const std::vector<std::uint8_t>& bytes, const char* what) {
        try {
            return stateFormat.parse(bytes, name);
        } catch (const Error& e) {
            Fail(format, std::string(what) + " is refused: " + e.what());
        }
    };
    std::unique_ptr<StateImage> state;
    try {
        state = stateFormat.parse(file, name);
    } catch (const Error& e) {
        const std::string prefix = "The file " + name + " is not a usable " + kind + ": ";
        const std::string message = e.what();
        if (message.rfind(prefix, 0) != 0 || message.size() == prefix.size() ||
            !std::isalnum(static_cast<unsigned char>(message.back())))
            Fail(format, "message '" + message + "'");
        return 0;
    }
    std::vector<std::uint8_t> ram;
    for (std::int32_t address = 0; address < 0x800; ++address)
        ram.push_back(state->Ram(address));
    const auto offset = state->RamFileOffset();
    if (offset) {
        if (*offset < 0 || static_cast<std::size_t>(*offset) + ram.size() > size)
            Fail(format, "RAM offset " + std::to_string(*offset) + " outside the file");
        for (std::size_t i = 0; i < ram.size(); ++i)
            if (file[static_cast<std::size_t>(*offset) + i] != ram[i])
                Fail(format, "the RAM is not the file's bytes at its offset");
        if (state->WithRam({}) != file)
            Fail(format, "an unchanged state kept as it is is written differently");
    }

    const auto address = static_cast<std::int32_t>(size * 7919 % ram.size());
    const auto old = ram[static_cast<std::size_t>(address)];
    const auto value = static_cast<std::uint8_t>(~old);
    const RamByte change[] = {{address, value}};
    const std::vector<std::uint8_t> changed = state->WithRam(change);
    const auto again = parse(changed, "the changed state");
    for (std::size_t i = 0; i < ram.size(); ++i) {
        const std::uint8_t wanted = static_cast<std::int32_t>(i) == address ? value : ram[i];
        if (again->Ram(static_cast<std::int32_t>(i)) != wanted)
            Fail(format, "RAM byte " + std::to_string(i) + " reads back wrong");
    }
    if (again->RamFileOffset().has_value() != offset.has_value())
        Fail(format, "the changed state keeps its RAM differently");
    if (offset) {
        std::vector<std::uint8_t> wanted = file;
        wanted[static_cast<std::size_t>(*offset + address)] = value;
        if (changed != wanted)
            Fail(format, "the state changed beyond its RAM byte");
    } else {
        const RamByte undo[] = {{address, old}};
        if (again->WithRam(undo) != state->WithRam({}))
            Fail(format, "the packed state changed beyond its RAM");
    }
    return 0;
}

} // namespace shellforge::fuzz
