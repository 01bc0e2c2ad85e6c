// The safe-mode fix: the main repairs in one go, and the one-line script
// that repairs the executable file association before the program runs.
#pragma once

#include <string>

#include "core/state.h"
#include "platform/system.h"

namespace rs {

// Asks "Run "Safe-Mode Fix" ?"; on OK sweeps every drive deleting each root
// Autorun.inf and the files it names (no copies, no protection, no lines),
// runs the full registry fix, empties the start-up entries, with
// `addSelf` writes the program's Run value, and disables (journaled) the
// scheduled tasks the start-up page lists; then says "Fix Complete !".
// A registry error ends the sequence at its step and reaches the caller.
void RunSafeModeFix(System& system, ProgramState& state, bool addSelf);

// The script: one line of 232 characters, no line break.
std::string ExefileRepairScript();

// Writes the script to `fileName`, replacing what was there. An empty name
// gets "Please enter a file name to save script file"; a file that cannot
// be written is passed over silently.
void WriteExefileRepairScript(System& system, const Path& fileName);

} // namespace rs
