// Start-up entries: emptying the start-up keys and folders, exporting the
// keys, the program's own Run value, and the command lines of the tools the
// Fix and BackUP tabs start.
#pragma once

#include <string>
#include <vector>

#include "core/state.h"
#include "platform/system.h"

namespace rs {

// The program's Run value below the current user's
// Software\Microsoft\Windows\CurrentVersion\Run.
inline constexpr const char* kSelfRunValue = "Rootsentry 2";

// Deletes and re-creates, empty, the user's Run and RunOnce keys and the
// machine's Run, RunOnce and RunOnceEx keys (no copy is kept), then empties
// the all-users and the user's start-up folders into the store. A key that
// cannot be re-created throws RegistryError "Failed to create key <name>"
// and ends the cleanup there: keys done stay done, folders are not visited.
// Where state.policy forbids it, it throws PolicyRefusal
// (kRemoveStartupTurnedOff) and touches nothing.
void RemoveStartupItems(System& system, ProgramState& state);

// The start-up keys' values and the two start-up folders, as the cleanup
// empties them: the command lines of the current user's and the machine's
// Run and RunOnce values (string and expandable string values, as stored),
// and the all-users and the user's folders (without a trailing "\"; a
// folder value that is missing, empty or unreadable gives none).
std::vector<std::string> StartupCommands(System& system);
std::vector<Path> StartupFolders(System& system);

// "Remove Start-Up": asks first (the registry keys keep no copy), then
// runs RemoveStartupItems on OK. Forbidden by the policy, it asks nothing
// and shows kRemoveStartupTurnedOff.
void ConfirmRemoveStartupItems(System& system, ProgramState& state);

// Moves every file of `folder` (no trailing "\") that is neither hidden nor
// system into the store's Startup folder, journaled as the start-up
// cleanup. An item whose copy failed stays; sub-folders stay with all they
// hold. Attributes are not changed, so a read-only item is copied and stays.
void CleanStartupFolder(System& system, ProgramState& state, const Path& folder);

// Writes the Run value, the program path in quotation marks, into the
// user's existing Run key. A missing key throws RegistryError
// "Failed to set data for 'Rootsentry 2'".
void AddSelfToStartup(System& system, const ProgramState& state);

// The tray's "Add To Startup": asks with the program path, then writes the
// Run value on OK.
void ConfirmAddSelfToStartup(System& system, const ProgramState& state);

// The five "REG EXPORT" command lines of the start-up keys, each aimed at
// the first free name of Startup1.reg to Startup5.reg in the store's
// Registry folder ("Startup1~2.reg", ... when taken), quoted.
std::vector<std::string> StartupExportCommands(System& system, const ProgramState& state);

// Starts the five exports, hidden and not waited for, then says where the
// files went.
void ExportStartupKeys(System& system, const ProgramState& state);

// Opens the backup folder in Explorer.
void OpenBackupFolder(System& system, const ProgramState& state);

// Starts the system configuration utility.
void RunMsconfig(System& system);

} // namespace rs
