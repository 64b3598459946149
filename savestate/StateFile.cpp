#include "savestate/StateFile.h"

#include "base/Errors.h"
#include "base/ExclusiveFile.h"
#include "base/RewriteFile.h"
#include "savestate/Values.h"

#include <exception>
#include <memory>
#include <vector>

namespace shellforge {
namespace {

// The four weapon codes first, then the four amounts: a field the file lacks is reported in
// that order.
StateWeapons WeaponsIn(const StateImage& image) {
    StateWeapons weapons{};
    for (std::size_t i = 0; i < weapons.size(); ++i)
        weapons[i].weaponCode = image.Ram(kGameRam[i].weaponCode);
    for (std::size_t i = 0; i < weapons.size(); ++i)
        weapons[i].weaponAmount = image.Ram(kGameRam[i].weaponAmount);
    return weapons;
}

// As WriteStateByte stores a value: its low eight bits, unless it is above 255.
void Add(std::vector<RamByte>& changes, std::int32_t address, std::int32_t value) {
    if (value <= 255)
        changes.push_back({address, static_cast<std::uint8_t>(value & 0xFF)});
}

std::vector<RamByte> WeaponChanges(const StateWeaponEdits& edits) {
    std::vector<RamByte> changes;
    for (std::size_t i = 0; i < edits.size(); ++i)
        if (edits[i].weaponCode)
            Add(changes, kGameRam[i].weaponCode, *edits[i].weaponCode);
    for (std::size_t i = 0; i < edits.size(); ++i)
        Add(changes, kGameRam[i].weaponAmount, edits[i].weaponAmount);
    return changes;
}

// The file's bytes once the first count changes are written where the RAM lies in it.
std::vector<std::uint8_t> WithChanges(std::vector<std::uint8_t> bytes, std::int64_t ramOffset,
                                      const std::vector<RamByte>& changes, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i)
        bytes.at(static_cast<std::size_t>(ramOffset + changes[i].address)) = changes[i].value;
    return bytes;
}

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

// The format, and the type the user picked it as, when a refusal should name another type.
struct Picked {
    const StateFormat& format;
    const FileType* type = nullptr;
};

// The state in the bytes read, with these fields checked. A refusal under a picked type names
// the types that read the file instead, reading more of it through the same open where the
// format read too little for them.
std::unique_ptr<StateImage> Parse(const Picked& picked, ExclusiveFile& file,
                                  std::span<const std::uint8_t> read,
                                  const std::vector<std::int32_t>& checked) {
    try {
        std::unique_ptr<StateImage> image = picked.format.parse(read, file.Name());
        for (const std::int32_t address : checked)
            image->Ram(address);
        return image;
    } catch (const std::runtime_error& refusal) {
        if (!picked.type)
            throw;
        const std::exception_ptr original = std::current_exception();
        std::vector<std::uint8_t> more;
        if (read.size() > picked.format.maxFileSize) {
            try {
                more = file.ReadAll(LargestStateFile());
            } catch (const std::exception&) {
                std::rethrow_exception(original); // the refusal is what the user needs to know
            }
            read = more;
        }
        const auto others = OtherTypesReading(read, *picked.type, file.Name());
        if (others.empty())
            throw;
        throw EOtherFileType(WithTypesToOpenAs(refusal.what(), others));
    }
}

std::vector<std::int32_t> WeaponFields() {
    std::vector<std::int32_t> fields;
    for (const CharacterOffsets& character : kGameRam)
        fields.push_back(character.weaponCode);
    for (const CharacterOffsets& character : kGameRam)
        fields.push_back(character.weaponAmount);
    return fields;
}

// Changes the RAM bytes and returns the state as the file then holds it.
std::unique_ptr<StateImage> Edit(const Picked& picked, const std::string& fileName,
                                 const std::vector<RamByte>& changes,
                                 const std::vector<std::int32_t>& checked, SharingRetry& retry) {
    const StateFormat& format = picked.format;
    // Read and write access: a read-only file is refused before anything is written.
    ExclusiveFile file(fileName, ExclusiveFile::Access::ReadWrite, retry);
    const std::vector<std::uint8_t> read = file.ReadAll(format.maxFileSize);
    // A file too short for any of the fields is refused before the first write.
    const std::unique_ptr<StateImage> image = Parse(picked, file, read, checked);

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
    const std::vector<std::uint8_t> contents = image->WithRam(changes);
    RewriteFile(file, read, format.maxFileSize, contents, retry);
    // What was just written and flushed; the file is not opened again for it.
    try {
        return format.parse(contents, fileName);
    } catch (const std::exception& failure) {
        throw ESavedNotReadBack(fileName, failure.what());
    }
}

StateWeapons Read(const Picked& picked, const std::string& fileName, SharingRetry& retry) {
    ExclusiveFile file(fileName, ExclusiveFile::Access::Read, retry);
    const std::vector<std::uint8_t> read = file.ReadAll(picked.format.maxFileSize);
    return WeaponsIn(*Parse(picked, file, read, WeaponFields()));
}

StateWeapons Write(const Picked& picked, const std::string& fileName, const StateWeaponEdits& edits,
                   SharingRetry& retry) {
    const std::unique_ptr<StateImage> saved =
        Edit(picked, fileName, WeaponChanges(edits), WeaponFields(), retry);
    try {
        return WeaponsIn(*saved);
    } catch (const std::exception& failure) {
        throw ESavedNotReadBack(fileName, failure.what());
    }
}

void Restore(const Picked& picked, const std::string& fileName, Character character,
             SharingRetry& retry) {
    const std::int32_t address = OffsetsOf(kGameRam, character).health;
    Edit(picked, fileName, {{address, static_cast<std::uint8_t>(kRestoredHealth)}}, {address},
         retry);
}

} // namespace

StateWeapons ReadStateWeapons(const FileType& type, const std::string& fileName,
                              SharingRetry& retry) {
    return Read({*type.format, &type}, fileName, retry);
}

StateWeapons WriteStateWeapons(const FileType& type, const std::string& fileName,
                               const StateWeaponEdits& edits, SharingRetry& retry) {
    return Write({*type.format, &type}, fileName, edits, retry);
}

void RestoreHealth(const FileType& type, const std::string& fileName, Character character,
                   SharingRetry& retry) {
    Restore({*type.format, &type}, fileName, character, retry);
}

} // namespace shellforge
