/*
 * Keeps the backup store and its journal. It lays out the store's folder tree and names each copy
 * from its kind, a time stamp and either a counter number or the item's name. It finds a free name
 * by adding "~n" and copies without overwriting. TakeOut joins these steps for one file: it may
 * copy the file, asks MayDelete whether the original may go, deletes it, then journals the
 * outcome. TakeOutFromDrive runs TakeOut only through OnItsDrive, and LogTakeOut turns the result
 * into event-log lines. The store's root is ProgramState.backupRoot, and the counter there
 * advances each time a copy draws a number.
 */
#include "store/backup.h"

#include <array>

#include "events/events.h"
#include "store/journal.h"
#include "core/text.h"
#include "store/drive_rule.h"

namespace rs {
namespace {

// The tree below the backup root in the order it is made; the root itself
// comes first.
constexpr std::array<std::string_view, 6> kBackupTree = {
    "", "\\Registry", "\\Startup", "\\ExeFile", "\\Autorun.inf", "\\LinkedFile",
};

// How one kind of copy is named: BackupRoot + folder, then the name when it
// leads, the time stamp, "-", the number or the name, and a suffix.
struct NameLayout {
    BackupKind kind;
    std::string_view folder;
    bool nameLeads;       // name "-" before the time stamp
    bool nameAfterStamp;  // the name takes the number's place
    std::string_view suffix;
};

// With name "e:\x.exe", stamp 1700 and number 5, ScannerLinkedFile gives
// root\LinkedFile\e__x.exe-1700-5. StartupItem with name "Run" gives root\Startup\1700-Run1.
constexpr std::array<NameLayout, 6> kNameLayouts = {{
    {BackupKind::ScannerLinkedFile, "\\LinkedFile\\", true, false, ""},
    {BackupKind::ScannerAutorun, "\\Autorun.inf\\", false, false, ".inf"},
    {BackupKind::LinkedFile, "\\LinkedFile\\", false, false, ""},
    {BackupKind::Autorun, "\\Autorun.inf\\", false, false, ""},
    {BackupKind::ExeFile, "\\ExeFile\\", false, false, ""},
    {BackupKind::StartupItem, "\\Startup\\", false, true, "1"},
}};

// Compared without case. CandidateName keeps this ending last, so "a.inf" becomes "a~2.inf".
constexpr std::string_view kInfEnding = ".inf";
// Candidates tried before a copy gives up: far beyond any real store.
constexpr int kMaxCandidates = 10000;


// Gives -1 when the file cannot be opened, and JournalCopy then writes an empty size.
std::int64_t SizeOf(System& system, const Path& path) {
    const Handle handle = system.OpenForRead(path);
    if (handle == kNoHandle) return -1;
    const std::int64_t size = system.FileLength(handle);
    system.CloseFile(handle);
    return size;
}

} // namespace

// Makes folders in kBackupTree's order, the root before its subfolders. No CreateDir result is
// checked, so folders that already exist do not stop it.
void CreateBackupTree(System& system, const Path& backupRoot) {
    for (const std::string_view folder : kBackupTree) system.CreateDir(backupRoot + Path(folder));
}

// "c:\app\rs.exe" gives "c:\app\BackUP". A path with no backslash gives the bare relative name
// "BackUP".
Path BackupRootFor(const Path& programPath) {
    const std::size_t slash = programPath.rfind('\\');
    const Path folder = slash == Path::npos ? Path() : programPath.substr(0, slash + 1);
    return folder + "BackUP";
}

// Turns a path into one file name: "e:\a/b" becomes "e__a_b". Every other character stays as it
// is.
std::string FlattenName(std::string_view name) {
    std::string out(name);
    for (char& c : out)
        if (c == '\\' || c == '/' || c == ':') c = '_';
    return out;
}

Path MakeBackupName(const Path& backupRoot, BackupKind kind, std::int64_t timeStamp,
                    std::int32_t number, const std::string& name) {
    for (const NameLayout& layout : kNameLayouts) {
        if (layout.kind != kind) continue;
        Path result = backupRoot;
        result += layout.folder;
        if (layout.nameLeads) result += FlattenName(name) + "-";
        result += std::to_string(timeStamp) + "-";
        result += layout.nameAfterStamp ? FlattenName(name) : std::to_string(number);
        result += layout.suffix;
        return result;
    }
    // A kind with no layout yields the backup root itself.
    return backupRoot;
}

std::int32_t DrawBackupNumber(ProgramState& state) {
    const std::int32_t number = state.backupCounter;
    // Wraps like the 32-bit counter it is instead of overflowing.
    state.backupCounter = static_cast<std::int32_t>(static_cast<std::uint32_t>(number) + 1u);
    return number;
}

// n of 1 or less is the wanted name itself. n=2 gives "x~2", or "x~2.inf" when the name ends in
// .inf.
Path CandidateName(const Path& wanted, int n) {
    if (n <= 1) return wanted;
    const std::string mark = "~" + std::to_string(n);
    if (EndsWithNoCase(wanted, kInfEnding)) {
        const std::size_t cut = wanted.size() - kInfEnding.size();
        return wanted.substr(0, cut) + mark + wanted.substr(cut);
    }
    return wanted + mark;
}

Path FreeBackupName(System& system, const Path& wanted) {
    for (int n = 1; n <= kMaxCandidates; ++n) {
        const Path candidate = CandidateName(wanted, n);
        // Free means the system gives no attributes for the name, so neither a file nor a folder
        // has it.
        if (system.GetAttributes(candidate) == kInvalidAttributes) return candidate;
    }
    // After 10000 taken names it returns the next candidate without checking it.
    return CandidateName(wanted, kMaxCandidates + 1);
}

BackupCopy CopyToBackup(System& system, const Path& source, const Path& wanted) {
    BackupCopy copy;
    // The size is taken before any copy, so it is journaled even when the copy fails.
    copy.size = SizeOf(system, source);
    for (int n = 1; n <= kMaxCandidates; ++n) {
        const Path candidate = CandidateName(wanted, n);
        if (system.GetAttributes(candidate) != kInvalidAttributes) continue; // taken
        if (system.CopyFileNew(source, candidate)) {
            copy.copied = true;
            copy.name = candidate;
            return copy;
        }
        // Taken between the look and the copy: the next one. Anything else
        // (no folder, a full disk, the source gone) fails the copy.
        if (system.GetAttributes(candidate) == kInvalidAttributes) return copy;
    }
    return copy;
}

DeleteVerdict MayDelete(System& system, const ProgramState& state, const Path& file,
                        const BackupCopy* copy) {
    // The kept-folder rule comes first. A null copy means no backup was asked, so then only that
    // rule can stop a delete.
    if (InKeptFolder(system, state, file)) return DeleteVerdict::KeptFolder;
    if (copy != nullptr && !copy->copied) return DeleteVerdict::CopyFailed;
    return DeleteVerdict::Allowed;
}

std::string_view OperationName(BackupOperation operation) {
    switch (operation) {
    case BackupOperation::Scanner: return "scanner";
    case BackupOperation::Alert: return "alert";
    case BackupOperation::Monitor: return "monitor";
    case BackupOperation::ExecutableScanner: return "executable scanner";
    case BackupOperation::StartupCleanup: return "start-up cleanup";
    case BackupOperation::Restore: return "restore";
    case BackupOperation::ShortcutScanner: return "shortcut scanner";
    case BackupOperation::Lock: return "lock";
    }
    // Reached only for a value outside the enum, and the journal then gets empty text.
    return "";
}

std::string_view FateName(OriginalFate fate) {
    switch (fate) {
    case OriginalFate::Deleted: return "deleted";
    case OriginalFate::KeptCopyFailed: return "kept, copy failed";
    case OriginalFate::KeptDeleteFailed: return "kept, delete failed";
    case OriginalFate::KeptNoDelete: return "kept, no delete asked";
    case OriginalFate::KeptFolder: return "kept, system or program folder";
    case OriginalFate::Restored: return "restored";
    case OriginalFate::Emptied: return "emptied and held";
    case OriginalFate::NotHeld: return "copied, not held";
    }
    return "";
}

void JournalCopy(System& system, const ProgramState& state, BackupOperation operation,
                 const Path& original, const BackupCopy& copy, OriginalFate fate,
                 const JournalPayload& payload) {
    JournalEntry entry;
    entry.time = FormatLocalTime(system.LocalNow());
    entry.operation = std::string(OperationName(operation));
    entry.original = original;
    // A failed copy still gets an entry: the copy field is empty, while the original, size and
    // fate are kept.
    entry.copy = copy.copied ? copy.name : Path();
    entry.size = copy.size >= 0 ? std::to_string(copy.size) : std::string();
    entry.fate = std::string(FateName(fate));
    entry.sha256 = payload.sha256;
    entry.antivirus = payload.antivirus;
    entry.group = payload.group;
    AppendJournal(system, state.backupRoot, entry);
}

void JournalMove(System& system, const ProgramState& state, BackupOperation operation,
                 const Path& from, const Path& to) {
    JournalEntry entry;
    entry.time = FormatLocalTime(system.LocalNow());
    entry.operation = std::string(OperationName(operation));
    entry.original = from;
    // The move's source goes in the original field and its destination in the copy field.
    entry.copy = to;
    entry.fate = std::string(kFateMoved);
    AppendJournal(system, state.backupRoot, entry);
}

void JournalAttributes(System& system, const ProgramState& state, BackupOperation operation,
                       const Path& path, std::uint32_t before, std::uint32_t after) {
    JournalEntry entry;
    entry.time = FormatLocalTime(system.LocalNow());
    entry.operation = std::string(OperationName(operation));
    entry.original = path;
    // One fate text carries both the before and after attribute values.
    entry.fate = AttributesFate(before, after);
    AppendJournal(system, state.backupRoot, entry);
}

void JournalTask(System& system, const ProgramState& state, BackupOperation operation,
                 const Path& definition, const Path& copy, std::string_view fate) {
    JournalEntry entry;
    entry.time = FormatLocalTime(system.LocalNow());
    entry.operation = std::string(OperationName(operation));
    entry.original = definition;
    entry.copy = copy;
    entry.fate = std::string(fate);
    AppendJournal(system, state.backupRoot, entry);
}

TakeOutResult TakeOut(System& system, ProgramState& state, const Path& file,
                      const TakeOutRequest& request) {
    TakeOutResult result;
    result.backupAsked = request.backup;
    // A file of Windows or of the program's folder is copied as it is: not
    // even its attributes change.
    const bool kept = InKeptFolder(system, state, file);
    if (request.backup) {
        // A kept file is copied with its attributes untouched. Any other file is set normal before
        // copying.
        if (!kept) system.SetAttributes(file, kAttrNormal);
        const std::int64_t stamp = system.Now();
        // A number given in the request is used as is and leaves the counter unchanged.
        const std::int32_t number = request.number ? *request.number : DrawBackupNumber(state);
        result.copy = CopyToBackup(
            system, file, MakeBackupName(state.backupRoot, request.kind, stamp, number, request.name));
    }
    OriginalFate fate = OriginalFate::KeptNoDelete;
    if (request.remove) {
        // MayDelete sees the copy only when a backup was asked, so a delete with no backup cannot
        // be refused as CopyFailed.
        result.verdict = MayDelete(system, state, file, request.backup ? &result.copy : nullptr);
        switch (result.verdict) {
        case DeleteVerdict::KeptFolder: fate = OriginalFate::KeptFolder; break;
        case DeleteVerdict::CopyFailed: fate = OriginalFate::KeptCopyFailed; break;
        case DeleteVerdict::Allowed:
            // Clears read-only, which would otherwise make the delete fail. This also covers the
            // case where no backup step set the attributes earlier.
            system.SetAttributes(file, kAttrNormal);
            result.deleted = system.RemoveFile(file);
            fate = result.deleted ? OriginalFate::Deleted : OriginalFate::KeptDeleteFailed;
            break;
        }
    }
    // Only a backup request writes a journal entry. A delete without a backup leaves none.
    if (request.backup)
        JournalCopy(system, state, request.operation, file, result.copy, fate, request.payload);
    return result;
}

TakeOutResult TakeOutFromDrive(System& system, ProgramState& state, const Path& file,
                               const TakeOutRequest& request, EventList* events) {
    TakeOutResult result;
    result.reach = OnItsDrive(system, file, events,
                              [&] { result = TakeOut(system, state, file, request); });
    // When OnItsDrive does not run the lambda, result is default apart from reach, so what was
    // asked is recorded here.
    if (result.reach != Reach::OnDrive) result.backupAsked = request.backup;
    return result;
}

void LogTakeOut(EventLog* log, const Path& file, const TakeOutResult& result) {
    // Writes nothing for a path OnItsDrive did not reach on its drive.
    if (log == nullptr || result.reach != Reach::OnDrive) return;
    if (result.backupAsked) {
        if (result.copy.copied)
            log->Write(kEventBackupCreated, {file, result.copy.name});
        else
            log->Write(kEventBackupFailed, {file});
    }
    // These two lines never both appear, because only an Allowed verdict deletes.
    if (result.verdict == DeleteVerdict::KeptFolder) log->Write(kEventSystemFileKept, {file});
    if (result.deleted) log->Write(kEventFileDeleted, {file});
}

} // namespace rs
