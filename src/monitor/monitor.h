// The drive monitor: one tick of the main window's once-a-second timer.
//
// A tick counts the drives, releases the lock entries of drives that have
// gone, then, for every drive with a root Autorun.inf that the lock does
// not hold, either shows the alert window (alerts on) or removes the files
// itself as the tray's options say (alerts off). It keeps no memory of
// earlier ticks.
//
// User-interface thread only. A tick runs inside any modal loop (the alert
// itself, another page's message box); state.alertIdle is the one guard
// and keeps such a tick from raising a second alert.
#pragma once

#include "core/state.h"
#include "platform/system.h"

namespace rs {

// What a tick needs of the windows.
class MonitorView {
public:
    virtual ~MonitorView() = default;
    // The counts in state are new: show them.
    virtual void ShowCounts() = 0;
    // Shows the alert window for `root` ("e:\") modally and returns once it
    // has closed. state.alertSuppressed then holds its "Don,t Show Alert" box.
    virtual void ShowAlertModal(const Path& root) = 0;
    // state.tray changed: refresh the menu's check marks.
    virtual void TrayChanged() = 0;
};

// One tick. With nothing to report it asks GetLogicalDrives once and, per
// listed letter, the drive type once and two existence tests at most; it
// allocates nothing from the heap. A drive is opened in the shell after an
// automatic removal only in a tick that removed something from it.
void TickTimeTimer(System& system, ProgramState& state, MonitorView& view);

// The tray's "Quick Autorun.inf Count Report": "Total Autorun.inf File : "
// + the count + a line feed + the roots joined by " , ".
std::string QuickCountReport(System& system);

} // namespace rs
