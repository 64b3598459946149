#pragma once
// One character's group on the editor window: Recharge Health, the weapon list and the amount.
#include "win/Controls.h"

#include <string>

namespace shellforge::editor {

class CharacterGroup {
public:
    // top is the group's place on the window, at 96 DPI.
    CharacterGroup(win::Form& form, int top, const std::wstring& caption);

    // Created in this order, which is also the tab order inside the group.
    win::GroupBox group;
    win::Button rechargeHealth;
    win::ComboBox weapons;
    win::Edit weaponAmount;
};

} // namespace shellforge::editor
