#include "store/restore.h"

#include <algorithm>
#include <string_view>

#include "core/blank_name.h"
#include "core/text.h"
#include "core/utf.h"
#include "store/backup.h"
#include "store/drive_rule.h"

namespace rs {
namespace {

// The folders below the backup root that hold copies, as CreateBackupTree
// makes them.
constexpr std::string_view kStoreFolders[] = {"Registry", "Startup", "ExeFile", "Autorun.inf",
                                              "LinkedFile"};

// The bits an attribute line's undo puts back; the rest of an item's
// attributes stay as they are.
constexpr std::uint32_t kRestoredBits = kAttrReadOnly | kAttrHidden | kAttrSystem | kAttrArchive;
// The other bits SetAttributes accepts: temporary, offline, not indexed.
constexpr std::uint32_t kKeptSettableBits = 0x100 | 0x1000 | 0x2000;

void Add(EventList* events, const std::string& line) {
    if (events != nullptr) events->Add(line);
}

// The folder holding `path` ("e:\a\b.exe" -> "e:\a\", "e:\b.exe" -> "e:\").
Path FolderOf(const Path& path) {
    const std::size_t slash = path.find_last_of("\\/");
    return slash == Path::npos ? Path() : path.substr(0, slash + 1);
}

// True when `path` lies below `folder` with at least one name after it;
// both full paths, compared without case.
bool StrictlyBelow(const Path& path, const Path& folder) {
    std::string f = Lowered(folder);
    while (!f.empty() && f.back() == '\\') f.pop_back();
    if (f.empty()) return false;
    f += '\\';
    const std::string p = Lowered(path);
    return p.size() > f.size() && p.starts_with(f);
}

// "/" read as "\", as the file system reads it, so that the drive rule
// sees every step.
Path Backslashed(Path path) {
    for (char& c : path)
        if (c == '/') c = '\\';
    return path;
}

// `path` as the file system must be given it: a last name of blanks keeps
// its trailing "\", which would else be trimmed away with the name.
Path Literal(const Path& path) {
    if (path.empty() || path.back() == '\\') return path;
    const std::size_t slash = path.find_last_of("\\/");
    const std::string_view last = std::string_view(path).substr(slash == Path::npos ? 0 : slash + 1);
    return IsBlankName(last) ? path + "\\" : path;
}

void RestoreCopy(System& system, const ProgramState& state, const JournalEntry& entry,
                 EventList* events) {
    const Path& original = entry.original;
    if (InKeptFolder(system, state, original)) {
        Add(events, "Not Restored, System Folder : " + original);
        return;
    }
    if (!InStoreFolders(system, state, entry.copy)) {
        Add(events, "Not Restored, Not In The Store : " + entry.copy);
        return;
    }
    // The resolved forms were placed; the paths as written are what the
    // drive rule walks, step by step, and what is touched.
    const Path copy = Backslashed(entry.copy);
    const Path target = Backslashed(original);
    const Path folder = FolderOf(target);
    if (system.GetAttributes(target) != kInvalidAttributes) {
        Add(events, "Not Restored, File Exists : " + original);
        return;
    }
    if (!system.DirectoryExists(folder)) {
        Add(events, "Not Restored, Folder Missing : " + original);
        return;
    }
    if (!system.FileExists(copy)) {
        Add(events, "Not Restored, Copy Missing : " + entry.copy);
        return;
    }
    std::string line;
    bool restored = false;
    const auto put = [&] {
        const Reach reach = OnItsDrive(system, folder, events, [&] {
            // Never over a file: one that appeared since the look above stays.
            if (system.CopyFileNew(copy, target)) restored = true;
            else
                line = system.GetAttributes(target) != kInvalidAttributes
                           ? "Not Restored, File Exists : " + original
                           : "Not Restored, Copy Failed : " + original;
        });
        if (reach == Reach::Unreachable) line = "Not Restored, Folder Missing : " + original;
    };
    // A name inside the store says nothing if a link on its way leads out
    // of it; a store on a share has no drive to check against.
    const Path copyRoot = DriveRootOf(copy);
    if (copyRoot.empty()) {
        put();
    } else {
        const Reach reach = system.ItemOnDrive(copyRoot, copy, put);
        if (reach == Reach::Link || reach == Reach::OffDrive)
            line = "Not Restored, Not In The Store : " + entry.copy;
        else if (reach == Reach::Unreachable)
            line = "Not Restored, Copy Missing : " + entry.copy;
    }
    if (!restored) {
        if (!line.empty()) Add(events, line);
        return;
    }
    Add(events, "File Restored : " + original);
    BackupCopy journaled;
    journaled.copied = true;
    journaled.name = entry.copy;
    const Handle handle = system.OpenForRead(target);
    if (handle != kNoHandle) {
        journaled.size = system.FileLength(handle);
        system.CloseFile(handle);
    }
    JournalCopy(system, state, BackupOperation::Restore, original, journaled, OriginalFate::Restored);
}

// The one move the unhiding makes: from root + blank folder + "\" + name to
// root + name, on one drive. Gives the blank folder ("e:\ \") when `from`
// and `to` are such a pair.
bool IsUnhidingMove(const Path& from, const Path& to, Path& blankFolder) {
    const Path root = DriveRootOf(from);
    if (root.empty() || DriveRootOf(to) != root) return false;
    const std::string_view rest = std::string_view(from).substr(root.size());
    const std::size_t slash = rest.find('\\');
    if (slash == std::string_view::npos) return false;
    const std::string_view blank = rest.substr(0, slash);
    const std::string_view name = rest.substr(slash + 1);
    if (!IsBlankName(blank) || name.empty() || IsBlankName(name) ||
        name.find_first_of("\\/") != std::string_view::npos || name == "." || name == "..")
        return false;
    if (Lowered(to) != Lowered(root + std::string(name))) return false;
    blankFolder = from.substr(0, root.size() + slash + 1);
    return true;
}

void UndoMove(System& system, const ProgramState& state, const JournalEntry& entry,
              EventList* events) {
    const Path& from = entry.original; // where it was
    const Path& to = entry.copy;       // where it went
    if (InKeptFolder(system, state, from) || InKeptFolder(system, state, to)) {
        Add(events, "Not Restored, System Folder : " + from);
        return;
    }
    // Taken as written: the unhiding writes plain paths, and a ".." or a
    // link in them is no move it made.
    const Path source = Backslashed(to);
    const Path target = Backslashed(from);
    Path blankFolder;
    if (!IsUnhidingMove(target, source, blankFolder)) {
        Add(events, "Not Restored, Not A Move Of The Unhiding : " + from);
        return;
    }
    if (system.GetAttributes(target) != kInvalidAttributes) {
        Add(events, "Not Restored, Item Exists : " + from);
        return;
    }
    if (system.GetAttributes(source) == kInvalidAttributes) {
        Add(events, "Not Restored, Item Missing : " + to);
        return;
    }
    bool moved = false;
    bool checked = false;
    const Reach reach = OnItsDrive(system, source, events, [&] {
        // The unhiding removes a blank folder it emptied: the first item
        // back makes it again, and a failed move takes it away again.
        const bool made = !system.DirectoryExists(blankFolder) && system.CreateDir(blankFolder);
        const Reach folderReach = OnItsDrive(system, blankFolder, events, [&] {
            checked = true;
            moved = system.MoveItem(source, target);
        });
        if (!moved && made) system.RemoveDir(blankFolder);
        if (folderReach == Reach::Unreachable) checked = true; // no folder: the move failed
    });
    if (reach == Reach::Unreachable) {
        Add(events, "Not Restored, Item Missing : " + to);
        return;
    }
    if (!checked) return; // the drive rule wrote its line
    if (!moved) {
        Add(events, system.GetAttributes(target) != kInvalidAttributes
                        ? "Not Restored, Item Exists : " + from
                        : "Not Restored, Move Failed : " + from);
        return;
    }
    Add(events, "Item Moved Back : " + from);
    JournalMove(system, state, BackupOperation::Restore, to, from);
}

void UndoAttributes(System& system, const ProgramState& state, const JournalEntry& entry,
                    EventList* events) {
    std::uint32_t before = 0, after = 0;
    ParseAttributesFate(entry.fate, before, after);
    const Path& path = entry.original;
    const Path literal = Literal(path);
    if (InKeptFolder(system, state, literal)) {
        Add(events, "Not Restored, System Folder : " + path);
        return;
    }
    const Path full = Backslashed(literal);
    const Path resolved = system.FullPathOf(literal);
    if (resolved.size() <= 3 || system.GetAttributes(full) == kInvalidAttributes) {
        Add(events, "Not Restored, Item Missing : " + path);
        return;
    }
    std::string line;
    std::uint32_t was = kInvalidAttributes, now = kInvalidAttributes;
    const Reach reach = OnItsDrive(system, full, events, [&] {
        was = system.GetAttributes(full);
        if (was == kInvalidAttributes) {
            line = "Not Restored, Item Missing : " + path;
        } else if ((was & kRestoredBits) != (after & kRestoredBits)) {
            line = "Not Restored, Attributes Changed : " + path;
        } else {
            std::uint32_t value = (was & kKeptSettableBits) | (before & kRestoredBits);
            if (value == 0) value = kAttrNormal;
            if (system.SetAttributes(full, value)) {
                now = (was & ~kRestoredBits) | (before & kRestoredBits);
                line = "Attributes Restored : " + path;
            } else {
                line = "Not Restored, Attributes Failed : " + path;
            }
        }
    });
    if (reach == Reach::Unreachable) line = "Not Restored, Item Missing : " + path;
    if (!line.empty()) Add(events, line);
    if (now != kInvalidAttributes)
        JournalAttributes(system, state, BackupOperation::Restore, path, was, now);
}

// The definition of a removed task, read back from its copy in the store:
// at most as long as a definition the listing reads.
bool ReadCopy(System& system, const Path& copy, std::string& bytes) {
    constexpr std::int64_t kMost = 1 << 20;
    bytes.clear();
    const Handle handle = system.OpenForRead(copy);
    if (handle == kNoHandle) return false;
    const std::int64_t length = system.FileLength(handle);
    bool ok = length >= 0 && length <= kMost;
    if (ok) {
        bytes.resize(static_cast<std::size_t>(length));
        std::int64_t at = 0;
        while (ok && at < length) {
            const std::int64_t got = system.ReadBytes(handle, bytes.data() + at, length - at);
            if (got <= 0) ok = false;
            else at += got;
        }
    }
    system.CloseFile(handle);
    return ok;
}

std::string Utf8Field(std::string_view text) {
    if (IsUtf8(text)) return std::string(text);
    return Utf16ToUtf8(Utf8ToUtf16(text));
}

// The definition's bytes as the task service takes them: UTF-8 without a
// mark. A copy in UTF-16 (as Windows writes them) is converted.
std::string DefinitionText(std::string_view bytes) {
    const auto utf16 = [&](bool big, std::size_t skip) {
        std::u16string units;
        for (std::size_t i = skip; i + 1 < bytes.size(); i += 2) {
            const auto a = static_cast<unsigned char>(bytes[i]);
            const auto b = static_cast<unsigned char>(bytes[i + 1]);
            units += static_cast<char16_t>(big ? (a << 8) | b : (b << 8) | a);
        }
        return Utf16ToUtf8(units);
    };
    if (bytes.starts_with("\xFF\xFE")) return utf16(false, 2);
    if (bytes.starts_with("\xFE\xFF")) return utf16(true, 2);
    if (bytes.size() >= 2 && bytes[0] == '<' && bytes[1] == '\0') return utf16(false, 0);
    if (bytes.size() >= 2 && bytes[0] == '\0' && bytes[1] == '<') return utf16(true, 0);
    if (bytes.starts_with("\xEF\xBB\xBF")) bytes.remove_prefix(3);
    return Utf8Field(bytes);
}

// A task line: a disabled task is enabled again, a removed one registered
// again from its copy. Only a definition path below the task folder names
// a task; the service is asked by that name and nothing else is touched.
void UndoTask(System& system, const ProgramState& state, const JournalEntry& entry,
              EventList* events) {
    const std::string name = TaskNameOf(system.WindowsFolder(), entry.original);
    if (name.empty()) {
        Add(events, "Not Restored, Not A Task : " + entry.original);
        return;
    }
    if (entry.fate == kFateTaskDisabled) {
        switch (system.SetTaskEnabled(name, true)) {
        case TaskAnswer::Done:
            Add(events, "Task Enabled : " + name);
            JournalTask(system, state, BackupOperation::Restore, entry.original, {}, kFateTaskEnabled);
            return;
        case TaskAnswer::Denied: Add(events, "Not Restored, No Rights : " + name); return;
        case TaskAnswer::NotFound: Add(events, "Not Restored, Task Missing : " + name); return;
        case TaskAnswer::NoService: Add(events, "Not Restored, No Task Service : " + name); return;
        default: Add(events, "Not Restored, Task Not Changed : " + name); return;
        }
    }
    if (!InStoreFolders(system, state, entry.copy)) {
        Add(events, "Not Restored, Not In The Store : " + entry.copy);
        return;
    }
    std::string bytes;
    bool read = false;
    const Path copy = Backslashed(entry.copy);
    const Path copyRoot = DriveRootOf(copy);
    const auto readCopy = [&] { read = ReadCopy(system, copy, bytes); };
    if (copyRoot.empty()) {
        readCopy();
    } else {
        const Reach reach = system.ItemOnDrive(copyRoot, copy, readCopy);
        if (reach == Reach::Link || reach == Reach::OffDrive) {
            Add(events, "Not Restored, Not In The Store : " + entry.copy);
            return;
        }
    }
    if (!read) {
        Add(events, "Not Restored, Copy Missing : " + entry.copy);
        return;
    }
    switch (system.RegisterNewTask(name, DefinitionText(bytes))) {
    case TaskAnswer::Done:
        Add(events, "Task Restored : " + name);
        JournalTask(system, state, BackupOperation::Restore, entry.original, entry.copy,
                    kFateTaskRestored);
        return;
    case TaskAnswer::Exists: Add(events, "Not Restored, Task Exists : " + name); return;
    case TaskAnswer::Denied: Add(events, "Not Restored, No Rights : " + name); return;
    case TaskAnswer::NoService: Add(events, "Not Restored, No Task Service : " + name); return;
    default: Add(events, "Not Restored, Task Not Registered : " + name); return;
    }
}

} // namespace

bool InStoreFolders(System& system, const ProgramState& state, const Path& copy) {
    if (copy.empty() || state.backupRoot.empty()) return false;
    const Path full = system.FullPathOf(copy);
    const Path root = system.FullPathOf(state.backupRoot);
    if (full.empty() || root.empty()) return false;
    const Path base = root.back() == '\\' ? root : root + "\\";
    for (const std::string_view folder : kStoreFolders)
        if (StrictlyBelow(full, base + std::string(folder))) return true;
    return false;
}

bool ReadRestoreRows(System& system, const ProgramState& state, std::vector<JournalEntry>& rows) {
    rows.clear();
    std::string text;
    if (!ReadJournal(system, JournalPath(state.backupRoot), text, kRestorePageJournalBytes))
        return false;
    rows = RestorableCopies(ParseJournal(text));
    return true;
}

std::vector<JournalEntry> WithTheirGroups(const std::vector<JournalEntry>& rows,
                                          const std::vector<std::size_t>& chosen) {
    std::vector<bool> taken(rows.size(), false);
    std::vector<std::string> groups;
    for (const std::size_t index : chosen) {
        if (index >= rows.size()) continue;
        taken[index] = true;
        if (!rows[index].group.empty()) groups.push_back(rows[index].group);
    }
    std::vector<JournalEntry> out;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const bool grouped = !rows[i].group.empty() &&
                             std::find(groups.begin(), groups.end(), rows[i].group) != groups.end();
        if (taken[i] || grouped) out.push_back(rows[i]);
    }
    return out;
}

std::string RestoreQuestion(std::size_t count) {
    return "Restore " + std::to_string(count) +
           " file(s) to the place they were taken from? A restored program can run again.";
}

void RestoreFiles(System& system, const ProgramState& state,
                  const std::vector<JournalEntry>& chosen, EventList* events) {
    if (chosen.empty()) return;
    if (!system.AskOkCancel(RestoreQuestion(chosen.size()), kRestoreCaption)) return;
    for (const JournalEntry& entry : chosen) {
        switch (KindOf(entry)) {
        case JournalKind::Copy: RestoreCopy(system, state, entry, events); break;
        case JournalKind::Move: UndoMove(system, state, entry, events); break;
        case JournalKind::Attributes: UndoAttributes(system, state, entry, events); break;
        case JournalKind::Task: UndoTask(system, state, entry, events); break;
        }
    }
}

} // namespace rs
