// The logic behind the tray menu's option items and its "Exit". Each item
// toggles its own check mark before its handler runs; the handlers here are
// given that new check mark, record it in state.tray and store what is
// stored. A failed settings write throws RegistryError after the state has
// been changed, so the check mark keeps its new state. An option that
// Group Policy fixes (state.policy) keeps its fixed state and is not stored.
#pragma once

#include "core/state.h"
#include "platform/system.h"

namespace rs {

// "Show "Alert" Windows": checked turns alerts on (the alert submenu
// disabled, the alert window's "Don,t Show Alert" box cleared); cleared
// turns them off the opposite way. Then stores ShowAlertWindows.
void SetShowAlertWindows(System& system, ProgramState& state, bool checked);

// The four items of the "Settings For "Alert"" submenu.
enum class AlertOption {
    AutomaticRemoveAutorun,    // "Automatic Remove Autorun", stored as AutomaticRmvAr
    AutomaticDeleteLinkedFile, // "Automatic Delete Linked File", stored as AutomaticRmvLink
    OpenDriveAfterRemove,      // "Open Drive After Remove", stored as OpenDrive
    MakeABackUp,               // "Make A BackUp", stored as MakeBackUp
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
