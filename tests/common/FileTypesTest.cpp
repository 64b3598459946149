/*
 * Checks the save-state type table from three sides. FileTypeOf maps a path to the filterIndex of
 * the row whose patterns match its last extension, or returns nullopt. FileTypeFilter builds the
 * open dialog's filter string from the same rows, and UnknownFileTypeMessage lists them for a file
 * that matches none. The first two tests use the built-in kFileTypes. The last two pass small
 * FileType arrays of their own to show how the compact pattern column is read: "#" is one digit,
 * "#*" is any run of digits or none, and a two-part entry such as "state.auto" matches a two-part
 * ending.
 */
#include "savestate/FileTypes.h"

#include <gtest/gtest.h>

namespace shellforge {
namespace {

TEST(FileTypes, TheLastExtensionPicksTheType) {
    // Only the text after the last dot of the file name counts, in any case: "a.ss0.rs1" is type
    // 1, while "a.rs0.bak" and "a.rs0." are refused, and a dotted folder such as "saves.rs0"
    // changes nothing. The "rs*" pattern takes a bare "rs", but only "t" and the digits 1 to 9 may
    // follow "ns".
    const std::pair<const char*, std::optional<int>> cases[] = {
        {"C:\\games\\tmnt.rs0", 1},
        {"tmnt.RS9", 1},
        {"tmnt.rsx", 1},
        {"tmnt.rs", 1},
        {"/home/p/tmnt.ss3", 2},
        {"tmnt.Ss0", 2},
        {"a.ss0.rs1", 1},
        {"a.rs0.bak", std::nullopt},
        {"a.rs0.", std::nullopt},
        {"tmnt.nes", std::nullopt},
        {"tmnt.r", std::nullopt},
        {"rs0", std::nullopt},
        {"C:\\saves.rs0\\tmnt", std::nullopt},
        {"a.fc0", 3},
        {"C:\\x\\TMNT.FC9", 3},
        {"b.fcs", 3},
        {"c.Fc5", 3},
        {"d.rs0.fcS", 3},
        {"a.fcm", std::nullopt}, // FCEUX's movies
        {"a.fc", std::nullopt},
        {"a.fc10", std::nullopt},
        {"a.fc0.bak", std::nullopt},
        {"/saves.ss1/tmnt", std::nullopt},
        {"ramfill_0.nst", 4},
        {"Turtles.NS9", 4},
        {"a.ns0", std::nullopt},
        {"a.state", 5},
        {"a.state12", 5},
        {"a.state.auto", 5},
        {"a.auto", std::nullopt},
        {"ramfill.0123456789abcdef0123456789abcdef.mc0", 6},
        {"a.MC9", 6},
        {"a.mcr", std::nullopt},
        {"C:\\Mesen2\\SaveStates\\tmnt_1.mss", 7},
        {"tmnt_11.MST", 7},
        {"a.ms", std::nullopt},
        {"a.mss1", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& [name, type] : cases)
        EXPECT_EQ(FileTypeOf(name), type) << name;
}

// Both strings come from one table, so a change to any row's name or patterns shows up in both
// expectations below.
TEST(FileTypes, FeedTheDialogAndTheRefusalFromTheSameRows) {
    // Names and pattern lists alternate, joined by "|"; open-ended digit runs are spelled out as a
    // first digit 1 to 9 followed by up to two "?" wildcards.
    EXPECT_EQ(FileTypeFilter(),
              "RockNES Save State|*.rs*|NESten Save State|*.ss*|FCEUX Save "
              "State|*.fc0;*.fc1;*.fc2;*.fc3;*.fc4;*.fc5;*.fc6;*.fc7;*.fc8;*.fc9;*.fcs|"
              "Nestopia Save State|*.nst;*.ns1;*.ns2;*.ns3;*.ns4;*.ns5;*.ns6;*.ns7;*.ns8;*.ns9|"
              "RetroArch Save State|*.state;*.state1;*.state2;*.state3;*.state4;*.state5;"
              "*.state6;*.state7;*.state8;*.state9;*.state1?;*.state2?;*.state3?;*.state4?;"
              "*.state5?;*.state6?;*.state7?;*.state8?;*.state9?;*.state1??;*.state2??;"
              "*.state3??;*.state4??;*.state5??;*.state6??;*.state7??;*.state8??;*.state9??;"
              "*.state.auto|"
              "Mednafen Save State|*.mc0;*.mc1;*.mc2;*.mc3;*.mc4;*.mc5;*.mc6;*.mc7;*.mc8;*.mc9|"
              "Mesen Save State|*.mss;*.mst");
    // filterIndex must be the row's position plus one, so the first row is 1 and the order of
    // kFileTypes is the order of the dialog's types.
    for (std::size_t i = 0; i < kFileTypes.size(); ++i)
        EXPECT_EQ(kFileTypes[i].filterIndex, static_cast<int>(i) + 1) << "the dialog's order";

    // The path is quoted in full, each row gets its own CRLF-ended line with a readable form of
    // its extensions, and the text closes with how to open the file anyway.
    EXPECT_EQ(UnknownFileTypeMessage("C:\\s\\a.rs0.bak"),
              "Shellforge cannot tell from its last extension which kind of save state this is: "
              "C:\\s\\a.rs0.bak\r\nIt knows:\r\nRockNES Save State (.rs*)\r\n"
              "NESten Save State (.ss*)\r\nFCEUX Save State (.fc0 to .fc9, .fcs)\r\n"
              "Nestopia Save State (.nst, .ns1, .ns2, .ns3, .ns4, .ns5, .ns6, .ns7, .ns8, .ns9)\r\n"
              "RetroArch Save State (.state with or without a number, .state.auto)\r\n"
              "Mednafen Save State (.mc0 to .mc9)\r\n"
              "Mesen Save State (.mss, .mst)\r\n"
              "To open the file anyway, use Load and pick its type");
}

// Exact extensions and digits, as a further kind of save state may list them.
TEST(FileTypes, ExactAndDigitPatterns) {
    // "sl#" takes exactly one digit and "sls" only itself, so "sl00" and "slsx" are refused just
    // like a bare "sl".
    const FileType types[] = {{1, "Slots", "*.sl?;*.sls", "sl# sls", nullptr}};
    const std::pair<const char*, std::optional<int>> cases[] = {
        {"a.sl0", 1},
        {"a.SL9", 1},
        {"a.sls", 1},
        {"a.slm", std::nullopt},
        {"a.sl", std::nullopt},
        {"a.sl00", std::nullopt},
        {"a.slsx", std::nullopt},
    };
    for (const auto& [name, type] : cases)
        EXPECT_EQ(FileTypeOf(name, types), type) << name;
    // A "#" reads as a range, ".sl0 to .sl9", and an exact extension reads as written.
    EXPECT_NE(UnknownFileTypeMessage("x", types).find("\r\nSlots (.sl0 to .sl9, .sls)\r\n"),
              std::string::npos);
}

// RetroArch's slots: ".state", ".state1" and on, and the automatic ".state.auto", whose last
// extension alone ("auto") says nothing.
TEST(FileTypes, AnyNumberOfDigitsAndTwoPartExtensions) {
    // "state#*" takes "state" with any digits or none. "state.auto" needs a dot before "state", so
    // ".state.auto" matches but "state.auto" is a name "state" with the extension "auto".
    const FileType types[] = {
        {1, "Slots", "*.sl?", "sl#", nullptr},
        {2, "Numbered", "*.state;*.state.auto", "state#* state.auto", nullptr}};
    // Single-part patterns still see only the last extension: "a.state.auto.sl1" is Slots, and
    // "a.sl1.auto" matches nothing because "auto" alone belongs to no row.
    const std::pair<const char*, std::optional<int>> cases[] = {
        {"a.state", 2},
        {"a.STATE1", 2},
        {"a.state9", 2},
        {"a.state10", 2},
        {"C:\\ra\\Turtles (U).state.auto", 2},
        {"/ra/a.State.Auto", 2},
        {"a.sl0.state", 2},
        {".state.auto", 2},
        {"a.statex", std::nullopt},
        {"a.state1x", std::nullopt},
        {"a.stat", std::nullopt},
        {"a.state.bak", std::nullopt},
        {"a.foo.auto", std::nullopt},
        {"a.auto", std::nullopt},
        {"state.auto", std::nullopt}, // a name "state" with the extension "auto"
        {"C:\\x.state\\a.auto", std::nullopt},
        {"a.state.auto.sl1", 1},
        {"a.sl1.auto", std::nullopt},
    };
    for (const auto& [name, type] : cases)
        EXPECT_EQ(FileTypeOf(name, types), type) << name;
    EXPECT_NE(UnknownFileTypeMessage("x", types)
                  .find("\r\nNumbered (.state with or without a number, .state.auto)\r\n"),
              std::string::npos);
}

} // namespace
} // namespace shellforge
