#pragma once
// The kinds of save state Shellforge opens: the entries of the open dialog, in its order, and
// the extensions that pick one when a file is opened by name ("Open with", a drop).
#include <array>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace shellforge {

struct FileType {
    int filterIndex;         // the 1-based entry of the open dialog
    std::string_view name;   // as the dialog lists it
    std::string_view filter; // the dialog's pattern
    // What the file name's last extension may be, in lower case, separated by spaces: a "*" at
    // the end matches any rest, "#" one digit, "#*" at the end any number of digits, none too.
    // A pattern with a dot names that many extensions more: "state.auto" matches a name that ends
    // in ".state.auto", and not one that ends in ".foo.auto".
    std::string_view extensions;
};

inline constexpr std::array kFileTypes{
    FileType{1, "RockNES Save State", "*.rs*", "rs*"},
    FileType{2, "NESten Save State", "*.ss*", "ss*"},
    // The numbered slots and "save state as"; FCEUX's own "*.fc?" would list its .fcm movies too.
    FileType{3, "FCEUX Save State",
             "*.fc0;*.fc1;*.fc2;*.fc3;*.fc4;*.fc5;*.fc6;*.fc7;*.fc8;*.fc9;*.fcs", "fc# fcs"},
    // Each new kind of save state adds its row here, with the next filter index.
};

// The filter index for a file's name, from its last extension (or last extensions, for a
// pattern with a dot) in any letter case; nothing for a name no kind of save state has.
std::optional<int> FileTypeOf(std::string_view fileName,
                              std::span<const FileType> types = kFileTypes);

// The open dialog's filter: "Name|pattern|Name|pattern".
std::string FileTypeFilter();

// Why a file opened by name is refused: it names the file and every kind Shellforge knows.
std::string UnknownFileTypeMessage(const std::string& fileName,
                                   std::span<const FileType> types = kFileTypes);

} // namespace shellforge
