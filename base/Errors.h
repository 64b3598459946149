#pragma once
// The failures a command can raise. Their texts (Errors.cpp) are what the user reads in the
// error box.
#include <cstdint>
#include <stdexcept>
#include <string>

namespace shellforge {

// A file that cannot be opened: missing, access refused, or held by another process.
class EFOpenError : public std::runtime_error {
public:
    explicit EFOpenError(const std::string& fileName);
};

// The same for a file that another process still held when the wait for it ran out.
class EFileBusy : public EFOpenError {
public:
    using EFOpenError::EFOpenError;
};

// A new file, beside the one being rewritten, cannot be made.
class EFCreateError : public std::runtime_error {
public:
    explicit EFCreateError(const std::string& fileName);
};

// The rewritten file cannot be put in the place of the old one, which stays as it was. Named as
// it was opened, as every message names it, not as the place a link leads to.
class EReplaceError : public std::runtime_error {
public:
    explicit EReplaceError(const std::string& fileName);
};

// The file's bytes cannot be read.
class EReadError : public std::runtime_error {
public:
    EReadError();
};

// Bytes could not be written.
class EWriteError : public std::runtime_error {
public:
    EWriteError();
};

// A text that is not an integer.
class EConvertError : public std::runtime_error {
public:
    explicit EConvertError(const std::string& text);
};

// There is no byte at the offset: reading or writing there would read garbage or grow the file.
class EFileTooShort : public std::runtime_error {
public:
    EFileTooShort(const std::string& fileName, std::int64_t offset);
};

// A failure in the middle of a save whose undo failed too: the first failure, and what it left.
class EPartlyWritten : public std::runtime_error {
public:
    explicit EPartlyWritten(const std::string& failure);
};

// Another program wrote or replaced the file between our reading and our writing it.
class EChangedWhileSaving : public std::runtime_error {
public:
    explicit EChangedWhileSaving(const std::string& fileName);
};

// The web page's picked file changed on the disk after Load, and the browser can only read the
// file as it was then, so saving would give back a file without the newer save.
class EChangedSinceLoaded : public std::runtime_error {
public:
    explicit EChangedSinceLoaded(const std::string& fileName);
};

// The browser refused the web page the right to write the file in place, so the page gave the
// edited file as a download instead.
class ENotSavedInPlace : public std::runtime_error {
public:
    explicit ENotSavedInPlace(const std::string& fileName);
};

// Another program wrote the file while an edit was written into it in place, which only a
// program that our hold does not bind can do (under Wine a Linux one, on POSIX one that takes
// no lock). Our bytes may have gone into its save, and were not taken back: that would change
// its save further.
class EWrittenByAnother : public std::runtime_error {
public:
    explicit EWrittenByAnother(const std::string& fileName);
};

// A file with several names that only a whole-file rewrite could save, which splits them.
class EHardLinked : public std::runtime_error {
public:
    EHardLinked(const std::string& fileName, std::uint32_t links);
};

// New contents larger than the largest file the format reads, which Load would then refuse.
class ETooLargeToSave : public std::runtime_error {
public:
    ETooLargeToSave(const std::string& fileName, std::uint64_t size, std::uint64_t limit);
};

// The save went through; only showing what the file now holds failed.
class ESavedNotReadBack : public std::runtime_error {
public:
    ESavedNotReadBack(const std::string& fileName, const std::string& failure);
};

} // namespace shellforge
