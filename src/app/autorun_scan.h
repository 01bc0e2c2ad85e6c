// The scan page's "Scan": the autorun sweep, and with "Protect Drive" the
// protection folder made on each drive whose Autorun.inf the sweep
// deleted, as soon as the sweep is done with that drive.
#pragma once

#include "core/state.h"
#include "platform/system.h"

namespace rs {

// One sweep over the drives c: to z: (autorun/scanner.h). `onlySearch`
// overrides the four action options and, through the delete option,
// `protect`: with it set nothing on any drive changes and only the "found"
// lines are written. With `protect`, the protection folder is made where
// the Autorun.inf was deleted (tried whether or not the delete succeeded;
// the attrib command runs even when the folder could not be made) and
// "File Protected : " + its path is written when it was made. A linked file
// whose content a file this PC starts has (app/pc_copies.h) is one finding
// with that copy, which goes with it.
void ScanAutorunFiles(System& system, ProgramState& state, bool protect, bool onlySearch,
                      bool deleteAutorun, bool deleteLinked, bool backupAutorun,
                      bool backupLinked, EventList* events);

} // namespace rs
