// The autorun scanner: sweeps c: to z: for a root Autorun.inf, finds its
// linked files and reports, backs up and deletes as asked. Protecting a
// drive afterwards is its caller's (app/autorun_scan.h), through the hook
// the sweep calls once it is done with a drive's file.
#pragma once

#include <functional>

#include "core/state.h"
#include "platform/system.h"
#include "store/payload.h"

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
    // Names the copies of a linked file on this PC; none looked for when null.
    PcCopyFinder* pcCopies = nullptr;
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
//
// Each linked file is a payload: read once before anything is done to it
// (store/payload.h), the first line written for it (found, backed up, or
// deleted when no backup was asked) adds PayloadWords, and its journal
// line the digest and the answer. Each copy `pcCopies` names is one
// finding with it: "Also On This PC : " + path follows that first line,
// and the copy is backed up and deleted as the linked file is (no message
// box of its own), through the store, its journal line in one group with
// the linked file's.
void SweepAutorunFiles(System& system, ProgramState& state, const AutorunScanOptions& options,
                       EventList* events, const AutorunTakenOut& takenOut = {});

} // namespace rs
