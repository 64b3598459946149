// Edits save states that real emulators wrote and writes down the RAM that each emulator must
// then load from them. Each round-trip script (scripts/*-roundtrip.sh) makes the states, names
// them in SHELLFORGE_ROUNDTRIP_STATES, runs this and checks the RAM that its emulator loads.
#include "EditorFixture.h"

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace shellforge::test {
namespace {

constexpr const wchar_t* kStatesVariable = L"SHELLFORGE_ROUNDTRIP_STATES";
constexpr std::size_t kRamSize = 2048;
// Where the game keeps its values in the NES's RAM, one byte per character.
constexpr std::size_t kWeaponCodes = 0x73;
constexpr std::size_t kHealth = 0x77;
constexpr std::size_t kAmounts = 0xA8;

// A state to edit: the open dialog's file type for it, and its path. Beside it lie its RAM as
// the emulator saw it (".ram") and, written here, the RAM it must hold after the edits
// (".expected").
struct Entry {
    int filterIndex;
    std::string file;
};

// The variable's "index|path" entries, separated by ';'.
std::vector<Entry> ParseEntries(const std::string& list) {
    std::vector<Entry> entries;
    std::istringstream in(list);
    for (std::string item; std::getline(in, item, ';');) {
        if (item.empty())
            continue;
        const auto bar = item.find('|');
        if (bar == std::string::npos || bar == 0 || bar > 2 || bar + 1 == item.size() ||
            item.find_first_not_of("0123456789") != bar) {
            ADD_FAILURE() << "not \"index|path\": " << item;
            continue;
        }
        entries.push_back({std::stoi(item.substr(0, bar)), item.substr(bar + 1)});
    }
    return entries;
}

// What the user does to one state; the states take these in turn.
struct Edits {
    std::array<int, 4> picks;
    std::array<std::wstring, 4> typed;
    std::array<bool, 4> recharge;
};
const Edits kEdits[] = {
    {{4, 3, 1, 0}, {L"1", L"99", L"0", L"64"}, {true, false, false, true}},
    {{0, 4, 2, 3}, {L"9", L"80", L"77", L"10"}, {false, true, true, false}},
    // The amount field takes two characters, as the user types them.
    {{3, 1, 0, 4}, {L"25", L"2", L"40", L"7"}, {true, true, false, false}},
};

// The failures the running test has reported so far.
int Failures() {
    const auto* result = ::testing::UnitTest::GetInstance()->current_test_info()->result();
    int failures = 0;
    for (int i = 0; i < result->total_part_count(); ++i)
        failures += result->GetTestPartResult(i).failed() ? 1 : 0;
    return failures;
}

class EmulatorRoundTripTest : public EditorTest {
protected:
    void EditState(const Entry& entry, const Edits& edits) {
        const int failuresBefore = Failures();
        auto ram = Contents(entry.file + ".ram");
        ASSERT_EQ(ram.size(), kRamSize);

        Load(entry.file, entry.filterIndex);
        ASSERT_TRUE(boxes.empty()) << Narrow(boxes[0].text);
        Shown inRam{{}, {}, true};
        for (std::size_t i = 0; i < 4; ++i) {
            inRam.weapons[i] = ram[kWeaponCodes + i];
            inRam.amounts[i] = std::to_wstring(ram[kAmounts + i]);
        }
        ASSERT_EQ(Window(), inRam);

        for (std::size_t i = 0; i < 4; ++i) {
            Pick(*Weapons()[i], edits.picks[i]);
            Type(*Amounts()[i], edits.typed[i]);
            ram[kWeaponCodes + i] = static_cast<unsigned char>(edits.picks[i]);
            ram[kAmounts + i] = static_cast<unsigned char>(std::stoi(edits.typed[i]));
        }
        Click(form->cmdSave);
        EXPECT_EQ(Window(), (Shown{edits.picks, edits.typed, true}));
        for (std::size_t i = 0; i < 4; ++i) {
            if (edits.recharge[i]) {
                Click(*RechargeButtons()[i]);
                ram[kHealth + i] = 128;
            }
        }
        for (const auto& box : boxes)
            EXPECT_EQ(box.flags & MB_ICONMASK, UINT(0)) << Narrow(box.text);
        // No expectation for a state the editor complained about: the script counts it failed.
        if (Failures() != failuresBefore)
            return;

        std::ofstream(fs::u8path(entry.file + ".expected"), std::ios::binary)
            .write(reinterpret_cast<const char*>(ram.data()),
                   static_cast<std::streamsize>(ram.size()));
    }
};

TEST_F(EmulatorRoundTripTest, EditsRealStatesAndSaysWhatTheEmulatorMustLoad) {
    const wchar_t* list = _wgetenv(kStatesVariable);
    if (!list)
        GTEST_SKIP() << Narrow(kStatesVariable)
                     << " is not set: a round-trip script such as scripts/nestopia-roundtrip.sh"
                        " runs this.";
    const auto entries = ParseEntries(Narrow(list));
    ASSERT_FALSE(entries.empty()) << Narrow(kStatesVariable) << " names no state";

    std::size_t turn = 0;
    for (const auto& entry : entries) {
        SCOPED_TRACE(entry.file);
        // A failed state ends only its own part: the others are still edited and checked.
        EditState(entry, kEdits[turn++ % std::size(kEdits)]);
        boxes.clear();
    }
}

} // namespace
} // namespace shellforge::test
