/*
 * Carries out the alert window's remove presses and builds its "Starts" line. RemoveFromAlert
 * reads the drive's Autorun.inf through VisitLinkedFiles and hands each linked file to the store
 * with a running copy number. It takes the Autorun.inf itself only when that read was not stopped
 * short. RemoveShortcutWormsFromAlert hands the drive to the shortcut scanner and passes on only
 * some of its lines. ProgramsStartedBy gathers distinct linked programs up to a limit, and
 * StartsLine turns that result into text.
 */
#include "monitor/alert.h"

#include <algorithm>

#include "store/backup.h"
#include "autorun/linked_files.h"
#include "autorun/reader.h"
#include "events/events.h"
#include "shortcut/shortcut_scanner.h"
#include "store/drive_rule.h"

namespace rs {

void RemoveFromAlert(System& system, ProgramState& state, const Path& root,
                     const AlertChoices& choices, EventList* events) {
    // The number moves on only when a copy was asked for and made, so with backup on, two linked
    // files reached on the drive get 1 and 2 and the Autorun.inf then gets 3.
    std::int32_t number = 1;
    // A CD-ROM is left untouched here, yet the open step below still runs for it.
    if (system.DriveType(root) != kDriveCdRom) {
        const Path autorun = root + "Autorun.inf";
        // Nothing is taken from a drive whose Autorun.inf was not read whole.
        bool readWhole = true;
        if (choices.removeLinked && system.FileExists(autorun)) {
            readWhole = VisitLinkedFiles(system, state, root, autorun, [&](const Path& linked) {
                const TakeOutResult result =
                    TakeOutFromDrive(system, state, linked,
                                     {.operation = BackupOperation::Alert,
                                      .kind = BackupKind::LinkedFile,
                                      .number = number,
                                      .backup = choices.makeBackup,
                                      .remove = true},
                                     events);
                LogTakeOut(state.eventLog, linked, result);
                if (choices.makeBackup && result.reach == Reach::OnDrive) ++number;
            }) == ReadEnd::AtEnd;
            // A stopped read leaves readWhole false, so the Autorun.inf is kept by the test below.
            if (!readWhole && events != nullptr) events->Add(ReadingCancelledLine(autorun));
        }
        if (readWhole && system.FileExists(autorun)) {
            // A copy needs both boxes, so an Autorun.inf that stays is neither copied nor counted,
            // though its attributes are still cleared.
            const bool backup = choices.makeBackup && choices.removeAutorun;
            // The file itself may be a link a worm laid: its attributes are
            // cleared only once the rule has found it on the drive.
            OnItsDrive(system, autorun, events, [&] {
                system.SetAttributes(autorun, kAttrNormal);
                const TakeOutResult result = TakeOut(system, state, autorun,
                                                     {.operation = BackupOperation::Alert,
                                                      .kind = BackupKind::Autorun,
                                                      .number = number,
                                                      .backup = backup,
                                                      .remove = choices.removeAutorun});
                // The window shows only what kept a file; the log has it all.
                LogTakeOut(state.eventLog, autorun, result);
                if (backup) ++number;
            });
        }
    }
    if (!choices.dontOpenDrive) system.ShellOpen(root, "");
}

void RemoveShortcutWormsFromAlert(System& system, ProgramState& state, const Path& root,
                                  const AlertChoices& choices, EventList* events) {
    // Stands in front of `events`: only lines starting with one of the three kept-file prefixes
    // pass, and with no inner list every line is dropped.
    struct KeptLines final : EventList {
        explicit KeptLines(EventList* inner) : inner(inner) {}
        void Add(const std::string& line) override {
            if (inner == nullptr) return;
            for (const char* kept : {"BackUp Failed, File Kept : ", "System File Kept : ", "Link Not Followed : "})
                if (line.starts_with(kept)) inner->Add(line);
        }
        EventList* inner;
    } kept(events);
    // root[0] is taken as the drive letter; an empty root, or both remove boxes cleared, skips the
    // scan, but the drive is still opened.
    if (!root.empty() && (choices.removeLinked || choices.removeAutorun))
        ScanShortcutWorms(system, state,
                          {.onlySearch = false, .makeBackup = choices.makeBackup, .unhideItems = true,
                           .drive = root[0]},
                          &kept);
    if (!choices.dontOpenDrive) system.ShellOpen(root, "");
}

StartedPrograms ProgramsStartedBy(System& system, const Path& root, ReadPacer* pacer,
                                  std::size_t limit) {
    StartedPrograms started;
    // Duplicates are skipped before the limit is tested, so with limit 3, links a, b, a, c, d give
    // a, b, c, with `more` set by d.
    started.cancelled = FindLinkedFiles(system, root, root + "Autorun.inf", [&](const Path& linked) {
        if (std::find(started.programs.begin(), started.programs.end(), linked) !=
            started.programs.end())
            return;
        if (started.programs.size() < limit)
            started.programs.push_back(linked);
        else
            started.more = true;
    }, pacer) == ReadEnd::Cancelled;
    return started;
}

std::string StartsLine(const StartedPrograms& started) {
    if (started.cancelled) return "Starts : not known, Reading Cancelled";
    if (started.programs.empty()) return "Starts no program (icon or label only)";
    std::string line = "Starts : ";
    // Paths are joined with " , ", so a and b give "Starts : a , b"; `more` adds nothing here.
    for (std::size_t i = 0; i < started.programs.size(); ++i) {
        if (i > 0) line += " , ";
        line += started.programs[i];
    }
    return line;
}

} // namespace rs
