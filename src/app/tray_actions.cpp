/*
 * Applies a tray option's new check mark to state.tray and stores it in the settings. When the
 * policy fixes the option, the fixed value replaces the check mark and nothing is written.
 */
#include "app/tray_actions.h"

#include "core/settings.h"
#include "policy/policy.h"
#include "protect/lock.h"

namespace rs {

void SetShowAlertWindows(System& system, ProgramState& state, bool checked) {
    // A fixed option keeps its fixed state and stores nothing.
    const std::optional<bool> fixed = FixedValue(state.policy, kSettingShowAlertWindows);
    if (fixed) checked = *fixed;
    state.tray.showAlertWindows = checked;
    // With alerts on, the alert submenu is greyed; alertSuppressed and showAlert are always set
    // opposite to each other.
    state.tray.alertSubmenuEnabled = !checked;
    state.alertSuppressed = !checked;
    state.showAlert = checked;
    if (!fixed) WriteSetting(system, kSettingShowAlertWindows, checked);
}

void SetAlertOption(System& system, ProgramState& state, AlertOption option, bool checked) {
    for (const AlertOptionRow& row : kAlertOptions) {
        if (row.option != option) continue;
        const std::optional<bool> fixed = FixedValue(state.policy, row.settingName);
        // The row's member pointer selects which TrayOptions field the check mark lands in; an
        // option with no row changes nothing.
        state.tray.*row.checkMark = fixed.value_or(checked);
        if (!fixed) WriteSetting(system, row.settingName, checked);
        return;
    }
}

AutomaticScanView SetAutomaticScan(ProgramState& state, bool checked) {
    state.tray.automaticScan = checked;
    // The returned caption is "." while the timer runs and "?" when it is off.
    return {checked, checked ? "." : "?"};
}

void ReleaseLocksForExit(System& system, ProgramState& state) { ReleaseAllLocks(system, state); }

} // namespace rs
