#pragma once
// Gives an existing file new contents all at once, or leaves it exactly as it was.
#include "base/ExclusiveFile.h"
#include "base/SharingRetry.h"

#include <cstdint>
#include <span>
#include <vector>

namespace shellforge {

// original holds the file (opened ReadWrite) and read is what original.ReadAll(maxSize) gave;
// maxSize is the largest file that may be read. The new bytes go into a new file beside the
// file that the name finally leads to, so that a symbolic link stays one; it is flushed and then
// put in that file's place
// with its attributes, while original still holds it where the system allows that. Elsewhere
// original is let go, and opened again and checked to be still what was read before each try
// to replace it. On any failure the file stays as it was and the new one is removed. The
// replace waits through retry while another program has the file for a moment, with one wait
// for the checks' opens and the renames together.
// Throws EHardLinked (a rewrite would split the links), EChangedWhileSaving, EFOpenError,
// EReadError, EFCreateError, EWriteError or EReplaceError, which names the file as opened.
void RewriteFile(ExclusiveFile& original, std::span<const std::uint8_t> read, std::size_t maxSize,
                 std::span<const std::uint8_t> contents, SharingRetry& retry);

} // namespace shellforge
