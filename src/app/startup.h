// The main window's start-up sequence and the two drive sweeps it shares
// with the drive monitor and the end of the message loop.
#pragma once

#include "core/state.h"
#include "platform/system.h"

namespace rs {

inline constexpr const char* kErrorModeKeyPath = "SYSTEM\\CurrentControlSet\\Control\\Windows";
inline constexpr const char* kErrorModeValue = "ErrorMode";
inline constexpr int kErrorModeSetting = 2;

// Deletes every root "<letter>:\Autorun.inf" of c..z (CD-ROMs skipped) that
// is a file of length 0 and can be opened for reading with no sharing, so a
// folder of that name and a file some handle still holds (the lock's own
// included) are left alone. Fails silently; leaves no handle open.
void DeleteEmptyAutorunFiles(System& system);

// Counts the present drives c..z (CD-ROMs skipped) into state.driveCount,
// and those with a root Autorun.inf file (a folder of that name does not
// count) into state.autorunCount.
void UpdateDriveCounts(System& system, ProgramState& state);

// The main window's creation, in order: the program path and the backup
// root, the backup tree, the sweep of empty Autorun.inf files, the reset
// lock table, the machine-wide error mode, the settings with the Group
// Policy over them (state.policy; one event to state.eventLog per policy
// value passed over), the drive counts,
// and the relock the stored options ask for (which records in
// state.lockButtonEnabled whether the lock page's button is disabled).
// An error mode that cannot be written (no administrator rights) is passed
// over; the remaining steps run all the same.
void RunFormCreate(System& system, ProgramState& state);

} // namespace rs
