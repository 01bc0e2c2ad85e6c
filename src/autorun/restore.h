// Restore: puts copies of the backup store back where they were taken
// from. A restore copies; the copy stays in the store, and nothing that
// stands at the original place is ever replaced.
#pragma once

#include <vector>

#include "autorun/journal.h"
#include "core/state.h"
#include "platform/system.h"

namespace rs {

inline constexpr const char* kRestoreCaption = "Restore Files";

// Asks once, then copies each chosen copy back to its original path and
// writes one line per copy:
//   "File Restored : " + original (journaled as a restore),
//   "Not Restored, File Exists : " + original,
//   "Not Restored, Folder Missing : " + original (the folder or the drive is gone),
//   "Not Restored, Copy Missing : " + copy (it is no longer in the store),
//   "Not Restored, Copy Failed : " + original (the folder refused it).
// Nothing is written anywhere but the original path of a chosen line.
void RestoreFiles(System& system, const ProgramState& state,
                  const std::vector<JournalEntry>& chosen, EventList* events);

// The question asked before a restore of `count` copies.
std::string RestoreQuestion(std::size_t count);

} // namespace rs
