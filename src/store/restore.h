// Restore: undoes from the journal what the program did, line by line.
// A copy line puts its copy back where it was taken from (the copy stays in
// the store, and nothing that stands at the original place is ever
// replaced); a move line of the shortcut scanner's unhiding moves the item
// back into its blank-named folder; an attribute line puts the attributes
// back; a task line enables a task again or registers it again.
//
// The journal may lie on a stick (the program is one portable file), so
// its lines are outside input: a restore copies only from the store's own
// folders, never writes into the Windows folder or the program's folder,
// and touches every other path through the drive rule.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "store/journal.h"
#include "core/state.h"
#include "platform/system.h"

namespace rs {

inline constexpr const char* kRestoreCaption = "Restore Files";

// How much of the journal's end the restore page reads: the lines of
// years of use, parsed in a few milliseconds, while a journal grown to
// many MiB (or one a worm blew up) costs the page no more than this.
inline constexpr std::int64_t kRestorePageJournalBytes = 4ll << 20;

// True when `copy`, resolved (System::FullPathOf, compared without case),
// lies inside one of the store's folders under `BackupRoot` (Registry,
// Startup, ExeFile, Autorun.inf, LinkedFile). A name alone says this; the
// restore also asks the drive rule that no link on the way leads elsewhere.
bool InStoreFolders(System& system, const ProgramState& state, const Path& copy);

// The rows of the restore page: the last kRestorePageJournalBytes of the
// journal, parsed, the lines a restore can undo, newest first. False when
// the journal cannot be read (`rows` is then empty).
bool ReadRestoreRows(System& system, const ProgramState& state, std::vector<JournalEntry>& rows);

// Asks once, then undoes each chosen line in the order given and writes
// one line per line chosen.
//
// A copy line (the copy is put back at the original path):
//   "File Restored : " + original (journaled as a restore),
//   "Not Restored, System Folder : " + original (it lies in the Windows
//     folder or the program's own folder),
//   "Not Restored, Not In The Store : " + copy (the copy lies outside the
//     store's folders, or a link on its way leads out of them),
//   "Not Restored, File Exists : " + original,
//   "Not Restored, Folder Missing : " + original (the folder or the drive is gone),
//   "Not Restored, Copy Missing : " + copy (it is no longer in the store),
//   "Not Restored, Copy Failed : " + original (the folder refused it),
//   "Link Not Followed : " + folder (the original's folder is reached
//     through a link).
//
// A move line (the item goes back from where it went to where it was, with
// a move that never replaces anything): only when both lie on one drive,
// where it was is an item of a blank-named folder of that drive's root and
// where it went is the same name in the root, which is the one move the
// unhiding makes. An emptied blank folder the unhiding removed is made
// again.
//   "Item Moved Back : " + where it was (journaled as a restore's move),
//   "Not Restored, System Folder : " + where it was,
//   "Not Restored, Not A Move Of The Unhiding : " + where it was,
//   "Not Restored, Item Exists : " + where it was,
//   "Not Restored, Item Missing : " + where it went,
//   "Not Restored, Move Failed : " + where it was,
//   "Link Not Followed : " + path (the drive rule).
//
// An attribute line (read-only, hidden, system and archive go back to what
// they were; every other bit stays):
//   "Attributes Restored : " + path (journaled as a restore's change),
//   "Not Restored, System Folder : " + path,
//   "Not Restored, Attributes Changed : " + path (they are no longer what
//     the line left them at),
//   "Not Restored, Item Missing : " + path,
//   "Not Restored, Attributes Failed : " + path,
//   "Link Not Followed : " + path.
//
// A task line (only one whose definition lies below the task folder names a
// task; the task service is asked by that name): a disabled task is enabled
// again, a removed one registered again from its copy in the store, never
// over a task that stands.
//   "Task Enabled : " + name, "Task Restored : " + name (journaled as a
//     restore's "task enabled" or "task restored"),
//   "Not Restored, Not A Task : " + original,
//   "Not Restored, Not In The Store : " + copy,
//   "Not Restored, Copy Missing : " + copy,
//   "Not Restored, Task Exists : " + name,
//   "Not Restored, No Rights : " + name,
//   "Not Restored, Task Missing : " + name,
//   "Not Restored, No Task Service : " + name,
//   "Not Restored, Task Not Changed : " + name (the service took the call
//     and the task stayed as it was),
//   "Not Restored, Task Not Registered : " + name.
//
// Nothing is written anywhere but the path a chosen line names (and, for a
// task, what the task service writes of it).
void RestoreFiles(System& system, const ProgramState& state,
                  const std::vector<JournalEntry>& chosen, EventList* events);

// The rows at `chosen` (indexes into `rows`; others passed over) and every
// row that shares a group with one of them (JournalEntry::group: a payload
// and its copies on this PC, taken out as one finding), each once, in the
// order of `rows`. A group comes back whole whichever of its rows is chosen.
std::vector<JournalEntry> WithTheirGroups(const std::vector<JournalEntry>& rows,
                                          const std::vector<std::size_t>& chosen);

// The question asked before a restore of `count` lines.
std::string RestoreQuestion(std::size_t count);

} // namespace rs
