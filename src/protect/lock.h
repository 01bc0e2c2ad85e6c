// The autorun lock: holds the root Autorun.inf of every drive, and on
// request one linked file per drive, open with no sharing, so that no other
// process can write, rename or delete them while the lock lasts.
//
// The handles live in ProgramState::lockTable: entries 0..23 are the
// Autorun.inf of c: to z: (entry = letter - 'c'), 26..51 linked files in the
// order they were locked. Releasing an entry sets its handle to kNoHandle
// and keeps its path. A lock stored over an entry that still holds a handle
// keeps the earlier handle in ProgramState::extraHeld (it is not closed
// first, so the new attempt on the same file fails) until the next release
// of all locks.
#pragma once

#include "core/state.h"
#include "platform/system.h"

namespace rs {

enum class LockVariant {
    Command, // the lock page's "Lock ": records paths, writes event lines
    Startup, // the relock at start-up: no lines; see LockLinkedFiles
};

// Locks the first linked file of every drive c..z (CD-ROMs, absent drives
// and drives without a root Autorun.inf file passed over) into the entries
// from 26 upward. A linked file that cannot be locked still uses up its
// entry and ends the search on its drive.
// Command: records the candidate as the entry's path and writes
// "Linked File Locked : <candidate>" for a valid handle; later visits on the
// same drive do nothing.
// Startup: records no path and writes nothing; every visit after the first
// on a drive, and every visit once the table is full, still uses up an
// entry number without locking anything.
void LockLinkedFiles(System& system, ProgramState& state, LockVariant variant,
                     EventList* events);

// Creates or empties and holds "<letter>:\Autorun.inf" for every letter
// c..z into entries 0..23, with no drive-type or existence test; the path
// is recorded whether or not the create succeeded. Command: writes
// "File Locked : <path>" for each valid handle.
void LockAutorunFiles(System& system, ProgramState& state, LockVariant variant,
                      EventList* events);

// Releases the lock entry `index`: closes its handle, sets it to kNoHandle
// and deletes the file at its path (nothing for an empty path; the result
// is not used). The path stays recorded.
void ReleaseLockEntry(System& system, ProgramState& state, int index);

// Closes every handle in extraHeld, then releases entries 0..51 in order.
// Copes with drives that have gone while locked.
void ReleaseAllLocks(System& system, ProgramState& state);

// The page's two check boxes.
struct LockOptions {
    bool lockLinked = false;      // CheckBox2 "Lock Linked File In Autorun.inf"
    bool continueAtStart = false; // CheckBox1 "Continue Locking When System Start"
};

// The page's "Lock ": the linked pass when asked, the Autorun.inf pass, the
// lock button disabled, then `Lock` and `LockLinked` stored. A settings
// write that fails throws RegistryError after the locks are taken and the
// button is disabled.
void LockCommand(System& system, ProgramState& state, const LockOptions& options,
                 EventList* events);

// The page's "UnLock": ReleaseAllLocks, the line "Files Unlocked ." and the
// lock button enabled. The stored options are not changed.
void UnlockCommand(System& system, ProgramState& state, EventList* events);

// The start-up relock from the stored options: linked files first, then the
// Autorun.inf files, which also disables the lock button. Writes no lines.
void RelockAtStart(System& system, ProgramState& state, bool lock, bool lockLinked);

} // namespace rs
