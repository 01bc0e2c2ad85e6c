// Finds the programs an Autorun.inf launches (its linked files).
//
// The file is not parsed as sections and keys: each line is taken as raw
// bytes, and anything of the shape "text = name ending in an executable
// extension" yields a candidate, in any section and under any key.
#pragma once

#include <array>
#include <functional>
#include <string_view>

#include "autorun/byte_scan.h"
#include "core/pacer.h"
#include "platform/system.h"

namespace rs {

// Executable extensions, each written backwards, in the fixed order in
// which a line is searched. Stored backwards because the search runs on the
// reversed line: the first place an entry occurs there is the last place
// the extension occurs in the line.
inline constexpr std::array<std::string_view, 15> ReversedExtensions = {
    "exe.", "dmc.", "moc.", "tab.", "raj.", "sj.",  "ism.", "fip.",
    "ger.", "rcs.", "knl.", "ebv.", "sbv.", "fsw.", "hsw.",
};

// Called with a candidate path (root + name cut from the line, lower case)
// at which a file exists at the moment it is reached.
using LinkedFileVisit = std::function<void(const Path& candidate)>;

// Reads `autorunPath` and calls `visit` for each linked file in visiting
// order: lines in file order, extensions in table order within a line, at
// most one candidate per extension per line. A file that cannot be opened
// yields nothing. The file is closed when this returns.
void FindLinkedFiles(System& system, const Path& root, const Path& autorunPath,
                     const LinkedFileVisit& visit);

// How a paced read ended: at the end of the file (or at a read failure,
// which ends the reading there too), or cancelled by the pacer part way.
enum class ReadEnd { AtEnd, Cancelled };

// The same, paced: `pacer` (null reads straight through) is told of the
// read and asked after every chunk whether to go on. When it says no, the
// reading ends as at the end of the file (the visits made stand, the last
// line read is searched as the last line) and the result says so, for the
// caller to leave the file as it is.
ReadEnd FindLinkedFiles(System& system, const Path& root, const Path& autorunPath,
                        const LinkedFileVisit& visit, ReadPacer* pacer);

// The same with the scan of each block chosen by the caller (the tests run
// every scan this build has; they must all give the same visits). A scan
// the processor cannot run is replaced by one it can.
void FindLinkedFiles(System& system, const Path& root, const Path& autorunPath,
                     const LinkedFileVisit& visit, ByteScan scan);
ReadEnd FindLinkedFiles(System& system, const Path& root, const Path& autorunPath,
                        const LinkedFileVisit& visit, ByteScan scan, ReadPacer* pacer);

} // namespace rs
