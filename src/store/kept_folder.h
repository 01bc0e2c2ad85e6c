// The kept folders: nothing the program removes, empties or changes on
// its own account lies in the Windows folder or in the program's own
// folder, which holds the store. The store's rule (store/backup.h) and
// every road that acts on a file without a copy ask it.
#pragma once

#include "core/state.h"
#include "platform/system.h"

namespace rs {

// True when `file` lies in the Windows folder's tree or the program's own
// folder's tree (which holds the store). When the program sits in a drive
// root, its folder is the whole drive; then only the program file and the
// store itself count, or nothing on that drive could ever be cleaned.
bool InKeptFolder(System& system, const ProgramState& state, const Path& file);

} // namespace rs
