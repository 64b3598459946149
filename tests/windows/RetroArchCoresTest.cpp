// RetroArch's FCEUmm, QuickNES and Mesen cores through the real window: the real states of our
// sample program (../shared/samples), and synthetic ones broken where it matters.
#include "CoreFiles.h"
#include "EditorFixture.h"
#include "MesenFiles.h"
#include "NestopiaFiles.h"
#include "Samples.h"
#include "TestPlatform.h"

#include <set>

namespace shellforge::test {
namespace {

constexpr int kRetroArchFilter = 5;

struct Sample {
    const char* folder;
    const char* name;
    const char* as;  // how a player's folder names it
    std::size_t ram; // where RAM address 0 lies in the file, or in what RZIP unpacks to
    bool rzip;
};

const Sample kSamples[] = {
    {"fceumm", "ejs.state", "t.state", 109, false},
    {"fceumm", "core-76f6831.state", "t.state3", 93, false},
    {"fceumm", "retroarch-rzip-3544ff5.state", "t.state.auto", 109, true},
    {"quicknes", "core-26bb785.state", "t.state", 216, false},
    {"quicknes", "retroarch-plain-26bb785.state", "t.state1", 232, false},
    {"quicknes", "retroarch-rzip-26bb785.state", "t.state9", 232, true},
    {"mesen", "libretro-mesen.state", "t.state", 642, false},
    {"mesen", "retroarch-plain.state", "t.state2", 658, false},
    {"mesen", "retroarch-rzip.state", "t.state.auto", 658, true},
};

class RetroArchCoresTest : public EditorTest {};

TEST_F(RetroArchCoresTest, LoadsSavesAndRechargesTheRealStates) {
    for (const Sample& sample : kSamples) {
        SCOPED_TRACE(std::string(sample.folder) + "/" + sample.name);
        const auto copy = CopySample(sample.folder, sample.name, dir, sample.as);
        if (!copy)
            GTEST_SKIP() << kNoSamples;
        const std::string file = Utf8(*copy);
        const Bytes original = Contents(file);
        Load(file, kRetroArchFilter);
        ASSERT_TRUE(boxes.empty()) << Narrow(boxes[0].text);
        EXPECT_EQ(Window(), (Shown{{3, 0, 4, 2}, {L"7", L"63", L"99", L"0"}, true}));
        EXPECT_EQ(Contents(file), original);

        Pick(form->cbWeaponsLeo, 4);
        Type(form->txtWpnAmtRaph, L"21");
        Click(form->cmdSave);
        Click(form->cmdRechargeHealthDon);
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].text, L"Donatellos health has been restored!");
        boxes.clear();

        const Bytes now = Contents(file);
        Bytes wanted = sample.rzip ? Unrzip(original) : original;
        wanted[sample.ram + 0x73] = 4;
        wanted[sample.ram + 0xA9] = 21;
        wanted[sample.ram + 0x7A] = 128;
        if (sample.rzip) {
            EXPECT_EQ(Unrzip(now), wanted);
            EXPECT_EQ(Bytes(now.begin(), now.begin() + 20),
                      Bytes(original.begin(), original.begin() + 20))
                << "header, chunk size and total size";
        } else {
            EXPECT_EQ(now, wanted);
        }
        EXPECT_EQ(Folder(), std::set<std::string>{sample.as});
        fs::remove(*copy);
    }
}

TEST_F(RetroArchCoresTest, DamagedCutShortAndForeignStatesGetABoxNamingThemAndStayAsTheyWere) {
    const Bytes ram = GameRam();
    const Bytes fceumm = FceummState(ram);
    Bytes damagedFceumm = fceumm;
    damagedFceumm[16 + 1] ^= 0x40; // the CPU section's size
    const Bytes quicknes = QuickNesState(ram);
    const std::string only =
        "only states of RetroArch's Nestopia, FCEUmm, QuickNES and Mesen cores can be edited";
    struct Case {
        const char* name;
        Bytes file;
        std::string problem;
    };
    std::vector<Case> cases = {
        {"FCEUmm's section sizes damaged", Rastate(damagedFceumm),
         "in the FCEUmm core's state, its chunk \"RAM\" runs past the end of the CPU section"},
        {"QuickNES's state cut short", Rzip(Rastate(Bytes(quicknes.begin(), quicknes.end() - 8))),
         "in the QuickNES core's state, it ends before the end of its group NESS"},
        {"another core's state", Rastate(Join({{'B', 'N', 'E', 'S'}, Pattern(300, 1)})),
         "its core's state is of another core; " + only},
        {"a standalone Mesen .mst", MesenStandalone(ram),
         "in the Mesen core's state, it is a state of the standalone Mesen, with a screenshot, "
         "which RetroArch's Mesen core cannot load"},
    };
    if (const auto real = CopySample("mesen", "t_1.mst", dir)) {
        const std::string problem = cases.back().problem;
        cases.push_back({"the real standalone Mesen's t_1.mst", Contents(Utf8(*real)), problem});
        fs::remove(*real);
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto file = CreateFile("t.state", Rastate(MesenLibretro(ram)));
        Load(file, kRetroArchFilter);
        ExpectEveryCommandRefuses(file, c.file, kRetroArchFilter,
                                  L"The file " + Widen(file) +
                                      L" is not a usable RetroArch save state: " +
                                      Widen(c.problem) + L".");
        EXPECT_EQ(Folder(), std::set<std::string>{"t.state"});
    }
}

} // namespace
} // namespace shellforge::test
