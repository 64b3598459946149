#pragma once
// The editor window under test, with helpers to read what it shows.
#include "GuiTest.h"

#include "base/Utf8.h"
#include "editor/TMNT.h"
#include "savestate/Layouts.h"
#include "TestPlatform.h"

#include <array>
#include <fstream>
#include <memory>
#include <ostream>
#include <set>

namespace shellforge::test {

using editor::TfrmTMNT;

inline constexpr int kStateSize = 0x2000;

struct Fields {
    std::array<unsigned char, 4> codes;
    std::array<unsigned char, 4> amounts;
};

// A save state with known weapons and amounts in one layout and a pattern everywhere else.
inline std::vector<unsigned char> StateBytes(const Layout& layout, const Fields& fields,
                                             std::size_t size = kStateSize) {
    std::vector<unsigned char> bytes(size);
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<unsigned char>(i * 13 + 7);
    for (std::size_t i = 0; i < 4; ++i) {
        bytes[static_cast<std::size_t>(layout[i].weaponCode)] = fields.codes[i];
        bytes[static_cast<std::size_t>(layout[i].weaponAmount)] = fields.amounts[i];
    }
    return bytes;
}

// What the window shows and whether it accepts input.
struct Shown {
    std::array<int, 4> weapons;
    std::array<std::wstring, 4> amounts;
    bool editable;
    bool operator==(const Shown&) const = default;
};

inline void PrintTo(const Shown& shown, std::ostream* out) {
    *out << "weapons";
    for (int w : shown.weapons)
        *out << ' ' << w;
    *out << ", amounts";
    for (const auto& a : shown.amounts)
        *out << " '" << Narrow(a) << "'";
    *out << (shown.editable ? ", editable" : ", not editable");
}

class EditorTest : public GuiTest {
protected:
    EditorTest() : form(std::make_unique<TfrmTMNT>(app)) { form->Show(); }

    std::array<win::ComboBox*, 4> Weapons() const {
        return {&form->cbWeaponsLeo, &form->cbWeaponsRaph, &form->cbWeaponsMike,
                &form->cbWeaponsDon};
    }
    std::array<win::Edit*, 4> Amounts() const {
        return {&form->txtWpnAmtLeo, &form->txtWpnAmtRaph, &form->txtWpnAmtMike,
                &form->txtWpnAmtDon};
    }
    std::array<win::Button*, 4> RechargeButtons() const {
        return {&form->cmdRechargeHealthLeo, &form->cmdRechargeHealthRaph,
                &form->cmdRechargeHealthMike, &form->cmdRechargeHealthDon};
    }
    std::array<win::GroupBox*, 4> Groups() const {
        return {&form->grpLeo.group, &form->grpRaphael.group, &form->grpMike.group,
                &form->grpDonatello.group};
    }

    void Load(const std::string& fileName, int filterIndex) {
        AcceptOpen(form->cdcLoadRSS, fileName, filterIndex);
        Click(form->cmdLoad);
    }

    Shown Window() const {
        Shown shown{};
        for (std::size_t i = 0; i < 4; ++i) {
            shown.weapons[i] = Weapons()[i]->ItemIndex();
            shown.amounts[i] = Amounts()[i]->Text();
        }
        shown.editable = form->cmdSave.Enabled();
        for (auto* group : Groups())
            EXPECT_EQ(group->Enabled(), shown.editable);
        return shown;
    }

    // Every name in the test's folder.
    std::set<std::string> Folder() const {
        std::set<std::string> names;
        for (const auto& entry : fs::directory_iterator(dir))
            names.insert(Utf8(entry.path().filename()));
        return names;
    }

    // After a Load of file, something rewrites it with bytes that its type refuses: Save,
    // Recharge Health and Load each show this error, and the window and the file stay as they are.
    void ExpectEveryCommandRefuses(const std::string& file, const std::vector<unsigned char>& now,
                                   int filterIndex, const std::wstring& error) {
        const Shown shown = Window();
        std::ofstream(fs::u8path(file), std::ios::binary)
            .write(reinterpret_cast<const char*>(now.data()),
                   static_cast<std::streamsize>(now.size()));
        boxes.clear();
        Click(form->cmdSave);
        Click(form->cmdRechargeHealthLeo);
        Load(file, filterIndex);
        ASSERT_EQ(boxes.size(), 3u);
        for (const auto& box : boxes) {
            EXPECT_EQ(box.text, error);
            EXPECT_EQ(box.flags & MB_ICONMASK, UINT(MB_ICONERROR));
        }
        EXPECT_EQ(Window(), shown);
        EXPECT_EQ(Contents(file), now);
    }

    std::unique_ptr<TfrmTMNT> form;
};

} // namespace shellforge::test
