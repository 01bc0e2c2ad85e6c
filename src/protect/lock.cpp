#include "protect/lock.h"

#include <string>

#include "core/drives.h"
#include "core/settings.h"
#include "autorun/reader.h"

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
        FindLinkedFiles(system, root, autorun, [&](const Path& candidate) {
            if (!done && next <= kLastLinkedEntry) {
                // Emptied here whether or not the lock below holds.
                const Handle handle = system.CreateAndHold(candidate);
                StoreLock(state, next, handle);
                if (command) {
                    state.lockTable[next].path = candidate;
                    if (handle != kNoHandle) AddLine(events, "Linked File Locked : " + candidate);
                }
                ++next;
                done = true;
            } else if (!command) {
                ++next;
            }
        });
    });
}

void LockAutorunFiles(System& system, ProgramState& state, LockVariant variant,
                      EventList* events) {
    for (int index = kFirstDriveEntry; index <= kLastDriveEntry; ++index) {
        const Path path = std::string(1, static_cast<char>('c' + index)) + ":\\Autorun.inf";
        const Handle handle = system.CreateAndHold(path);
        StoreLock(state, index, handle);
        state.lockTable[index].path = path;
        if (variant == LockVariant::Command && handle != kNoHandle)
            AddLine(events, "File Locked : " + path);
    }
}

void ReleaseLockEntry(System& system, ProgramState& state, int index) {
    LockEntry& entry = state.lockTable[index];
    system.CloseFile(entry.handle);
    entry.handle = kNoHandle;
    if (!entry.path.empty()) system.RemoveFile(entry.path);
}

void ReleaseAllLocks(System& system, ProgramState& state) {
    // The extra handles go first: one of them may hold a file whose path an
    // entry records, which could not be deleted while it is open.
    for (const Handle handle : state.extraHeld) system.CloseFile(handle);
    state.extraHeld.clear();
    for (int index = 0; index < kLockEntries; ++index) ReleaseLockEntry(system, state, index);
}

void LockCommand(System& system, ProgramState& state, const LockOptions& options,
                 EventList* events) {
    if (options.lockLinked) LockLinkedFiles(system, state, LockVariant::Command, events);
    LockAutorunFiles(system, state, LockVariant::Command, events);
    // Disabled before the settings are stored: the files are held now, and a
    // failed write must not leave the button open to a second lock.
    state.lockButtonEnabled = false;
    WriteSettings(system, {{kSettingLock, options.continueAtStart},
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
