// The autorun scanner: sweeps c: to z: for a root Autorun.inf, finds its
// linked files and reports, backs up and deletes as asked. Protecting a
// drive afterwards is its caller's (app/autorun_scan.h), through the hook
// the sweep calls once it is done with a drive's file.
#pragma once

#include <functional>

#include "core/state.h"
#include "platform/system.h"

namespace rs {

// What one sweep does. `onlySearch` overrides the four action options:
// with it set nothing on any drive changes and only the "found" lines are
// written.
struct AutorunScanOptions {
    bool onlySearch = false;
    bool deleteAutorun = false;
    bool deleteLinked = false;
    bool backupAutorun = false;
    bool backupLinked = false;
};

// Called with a drive's Autorun.inf path when the sweep was asked to
// delete that file and the drive rule let it act on it, once the rule has
// let go of the file: whether or not the delete succeeded, and before the
// sweep goes on to the next drive.
using AutorunTakenOut = std::function<void(const Path& autorunPath)>;

// One sweep over the drives c: to z: (CD-ROMs passed over). Backup names
// come from state.backupRoot and state.backupCounter; each backup name is
// shown in a message box. Lines go to `events` when it is given, nowhere
// otherwise.
void SweepAutorunFiles(System& system, ProgramState& state, const AutorunScanOptions& options,
                       EventList* events, const AutorunTakenOut& takenOut = {});

} // namespace rs
