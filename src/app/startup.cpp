#include "app/startup.h"

#include <cstddef>
#include <cstdint>
#include <string>

#include "core/drives.h"
#include "core/settings.h"
#include "store/backup.h"
#include "platform/registry.h"
#include "policy/policy.h"
#include "protect/lock.h"

namespace rs {

namespace {

void WriteErrorMode(System& system) {
    Registry registry(system, RegRoot::LocalMachine);
    try {
        registry.OpenKey(kErrorModeKeyPath, true);
        registry.WriteInteger(kErrorModeValue, kErrorModeSetting);
    } catch (const RegistryError&) {
        // A user without administrator rights cannot write the key; nothing
        // after this step depends on it.
    }
    registry.CloseKey();
}

} // namespace

void DeleteEmptyAutorunFiles(System& system) {
    DriveSweep(system).ForEach([&](char letter) {
        if (system.DriveType(RootOf(letter)) == kDriveCdRom) return;
        const Path path = AutorunPathOf(letter);
        // A failed open gives kNoHandle, whose length is -1.
        const Handle handle = system.OpenExclusive(path);
        const std::int64_t length = system.FileLength(handle);
        system.CloseFile(handle);
        if (length == 0) system.RemoveFile(path);
    });
}

void UpdateDriveCounts(System& system, ProgramState& state) {
    int drives = 0;
    int autoruns = 0;
    DriveSweep(system).ForEach([&](char letter) {
        const Path root = RootOf(letter);
        if (system.DriveType(root) == kDriveCdRom) return;
        if (!system.DirectoryExists(root)) return;
        ++drives;
        if (system.FileExists(AutorunPathOf(letter))) ++autoruns;
    });
    state.driveCount = drives;
    state.autorunCount = autoruns;
}

void RunFormCreate(System& system, ProgramState& state) {
    state.programPath = system.ProgramPath();
    state.backupRoot = BackupRootFor(state.programPath);
    CreateBackupTree(system, state.backupRoot);
    DeleteEmptyAutorunFiles(system);
    for (LockEntry& entry : state.lockTable) entry = LockEntry{};
    WriteErrorMode(system);
    // The policy wins over what the settings key holds, before the relock
    // acts on it: a value it fixes is not even read from the user's key; a
    // value it passes over is one event each.
    state.policy = ReadPolicy(system);
    StartupFlags flags = ReadStartupSettings(
        system, state, [&](std::string_view name) { return state.policy.FixesSetting(name); });
    ApplyPolicy(state.policy, state, flags);
    LogIgnoredPolicyValues(state.policy, state.eventLog);
    UpdateDriveCounts(system, state);
    RelockAtStart(system, state, flags.lock, flags.lockLinked);
}

} // namespace rs
