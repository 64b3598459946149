#pragma once
// A new file beside an existing one, made by us and for us alone, that is removed again unless
// it takes the existing one's place. The core of RewriteFile.
#include <cstdint>
#include <span>
#include <string>

namespace shellforge {

class SiblingFile {
public:
    // Throws EFCreateError when the folder takes no new file.
    explicit SiblingFile(const std::string& original);
    // Closes the file and, unless it replaced the original, removes it.
    ~SiblingFile();
    SiblingFile(const SiblingFile&) = delete;
    SiblingFile& operator=(const SiblingFile&) = delete;

    const std::string& Name() const { return name_; }
    // Writes all of bytes and flushes them to the disk. Throws EWriteError.
    void Write(std::span<const std::uint8_t> bytes);
    // Takes over what the original's owner would see changed otherwise: its attributes (such
    // as hidden) and creation time, or on POSIX its permissions and owner. Throws EWriteError.
    void KeepAttributesOf(const std::string& original);
    // Puts this file in the original's place, which must no longer be held open.
    // Throws EReplaceError, and the original stays as it was.
    void Replace(const std::string& original);

private:
    void Close();

    std::string name_;
    std::intptr_t handle_ = -1; // a Win32 HANDLE or a POSIX descriptor; -1 once closed
    bool placed_ = false;
};

} // namespace shellforge
