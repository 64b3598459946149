#pragma once
// What a core's state parser must keep to, on any bytes: it refuses them with a CoreStateError
// saying what is wrong, or it finds 2 KB of RAM inside them. The RAM's values never steer the
// walk, so the same bytes with another RAM give the same place.
#include "savestate/CoreStateError.h"

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace shellforge::fuzz {

[[noreturn]] inline void CoreFail(const char* format, const std::string& what) {
    std::fprintf(stderr, "%s: %s\n", format, what.c_str());
    std::abort();
}

template <typename Find>
std::optional<std::size_t> RamOf(const std::vector<std::uint8_t>& state, const char* format,
                                 Find find) {
    try {
        return find(std::span<const std::uint8_t>(state));
    } catch (const CoreStateError& e) {
        const std::string message = e.what();
        if (message.empty() || !std::islower(static_cast<unsigned char>(message[0])))
            CoreFail(format, "message '" + message + "'");
        return std::nullopt;
    }
}

template <typename Find>
int CheckCoreState(const std::uint8_t* data, std::size_t size, const char* format, Find find) {
    std::vector<std::uint8_t> state(data, data + size);
    const auto ram = RamOf(state, format, find);
    if (!ram)
        return 0;
    if (*ram > size || size - *ram < 0x800)
        CoreFail(format, "RAM at " + std::to_string(*ram) + " outside the state");
    for (std::size_t i = 0; i < 0x800; ++i)
        state[*ram + i] = static_cast<std::uint8_t>(~state[*ram + i]);
    if (RamOf(state, format, find) != ram)
        CoreFail(format, "another RAM moves or refuses the state");
    return 0;
}

} // namespace shellforge::fuzz
