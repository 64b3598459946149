#pragma once
// A rewrite run as a command of its own, as the editor's: it holds the file from the read to the
// replace.
#include "base/ExclusiveFile.h"
#include "base/RewriteFile.h"
#include "base/SharingRetry.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace shellforge::test {

// Turns the file's bytes into its new bytes, or throws before anything is written.
using Rewrite = std::function<std::vector<std::uint8_t>(std::vector<std::uint8_t>)>;

inline void RunRewrite(const std::string& fileName, std::size_t maxSize, const Rewrite& rewrite) {
    SharingRetry retry;
    ExclusiveFile file(fileName, ExclusiveFile::Access::ReadWrite, retry);
    const std::vector<std::uint8_t> read = file.ReadAll(maxSize);
    RewriteFile(file, read, maxSize, rewrite(read), retry);
}

} // namespace shellforge::test
