#include "base/RewriteFile.h"

#include "base/Errors.h"
#include "base/FileEvents.h"
#include "base/SiblingFile.h"

#include <utility>

namespace shellforge {

void RewriteFile(ExclusiveFile& original, std::span<const std::uint8_t> read, std::size_t maxSize,
                 std::span<const std::uint8_t> contents, SharingRetry& retry) {
    // Load would refuse what was written.
    if (contents.size() > maxSize)
        throw ETooLargeToSave(original.Name(), contents.size(), maxSize);
    if (const std::uint32_t links = original.Links(); links > 1)
        throw EHardLinked(original.Name(), links);
    const FileIdentity identity = original.Identity();
    const std::string target = original.FinalPath();
    SiblingFile replacement(target);
    replacement.Write(contents);
    replacement.KeepAttributesOf(target);
    NotifyFile(FileEvent::Replace, original.Name());
    if (!original.Unchanged(read, maxSize))
        throw EChangedWhileSaving(original.Name());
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

} // namespace shellforge
