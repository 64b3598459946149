#include "base/RewriteFile.h"

#include "base/Errors.h"
#include "base/FileEvents.h"
#include "base/SiblingFile.h"

#include <utility>

namespace shellforge {

namespace {

// Puts the replacement in target's place, the file that original's name finally leads to.
void Replace(ExclusiveFile& original, std::span<const std::uint8_t> read, std::size_t maxSize,
             SiblingFile& replacement, const std::string& target, SharingRetry& retry) {
    const FileIdentity identity = original.Identity();
    NotifyFile(FileEvent::Rename, original.Name());
    if (replacement.ReplaceHeld(target, retry))
        return;
    // This system replaces only a file that nobody holds: let go, and make sure that nobody
    // wrote it meanwhile.
    original.Close();
    NotifyFile(FileEvent::Released, original.Name());
    // Before each try of the rename. A program that has the file makes the check's open wait
    // as it makes the rename wait: both are tries of the one wait, which ends in EReplaceError.
    bool checked = false;
    const auto checkAgain = [&] {
        try {
            ExclusiveFile again(original.Name(), ExclusiveFile::Access::ReadWrite, retry);
            if (again.Identity() != identity || !again.Unchanged(read, maxSize))
                throw EChangedWhileSaving(original.Name());
        } catch (const EFileBusy&) {
            return false;
        }
        if (!std::exchange(checked, true))
            NotifyFile(FileEvent::Rename, original.Name());
        return true;
    };
    // What is left: a program that writes the file right after a check, and closes it before
    // the rename, is not seen. One that still has it makes the rename wait, and is checked for.
    replacement.Replace(target, retry, checkAgain);
}

} // namespace

void RewriteFile(ExclusiveFile& original, std::span<const std::uint8_t> read, std::size_t maxSize,
                 std::span<const std::uint8_t> contents, SharingRetry& retry) {
    if (const std::uint32_t links = original.Links(); links > 1)
        throw EHardLinked(original.Name(), links);
    const std::string target = original.FinalPath();
    SiblingFile replacement(target);
    replacement.Write(contents);
    replacement.KeepAttributesOf(target);
    NotifyFile(FileEvent::Replace, original.Name());
    if (!original.Unchanged(read, maxSize))
        throw EChangedWhileSaving(original.Name());
    try {
        Replace(original, read, maxSize, replacement, target, retry);
    } catch (const EReplaceError&) {
        // The user knows the file by the name they opened, not by where a link or a mapped
        // drive finally leads.
        throw EReplaceError(original.Name());
    }
}

} // namespace shellforge
