#include "savestate/StateFile.h"

#include "base/Errors.h"
#include "base/ExclusiveFile.h"
#include "base/RewriteFile.h"
#include "savestate/StateEdit.h"

#include <exception>
#include <memory>
#include <utility>
#include <vector>

namespace shellforge {
namespace {

// Writes the changes where the RAM lies in the file, in order; a failure puts back, in reverse,
// what was already written, unless another program wrote the file meanwhile: then our old bytes
// would land in its save.
void WriteInPlace(ExclusiveFile& file, const std::vector<std::uint8_t>& read, std::size_t maxSize,
                  const StateImage& image, std::int64_t ramOffset,
                  const std::vector<RamByte>& changes) {
    std::size_t written = 0;
    try {
        for (; written < changes.size(); ++written)
            file.WriteByteAt(ramOffset + changes[written].address, changes[written].value);
    } catch (const std::exception& failure) {
        bool ours = true; // what cannot be read back is put back as before
        try {
            ours = file.Unchanged(WithChanges(read, ramOffset, changes, written), maxSize);
        } catch (const std::exception&) {
        }
        if (!ours)
            throw EWrittenByAnother(file.Name());
        bool undone = true;
        while (written-- > 0) {
            try {
                const std::int32_t address = changes[written].address;
                file.WriteByteAt(ramOffset + address, image.Ram(address));
            } catch (...) {
                undone = false; // the rest is still worth putting back
            }
        }
        if (!undone)
            throw EPartlyWritten(failure.what());
        throw;
    }
}

// The state in the bytes read, with these fields checked; more of the file, where a refusal
// needs it, is read through the same open.
std::unique_ptr<StateImage> Parse(const FileType& type, ExclusiveFile& file,
                                  std::span<const std::uint8_t> read,
                                  const std::vector<std::int32_t>& checked) {
    return ParseAs(type, read, file.Name(), checked,
                   [&file] { return file.ReadAll(LargestStateFile()); });
}

// Changes the RAM bytes and returns the state as the file then holds it.
std::unique_ptr<StateImage> Edit(const FileType& type, const std::string& fileName,
                                 const StateEdit& edit, SharingRetry& retry) {
    const StateFormat& format = *type.format;
    const std::vector<RamByte>& changes = edit.changes;
    // Read and write access: a read-only file is refused before anything is written.
    ExclusiveFile file(fileName, ExclusiveFile::Access::ReadWrite, retry);
    const std::vector<std::uint8_t> read = file.ReadAll(format.maxFileSize);
    // A file too short for any of the fields is refused before the first write.
    const std::unique_ptr<StateImage> image = Parse(type, file, read, edit.checked);

    if (const std::optional<std::int64_t> ramOffset = image->RamFileOffset()) {
        // Our hold keeps every program out on Windows, but under Wine not a Linux one, and on
        // POSIX not one that takes no lock: make sure of the file before and after the write.
        if (!file.Unchanged(read, format.maxFileSize))
            throw EChangedWhileSaving(fileName);
        WriteInPlace(file, read, format.maxFileSize, *image, *ramOffset, changes);
        // Read back through the same handle: it shows whether anyone wrote while we did.
        std::vector<std::uint8_t> saved;
        try {
            saved = file.ReadAll(format.maxFileSize);
        } catch (const std::exception& failure) {
            throw ESavedNotReadBack(fileName, failure.what());
        }
        if (saved != WithChanges(read, *ramOffset, changes, changes.size()) || !file.StillNamed())
            throw EWrittenByAnother(fileName);
        try {
            return format.parse(saved, fileName);
        } catch (const std::exception& failure) {
            throw ESavedNotReadBack(fileName, failure.what());
        }
    }
    // Read back before it is written: what the format would refuse leaves the file as it is.
    Rewrite rewrite = Rewritten(format, *image, changes, fileName);
    RewriteFile(file, read, format.maxFileSize, rewrite.contents, retry);
    return std::move(rewrite.image);
}

} // namespace

StateWeapons ReadStateWeapons(const FileType& type, const std::string& fileName,
                              SharingRetry& retry) {
    ExclusiveFile file(fileName, ExclusiveFile::Access::Read, retry);
    const std::vector<std::uint8_t> read = file.ReadAll(type.format->maxFileSize);
    return WeaponsIn(*Parse(type, file, read, WeaponAddresses()));
}

StateWeapons WriteStateWeapons(const FileType& type, const std::string& fileName,
                               const StateWeaponEdits& edits, SharingRetry& retry) {
    const std::unique_ptr<StateImage> saved = Edit(type, fileName, WeaponsEdit(edits), retry);
    try {
        return WeaponsIn(*saved);
    } catch (const std::exception& failure) {
        throw ESavedNotReadBack(fileName, failure.what());
    }
}

void RestoreHealth(const FileType& type, const std::string& fileName, Character character,
                   SharingRetry& retry) {
    Edit(type, fileName, HealthEdit(character), retry);
}

} // namespace shellforge
