/*
 * Builds the editor window with four buttons and four CharacterGroups, and its constructor wires
 * each button to a handler. A load, from the dialog or from a dropped file, goes through
 * LoadFilterIndex to Load. Load reads the weapons with a fresh SharingRetry and hands them to
 * ShowWeapons. Only ShowWeapons sets fileName_ and type_ and enables editing, so saving and
 * recharging health do nothing until a load has succeeded. A save converts every entry before it
 * writes, then shows what the file holds afterwards.
 */
#include "editor/TMNT.h"

#include "base/Utf8.h"
#include "savestate/StateFile.h"
#include "savestate/Values.h"
#include "savestate/WeaponEntries.h"
#include "win/Application.h"
#include "win/CommandLine.h"

#include <stdexcept>

namespace shellforge::editor {
namespace {

// The title bar's left colour, 0x00BBGGRR.
constexpr COLORREF kCaptionStart = 0x00CFB68F;

std::wstring Name(Character character) {
    return Widen(std::string(kCharacterNames[static_cast<std::size_t>(character)]));
}

} // namespace

// Groups sit 56 apart, their height of 49 plus a gap of 7. The order of characters_ is the index
// order that ShowWeapons and Save use in the weapon arrays, so it must stay in step with the
// entries' order.
TfrmTMNT::TfrmTMNT(win::Application& application)
    : Form(application,
           {application.Title(), {445, 229}, kCaptionStart, win::FormPosition::DesktopCenter}),
      cmdSave(*this, Handle(), {336, 8, 105, 25}, L"Save"),
      cmdLoad(*this, Handle(), {336, 40, 105, 25}, L"Load"),
      cmdClose(*this, Handle(), {336, 72, 105, 25}, L"Close"),
      cmdAbout(*this, Handle(), {336, 104, 105, 25}, L"About"),
      grpLeo(*this, 8, Name(Character::Leonardo)), grpRaphael(*this, 64, Name(Character::Raphael)),
      grpMike(*this, 120, Name(Character::Michaelangelo)),
      grpDonatello(*this, 176, Name(Character::Donatello)),
      cdcLoadRSS(application.Dlls()), characters_{&grpLeo, &grpRaphael, &grpMike, &grpDonatello} {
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
    cdcLoadRSS.Filter = Widen(FileTypeFilter());
    cdcLoadRSS.FilterIndex = 0;

    // A dropped file goes through OpenFile, where FileTypeOf gives the type instead of the
    // dialog's filter.
    AcceptDroppedFiles([this](const std::wstring& file) { OpenFile(file); });
}

void TfrmTMNT::cmdLoadClick() {
    if (!cdcLoadRSS.Execute(Handle()))
        return;
    // The layout follows the file type the user picked, never the file itself.
    LoadFilterIndex(cdcLoadRSS.FilterIndex, Narrow(cdcLoadRSS.FileName));
}

void TfrmTMNT::OpenFile(const std::wstring& name) {
    // Made absolute so that fileName_ and the dialog's FileName do not depend on the current
    // folder.
    const std::wstring path = win::FullPath(name);
    const std::string fileName = Narrow(path);
    const std::optional<int> type = FileTypeOf(fileName);
    if (!type)
        throw std::runtime_error(UnknownFileTypeMessage(fileName));
    LoadFilterIndex(*type, fileName);
    // Only once it loaded: a failed open leaves the dialog where it was.
    cdcLoadRSS.FileName = path;
    cdcLoadRSS.FilterIndex = *type;
}

void TfrmTMNT::LoadFilterIndex(int filterIndex, const std::string& fileName) {
    // The two named types have their own loaders. Any other index is looked up with FileTypeAt,
    // and an index it does not know loads nothing.
    if (filterIndex == kRockNESType.filterIndex)
        LoadRockNES(fileName);
    else if (filterIndex == kNEStenType.filterIndex)
        LoadNESten(fileName);
    else if (const FileType* type = FileTypeAt(filterIndex))
        Load(*type, fileName);
}

void TfrmTMNT::LoadRockNES(const std::string& FileName) {
    Load(kRockNESType, FileName);
}

void TfrmTMNT::LoadNESten(const std::string& FileName) {
    Load(kNEStenType, FileName);
}

void TfrmTMNT::Load(const FileType& type, const std::string& fileName) {
    // Each command gets its own SharingRetry, so the wait budget starts over with every load.
    SharingRetry retry;
    ShowWeapons(ReadStateWeapons(type, fileName, retry), type, fileName);
}

// Only once all eight fields are read: a file that fails to load leaves the window as it was.
void TfrmTMNT::ShowWeapons(const StateWeapons& weapons, const FileType& type,
                           const std::string& fileName) {
    for (std::size_t i = 0; i < characters_.size(); ++i) {
        // The weapon code is used directly as the list's index.
        characters_[i]->weapons.SetItemIndex(weapons[i].weaponCode);
        // Not std::to_wstring: that links a whole printf.
        characters_[i]->weaponAmount.SetText(Widen(std::to_string(weapons[i].weaponAmount)));
    }
    for (CharacterGroup* character : characters_)
        character->group.SetEnabled(true);
    cmdSave.SetEnabled(true);
    fileName_ = fileName;
    // type_ keeps the address, which cmdSaveClick compares with kRockNESType and kNEStenType, so
    // type must outlive the window.
    type_ = &type;
}

void TfrmTMNT::cmdSaveClick() {
    // type_ is null until a load succeeds, and then no branch runs; cmdSave is also disabled until
    // then.
    if (type_ == &kRockNESType)
        SaveRockNES(fileName_);
    else if (type_ == &kNEStenType)
        SaveNESten(fileName_);
    else if (type_)
        Save(*type_, fileName_);
}

void TfrmTMNT::SaveRockNES(const std::string& FileName) {
    Save(kRockNESType, FileName);
}

void TfrmTMNT::SaveNESten(const std::string& FileName) {
    Save(kNEStenType, FileName);
}

void TfrmTMNT::Save(const FileType& type, const std::string& fileName) {
    // Every amount is converted before the file is opened, so a bad entry changes nothing.
    StateWeaponEntries entries{};
    for (std::size_t i = 0; i < characters_.size(); ++i)
        entries[i] = {characters_[i]->weapons.ItemIndex(),
                      Narrow(characters_[i]->weaponAmount.Text())};
    const StateWeaponEdits edits = EditsFrom(entries);
    // The reload is part of the command: it shows what the file holds once written.
    SharingRetry retry;
    ShowWeapons(WriteStateWeapons(type, fileName, edits, retry), type, fileName);
}

void TfrmTMNT::RechargeHealth(Character character) {
    // Without a loaded file there is nothing to restore.
    if (!type_)
        return;
    SharingRetry retry;
    RestoreHealth(*type_, fileName_, character, retry);
    // The notice shows only after RestoreHealth returns, so a throw skips it. The shown weapons
    // are not reloaded here.
    App().MessageBox(Handle(), Widen(HealthRestoredNotice(character)), MB_OK | MB_APPLMODAL);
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
    // Nothing happens when the about form is null.
    if (frmAboutNEStenRockNES)
        frmAboutNEStenRockNES->ShowModal();
}

} // namespace shellforge::editor
