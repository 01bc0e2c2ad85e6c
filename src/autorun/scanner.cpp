#include "autorun/scanner.h"

#include <string>
#include <string_view>
#include <vector>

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
struct PayloadLines;
void Say(EventList* events, PayloadLines* payload, const std::string& line);

// What became of a file the scan backed up or deleted, for its journal
// line; a payload's lines go through `payload`.
OriginalFate DeleteThroughStore(System& system, const ProgramState& state, const Path& file,
                                const BackupCopy* copy, const std::string& deletedLine,
                                EventList* events, PayloadLines* payload = nullptr) {
    switch (MayDelete(system, state, file, copy)) {
    case DeleteVerdict::KeptFolder:
        Say(events, payload, "System File Kept : " + file);
        return OriginalFate::KeptFolder;
    case DeleteVerdict::CopyFailed:
        // Its "BackUp Failed, File Kept" line is written already.
        return OriginalFate::KeptCopyFailed;
    case DeleteVerdict::Allowed: break;
    }
    system.SetAttributes(file, kAttrNormal);
    if (!system.RemoveFile(file)) return OriginalFate::KeptDeleteFailed;
    Say(events, payload, deletedLine + file);
    return OriginalFate::Deleted;
}

// The lines of one payload: the first carries its words and is followed
// by its copies on this PC.
struct PayloadLines {
    EventList* events;
    std::string words;
    std::vector<Path> pcCopies;
    bool said = false;

    void Say(const std::string& line) {
        if (said) {
            Add(events, line);
            return;
        }
        said = true;
        Add(events, line + words);
        for (const Path& copy : pcCopies) Add(events, "Also On This PC : " + copy);
    }
};

void Say(EventList* events, PayloadLines* payload, const std::string& line) {
    if (payload != nullptr) payload->Say(line);
    else Add(events, line);
}

void TakeOutLinkedFile(System& system, ProgramState& state, const AutorunScanOptions& options,
                       const Path& root, const Path& linked, const PayloadFacts& facts,
                       PayloadLines& lines);
void TakeOutAutorunFile(System& system, ProgramState& state, const AutorunScanOptions& options,
                        const Path& autorunPath, EventList* events);

std::vector<Path> CopiesOnThisPc(const AutorunScanOptions& options, const Path& linked,
                                 const PayloadFacts& facts) {
    return options.pcCopies ? options.pcCopies->CopiesOf(linked, facts) : std::vector<Path>{};
}

// Search only reports; every act on a file named by the drive's
// Autorun.inf, and on that file, keeps to the drive rule.
void HandleLinkedFile(System& system, ProgramState& state, const AutorunScanOptions& options,
                      const Path& root, const Path& linked, EventList* events) {
    if (options.onlySearch) {
        const PayloadFacts facts = ExaminePayload(system, linked);
        PayloadLines lines{events, PayloadWords(facts), CopiesOnThisPc(options, linked, facts)};
        lines.Say("Linked File Found : " + linked);
        return;
    }
    OnItsDrive(system, linked, events, [&] {
        const PayloadFacts facts = ExaminePayload(system, linked);
        PayloadLines lines{events, PayloadWords(facts), CopiesOnThisPc(options, linked, facts)};
        TakeOutLinkedFile(system, state, options, root, linked, facts, lines);
    });
}

void TakeOutLinkedFile(System& system, ProgramState& state, const AutorunScanOptions& options,
                       const Path& root, const Path& linked, const PayloadFacts& facts,
                       PayloadLines& lines) {
    EventList* events = lines.events;
    const std::string group = lines.pcCopies.empty() ? std::string() : NewJournalGroup(system, state);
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
        lines.Say(copy.copied ? "BackUp Created : " + linked + "  - Saved : " + copy.name
                              : "BackUp Failed, File Kept : " + linked);
    }
    OriginalFate fate = OriginalFate::KeptNoDelete;
    if (options.deleteLinked) {
        fate = DeleteThroughStore(system, state, linked, options.backupLinked ? &copy : nullptr,
                                  "File Deleted : ", events, &lines);
    }
    if (options.backupLinked)
        JournalCopy(system, state, BackupOperation::Scanner, linked, copy, fate, PayloadJournal(facts, group));
    // Its copies on this PC go with it, each through the store's rule.
    for (const Path& pc : lines.pcCopies) {
        TakeOutRequest request;
        request.operation = BackupOperation::Scanner;
        request.kind = BackupKind::ScannerLinkedFile;
        request.name = pc.substr(pc.find_last_of('\\') + 1);
        request.backup = options.backupLinked;
        request.remove = options.deleteLinked;
        request.payload = PayloadJournal(facts, group);
        const TakeOutResult result = TakeOut(system, state, pc, request);
        if (result.backupAsked)
            Add(events, result.copy.copied ? "BackUp Created : " + pc + "  - Saved : " + result.copy.name
                                           : "BackUp Failed, File Kept : " + pc);
        if (result.verdict == DeleteVerdict::KeptFolder && options.deleteLinked)
            Add(events, "System File Kept : " + pc);
        if (result.deleted) Add(events, "File Deleted : " + pc);
    }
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
