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

} // namespace shellforge
