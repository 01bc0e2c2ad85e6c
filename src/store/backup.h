// The backup store: the BackUp folder tree, the names of the copies, the
// copy itself, the rule that says whether the original may then go, and
// the journal line of every copy. The store never deletes a copy.
//
// Every caller that backs a file up before it deletes it (the autorun
// scanner, the alert window, the monitor's automatic removal, the
// executable scanner, the shortcut scanner, the start-up cleanup) goes
// through these steps:
//
//   1. clear the source's attributes (all but the start-up cleanup);
//   2. build the wanted name with MakeBackupName;
//   3. CopyToBackup: the first free name from it, copied without ever
//      replacing a file;
//   4. MayDelete: the original goes only when its copy, if one was asked
//      for, succeeded and it lies neither in the Windows folder nor in the
//      program's own folder (which holds the store);
//   5. JournalCopy: one line in journal.tsv of what was copied where and
//      what became of the original.
//
// TakeOut runs all five for callers that write nothing in between.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/state.h"
#include "platform/system.h"
#include "store/kept_folder.h"

namespace rs {

// Creates the backup root and its five sub-folders (Registry, Startup,
// ExeFile, Autorun.inf, LinkedFile), in order. They are made below the
// backup root, where every copy is aimed, rather than in the working
// folder: a program started from elsewhere would otherwise find no folder
// for its copies. Folders that exist or cannot be made are passed over.
void CreateBackupTree(System& system, const Path& backupRoot);

// The folder of the program file (up to and including its last "\")
// followed by "BackUP".
Path BackupRootFor(const Path& programPath);

enum class BackupKind {
    ScannerLinkedFile, // "\LinkedFile\" name "-" time "-" number (also the shortcut scanner)
    ScannerAutorun,    // "\Autorun.inf\" time "-" number ".inf"
    LinkedFile,        // "\LinkedFile\" time "-" number (monitor, alert window)
    Autorun,           // "\Autorun.inf\" time "-" number (monitor, alert window)
    ExeFile,           // "\ExeFile\" time "-" number
    StartupItem,       // "\Startup\" time "-" name "1"
};

// The absolute name of one copy. `name` is used by the kinds that carry one;
// every "\", "/" and ":" in it becomes "_", so a name taken from outside
// (an Autorun.inf line) never reaches another folder.
Path MakeBackupName(const Path& backupRoot, BackupKind kind, std::int64_t timeStamp,
                    std::int32_t number, const std::string& name = {});

// `name` with "\", "/" and ":" replaced by "_".
std::string FlattenName(std::string_view name);

// Takes the next number from the process-wide counter.
std::int32_t DrawBackupNumber(ProgramState& state);

// The n-th candidate for a wanted name: the name itself for n = 1, else
// "~n" at its end, or before a closing ".inf" (T-1~2.inf).
Path CandidateName(const Path& wanted, int n);

// The first candidate of `wanted` at which nothing stands now.
Path FreeBackupName(System& system, const Path& wanted);

// One copy into the store.
struct BackupCopy {
    bool copied = false;
    Path name;              // the name the copy got; empty when it failed
    std::int64_t size = -1; // the source's size in bytes, -1 when unknown
};

// Copies `source` to the first free candidate of `wanted`. Never replaces a
// file: a name taken meanwhile moves the copy on to the next candidate.
// Creates no folder; a missing folder, a full disk or a vanished source
// fail the copy.
BackupCopy CopyToBackup(System& system, const Path& source, const Path& wanted);

// Whether a caller may delete the original it backed up (or chose not to).
enum class DeleteVerdict {
    Allowed,
    CopyFailed, // a copy was asked for and failed: the file is all there is
    KeptFolder, // inside the Windows folder or the program's own folder
};

// The store's rule. `copy` is the copy made before, or null when none was
// asked for.
DeleteVerdict MayDelete(System& system, const ProgramState& state, const Path& file,
                        const BackupCopy* copy);

// Who made a copy; journaled by name.
enum class BackupOperation {
    Scanner,
    Alert,
    Monitor,
    ExecutableScanner,
    StartupCleanup,
    Restore,
    ShortcutScanner,
    Lock, // the autorun lock, before it empties a file it holds
};
std::string_view OperationName(BackupOperation operation);

// What became of the original once its copy was made or failed.
enum class OriginalFate {
    Deleted,
    KeptCopyFailed,
    KeptDeleteFailed,
    KeptNoDelete,
    KeptFolder,
    Restored, // a restore: the original stands again
    Emptied,  // the lock emptied it and holds it; released, it is deleted
    NotHeld,  // the lock copied it but could not hold it; released, it is deleted
};
std::string_view FateName(OriginalFate fate);

// The journal fields of a payload (store/journal.h): its digest, the
// antivirus's answer and the group of the finding it belongs to; all empty
// for what is no payload.
struct JournalPayload {
    std::string sha256{};
    std::string antivirus{};
    std::string group{};
};

// Appends one journal line for a copy made or failed. A journal that cannot
// be written is passed over: the operation goes on.
void JournalCopy(System& system, const ProgramState& state, BackupOperation operation,
                 const Path& original, const BackupCopy& copy, OriginalFate fate,
                 const JournalPayload& payload = {});

// An item the shortcut scanner's unhiding moved from `from` to `to`, or
// whose attributes it changed from `before` to `after`: one journal line
// each, so that the restore page can undo it. A journal that cannot be
// written is passed over.
void JournalMove(System& system, const ProgramState& state, BackupOperation operation,
                 const Path& from, const Path& to);
void JournalAttributes(System& system, const ProgramState& state, BackupOperation operation,
                       const Path& path, std::uint32_t before, std::uint32_t after);

// A scheduled task changed through the task service: one journal line of
// the task kind (store/journal.h), `definition` its definition file, `copy`
// the definition's copy in the store or empty, `fate` one of the task
// fates. A journal that cannot be written is passed over.
void JournalTask(System& system, const ProgramState& state, BackupOperation operation,
                 const Path& definition, const Path& copy, std::string_view fate);

// One file taken out through the store in one go.
struct TakeOutRequest {
    BackupOperation operation = BackupOperation::Monitor;
    BackupKind kind = BackupKind::LinkedFile;
    std::string name{};                  // for the kinds that carry one
    std::optional<std::int32_t> number{}; // the caller's own number; else the counter's
    bool backup = false;
    bool remove = false;
    JournalPayload payload{}; // for a payload, what its journal line adds
};
struct TakeOutResult {
    Reach reach = Reach::OnDrive; // TakeOutFromDrive: what the drive rule found
    bool backupAsked = false;
    BackupCopy copy;
    DeleteVerdict verdict = DeleteVerdict::Allowed;
    bool deleted = false;
};

// Clears the attributes, copies when asked, deletes when asked and the
// store's rule allows it, and journals the copy.
TakeOutResult TakeOut(System& system, ProgramState& state, const Path& file,
                      const TakeOutRequest& request);

// TakeOut for a file that comes from a drive's contents: only when it stays
// on its drive (store/drive_rule.h); otherwise "Link Not Followed : " + file
// is written, nothing is copied, changed or journaled, and `reach` says why.
TakeOutResult TakeOutFromDrive(System& system, ProgramState& state, const Path& file,
                               const TakeOutRequest& request, EventList* events);

// The events of one file the store took out for a caller that shows no list
// (the alert's remove button, the monitor's automatic removal): its copy
// made or failed, its being kept as a file of Windows or of the program's
// folder, its deletion. Nothing for a file the drive rule kept (its "Link
// Not Followed" line is the caller's) or for a null `log`.
void LogTakeOut(EventLog* log, const Path& file, const TakeOutResult& result);

} // namespace rs
