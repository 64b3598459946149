/*
 * Each constructor builds its message once, from the file name and numbers it is given, and passes
 * it to std::runtime_error, so what() returns the whole text that the error box shows. None of
 * these messages ends in a full stop; the box's rule adds one, since each ends in a letter that
 * sorts after it.
 */
#include "base/Errors.h"

// Out of line, so that a throw is one call and not its own copy of the building of the text.
namespace shellforge {

// EFileBusy inherits this constructor, so a busy file shows the same text, and catching
// EFOpenError catches it too.
EFOpenError::EFOpenError(const std::string& fileName)
    : std::runtime_error("Cannot open file " + fileName) {}

EFCreateError::EFCreateError(const std::string& fileName)
    : std::runtime_error("Cannot create file " + fileName) {}

// The text itself tells the user that the old file was left as it was.
EReplaceError::EReplaceError(const std::string& fileName)
    : std::runtime_error("Cannot replace file " + fileName + ": it is unchanged") {}

// Neither this nor EWriteError names a file; both are fixed texts.
EReadError::EReadError() : std::runtime_error("Stream read error") {}

EWriteError::EWriteError() : std::runtime_error("Stream write error") {}

// For the text 12a the message is '12a' is not a valid integer value.
EConvertError::EConvertError(const std::string& text)
    : std::runtime_error("'" + text + "' is not a valid integer value") {}

// When ReadByteAt reads at offset 8192 of an 8192-byte file, read finds nothing and the message
// ends at offset 8192; a negative offset is shown as it is, as -1.
EFileTooShort::EFileTooShort(const std::string& fileName, std::int64_t offset)
    : std::runtime_error("The file " + fileName + " is too short: it has no byte at offset " +
                         std::to_string(offset)) {}

// Takes the first failure's own text, not a file name: Stream write error becomes Stream write
// error. The save state may be partly written...
EPartlyWritten::EPartlyWritten(const std::string& failure)
    : std::runtime_error(failure + ". The save state may be partly written and should be "
                                   "restored from a copy") {}

EChangedWhileSaving::EChangedWhileSaving(const std::string& fileName)
    : std::runtime_error("The file " + fileName +
                         " changed while it was being saved, so nothing was written. Load "
                         "it again to see what it holds now") {}

EChangedSinceLoaded::EChangedSinceLoaded(const std::string& fileName)
    : std::runtime_error("The file " + fileName +
                         " has changed since it was loaded, so nothing was saved. Load it "
                         "again") {}

ENotSavedInPlace::ENotSavedInPlace(const std::string& fileName)
    : std::runtime_error("The browser did not allow Shellforge to save " + fileName +
                         " in place, so it was downloaded instead") {}

EWrittenByAnother::EWrittenByAnother(const std::string& fileName)
    : std::runtime_error("The file " + fileName +
                         " changed while it was being saved: another program wrote it at the "
                         "same time. Load it again to see what it holds now") {}

// With links at 2 the text reads has 2 hard links.
EHardLinked::EHardLinked(const std::string& fileName, std::uint32_t links)
    : std::runtime_error("The file " + fileName + " has " + std::to_string(links) +
                         " hard links, and saving it would give the new bytes to this name "
                         "alone, so nothing was written") {}

// Both sizes appear as plain decimal byte counts.
ETooLargeToSave::ETooLargeToSave(const std::string& fileName, std::uint64_t size,
                                 std::uint64_t limit)
    : std::runtime_error("The file " + fileName + " would have " + std::to_string(size) +
                         " bytes once saved, more than the " + std::to_string(limit) +
                         " bytes that any save state holds, so nothing was written") {}

// The read's failure text follows the colon as it came.
ESavedNotReadBack::ESavedNotReadBack(const std::string& fileName, const std::string& failure)
    : std::runtime_error(
          "The file " + fileName +
          " was saved, but it could not be read back to show what it holds: " + failure) {}

} // namespace shellforge
