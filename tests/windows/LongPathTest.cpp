#include "EditorFixture.h"
#include "TestPlatform.h"
#include "Wine.h"

#include <fstream>
#include <string>

namespace shellforge::test {
namespace {

using LongPathTest = EditorTest;

// Wine opens such a path even without the \\?\ form, so this shows only that nothing on the
// way, the conversion included, cuts it short.
TEST_F(LongPathTest, SaveStateBeyond300CharactersLoadsSavesAndRecharges) {
    fs::path folder = dir;
    for (char part = 'a'; Utf8(folder).size() < 300; ++part)
        folder /= std::string(60, part);
    std::error_code error;
    fs::create_directories(folder, error);
    // The test's own file calls take no \\?\ form: on Windows they need long paths turned on.
    if (error && !UnderWine())
        GTEST_SKIP() << "long paths are off on this Windows (LongPathsEnabled), so no such folder";
    ASSERT_FALSE(error) << error.message();
    const std::string file = Utf8(folder / "state.ss0");
    ASSERT_GT(file.size(), 300u);
    auto bytes = StateBytes(kNEStenLayout, {{1, 2, 3, 4}, {5, 6, 7, 8}});
    std::ofstream(folder / "state.ss0", std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));

    Load(file, 2);
    EXPECT_EQ(Window(), (Shown{{1, 2, 3, 4}, {L"5", L"6", L"7", L"8"}, true}));
    Pick(form->cbWeaponsLeo, 4);
    Type(form->txtWpnAmtLeo, L"44");
    Click(form->cmdSave);
    Click(form->cmdRechargeHealthDon);
    bytes[static_cast<std::size_t>(kNEStenLayout[0].weaponCode)] = 4;
    bytes[static_cast<std::size_t>(kNEStenLayout[0].weaponAmount)] = 44;
    bytes[static_cast<std::size_t>(kNEStenLayout[3].health)] = 128;
    EXPECT_EQ(Contents(file), bytes);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, L"Donatellos health has been restored!");
    fs::remove_all(dir / "a");
}

TEST_F(LongPathTest, PathThatCannotBeOpenedIsReportedAsGiven) {
    const std::string existing = CreateFile("state.rs0", StateBytes(kRockNESLayout, {}));
    const std::string longFolder = Utf8(dir) + "\\" + std::string(250, 'x') + "\\..";
    const std::string cases[] = {
        Utf8(dir) + "\\" + std::string(300, 'x') + ".rs0", // a name longer than any allowed
        longFolder + "\\missing.rs0", longFolder + "\\bad|name.rs0",
        "\\\\" + std::string(300, 's'), // a server with no share
    };
    Load(existing, 1);
    const Shown before = Window();
    for (const auto& file : cases) {
        SCOPED_TRACE(file.size());
        boxes.clear();
        Load(file, 1);
        ASSERT_EQ(boxes.size(), 1u);
        const std::wstring expected = L"Cannot open file " + Widen(file) + L".";
        EXPECT_TRUE(boxes[0].text == expected) // too long to print whole
            << Narrow(boxes[0].text.substr(0, 60)) << "... of " << boxes[0].text.size()
            << " characters, not " << expected.size();
        EXPECT_EQ(Window(), before);
    }
}

} // namespace
} // namespace shellforge::test
