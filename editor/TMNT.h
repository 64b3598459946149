#pragma once
// The editor window: a group per character with its weapon, amount and Recharge Health, and
// the Save, Load, Close and About buttons.
#include "editor/CharacterGroup.h"
#include "savestate/FileTypes.h"
#include "savestate/Layouts.h"
#include "savestate/Weapons.h"
#include "win/Controls.h"
#include "win/Form.h"
#include "win/OpenDialog.h"

#include <array>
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

    // Opens a save state named from outside (the command line, a drop), with the type its
    // extension names. A name of no known kind is refused; either way a failure changes nothing.
    // Load's dialog then starts at that file and type.
    void OpenFile(const std::wstring& name);

    // Show the file's weapons and amounts, and make it the current save state.
    void LoadRockNES(const std::string& FileName);
    void LoadNESten(const std::string& FileName);
    // Write the window's weapons and amounts into the file, then show what it holds.
    void SaveRockNES(const std::string& FileName);
    void SaveNESten(const std::string& FileName);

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
    const FileType* CurrentType() const { return type_; }

private:
    void LoadFilterIndex(int filterIndex, const std::string& fileName);
    // Every other kind of save state is loaded and saved the same way, by its row of the table.
    void Load(const FileType& type, const std::string& fileName);
    void Save(const FileType& type, const std::string& fileName);
    void ShowWeapons(const StateWeapons& weapons, const FileType& type,
                     const std::string& fileName);
    void RechargeHealth(Character character);

    std::array<CharacterGroup*, 4> characters_;
    std::string fileName_;
    const FileType* type_ = nullptr;
};

} // namespace shellforge::editor
