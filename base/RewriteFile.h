#pragma once
// Gives an existing file new contents all at once, or leaves it exactly as it was.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace shellforge {

// Turns the file's bytes into its new bytes. Whatever it throws stops the rewrite before
// anything is written.
using Rewrite = std::function<std::vector<std::uint8_t>(std::vector<std::uint8_t>)>;

// Holds the file exclusively while it is read (its first maxSize + 1 bytes at most, see
// ExclusiveFile::ReadAll) and while the new bytes go into a new file beside it, which is flushed
// and then put in its place with the old one's attributes. On any failure the old file stays as
// it was and the new one is removed. fileName is UTF-8.
// Throws EFOpenError (missing, held by another process, read-only), EReadError, EFCreateError,
// EWriteError or EReplaceError, and whatever rewrite throws.
void RewriteFile(const std::string& fileName, std::size_t maxSize, const Rewrite& rewrite);

} // namespace shellforge
