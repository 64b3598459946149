/*
 * Builds one character's group box with its three controls as children of the group. It fills the
 * weapon list from kWeaponNames and names the list and the amount for screen readers after the
 * caption.
 */
#include "editor/CharacterGroup.h"

#include "base/Utf8.h"
#include "savestate/Values.h"
#include "win/Form.h"

#include <vector>

namespace shellforge::editor {
namespace {

std::vector<std::wstring> WeaponItems() {
    std::vector<std::wstring> items;
    for (auto name : kWeaponNames)
        items.push_back(Widen(std::string(name)));
    return items;
}

} // namespace

CharacterGroup::CharacterGroup(win::Form& form, int top, const std::wstring& caption)
    : group(form, form.Handle(), {8, top, 321, 49}, caption),
      rechargeHealth(form, group.Handle(), {224, 16, 89, 25}, L"Recharge Health"),
      weapons(form, group.Handle(), {8, 16, 145, 22}, WeaponItems(), 14),
      weaponAmount(form, group.Handle(), {160, 16, 57, 22}, 2) {
    // Read by screen readers; on screen the group's caption says whose they are.
    weapons.SetAccessibility({.name = caption + L" weapon"});
    weaponAmount.SetAccessibility({.name = caption + L" weapon amount"});
    // The button's text already says what it does, so only its description carries whose it is.
    rechargeHealth.SetAccessibility({.description = caption});
}

} // namespace shellforge::editor
