/*
 * Checks the editor on FCEUX save states, both compressed and uncompressed, built with the
 * FCEUXFiles helpers. The game's RAM, with known weapons and amounts, is placed in a state body,
 * which StateFile wraps with or without compression. RamIn finds where that RAM lies in the body,
 * so the expected edits can be made to a copy, and ExpectBody compares the file on disk with that
 * copy. Further tests cover damaged or foreign files, kept file attributes, and files that are
 * read-only, held, or held only for a moment.
 */
#include "EditorFixture.h"
#include "FCEUXFiles.h"
#include "TestPlatform.h"

#include <algorithm>
#include <chrono>
#include <set>

namespace shellforge::test {
namespace {

// The third entry of the open dialog's type list, after RockNES and NESten.
constexpr int kFCEUXFilter = 3;

class FCEUXTest : public EditorTest {};

// The game's RAM with known weapons and amounts, and where it lies in a body.
Bytes RamWith(const Fields& fields) {
    // kGameRam gives each character's offsets into the RAM, where the codes and amounts are
    // written.
    Bytes ram = GameRam();
    for (std::size_t i = 0; i < 4; ++i) {
        ram[static_cast<std::size_t>(kGameRam[i].weaponCode)] = fields.codes[i];
        ram[static_cast<std::size_t>(kGameRam[i].weaponAmount)] = fields.amounts[i];
    }
    return ram;
}
// Returns the offset of the first copy of ram within body, or body.size() when there is none.
std::size_t RamIn(const Bytes& body, const Bytes& ram) {
    return static_cast<std::size_t>(std::search(body.begin(), body.end(), ram.begin(), ram.end()) -
                                    body.begin());
}

// What the file holds now is the body it had, changed only as wanted.
void ExpectBody(const Bytes& file, const Bytes& original, bool compressed, const Bytes& wanted) {
    // An uncompressed file must equal exactly what StateFile makes of the wanted body.
    if (!compressed) {
        EXPECT_EQ(file, StateFile(wanted, false));
        return;
    }
    // A compressed file must keep its first 12 bytes, but the recompressed data may differ from
    // the original's, so only its inflated form is compared.
    EXPECT_EQ(Bytes(file.begin(), file.begin() + 12),
              Bytes(original.begin(), original.begin() + 12));
    EXPECT_EQ(Inflated(file, wanted.size()), wanted);
}

TEST_F(FCEUXTest, LoadsSavesAndRechargesBothKinds) {
    for (bool compressed : {false, true}) {
        SCOPED_TRACE(compressed ? "compressed" : "uncompressed");
        const Bytes ram = RamWith({{1, 2, 3, 4}, {10, 20, 30, 140}});
        const Bytes body = StateBody(ram);
        const Bytes original = StateFile(body, compressed);
        const auto file = CreateFile("tmnt.fc0", original);
        Load(file, kFCEUXFilter);
        EXPECT_EQ(Window(), (Shown{{1, 2, 3, 4}, {L"10", L"20", L"30", L"140"}, true}));
        // Filter 3's type becomes the current type, and loading leaves the bytes on disk as they
        // were.
        EXPECT_EQ(form->CurrentType(), FileTypeAt(3));
        EXPECT_EQ(Contents(file), original);

        Pick(form->cbWeaponsLeo, 4);
        Type(form->txtWpnAmtRaph, L"99");
        Click(form->cmdSave);
        EXPECT_TRUE(boxes.empty());
        EXPECT_EQ(Window(), (Shown{{4, 2, 3, 4}, {L"10", L"99", L"30", L"140"}, true}));
        Bytes wanted = body;
        // The RAM holds weapon codes from 0x73, amounts from 0xA8 and health from 0x77, one byte
        // per character. So Leonardo's code is at 0x73 and Raphael's amount at 0xA8 + 1 = 0xA9.
        const std::size_t at = RamIn(body, ram);
        wanted[at + 0x73] = 4;
        wanted[at + 0xA9] = 99;
        ExpectBody(Contents(file), original, compressed, wanted);

        Click(form->cmdRechargeHealthDon);
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].text, L"Donatellos health has been restored!");
        // Donatello is the fourth character, so his health is at 0x77 + 3 = 0x7A, set to 128.
        wanted[at + 0x7A] = 128;
        ExpectBody(Contents(file), original, compressed, wanted);
        // No temporary or backup file is left beside the state.
        EXPECT_EQ(Folder(), std::set<std::string>{"tmnt.fc0"});
        boxes.clear();
    }
}

TEST_F(FCEUXTest, DamagedOrForeignStatesGetABoxNamingThemAndStayAsTheyWere) {
    const Bytes good = StateFile(StateBody(RamWith({{1, 1, 1, 1}, {5, 5, 5, 5}})), true);
    Bytes badChecksum = good;
    // Flips the lowest bit of the last byte, which lies inside the zlib checksum that ends the
    // compressed data.
    badChecksum.back() ^= 1;
    struct Case {
        const char* name;
        Bytes file;
        std::string problem;
    };
    // The cut-short case drops one byte: the header still states the good file's size less 16, and
    // one byte fewer follows.
    const Case cases[] = {
        {"zlib checksum wrong", badChecksum,
         "its compressed data is damaged: incorrect data check"},
        {"a NESten state", StateBytes(kNEStenLayout, {{1, 1, 1, 1}, {5, 5, 5, 5}}),
         "it does not begin with FCSX"},
        {"no RAM chunk", StateFile(Section(1, Chunk("PC", {0, 0})), false),
         "it holds no RAM chunk"},
        {"cut short", Bytes(good.begin(), good.end() - 1),
         "it is cut short: its header states " + std::to_string(good.size() - 16) +
             " bytes of compressed data, and " + std::to_string(good.size() - 17) + " follow"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from a good file that loads, so the refusals happen while a state is
        // shown.
        const auto file = CreateFile("tmnt.fc3", good);
        Load(file, kFCEUXFilter);
        ExpectEveryCommandRefuses(file, c.file, kFCEUXFilter,
                                  L"The file " + Widen(file) +
                                      L" is not a usable FCEUX save state: " + Widen(c.problem) +
                                      L".");
        EXPECT_EQ(Folder(), std::set<std::string>{"tmnt.fc3"});
    }
}

TEST_F(FCEUXTest, ACompressedStateKeepsItsAttributes) {
    const auto file = CreateFile("hidden.fcs", StateFile(StateBody(GameRam()), true));
    const std::wstring name = Widen(file);
    // Hidden and archive are set before the load; both must survive the save and the recharge.
    ASSERT_TRUE(SetFileAttributesW(name.c_str(), FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_ARCHIVE));
    Load(file, kFCEUXFilter);
    Type(form->txtWpnAmtLeo, L"7");
    Click(form->cmdSave);
    Click(form->cmdRechargeHealthMike);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(form->txtWpnAmtLeo.Text(), L"7");
    const DWORD attributes = GetFileAttributesW(name.c_str());
    EXPECT_TRUE(attributes & FILE_ATTRIBUTE_HIDDEN);
    EXPECT_TRUE(attributes & FILE_ATTRIBUTE_ARCHIVE);
    EXPECT_EQ(Folder(), std::set<std::string>{"hidden.fcs"});
}

TEST_F(FCEUXTest, AReadOnlyOrHeldStateIsRefusedBeforeAnythingIsWritten) {
    for (bool compressed : {false, true}) {
        SCOPED_TRACE(compressed ? "compressed" : "uncompressed");
        // Each pass starts from an empty folder.
        fs::remove_all(dir);
        fs::create_directories(dir);
        const Bytes bytes = StateFile(StateBody(GameRam()), compressed);
        const auto readOnly = CreateFile("readonly.fc1", bytes);
        const auto held = CreateFile("held.fc2", bytes);
        MakeReadOnly(fs::u8path(readOnly));
        for (const auto& file : {readOnly, held}) {
            Load(file, kFCEUXFilter); // reading a read-only one is fine
            Type(form->txtWpnAmtLeo, L"7");
            boxes.clear();
            {
                // The hold covers both commands. The read-only file is refused for being read-only
                // and the held one for being held, with the same text for both.
                OtherProcessHolding emulator(held);
                Click(form->cmdSave);
                Click(form->cmdRechargeHealthRaph);
            }
            // One box per command, and the file is untouched.
            ASSERT_EQ(boxes.size(), 2u);
            for (const auto& box : boxes)
                EXPECT_EQ(box.text, L"Cannot open file " + Widen(file) + L".");
            EXPECT_EQ(Contents(file), bytes);
        }
        EXPECT_EQ(Folder(), (std::set<std::string>{"held.fc2", "readonly.fc1"}));
        // Write permission is given back so the folder can be removed on the next pass and after
        // the test.
        fs::permissions(fs::u8path(readOnly), fs::perms::owner_all);
    }
}

// A virus scanner that has the file for a moment is waited out, as for the other types.
TEST_F(FCEUXTest, ACompressedStateHeldForAMomentIsWaitedOut) {
    const Bytes ram = GameRam();
    const Bytes body = StateBody(ram);
    const Bytes original = StateFile(body, true);
    const auto file = CreateFile("busy.fc5", original);
    Load(file, kFCEUXFilter);
    Type(form->txtWpnAmtMike, L"66");
    {
        // The file is held for 300 ms; Save must wait this out and succeed without a box.
        OtherProcessHolding scanner(file, std::chrono::milliseconds(300));
        Click(form->cmdSave);
    }
    EXPECT_TRUE(boxes.empty());
    Bytes wanted = body;
    // Michaelangelo is the third character, so his amount is at 0xA8 + 2 = 0xAA.
    wanted[RamIn(body, ram) + 0xAA] = 66;
    ExpectBody(Contents(file), original, true, wanted);
    EXPECT_EQ(Folder(), std::set<std::string>{"busy.fc5"});
}

} // namespace
} // namespace shellforge::test
