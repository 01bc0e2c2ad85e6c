// The linked files of one Autorun.inf for a caller that removes, copies or
// empties them: the file is read whole first, paced by the program state's
// pacer, and only then is anything done, so a read the person cancels
// leaves every file of the drive as it was.
#pragma once

#include "autorun/reader.h"
#include "core/state.h"

namespace rs {

// Reads `autorunPath` through state.readPacer, then calls `visit` for each
// linked file in the reader's visiting order, each at a moment a file
// exists under its name: what an earlier visit did (a deletion) is in
// effect when the next is reached, as it is within the reader. Visits
// nothing and returns ReadEnd::Cancelled when the read was cancelled.
//
// A file can name one program any number of times; past kMaxListedVisits
// visits, only names not listed yet are added, so a padded file of many GB
// costs the names it holds, not its lines.
ReadEnd VisitLinkedFiles(System& system, const ProgramState& state, const Path& root,
                         const Path& autorunPath, const LinkedFileVisit& visit);

inline constexpr std::size_t kMaxListedVisits = 4096;

// "Reading Cancelled, File Kept : " + path: the line of a caller that writes
// lines, when the person stopped the read of `path` and nothing was done.
std::string ReadingCancelledLine(const Path& path);

} // namespace rs
