#pragma once
// A new file beside an existing one, made by us and for us alone, that is removed again unless
// it takes the existing one's place. The core of RewriteFile.
#include "base/SharingRetry.h"

#include <cstdint>
#include <functional>
#include <span>
#include <string>

namespace shellforge {

class SiblingFile {
public:
    // Throws EFCreateError when the folder takes no new file.
    explicit SiblingFile(const std::string& original);
    // Unless it replaced the original, removes the file: on Windows through its own handle, so
    // that it goes even while a virus scanner has it open.
    ~SiblingFile();
    SiblingFile(const SiblingFile&) = delete;
    SiblingFile& operator=(const SiblingFile&) = delete;

    const std::string& Name() const { return name_; }
    // Writes all of bytes and flushes them to the disk. Throws EWriteError.
    void Write(std::span<const std::uint8_t> bytes);
    // Takes over what the original's owner would see changed otherwise: its attributes (such
    // as hidden) and creation time, or on POSIX its permissions and owner. Throws EWriteError.
    void KeepAttributesOf(const std::string& original);
    // Puts this file in the original's place while we still hold the original, so that
    // nobody can write it in between. Waits through retry while another program has the
    // original for a moment, and throws EReplaceError when it still has it: the original stays
    // as it was. False for any other refusal, as where the system cannot (Windows before 10
    // 1607, Wine, FAT and exFAT, and whatever a network share or another file system answers):
    // then let the original go and call Replace.
    bool ReplaceHeld(const std::string& original, SharingRetry& retry);
    // The same once the original is no longer held open. Before each try calls checkAgain,
    // which throws when another program changed the original (waiting must not let a save
    // that comes meanwhile be renamed over), and returns false while one has it open: that is
    // one more busy try, so that the checks and the renames share one wait. Throws
    // EReplaceError.
    void Replace(const std::string& original, SharingRetry& retry,
                 const std::function<bool()>& checkAgain);

    // Tests only: stands in for Windows' rename of a held file and answers as the system does,
    // with its error code (0: renamed), so that a test can give each system's answer. Returns
    // the one before; none means the system's.
    using HeldRename = std::function<std::uint32_t(const std::string& from, const std::string& to)>;
    static HeldRename SubstituteHeldRename(HeldRename rename);

private:
    void Close();

    std::string name_;
    std::intptr_t handle_ = -1; // a Win32 HANDLE or a POSIX descriptor; -1 once closed
    bool placed_ = false;
};

} // namespace shellforge
