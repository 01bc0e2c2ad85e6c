/*
 * Puts chosen journal copies back at their original places: after one confirmation, each entry is
 * restored only when nothing stands at its original name, the folder exists and the copy exists.
 * Every outcome becomes one event line, and each restore that succeeds is added to the journal
 * with the restored file's size.
 */
#include "autorun/restore.h"

#include "autorun/backup.h"

namespace rs {
namespace {

// A null list drops the line.
void Add(EventList* events, const std::string& line) {
    if (events != nullptr) events->Add(line);
}

// The folder holding `path` ("e:\a\b.exe" -> "e:\a\", "e:\b.exe" -> "e:\").
Path FolderOf(const Path& path) {
    // A path with no separator gives an empty folder.
    const std::size_t slash = path.find_last_of("\\/");
    return slash == Path::npos ? Path() : path.substr(0, slash + 1);
}

void RestoreOne(System& system, const ProgramState& state, const JournalEntry& entry,
                EventList* events) {
    const Path& original = entry.original;
    // Anything with attributes at the name blocks the restore, not only a file.
    if (system.GetAttributes(original) != kInvalidAttributes) {
        Add(events, "Not Restored, File Exists : " + original);
        return;
    }
    if (!system.DirectoryExists(FolderOf(original))) {
        Add(events, "Not Restored, Folder Missing : " + original);
        return;
    }
    if (!system.FileExists(entry.copy)) {
        Add(events, "Not Restored, Copy Missing : " + entry.copy);
        return;
    }
    // Never over a file: one that appeared since the look above stays.
    if (!system.CopyFileNew(entry.copy, original)) {
        // A second look tells the causes apart: a name now present means something appeared in
        // between.
        Add(events, system.GetAttributes(original) != kInvalidAttributes
                        ? "Not Restored, File Exists : " + original
                        : "Not Restored, Copy Failed : " + original);
        return;
    }
    Add(events, "File Restored : " + original);
    BackupCopy copy;
    copy.copied = true;
    copy.name = entry.copy;
    // The size is read from the restored file; when it cannot be opened, BackupCopy's default size
    // stays.
    const Handle handle = system.OpenForRead(original);
    if (handle != kNoHandle) {
        copy.size = system.FileLength(handle);
        system.CloseFile(handle);
    }
    JournalCopy(system, state, BackupOperation::Restore, original, copy, OriginalFate::Restored);
}

} // namespace

std::string RestoreQuestion(std::size_t count) {
    return "Restore " + std::to_string(count) +
           " file(s) to the place they were taken from? A restored program can run again.";
}

void RestoreFiles(System& system, const ProgramState& state,
                  const std::vector<JournalEntry>& chosen, EventList* events) {
    if (chosen.empty()) return;
    // One question covers every entry; Cancel restores none.
    if (!system.AskOkCancel(RestoreQuestion(chosen.size()), kRestoreCaption)) return;
    for (const JournalEntry& entry : chosen) RestoreOne(system, state, entry, events);
}

} // namespace rs
