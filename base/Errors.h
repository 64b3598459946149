#pragma once
// The failures a command can raise. Their texts are what the user reads in the error box.
#include <cstdint>
#include <stdexcept>
#include <string>

namespace shellforge {

// A file that cannot be opened: missing, access refused, or held by another process.
class EFOpenError : public std::runtime_error {
public:
    explicit EFOpenError(const std::string& fileName)
        : std::runtime_error("Cannot open file " + fileName) {}
};

// A new file, beside the one being rewritten, cannot be made.
class EFCreateError : public std::runtime_error {
public:
    explicit EFCreateError(const std::string& fileName)
        : std::runtime_error("Cannot create file " + fileName) {}
};

// The rewritten file cannot be put in the place of the old one, which stays as it was.
class EReplaceError : public std::runtime_error {
public:
    explicit EReplaceError(const std::string& fileName)
        : std::runtime_error("Cannot replace file " + fileName + ": it is unchanged") {}
};

// The file's bytes cannot be read.
class EReadError : public std::runtime_error {
public:
    EReadError() : std::runtime_error("Stream read error") {}
};

// Bytes could not be written.
class EWriteError : public std::runtime_error {
public:
    EWriteError() : std::runtime_error("Stream write error") {}
};

// A text that is not an integer.
class EConvertError : public std::runtime_error {
public:
    explicit EConvertError(const std::string& text)
        : std::runtime_error("'" + text + "' is not a valid integer value") {}
};

// There is no byte at the offset: reading or writing there would read garbage or grow the file.
class EFileTooShort : public std::runtime_error {
public:
    EFileTooShort(const std::string& fileName, std::int64_t offset)
        : std::runtime_error("The file " + fileName + " is too short: it has no byte at offset " +
                             std::to_string(offset)) {}
};

// A failure in the middle of a save whose undo failed too: the first failure, and what it left.
class EPartlyWritten : public std::runtime_error {
public:
    explicit EPartlyWritten(const std::string& failure)
        : std::runtime_error(failure + ". The save state may be partly written and should be "
                                       "restored from a copy") {}
};

// Another program wrote or replaced the file between our reading and our writing it.
class EChangedWhileSaving : public std::runtime_error {
public:
    explicit EChangedWhileSaving(const std::string& fileName)
        : std::runtime_error("The file " + fileName +
                             " changed while it was being saved, so nothing was written. Load "
                             "it again to see what it holds now") {}
};

// Another program wrote the file while an edit was written into it in place, which only a
// program that our hold does not bind can do (under Wine a Linux one, on POSIX one that takes
// no lock). Our bytes may have gone into its save, and were not taken back: that would change
// its save further.
class EWrittenByAnother : public std::runtime_error {
public:
    explicit EWrittenByAnother(const std::string& fileName)
        : std::runtime_error("The file " + fileName +
                             " changed while it was being saved: another program wrote it at "
                             "the same time. Load it again to see what it holds now") {}
};

// A file with several names that only a whole-file rewrite could save, which splits them.
class EHardLinked : public std::runtime_error {
public:
    EHardLinked(const std::string& fileName, std::uint32_t links)
        : std::runtime_error("The file " + fileName + " has " + std::to_string(links) +
                             " hard links, and saving it would give the new bytes to this name "
                             "alone, so nothing was written") {}
};

// The save went through; only showing what the file now holds failed.
class ESavedNotReadBack : public std::runtime_error {
public:
    ESavedNotReadBack(const std::string& fileName, const std::string& failure)
        : std::runtime_error(
              "The file " + fileName +
              " was saved, but it could not be read back to show what it holds: " + failure) {}
};

} // namespace shellforge
