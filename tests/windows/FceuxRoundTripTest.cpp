// Edits save states that the real FCEUX wrote and writes down the RAM that FCEUX must then load
// from them. scripts/fceux-roundtrip.sh makes the states, runs this and checks the RAM.
#include "EditorFixture.h"

#include <cstdlib>
#include <fstream>

namespace shellforge::test {
namespace {

using FceuxRoundTripTest = EditorTest;

constexpr int kFceuxStateFilter = 3;
constexpr std::size_t kRamSize = 2048;
// Where the game keeps its values in the NES's RAM, one byte per character.
constexpr std::size_t kWeaponCodes = 0x73;
constexpr std::size_t kHealth = 0x77;
constexpr std::size_t kAmounts = 0xA8;

// Each variable names a state; beside it lie its RAM as FCEUX saw it (".ram") and, written
// here, the RAM it must hold after the edits (".expected").
struct StateCase {
    const wchar_t* variable;
    std::array<int, 4> picks;
    std::array<std::wstring, 4> typed;
    std::array<bool, 4> recharge;
};
const StateCase kStates[] = {
    {L"SHELLFORGE_FCEUX_UNCOMPRESSED",
     {4, 3, 1, 0},
     {L"1", L"99", L"0", L"64"},
     {true, false, false, true}},
    {L"SHELLFORGE_FCEUX_COMPRESSED",
     {0, 4, 2, 3},
     {L"9", L"80", L"77", L"10"},
     {false, true, true, false}},
};

TEST_F(FceuxRoundTripTest, EditsRealStatesAndSaysWhatFceuxMustLoad) {
    for (const auto& state : kStates)
        if (!_wgetenv(state.variable))
            GTEST_SKIP() << Narrow(state.variable)
                         << " is not set: scripts/fceux-roundtrip.sh runs this.";

    for (const auto& state : kStates) {
        const std::string file = Narrow(_wgetenv(state.variable));
        SCOPED_TRACE(file);
        auto ram = Contents(file + ".ram");
        ASSERT_EQ(ram.size(), kRamSize);

        Load(file, kFceuxStateFilter);
        ASSERT_TRUE(boxes.empty()) << Narrow(boxes[0].text);
        Shown inRam{{}, {}, true};
        for (std::size_t i = 0; i < 4; ++i) {
            inRam.weapons[i] = ram[kWeaponCodes + i];
            inRam.amounts[i] = std::to_wstring(ram[kAmounts + i]);
        }
        ASSERT_EQ(Window(), inRam);

        for (std::size_t i = 0; i < 4; ++i) {
            Pick(*Weapons()[i], state.picks[i]);
            Type(*Amounts()[i], state.typed[i]);
            ram[kWeaponCodes + i] = static_cast<unsigned char>(state.picks[i]);
            ram[kAmounts + i] = static_cast<unsigned char>(std::stoi(state.typed[i]));
        }
        Click(form->cmdSave);
        EXPECT_EQ(Window(), (Shown{state.picks, state.typed, true}));
        for (std::size_t i = 0; i < 4; ++i) {
            if (state.recharge[i]) {
                Click(*RechargeButtons()[i]);
                ram[kHealth + i] = 128;
            }
        }
        for (const auto& box : boxes)
            EXPECT_EQ(box.flags & MB_ICONMASK, UINT(0)) << Narrow(box.text);

        std::ofstream(fs::u8path(file + ".expected"), std::ios::binary)
            .write(reinterpret_cast<const char*>(ram.data()),
                   static_cast<std::streamsize>(ram.size()));
        boxes.clear();
    }
}

} // namespace
} // namespace shellforge::test
