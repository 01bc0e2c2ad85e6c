#include "autorun/scanner.h"

#include <string>
#include <string_view>

#include "store/backup.h"
#include "autorun/linked_files.h"
#include "autorun/reader.h"
#include "core/drives.h"
#include "store/drive_rule.h"

namespace rs {
namespace {

void Add(EventList* events, const std::string& line) {
    if (events != nullptr) events->Add(line);
}

// What became of a file the scan backed up or deleted, for its journal line.
OriginalFate DeleteThroughStore(System& system, const ProgramState& state, const Path& file,
                                const BackupCopy* copy, const std::string& deletedLine,
                                EventList* events) {
    switch (MayDelete(system, state, file, copy)) {
    case DeleteVerdict::KeptFolder:
        Add(events, "System File Kept : " + file);
        return OriginalFate::KeptFolder;
    case DeleteVerdict::CopyFailed:
        // Its "BackUp Failed, File Kept" line is written already.
        return OriginalFate::KeptCopyFailed;
    case DeleteVerdict::Allowed: break;
    }
    system.SetAttributes(file, kAttrNormal);
    if (!system.RemoveFile(file)) return OriginalFate::KeptDeleteFailed;
    Add(events, deletedLine + file);
    return OriginalFate::Deleted;
}

void TakeOutLinkedFile(System& system, ProgramState& state, const AutorunScanOptions& options,
                       const Path& root, const Path& linked, EventList* events);
void TakeOutAutorunFile(System& system, ProgramState& state, const AutorunScanOptions& options,
                        const Path& autorunPath, EventList* events);

// Search only reports; every act on a file named by the drive's
// Autorun.inf, and on that file, keeps to the drive rule.
void HandleLinkedFile(System& system, ProgramState& state, const AutorunScanOptions& options,
                      const Path& root, const Path& linked, EventList* events) {
    if (options.onlySearch) {
        Add(events, "Linked File Found : " + linked);
        return;
    }
    OnItsDrive(system, linked, events,
               [&] { TakeOutLinkedFile(system, state, options, root, linked, events); });
}

void TakeOutLinkedFile(System& system, ProgramState& state, const AutorunScanOptions& options,
                       const Path& root, const Path& linked, EventList* events) {
    BackupCopy copy;
    if (options.backupLinked) {
        // A file of Windows or of the program's folder keeps its attributes.
        if (!InKeptFolder(system, state, linked)) system.SetAttributes(linked, kAttrNormal);
        // The name cut from the line goes into the copy's name flattened:
        // "sys\run.exe" and "..\..\x.exe" stay inside LinkedFile.
        const std::string name = linked.substr(root.size());
        const std::int64_t stamp = system.Now();
        const std::int32_t number = DrawBackupNumber(state);
        const Path wanted =
            MakeBackupName(state.backupRoot, BackupKind::ScannerLinkedFile, stamp, number, name);
        system.ShowMessage(FreeBackupName(system, wanted));
        copy = CopyToBackup(system, linked, wanted);
        Add(events, copy.copied ? "BackUp Created : " + linked + "  - Saved : " + copy.name
                                : "BackUp Failed, File Kept : " + linked);
    }
    OriginalFate fate = OriginalFate::KeptNoDelete;
    if (options.deleteLinked) {
        fate = DeleteThroughStore(system, state, linked, options.backupLinked ? &copy : nullptr,
                                  "File Deleted : ", events);
    }
    if (options.backupLinked) JournalCopy(system, state, BackupOperation::Scanner, linked, copy, fate);
}

void HandleAutorunFile(System& system, ProgramState& state, const AutorunScanOptions& options,
                       const Path& autorunPath, EventList* events, const AutorunTakenOut& takenOut) {
    if (options.onlySearch) {
        Add(events, "Autorun.inf File Founded : " + autorunPath);
        return;
    }
    // The file itself may be a link a worm laid into another drive.
    const Reach reach = OnItsDrive(system, autorunPath, events, [&] {
        TakeOutAutorunFile(system, state, options, autorunPath, events);
    });
    // Once the rule has let go of the file, whose delete completes only
    // then.
    if (reach == Reach::OnDrive && options.deleteAutorun && takenOut) takenOut(autorunPath);
}

void TakeOutAutorunFile(System& system, ProgramState& state, const AutorunScanOptions& options,
                        const Path& autorunPath, EventList* events) {
    BackupCopy copy;
    if (options.backupAutorun) {
        system.SetAttributes(autorunPath, kAttrNormal);
        const std::int64_t stamp = system.Now();
        const std::int32_t number = DrawBackupNumber(state);
        copy = CopyToBackup(system, autorunPath,
                            MakeBackupName(state.backupRoot, BackupKind::ScannerAutorun, stamp,
                                           number));
        // Shown whether or not the copy succeeded: the name it got, or the
        // one it was meant to get.
        system.ShowMessage(copy.copied ? copy.name
                                       : MakeBackupName(state.backupRoot, BackupKind::ScannerAutorun,
                                                        stamp, number));
        Add(events, copy.copied ? "Autorun.inf Backup Created : " + autorunPath + "  - Saved : " +
                                      copy.name
                                : "BackUp Failed, File Kept : " + autorunPath);
    }
    OriginalFate fate = OriginalFate::KeptNoDelete;
    if (options.deleteAutorun) {
        fate = DeleteThroughStore(system, state, autorunPath,
                                  options.backupAutorun ? &copy : nullptr,
                                  "Autorun.inf File Deleted : ", events);
    }
    if (options.backupAutorun) {
        JournalCopy(system, state, BackupOperation::Scanner, autorunPath, copy, fate);
    }
}

} // namespace

void SweepAutorunFiles(System& system, ProgramState& state, const AutorunScanOptions& options,
                       EventList* events, const AutorunTakenOut& takenOut) {
    DriveSweep(system).ForEach([&](char letter) {
        const Path root = RootOf(letter);
        if (system.DriveType(root) == kDriveCdRom) return;
        const Path autorunPath = AutorunPathOf(letter);
        if (!system.FileExists(autorunPath)) return; // a protection folder does not count

        // Read whole before anything is done: a read the person cancels
        // leaves the drive as it was.
        if (VisitLinkedFiles(system, state, root, autorunPath, [&](const Path& linked) {
                HandleLinkedFile(system, state, options, root, linked, events);
            }) == ReadEnd::Cancelled) {
            Add(events, ReadingCancelledLine(autorunPath));
            return;
        }

        // The reader has closed the file; a visit or a timer tick during a
        // message box may have taken it away.
        if (!system.FileExists(autorunPath)) return;
        HandleAutorunFile(system, state, options, autorunPath, events, takenOut);
    });
}

} // namespace rs
