#include "monitor/monitor.h"

#include <algorithm>
#include <array>
#include <string>

#include "store/backup.h"
#include "autorun/linked_files.h"
#include "autorun/reader.h"
#include "core/drives.h"
#include "events/events.h"

namespace rs {
namespace {

// What phase 1 learnt of a letter; the later phases reuse it until a modal
// window has given the world time to change.
struct LetterState {
    bool listed = false;
    int type = kDriveNoRootDir;
    bool rootExists = false;
    bool autorunExists = false;
};
using Snapshot = std::array<LetterState, kSweepLetters>;

int EntryOf(char letter) { return letter - kFirstSweepLetter; }

// The drive of `letter` holds a root Autorun.inf file that the monitor may
// act on: not a CD-ROM, present, the file there. From the snapshot while it
// is fresh, else asked anew.
bool HasAutorun(System& system, const Snapshot& snapshot, bool fresh, char letter) {
    if (fresh) {
        const LetterState& s = snapshot[EntryOf(letter)];
        return s.listed && s.type != kDriveCdRom && s.rootExists && s.autorunExists;
    }
    const Path root = RootOf(letter);
    return system.DriveType(root) != kDriveCdRom && system.DirectoryExists(root) &&
           system.FileExists(AutorunPathOf(letter));
}

// Phase 1: the counts as UpdateDriveCounts makes them, and what is known of
// each letter. CD-ROM drives are not counted but their root is looked at,
// since the release below covers them too.
void CountDrives(System& system, ProgramState& state, Snapshot& snapshot) {
    int drives = 0;
    int autoruns = 0;
    const DriveSweep sweep(system);
    for (char letter = kFirstSweepLetter; letter <= kLastSweepLetter; ++letter) {
        LetterState& s = snapshot[EntryOf(letter)];
        s = LetterState{};
        if (!sweep.Listed(letter)) continue;
        s.listed = true;
        const Path root = RootOf(letter);
        s.type = system.DriveType(root);
        s.rootExists = system.DirectoryExists(root);
        if (s.type == kDriveCdRom || !s.rootExists) continue;
        ++drives;
        s.autorunExists = system.FileExists(AutorunPathOf(letter));
        if (s.autorunExists) ++autoruns;
    }
    state.driveCount = drives;
    state.autorunCount = autoruns;
}

// Phase 1, step 2: the lock entry of every letter whose root is gone.
void ReleaseVanishedDrives(System& system, ProgramState& state, const Snapshot& snapshot) {
    for (char letter = kFirstSweepLetter; letter <= kLastSweepLetter; ++letter) {
        const LetterState& s = snapshot[EntryOf(letter)];
        if (s.rootExists) continue;
        LockEntry& entry = state.lockTable[EntryOf(letter)];
        system.CloseFile(entry.handle);
        entry.handle = kNoHandle;
        // The entry's file lies on its own drive: with the drive unlisted
        // there is nothing to delete, and asking would cost a call a tick.
        const bool onThisDrive = !entry.path.empty() && (entry.path[0] | 0x20) == letter;
        if (!entry.path.empty() && (s.listed || !onThisDrive)) system.RemoveFile(entry.path);
    }
}

// After an alert closed: its "Don,t Show Alert", when checked, stops the
// alerts and opens the tray's alert submenu to turn them on again; the
// tray is told either way.
void AlertClosed(ProgramState& state, MonitorView& view) {
    const bool suppressed = state.alertSuppressed;
    state.tray.showAlertWindows = !suppressed;
    state.tray.alertSubmenuEnabled = suppressed;
    state.showAlert = !suppressed;
    state.alertIdle = true;
    view.TrayChanged();
}

// Phase 2. True when an alert was shown.
bool RaiseAlerts(System& system, ProgramState& state, MonitorView& view, const Snapshot& snapshot) {
    bool shown = false;
    for (char letter = kFirstSweepLetter; letter <= kLastSweepLetter; ++letter) {
        if (!state.alertIdle || !state.showAlert) continue;
        if (state.lockTable[EntryOf(letter)].handle != kNoHandle) continue;
        if (!HasAutorun(system, snapshot, !shown, letter)) continue;
        state.alertIdle = false;
        view.ShowAlertModal(RootOf(letter));
        shown = true;
        AlertClosed(state, view);
    }
    return shown;
}

// Phase 3, one drive. True when anything was deleted.
bool RemoveOnItsOwn(System& system, ProgramState& state, char letter) {
    const Path root = RootOf(letter);
    const Path autorun = AutorunPathOf(letter);
    bool removed = false;
    // No list shows what it does: its events go to the log alone.
    LoggedEventList logged(nullptr, state.eventLog);
    if (state.tray.autoRemoveLinked) {
        // Read whole before anything is taken; a cancelled read takes nothing.
        if (VisitLinkedFiles(system, state, root, autorun, [&](const Path& linked) {
            // The store clears the attributes before it copies and deletes.
            const TakeOutResult result = TakeOutFromDrive(system, state, linked,
                                                          {.operation = BackupOperation::Monitor,
                                                           .kind = BackupKind::LinkedFile,
                                                           .backup = state.tray.makeBackUp,
                                                           .remove = true},
                                                          &logged);
            LogTakeOut(state.eventLog, linked, result);
            removed |= result.deleted;
        }) == ReadEnd::Cancelled)
            return removed;
    }
    if (state.tray.autoRemoveAutorun && system.FileExists(autorun)) {
        const TakeOutResult result = TakeOutFromDrive(system, state, autorun,
                                                      {.operation = BackupOperation::Monitor,
                                                       .kind = BackupKind::Autorun,
                                                       .backup = state.tray.makeBackUp,
                                                       .remove = true},
                                                      &logged);
        LogTakeOut(state.eventLog, autorun, result);
        removed |= result.deleted;
    }
    return removed;
}

std::uint32_t BitOf(char letter) { return 1u << EntryOf(letter); }

// A drive's judgement after its arrival: the shortcut alert, or with
// alerts off the repair the tray's options ask for. True when an alert
// was shown. A letter is left for a later tick while another alert is up.
bool JudgeArrivals(System& system, ProgramState& state, MonitorView& view, const Snapshot& snapshot, bool fresh) {
    bool shown = false;
    for (char letter = kFirstSweepLetter; letter <= kLastSweepLetter; ++letter) {
        const LetterState& s = snapshot[EntryOf(letter)];
        if (!s.listed || (state.shortcutJudged & BitOf(letter))) continue;
        if (state.showAlert && !state.alertIdle) continue;
        if (fresh && !shown) {
            if (!s.rootExists || s.type != kDriveRemovable) continue;
        } else if (system.DriveType(RootOf(letter)) != kDriveRemovable || !system.DirectoryExists(RootOf(letter))) {
            continue; // asked anew: an alert was up meanwhile
        }
        const bool repair = !state.showAlert && (state.tray.autoRemoveAutorun || state.tray.autoRemoveLinked);
        state.shortcutJudged |= BitOf(letter);
        if (!state.showAlert && !repair) continue;
        const Path root = RootOf(letter);
        const std::vector<WormShortcut> worms = JudgeArrival(system, root);
        if (worms.empty()) continue;
        if (state.showAlert) {
            state.alertIdle = false;
            view.ShowShortcutAlertModal(root, ShortcutAlertLine(root, worms));
            shown = true;
            AlertClosed(state, view);
            continue;
        }
        struct Deleted final : EventList {
            void Add(const std::string& line) override { removed |= line.find(" Deleted : ") != std::string::npos; }
            bool removed = false;
        } deleted;
        LoggedEventList logged(&deleted, state.eventLog);
        ScanShortcutWorms(system, state,
                          {.onlySearch = false, .makeBackup = state.tray.makeBackUp, .unhideItems = true,
                           .drive = letter},
                          &logged);
        if (deleted.removed && state.tray.openDriveAfterRemove) system.ShellOpen(root, "");
    }
    return shown;
}

// Phases 2 and 3, for the Autorun.inf files. True when an alert was shown.
bool AutorunPhases(System& system, ProgramState& state, MonitorView& view, const Snapshot& snapshot) {
    const int autoruns = state.autorunCount; // A, for the rest of the tick
    if (autoruns <= 0) return false;

    const bool alerted = RaiseAlerts(system, state, view, snapshot);

    if (state.showAlert) return alerted;
    if (!state.tray.autoRemoveAutorun && !state.tray.autoRemoveLinked) return alerted;
    for (char letter = kFirstSweepLetter; letter <= kLastSweepLetter; ++letter) {
        if (state.lockTable[EntryOf(letter)].handle != kNoHandle) continue;
        if (!HasAutorun(system, snapshot, !alerted, letter)) continue;
        // Only a tick that removed something opens the drive: an Autorun.inf
        // that stays would otherwise open a new window every second.
        if (RemoveOnItsOwn(system, state, letter) && state.tray.openDriveAfterRemove)
            system.ShellOpen(RootOf(letter), "");
    }
    return alerted;
}

} // namespace

void TickTimeTimer(System& system, ProgramState& state, MonitorView& view) {
    Snapshot snapshot;
    CountDrives(system, state, snapshot);
    view.ShowCounts();
    ReleaseVanishedDrives(system, state, snapshot);
    for (char letter = kFirstSweepLetter; letter <= kLastSweepLetter; ++letter)
        if (!snapshot[EntryOf(letter)].rootExists) state.shortcutJudged &= ~BitOf(letter);
    // The shortcut judgement reads what phase 1 saw until an alert has been
    // up, and asks anew after it.
    const bool alerted = AutorunPhases(system, state, view, snapshot);
    JudgeArrivals(system, state, view, snapshot, !alerted);
}

void DrivesArrived(ProgramState& state, std::uint32_t unitMask) {
    for (char letter = kFirstSweepLetter; letter <= kLastSweepLetter; ++letter)
        if (unitMask & (1u << (letter - 'a'))) state.shortcutJudged &= ~BitOf(letter);
}

std::string ShortcutAlertLine(const Path& root, const std::vector<WormShortcut>& worms) {
    std::string line = "Shortcut worm on " + root + " :";
    for (std::size_t i = 0; i < worms.size(); ++i) {
        if (i == 3) {
            line += " , \xE2\x80\xA6"; // U+2026, the ellipsis
            break;
        }
        const WormShortcut& worm = worms[i];
        line += (i > 0 ? " , " : " ") + worm.shortcut.substr(std::min(root.size(), worm.shortcut.size()));
        if (!worm.payloads.empty()) line += " starts " + worm.payloads.front();
        else if (!worm.remote.empty()) line += " starts " + worm.remote.front();
    }
    return line;
}

std::string QuickCountReport(System& system) {
    int count = 0;
    std::string list;
    DriveSweep(system).ForEach([&](char letter) {
        const Path root = RootOf(letter);
        if (system.DriveType(root) == kDriveCdRom) return;
        if (!system.DirectoryExists(root)) return;
        if (!system.FileExists(AutorunPathOf(letter))) return;
        if (!list.empty()) list += " , ";
        list += root;
        ++count;
    });
    return "Total Autorun.inf File : " + std::to_string(count) + "\n" + list;
}

} // namespace rs
