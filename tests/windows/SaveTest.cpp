#include "EditorFixture.h"
#include "TestPlatform.h"

#include <chrono>
#include <iostream>
#include <optional>

namespace shellforge::test {
namespace {

using SaveTest = EditorTest;

struct LayoutCase {
    const Layout* layout;
    int filterIndex;
};
const LayoutCase kLayouts[] = {{&kRockNESLayout, 1}, {&kNEStenLayout, 2}};

TEST_F(SaveTest, WritesExactlyTheEightFieldsAndShowsWhatTheFileHolds) {
    for (const auto& [layout, filterIndex] : kLayouts) {
        SCOPED_TRACE(filterIndex);
        const auto file = CreateFile("state" + std::to_string(filterIndex),
                                     StateBytes(*layout, {{0, 1, 2, 3}, {1, 2, 3, 4}}));
        Load(file, filterIndex);
        const std::array<int, 4> picks{4, 3, 2, 1};
        const std::array<std::wstring, 4> typed{L"10", L"20", L"30", L"40"};
        for (std::size_t i = 0; i < 4; ++i) {
            Pick(*Weapons()[i], picks[i]);
            Type(*Amounts()[i], typed[i]);
        }
        Click(form->cmdSave);
        EXPECT_TRUE(boxes.empty());
        EXPECT_EQ(Contents(file), StateBytes(*layout, {{4, 3, 2, 1}, {10, 20, 30, 40}}));
        EXPECT_EQ(Window(), (Shown{picks, typed, true}));
    }
}

TEST_F(SaveTest, LoadThenSaveWithoutChangesKeepsTheFileByteForByte) {
    for (const auto& [layout, filterIndex] : kLayouts) {
        const auto bytes = StateBytes(*layout, {{0, 4, 2, 3}, {0, 255, 100, 9}});
        const auto file = CreateFile("same" + std::to_string(filterIndex), bytes);
        Load(file, filterIndex);
        Click(form->cmdSave);
        EXPECT_EQ(Contents(file), bytes) << filterIndex;
        EXPECT_TRUE(boxes.empty());
    }
}

// Program-set text is not bound by the two-character typing limit, so every form can occur.
TEST_F(SaveTest, AmountTextsStoreWhatTheyMeanOrAreRefusedBeforeAnyWrite) {
    struct Case {
        const wchar_t* text;
        std::optional<unsigned char> stored; // nothing: refused with the conversion error
    };
    const Case cases[] = {
        {L"$F", 15}, {L"xF", 15},  {L"0xF", 15}, {L" 7", 7},     {L"-1", 255},
        {L"+5", 5},  {L"-256", 0}, {L"256", 77}, {L"99999", 77}, // above 255: skipped
        {L"7 ", {}}, {L"", {}},    {L"ab", {}},  {L"1.5", {}},   {L"-$1", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(Narrow(c.text));
        const auto bytes = StateBytes(kRockNESLayout, {{1, 1, 1, 1}, {77, 77, 77, 77}});
        const auto file = CreateFile("amount.rs0", bytes);
        Load(file, 1);
        Pick(form->cbWeaponsLeo, 3);
        form->txtWpnAmtRaph.SetText(c.text);
        boxes.clear();
        Click(form->cmdSave);
        if (c.stored) {
            auto expected = StateBytes(kRockNESLayout, {{3, 1, 1, 1}, {77, *c.stored, 77, 77}});
            EXPECT_EQ(Contents(file), expected);
            EXPECT_EQ(form->txtWpnAmtRaph.Text(), std::to_wstring(*c.stored));
            EXPECT_TRUE(boxes.empty());
        } else {
            EXPECT_EQ(Contents(file), bytes);
            ASSERT_EQ(boxes.size(), 1u);
            EXPECT_EQ(boxes[0].text,
                      L"'" + std::wstring(c.text) + L"' is not a valid integer value.");
            EXPECT_EQ(form->txtWpnAmtRaph.Text(), c.text);
            EXPECT_EQ(form->cbWeaponsLeo.ItemIndex(), 3);
        }
    }
}

TEST_F(SaveTest, BadAmountInAnyFieldChangesNothingAndKeepsTheEntries) {
    const auto bytes = StateBytes(kNEStenLayout, {{0, 0, 0, 0}, {5, 5, 5, 5}});
    const auto file = CreateFile("bad.ss0", bytes);
    for (std::size_t bad = 0; bad < 4; ++bad) {
        SCOPED_TRACE(bad);
        Load(file, 2);
        for (std::size_t i = 0; i < 4; ++i) {
            Pick(*Weapons()[i], 2);
            Type(*Amounts()[i], i == bad ? L"q" : L"42");
        }
        const Shown entries = Window();
        boxes.clear();
        Click(form->cmdSave);
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].text, L"'q' is not a valid integer value.");
        EXPECT_EQ(Contents(file), bytes);
        EXPECT_EQ(Window(), entries);
    }
}

TEST_F(SaveTest, FilesThatCannotTakeTheWritesAreLeftAlone) {
    const auto bytes = StateBytes(kRockNESLayout, {{1, 2, 3, 4}, {1, 2, 3, 4}});
    const auto readOnly = CreateFile("readonly.rs0", bytes);
    const auto shrunk = CreateFile("shrunk.rs0", bytes);
    const auto held = CreateFile("held.rs0", bytes);
    struct Case {
        std::string file;
        std::wstring error;
    };
    const Case cases[] = {
        {readOnly, L"Cannot open file " + Widen(readOnly) + L"."},
        {held, L"Cannot open file " + Widen(held) + L"."},
        // The emulator rewrote it shorter after the load.
        {shrunk, L"The file " + Widen(shrunk) + L" is too short: it has no byte at offset 193."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        Load(c.file, 1);
        Pick(form->cbWeaponsMike, 0);
        Type(form->txtWpnAmtDon, L"88");
        if (c.file == readOnly)
            MakeReadOnly(fs::u8path(readOnly));
        if (c.file == shrunk)
            fs::resize_file(fs::u8path(shrunk), 193);
        const Shown entries = Window();
        boxes.clear();
        {
            OtherProcessHolding emulator(c.file == held ? held : CreateFile("other", {1}));
            Click(form->cmdSave);
        }
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].text, c.error);
        EXPECT_EQ(boxes[0].flags & MB_ICONMASK, UINT(MB_ICONERROR));
        auto expected = bytes;
        if (c.file == shrunk)
            expected.resize(193);
        EXPECT_EQ(Contents(c.file), expected);
        EXPECT_EQ(Window(), entries);
    }
}

// A virus scanner or the indexer that has the file for a moment costs a short wait; a program
// that keeps it gets the error after about a second, and nothing is written. The times are
// printed, not judged.
TEST_F(SaveTest, FileHeldForAMomentIsWaitedOutAndAKeptOneIsLeftAlone) {
    struct Case {
        const char* name;
        std::chrono::milliseconds holdFor;
        bool saves;
    };
    const Case cases[] = {{"brief-hold", std::chrono::milliseconds(300), true},
                          {"kept-file", std::chrono::milliseconds(5000), false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto bytes = StateBytes(kRockNESLayout, {{1, 1, 1, 1}, {1, 1, 1, 1}});
        const auto file = CreateFile(std::string(c.name) + ".rs0", bytes);
        Load(file, 1);
        Pick(form->cbWeaponsLeo, 3);
        Type(form->txtWpnAmtDon, L"88");
        const Shown entries = Window();
        boxes.clear();
        std::chrono::steady_clock::duration took{};
        {
            OtherProcessHolding other(file, c.holdFor);
            const auto start = std::chrono::steady_clock::now();
            Click(form->cmdSave);
            took = std::chrono::steady_clock::now() - start;
        }
        const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(took).count();
        RecordProperty(std::string(c.name) + "-save-ms", std::to_string(ms));
        std::cout << c.name << " (" << c.holdFor.count() << " ms): Save took " << ms << " ms\n";
        if (c.saves) {
            EXPECT_TRUE(boxes.empty());
            EXPECT_EQ(Contents(file), StateBytes(kRockNESLayout, {{3, 1, 1, 1}, {1, 1, 1, 88}}));
            EXPECT_EQ(Window(), (Shown{{3, 1, 1, 1}, {L"1", L"1", L"1", L"88"}, true}));
        } else {
            ASSERT_EQ(boxes.size(), 1u);
            EXPECT_EQ(boxes[0].text, L"Cannot open file " + Widen(file) + L".");
            EXPECT_EQ(Contents(file), bytes);
            EXPECT_EQ(Window(), entries);
        }
    }
}

TEST_F(SaveTest, UnknownWeaponCodesSurviveASave) {
    const auto file =
        CreateFile("odd.ss0", StateBytes(kNEStenLayout, {{7, 1, 200, 2}, {1, 1, 1, 1}}));
    Load(file, 2);
    EXPECT_EQ(form->cbWeaponsLeo.ItemIndex(), -1);
    Pick(form->cbWeaponsRaph, 3);
    Click(form->cmdSave);
    EXPECT_EQ(Contents(file), StateBytes(kNEStenLayout, {{7, 3, 200, 2}, {1, 1, 1, 1}}));
    EXPECT_EQ(Window(), (Shown{{-1, 3, -1, 2}, {L"1", L"1", L"1", L"1"}, true}));
}

} // namespace
} // namespace shellforge::test
