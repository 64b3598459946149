#pragma once
// The real emulator states in ../shared/samples, next to the repository; tests that read one
// copy it to their own folder first, and skip where the folder is absent.
#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

namespace shellforge::test {

// Copies the sample into folder, named as or as itself, writable, and returns the copy; nothing when the
// checkout has no ../shared next to it.
inline std::optional<std::filesystem::path> CopySample(const std::string& sampleFolder,
                                                       const std::string& name,
                                                       const std::filesystem::path& folder,
                                                       const std::string& as = "") {
    const std::filesystem::path sample =
        std::filesystem::path(SHELLFORGE_SAMPLES) / sampleFolder / name;
    std::error_code error;
    if (!std::filesystem::is_regular_file(sample, error))
        return std::nullopt;
    const std::filesystem::path copy = folder / (as.empty() ? name : as);
    std::filesystem::copy_file(sample, copy, std::filesystem::copy_options::overwrite_existing);
    // The samples are read-only; a player's states are not.
    std::filesystem::permissions(copy, std::filesystem::perms::owner_write,
                                 std::filesystem::perm_options::add);
    return copy;
}

inline std::vector<std::uint8_t> ReadBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline const char* kNoSamples = "../shared/samples is not next to the repository";

// The RAM our sample program holds: weapons, energy and amounts, (address & 255) ^ $5A from $200
// on, and each emulator's own power-on fill below $200.
inline std::vector<std::uint8_t> SampleRam(std::uint8_t fill) {
    std::vector<std::uint8_t> ram(0x800, fill);
    const std::uint8_t fields[] = {3, 0, 4, 2, 0x10, 0x20, 0x30, 0x40};
    std::copy(std::begin(fields), std::end(fields), ram.begin() + 0x73);
    const std::uint8_t amounts[] = {7, 0x3F, 0x63, 0};
    std::copy(std::begin(amounts), std::end(amounts), ram.begin() + 0xA8);
    for (std::size_t a = 0x200; a < 0x800; ++a)
        ram[a] = static_cast<std::uint8_t>((a & 255) ^ 0x5A);
    return ram;
}

} // namespace shellforge::test
