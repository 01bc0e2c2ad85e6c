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
#include "shortcut/shortcut_scanner.h"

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
    // Shows the alert window for the worm shortcuts found on `root`, its
    // line `line` (ShortcutAlertLine), modally; as ShowAlertModal
    // otherwise. A view without such an alert shows nothing.
    virtual void ShowShortcutAlertModal(const Path& /*root*/, const std::string& /*line*/) {}
    // state.tray changed: refresh the menu's check marks.
    virtual void TrayChanged() = 0;
};

// One tick. It also judges, once per arrival, the root and first level of
// each removable drive for worm shortcuts (JudgeArrival): the first tick
// that lists a drive after it arrived does, and a drive found carrying
// them raises the shortcut alert as an Autorun.inf raises its alert (alerts
// on), or, with alerts off and "Automatic Remove Autorun" or "Automatic
// Delete Linked File" checked, is repaired through the store as the
// shortcut scanner repairs it. A judged drive costs a quiet tick nothing.
//
// With nothing to report it asks GetLogicalDrives once and, per
// listed letter, the drive type once and two existence tests at most; it
// allocates nothing from the heap. A drive is opened in the shell after an
// automatic removal only in a tick that removed something from it.
void TickTimeTimer(System& system, ProgramState& state, MonitorView& view);

// A volume arrived (the bits of `unitMask`, bit 0 for a:): its letters are
// judged again at the next tick, even if it went and came back between two.
void DrivesArrived(ProgramState& state, std::uint32_t unitMask);

// "Shortcut worm on e:\ : Photos.lnk starts e:\x\y.vbs" for at most three
// shortcuts (", " between them), then an ellipsis; each names the file of
// the drive it runs first, or the web address or share it hands a starter.
std::string ShortcutAlertLine(const Path& root, const std::vector<WormShortcut>& worms);

// The tray's "Quick Autorun.inf Count Report": "Total Autorun.inf File : "
// + the count + a line feed + the roots joined by " , ".
std::string QuickCountReport(System& system);

} // namespace rs
