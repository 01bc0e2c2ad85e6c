// The autorun scanner: sweeps c: to z: for a root Autorun.inf, finds its
// linked files and reports, backs up, deletes and protects as asked.
#pragma once

#include "core/state.h"
#include "platform/system.h"

namespace rs {

// One sweep over the drives c: to z: (CD-ROMs passed over). `onlySearch`
// overrides the four action options and, through the delete option,
// `protect`: with it set nothing on any drive changes and only the "found"
// lines are written. Backup names come from state.backupRoot and
// state.backupCounter; each backup name is shown in a message box. Lines
// go to `events` when it is given, nowhere otherwise.
void ScanAutorunFiles(System& system, ProgramState& state, bool protect, bool onlySearch,
                      bool deleteAutorun, bool deleteLinked, bool backupAutorun,
                      bool backupLinked, EventList* events);

} // namespace rs
