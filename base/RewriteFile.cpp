#include "base/RewriteFile.h"

#include "base/ExclusiveFile.h"
#include "base/SiblingFile.h"

#include <optional>

namespace shellforge {

void RewriteFile(const std::string& fileName, std::size_t maxSize, const Rewrite& rewrite) {
    // Read and write access: a read-only file is refused before anything is written.
    std::optional<ExclusiveFile> original(std::in_place, fileName,
                                          ExclusiveFile::Access::ReadWrite);
    const std::vector<std::uint8_t> contents = rewrite(original->ReadAll(maxSize));
    SiblingFile replacement(fileName);
    replacement.Write(contents);
    replacement.KeepAttributesOf(fileName);
    // Windows cannot replace a file that is open without sharing, even by us.
    original.reset();
    replacement.Replace(fileName);
}

} // namespace shellforge
