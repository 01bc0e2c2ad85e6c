#include "protect/lock.h"

#include <string>

#include "store/backup.h"
#include "autorun/linked_files.h"
#include "autorun/reader.h"
#include "core/drives.h"
#include "core/settings.h"
#include "policy/policy.h"
#include "store/drive_rule.h"

namespace rs {

namespace {

constexpr int kFirstDriveEntry = 0;
constexpr int kLastDriveEntry = 'z' - 'c';

// Stores a newly opened handle in an entry. A handle the entry still holds
// is kept in extraHeld rather than lost, so that the next release closes it.
void StoreLock(ProgramState& state, int index, Handle handle) {
    LockEntry& entry = state.lockTable[index];
    if (entry.handle != kNoHandle) state.extraHeld.push_back(entry.handle);
    entry.handle = handle;
}

void AddLine(EventList* events, const std::string& line) {
    if (events != nullptr) events->Add(line);
}

std::int64_t LengthOf(System& system, const Path& path) {
    const Handle handle = system.OpenForRead(path);
    const std::int64_t length = system.FileLength(handle);
    system.CloseFile(handle);
    return handle == kNoHandle ? -1 : length;
}

// Empties and holds a file the lock takes, losing nothing: a file of
// Windows or of the program's folder is never emptied, a file reached
// through a link is not followed, and what holds bytes is copied into the
// store first (journaled as the lock's); a copy that fails leaves the file
// as it was. `lines` is null for the renewal at start, which writes none.
// kNoHandle when the file was kept or could not be held; `kept` says the
// former, so that the entry records no path its release would delete.
Handle CopyThenHold(System& system, ProgramState& state, const Path& file, BackupKind kind,
                    EventList* lines, bool& kept) {
    kept = true;
    if (InKeptFolder(system, state, file)) {
        AddLine(lines, "System File Kept : " + file);
        return kNoHandle;
    }
    Handle handle = kNoHandle;
    OnItsDrive(system, file, lines, [&] {
        kept = false;
        // An empty file needs no copy, nor one that cannot be read (another
        // program holds it): the create below fails on that as before.
        if (LengthOf(system, file) <= 0) {
            handle = system.CreateAndHold(file);
            return;
        }
        // What holds bytes is copied first, even where the create will be
        // refused (read-only, hidden, system): the release deletes the path.
        const BackupCopy copy = CopyToBackup(
            system, file, MakeBackupName(state.backupRoot, kind, system.Now(), DrawBackupNumber(state)));
        if (!copy.copied) {
            AddLine(lines, "BackUp Failed, File Kept : " + file);
            JournalCopy(system, state, BackupOperation::Lock, file, copy, OriginalFate::KeptCopyFailed);
            kept = true;
            return;
        }
        handle = system.CreateAndHold(file);
        JournalCopy(system, state, BackupOperation::Lock, file, copy,
                    handle != kNoHandle ? OriginalFate::Emptied : OriginalFate::NotHeld);
    });
    return handle;
}

} // namespace

void LockLinkedFiles(System& system, ProgramState& state, LockVariant variant,
                     EventList* events) {
    const bool command = variant == LockVariant::Command;
    int next = kFirstLinkedEntry;
    DriveSweep(system).ForEach([&](char letter) {
        const Path root = RootOf(letter);
        if (system.DriveType(root) == kDriveCdRom) return;
        if (!system.DirectoryExists(root)) return;
        const Path autorun = AutorunPathOf(letter);
        if (!system.FileExists(autorun)) return;

        bool done = false;
        // Read whole before any file is emptied; a cancelled read locks nothing.
        const ReadEnd end = VisitLinkedFiles(system, state, root, autorun, [&](const Path& candidate) {
            if (!done && next <= kLastLinkedEntry) {
                bool kept = false;
                const Handle handle = CopyThenHold(system, state, candidate, BackupKind::LinkedFile,
                                                   command ? events : nullptr, kept);
                StoreLock(state, next, handle);
                if (command) {
                    if (!kept) state.lockTable[next].path = candidate;
                    if (handle != kNoHandle) AddLine(events, "Linked File Locked : " + candidate);
                }
                ++next;
                done = true;
            } else if (!command) {
                ++next;
            }
        });
        if (end == ReadEnd::Cancelled && command) AddLine(events, ReadingCancelledLine(autorun));
    });
}

void LockAutorunFiles(System& system, ProgramState& state, LockVariant variant,
                      EventList* events) {
    for (int index = kFirstDriveEntry; index <= kLastDriveEntry; ++index) {
        const Path path = std::string(1, static_cast<char>('c' + index)) + ":\\Autorun.inf";
        // A file that stands there goes through the same rules as a linked
        // file; where none stands, one is made.
        bool kept = false;
        const Handle handle =
            system.FileExists(path)
                ? CopyThenHold(system, state, path, BackupKind::Autorun,
                               variant == LockVariant::Command ? events : nullptr, kept)
                : system.CreateAndHold(path);
        StoreLock(state, index, handle);
        if (!kept) state.lockTable[index].path = path;
        if (variant == LockVariant::Command && handle != kNoHandle)
            AddLine(events, "File Locked : " + path);
    }
}

void ReleaseLockEntry(System& system, ProgramState& state, int index) {
    LockEntry& entry = state.lockTable[index];
    system.CloseFile(entry.handle);
    entry.handle = kNoHandle;
    // What the lock emptied is in the store; a path that leads off its
    // drive now (another stick in the slot) is left alone.
    if (!entry.path.empty())
        OnItsDrive(system, entry.path, nullptr, [&] { system.RemoveFile(entry.path); });
}

void ReleaseAllLocks(System& system, ProgramState& state) {
    // The extra handles go first: one of them may hold a file whose path an
    // entry records, which could not be deleted while it is open.
    for (const Handle handle : state.extraHeld) system.CloseFile(handle);
    state.extraHeld.clear();
    for (int index = 0; index < kLockEntries; ++index) ReleaseLockEntry(system, state, index);
}

void LockCommand(System& system, ProgramState& state, const LockOptions& asked,
                 EventList* events) {
    // What Group Policy fixes is done as it says, and not stored.
    const LockOptions options{
        .lockLinked = FixedValue(state.policy, kSettingLockLinked).value_or(asked.lockLinked),
        .continueAtStart = FixedValue(state.policy, kSettingLock).value_or(asked.continueAtStart)};
    if (options.lockLinked) LockLinkedFiles(system, state, LockVariant::Command, events);
    LockAutorunFiles(system, state, LockVariant::Command, events);
    // The settings are stored, then the button is disabled; also when the
    // write throws, since the files are held now and a second lock over
    // them would lose their handles.
    struct DisableButton {
        ProgramState& state;
        ~DisableButton() { state.lockButtonEnabled = false; }
    } disable{state};
    WriteUnfixedSettings(system, state.policy,
                         {{kSettingLock, options.continueAtStart},
                          {kSettingLockLinked, options.lockLinked}});
}

void UnlockCommand(System& system, ProgramState& state, EventList* events) {
    ReleaseAllLocks(system, state);
    AddLine(events, "Files Unlocked .");
    state.lockButtonEnabled = true;
}

void RelockAtStart(System& system, ProgramState& state, bool lock, bool lockLinked) {
    if (lockLinked) LockLinkedFiles(system, state, LockVariant::Startup, nullptr);
    if (lock) {
        LockAutorunFiles(system, state, LockVariant::Startup, nullptr);
        state.lockButtonEnabled = false;
    }
}

} // namespace rs
