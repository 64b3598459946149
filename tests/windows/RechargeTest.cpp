#include "EditorFixture.h"
#include "TestPlatform.h"

namespace shellforge::test {
namespace {

using RechargeTest = EditorTest;

TEST_F(RechargeTest, EachButtonRestoresOnlyItsCharacterAndSaysSo) {
    const wchar_t* notices[] = {
        L"Leonardos health has been restored!", L"Raphaels health has been restored!",
        L"Michaelangelos health has been restored!", L"Donatellos health has been restored!"};
    struct LayoutCase {
        const Layout* layout;
        int filterIndex;
    };
    for (const auto& [layout, filterIndex] :
         {LayoutCase{&kRockNESLayout, 1}, LayoutCase{&kNEStenLayout, 2}}) {
        for (std::size_t who = 0; who < 4; ++who) {
            SCOPED_TRACE(std::to_string(filterIndex) + "/" + std::to_string(who));
            auto bytes = StateBytes(*layout, {{0, 0, 0, 0}, {3, 3, 3, 3}});
            const auto file = CreateFile("health", bytes);
            Load(file, filterIndex);
            // Unsaved edits stay unsaved and on screen.
            Pick(form->cbWeaponsRaph, 4);
            Type(form->txtWpnAmtMike, L"50");
            const Shown edited = Window();
            boxes.clear();
            Click(*RechargeButtons()[who]);
            Click(*RechargeButtons()[who]);
            bytes[static_cast<std::size_t>((*layout)[who].health)] = 128;
            EXPECT_EQ(Contents(file), bytes);
            ASSERT_EQ(boxes.size(), 2u);
            for (const auto& box : boxes) {
                EXPECT_EQ(box.text, notices[who]);
                EXPECT_EQ(box.caption, L"Shellforge");
                EXPECT_EQ(box.flags & (MB_ICONMASK | MB_TYPEMASK), UINT(MB_OK));
            }
            EXPECT_EQ(Window(), edited);
        }
    }
}

TEST_F(RechargeTest, ReadOnlyFileShowsTheErrorAndNoNotice) {
    const auto bytes = StateBytes(kRockNESLayout, {{1, 1, 1, 1}, {1, 1, 1, 1}});
    const auto file = CreateFile("readonly.rs0", bytes);
    Load(file, 1);
    MakeReadOnly(fs::u8path(file));
    Click(form->cmdRechargeHealthMike);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, L"Cannot open file " + Widen(file) + L".");
    EXPECT_EQ(boxes[0].flags & MB_ICONMASK, UINT(MB_ICONERROR));
    EXPECT_EQ(Contents(file), bytes);
}

} // namespace
} // namespace shellforge::test
