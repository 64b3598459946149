#include "editor/TMNT.h"

#include "base/StrToInt.h"
#include "base/Utf8.h"
#include "savestate/Values.h"
#include "win/Application.h"

namespace shellforge::editor {
namespace {

// The title bar's left colour, 0x00BBGGRR.
constexpr COLORREF kCaptionStart = 0x00CFB68F;

std::wstring Name(Character character) {
    return Widen(std::string(kCharacterNames[static_cast<std::size_t>(character)]));
}

} // namespace

TfrmTMNT::TfrmTMNT(win::Application& application)
    : Form(application,
           {application.Title(), {445, 229}, kCaptionStart, win::FormPosition::DesktopCenter}),
      cmdSave(*this, Handle(), {336, 8, 105, 25}, L"Save"),
      cmdLoad(*this, Handle(), {336, 40, 105, 25}, L"Load"),
      cmdClose(*this, Handle(), {336, 72, 105, 25}, L"Close"),
      cmdAbout(*this, Handle(), {336, 104, 105, 25}, L"About"),
      grpLeo(*this, 8, Name(Character::Leonardo)), grpRaphael(*this, 64, Name(Character::Raphael)),
      grpMike(*this, 120, Name(Character::Michaelangelo)),
      grpDonatello(*this, 176, Name(Character::Donatello)), characters_{&grpLeo, &grpRaphael,
                                                                        &grpMike, &grpDonatello} {
    cmdSave.onClick = [this] { cmdSaveClick(); };
    cmdLoad.onClick = [this] { cmdLoadClick(); };
    cmdClose.onClick = [this] { cmdCloseClick(); };
    cmdAbout.onClick = [this] { cmdAboutClick(); };
    cmdRechargeHealthLeo.onClick = [this] { cmdRechargeHealthLeoClick(); };
    cmdRechargeHealthRaph.onClick = [this] { cmdRechargeHealthRaphClick(); };
    cmdRechargeHealthMike.onClick = [this] { cmdRechargeHealthMikeClick(); };
    cmdRechargeHealthDon.onClick = [this] { cmdRechargeHealthDonClick(); };

    // Nothing to edit until a save state is loaded.
    cmdSave.SetEnabled(false);
    for (CharacterGroup* character : characters_)
        character->group.SetEnabled(false);

    cdcLoadRSS.Title = L"Please choose a save state";
    // FCEUX's own "*.fc?" would list its .fcm movies too.
    cdcLoadRSS.Filter = L"RockNES Save State|*.rs*|NESten Save State|*.ss*|"
                        L"FCEUX Save State|*.fc0;*.fc1;*.fc2;*.fc3;*.fc4;*.fc5;*.fc6;*.fc7;*.fc8;"
                        L"*.fc9;*.fcs";
    cdcLoadRSS.FilterIndex = 0;
}

void TfrmTMNT::cmdLoadClick() {
    if (!cdcLoadRSS.Execute(Handle()))
        return;
    const std::string fileName = Narrow(cdcLoadRSS.FileName);
    // The layout follows the file type the user picked, never the file itself.
    if (cdcLoadRSS.FilterIndex == 1)
        LoadRockNES(fileName);
    else if (cdcLoadRSS.FilterIndex == 2)
        LoadNESten(fileName);
    else if (cdcLoadRSS.FilterIndex == 3)
        LoadFCEUX(fileName);
}

void TfrmTMNT::LoadRockNES(const std::string& FileName) {
    Load(StateType::RockNES, FileName);
}

void TfrmTMNT::LoadNESten(const std::string& FileName) {
    Load(StateType::NESten, FileName);
}

void TfrmTMNT::LoadFCEUX(const std::string& FileName) {
    Load(StateType::FCEUX, FileName);
}

void TfrmTMNT::Load(StateType type, const std::string& fileName) {
    // All eight fields first: a file that fails to load leaves the window as it was.
    const StateWeapons weapons = ReadStateWeapons(type, fileName);
    for (std::size_t i = 0; i < characters_.size(); ++i) {
        characters_[i]->weapons.SetItemIndex(weapons[i].weaponCode);
        characters_[i]->weaponAmount.SetText(std::to_wstring(weapons[i].weaponAmount));
    }
    for (CharacterGroup* character : characters_)
        character->group.SetEnabled(true);
    cmdSave.SetEnabled(true);
    fileName_ = fileName;
    type_ = type;
}

void TfrmTMNT::cmdSaveClick() {
    if (type_ == StateType::RockNES)
        SaveRockNES(fileName_);
    else if (type_ == StateType::NESten)
        SaveNESten(fileName_);
    else if (type_ == StateType::FCEUX)
        SaveFCEUX(fileName_);
}

void TfrmTMNT::SaveRockNES(const std::string& FileName) {
    Save(StateType::RockNES, FileName);
    LoadRockNES(FileName);
}

void TfrmTMNT::SaveNESten(const std::string& FileName) {
    Save(StateType::NESten, FileName);
    LoadNESten(FileName);
}

void TfrmTMNT::SaveFCEUX(const std::string& FileName) {
    Save(StateType::FCEUX, FileName);
    LoadFCEUX(FileName);
}

void TfrmTMNT::Save(StateType type, const std::string& fileName) {
    // Every amount is converted before the first write, so a bad entry changes nothing.
    StateWeaponEdits edits{};
    for (std::size_t i = 0; i < characters_.size(); ++i) {
        const int index = characters_[i]->weapons.ItemIndex();
        // An unknown code shows as no selection; it stays in the file as it is.
        if (index >= 0)
            edits[i].weaponCode = index;
        edits[i].weaponAmount = StrToInt(Narrow(characters_[i]->weaponAmount.Text()));
    }
    WriteStateWeapons(type, fileName, edits);
}

void TfrmTMNT::RechargeHealth(Character character) {
    if (!type_)
        return;
    RestoreHealth(*type_, fileName_, character);
    App().MessageBox(Handle(), Name(character) + L"s health has been restored!",
                     MB_OK | MB_APPLMODAL);
}

void TfrmTMNT::cmdRechargeHealthLeoClick() {
    RechargeHealth(Character::Leonardo);
}
void TfrmTMNT::cmdRechargeHealthRaphClick() {
    RechargeHealth(Character::Raphael);
}
void TfrmTMNT::cmdRechargeHealthMikeClick() {
    RechargeHealth(Character::Michaelangelo);
}
void TfrmTMNT::cmdRechargeHealthDonClick() {
    RechargeHealth(Character::Donatello);
}

void TfrmTMNT::cmdCloseClick() {
    Close();
}

void TfrmTMNT::cmdAboutClick() {
    if (frmAboutNEStenRockNES)
        frmAboutNEStenRockNES->ShowModal();
}

} // namespace shellforge::editor
