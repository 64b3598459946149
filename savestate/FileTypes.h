#pragma once
// The kinds of save state Shellforge opens: the entries of the open dialog, in its order, the
// extensions that pick one when a file is opened by name ("Open with", a drop), and the format
// that reads each.
#include "savestate/formats/FCEUXState.h"
#include "savestate/formats/FixedLayout.h"
#include "savestate/formats/MednafenState.h"
#include "savestate/formats/MesenSaveState.h"
#include "savestate/formats/NestopiaState.h"
#include "savestate/formats/RetroArchState.h"

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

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
    const StateFormat* format;
};

inline constexpr std::array kFileTypes{
    FileType{1, "RockNES Save State", "*.rs*", "rs*", &kRockNESFormat},
    FileType{2, "NESten Save State", "*.ss*", "ss*", &kNEStenFormat},
    // The numbered slots and "save state as"; FCEUX's own "*.fc?" would list its .fcm movies too.
    FileType{3, "FCEUX Save State",
             "*.fc0;*.fc1;*.fc2;*.fc3;*.fc4;*.fc5;*.fc6;*.fc7;*.fc8;*.fc9;*.fcs", "fc# fcs",
             &kFCEUXFormat},
    // Nestopia's own states: its quick slots and "save state as" (.nst), the Windows version's
    // numbered slots.
    FileType{4, "Nestopia Save State",
             "*.nst;*.ns1;*.ns2;*.ns3;*.ns4;*.ns5;*.ns6;*.ns7;*.ns8;*.ns9",
             "nst ns1 ns2 ns3 ns4 ns5 ns6 ns7 ns8 ns9", &kNestopiaFormat},
    // Slot 0, the numbered slots and the automatic state. By name any slot opens; the dialog's
    // patterns have only "*" and "?", so it lists slots 1 to 999: "*.state1?" is .state10 to
    // .state19 (or another character there, which RetroArch never writes), while "*.state1*"
    // would list the thumbnails RetroArch saves beside its states (.state1.png) too.
    FileType{5, "RetroArch Save State",
             "*.state;*.state1;*.state2;*.state3;*.state4;*.state5;*.state6;*.state7;*.state8;"
             "*.state9;*.state1?;*.state2?;*.state3?;*.state4?;*.state5?;*.state6?;*.state7?;"
             "*.state8?;*.state9?;*.state1??;*.state2??;*.state3??;*.state4??;*.state5??;"
             "*.state6??;*.state7??;*.state8??;*.state9??;*.state.auto",
             "state#* state.auto", &kRetroArchFormat},
    FileType{6, "Mednafen Save State",
             "*.mc0;*.mc1;*.mc2;*.mc3;*.mc4;*.mc5;*.mc6;*.mc7;*.mc8;*.mc9", "mc#",
             &kMednafenFormat},
    // Mesen 2's .mss and the old Mesen's .mst, told apart by their first bytes.
    FileType{7, "Mesen Save State", "*.mss;*.mst", "mss mst", &kMesenSaveStateFormat},
    // Each new kind of save state adds its row here, with the next filter index.
};

// The two kinds whose Load and Save the editor names.
inline constexpr const FileType& kRockNESType = kFileTypes[0];
inline constexpr const FileType& kNEStenType = kFileTypes[1];

// The kind at a filter index, or nothing for an index no kind has.
const FileType* FileTypeAt(int filterIndex);

// The filter index for a file's name, from its last extension (or last extensions, for a
// pattern with a dot) in any letter case; nothing for a name no kind of save state has.
std::optional<int> FileTypeOf(std::string_view fileName,
                              std::span<const FileType> types = kFileTypes);

// The open dialog's filter: "Name|pattern|Name|pattern".
std::string FileTypeFilter();

// Why a file opened by name is refused: it names the file and every kind Shellforge knows.
std::string UnknownFileTypeMessage(const std::string& fileName,
                                   std::span<const FileType> types = kFileTypes);

// A file refused under the type picked that another type reads: the refusal, and what to pick.
class EOtherFileType : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The most bytes that a Load under any type reads of a file.
std::size_t LargestStateFile(std::span<const FileType> types = kFileTypes);

// The types other than picked whose format reads file, in the dialog's order. RockNES and NESten
// never count: their fixed layouts read any file long enough. file is the file's first
// LargestStateFile() + 1 bytes, or all of it; each type sees as much of it as its Load reads.
std::vector<const FileType*> OtherTypesReading(std::span<const std::uint8_t> file,
                                               const FileType& picked, const std::string& fileName,
                                               std::span<const FileType> types = kFileTypes);

// The type a file is "by its content", as the web edition's list offers: first a type whose
// format reads it; else one whose signature it carries, so that a damaged state gets its own
// format's refusal; among several, the one its name's extension picks, else the first in the
// dialog's order (a bare state of RetroArch's Nestopia core is the same bytes as a .nst: named
// .state it is RetroArch's, else Nestopia's). A file that carries no signature is placed by its
// name's extension, as Open with does, which is how the fixed layouts are ever picked. A name
// no type takes then gets std::runtime_error with UnknownFileTypeMessage(fileName).
const FileType& FileTypeByContent(std::span<const std::uint8_t> file, const std::string& fileName,
                                  std::span<const FileType> types = kFileTypes);

// "refusal. Open it as Mesen Save State", naming each type ("as A or B"); refusal alone for none.
std::string WithTypesToOpenAs(const std::string& refusal, std::span<const FileType* const> types);

} // namespace shellforge
