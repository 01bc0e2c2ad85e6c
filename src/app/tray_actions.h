// The logic behind the tray menu's option items and its "Exit". Each item
// toggles its own check mark before its handler runs; the handlers here are
// given that new check mark, record it in state.tray and store what is
// stored. A failed settings write throws RegistryError after the state has
// been changed, so the check mark keeps its new state. An option that
// Group Policy fixes (state.policy) keeps its fixed state and is not stored.
#pragma once

#include "app/ui/main_ids.h"
#include "core/settings.h"
#include "core/state.h"
#include "platform/system.h"

namespace rs {

// "Show "Alert" Windows": checked turns alerts on (the alert submenu
// disabled, the alert window's "Don,t Show Alert" box cleared); cleared
// turns them off the opposite way. Then stores ShowAlertWindows.
void SetShowAlertWindows(System& system, ProgramState& state, bool checked);

// The four items of the "Settings For "Alert"" submenu.
enum class AlertOption {
    AutomaticRemoveAutorun,
    AutomaticDeleteLinkedFile,
    OpenDriveAfterRemove,
    MakeABackUp,
};

// Each alert option's tray item, caption, stored value and check mark, in
// the submenu's order: the menu, its check marks, its greyed items and the
// stores are all read from this one table.
struct AlertOptionRow {
    AlertOption option;
    int menuId;
    const char* caption;
    const char* settingName;
    bool TrayOptions::*checkMark;
};
inline constexpr AlertOptionRow kAlertOptions[] = {
    {AlertOption::AutomaticRemoveAutorun, ids::kAutomaticRemoveAutorun1, "Automatic Remove Autorun",
     kSettingAutomaticRmvAr, &TrayOptions::autoRemoveAutorun},
    {AlertOption::AutomaticDeleteLinkedFile, ids::kAutomaticDeleteLinkedFile1,
     "Automatic Delete Linked File", kSettingAutomaticRmvLink, &TrayOptions::autoRemoveLinked},
    {AlertOption::OpenDriveAfterRemove, ids::kShowABallonTip1, "Open Drive After Remove",
     kSettingOpenDrive, &TrayOptions::openDriveAfterRemove},
    {AlertOption::MakeABackUp, ids::kMakeABackUp1, "Make A BackUp", kSettingMakeBackUp,
     &TrayOptions::makeBackUp},
};

// Records the item's new check mark and stores it under its option's name.
void SetAlertOption(System& system, ProgramState& state, AlertOption option, bool checked);

// What the window shows after "Automatic Scan" changed.
struct AutomaticScanView {
    bool timerEnabled;        // the monitor timer
    const char* countCaption; // both count labels: "." until the next tick, or "?"
};

// "Automatic Scan": the monitor timer on or off. Not stored.
AutomaticScanView SetAutomaticScan(ProgramState& state, bool checked);

// "Exit", before the process ends: every held file of the lock is released
// and every recorded path deleted, exactly as the lock's release of all
// entries does. The end-of-loop sweep does not run on this road.
void ReleaseLocksForExit(System& system, ProgramState& state);

} // namespace rs
