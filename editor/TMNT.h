#pragma once
// The editor window: a group per character with its weapon, amount and Recharge Health, and
// the Save, Load, Close and About buttons.
#include "editor/CharacterGroup.h"
#include "savestate/StateTypes.h"
#include "win/Controls.h"
#include "win/Form.h"
#include "win/OpenDialog.h"

#include <array>
#include <optional>
#include <string>

namespace shellforge::editor {

class TfrmTMNT : public win::Form {
public:
    explicit TfrmTMNT(win::Application& application);

    void cmdLoadClick();
    void cmdSaveClick();
    void cmdCloseClick();
    void cmdAboutClick();
    void cmdRechargeHealthLeoClick();
    void cmdRechargeHealthRaphClick();
    void cmdRechargeHealthMikeClick();
    void cmdRechargeHealthDonClick();

    // Show the file's weapons and amounts, and make it the current save state.
    void LoadRockNES(const std::string& FileName);
    void LoadNESten(const std::string& FileName);
    void LoadFCEUX(const std::string& FileName);
    // Write the window's weapons and amounts into the file, then show what it holds.
    void SaveRockNES(const std::string& FileName);
    void SaveNESten(const std::string& FileName);
    void SaveFCEUX(const std::string& FileName);

    // The About box, shown modally by cmdAbout; set by start-up once it exists.
    win::Form* frmAboutNEStenRockNES = nullptr;

    // Declared in tab order.
    win::Button cmdSave;
    win::Button cmdLoad;
    win::Button cmdClose;
    win::Button cmdAbout;
    CharacterGroup grpLeo;
    CharacterGroup grpRaphael;
    CharacterGroup grpMike;
    CharacterGroup grpDonatello;

    win::Button& cmdRechargeHealthLeo = grpLeo.rechargeHealth;
    win::Button& cmdRechargeHealthRaph = grpRaphael.rechargeHealth;
    win::Button& cmdRechargeHealthMike = grpMike.rechargeHealth;
    win::Button& cmdRechargeHealthDon = grpDonatello.rechargeHealth;
    win::ComboBox& cbWeaponsLeo = grpLeo.weapons;
    win::ComboBox& cbWeaponsRaph = grpRaphael.weapons;
    win::ComboBox& cbWeaponsMike = grpMike.weapons;
    win::ComboBox& cbWeaponsDon = grpDonatello.weapons;
    win::Edit& txtWpnAmtLeo = grpLeo.weaponAmount;
    win::Edit& txtWpnAmtRaph = grpRaphael.weaponAmount;
    win::Edit& txtWpnAmtMike = grpMike.weaponAmount;
    win::Edit& txtWpnAmtDon = grpDonatello.weaponAmount;

    win::OpenDialog cdcLoadRSS;

    // The current save state: nothing until a Load succeeds.
    const std::string& CurrentFileName() const { return fileName_; }
    std::optional<StateType> CurrentType() const { return type_; }

private:
    void Load(StateType type, const std::string& fileName);
    void Save(StateType type, const std::string& fileName);
    void RechargeHealth(Character character);

    std::array<CharacterGroup*, 4> characters_;
    std::string fileName_;
    std::optional<StateType> type_;
};

} // namespace shellforge::editor
