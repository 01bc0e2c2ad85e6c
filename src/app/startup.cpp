#include "app/startup.h"

#include <cstddef>
#include <cstdint>
#include <string>

#include "app/settings.h"
#include "autorun/backup.h"
#include "platform/registry.h"
#include "protect/lock.h"

namespace rs {

namespace {

// The first and last letter of a drive sweep; A and B are never visited.
constexpr char kFirstLetter = 'c';
constexpr char kLastLetter = 'z';

// The letters the system lists as drives, one bit each from A. A letter it
// does not list has no root folder and no file, so a sweep needs no
// drive-type query for it (each costs a call into the mount manager). With
// no list at all every letter is asked.
std::uint32_t PresentDrives(System& system) {
    const std::uint32_t present = system.LogicalDrives();
    return present == 0 ? ~std::uint32_t{0} : present;
}

bool Listed(std::uint32_t present, char letter) {
    return (present & (std::uint32_t{1} << (letter - 'a'))) != 0;
}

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
    const std::uint32_t present = PresentDrives(system);
    for (char letter = kFirstLetter; letter <= kLastLetter; ++letter) {
        if (!Listed(present, letter)) continue;
        const std::string drive(1, letter);
        if (system.DriveType(drive + ":\\") == kDriveCdRom) continue;
        const Path path = drive + ":\\Autorun.inf";
        // A failed open gives kNoHandle, whose length is -1.
        const Handle handle = system.OpenExclusive(path);
        const std::int64_t length = system.FileLength(handle);
        system.CloseFile(handle);
        if (length == 0) system.RemoveFile(path);
    }
}

void UpdateDriveCounts(System& system, ProgramState& state) {
    int drives = 0;
    int autoruns = 0;
    const std::uint32_t present = PresentDrives(system);
    char root[] = "c:\\Autorun.inf";
    constexpr std::size_t kRootLength = 3;
    for (char letter = kFirstLetter; letter <= kLastLetter; ++letter) {
        if (!Listed(present, letter)) continue;
        root[0] = letter;
        const std::string rootPath(root, kRootLength);
        if (system.DriveType(rootPath) == kDriveCdRom) continue;
        if (!system.DirectoryExists(rootPath)) continue;
        ++drives;
        if (system.FileExists(root)) ++autoruns;
    }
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
    const StartupFlags flags = ReadStartupSettings(system, state);
    UpdateDriveCounts(system, state);
    RelockAtStart(system, state, flags.lock, flags.lockLinked);
}

} // namespace rs
