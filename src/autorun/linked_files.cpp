#include "autorun/linked_files.h"

#include <string>
#include <unordered_set>
#include <vector>

namespace rs {

ReadEnd VisitLinkedFiles(System& system, const ProgramState& state, const Path& root,
                         const Path& autorunPath, const LinkedFileVisit& visit) {
    std::vector<Path> visits;
    std::unordered_set<Path> listed; // filled once the list is long
    const ReadEnd end = FindLinkedFiles(
        system, root, autorunPath,
        [&](const Path& linked) {
            if (visits.size() < kMaxListedVisits) {
                visits.push_back(linked);
                return;
            }
            if (listed.empty()) listed.insert(visits.begin(), visits.end());
            if (listed.insert(linked).second) visits.push_back(linked);
        },
        state.readPacer);
    if (end == ReadEnd::Cancelled) return end;
    for (const Path& linked : visits) {
        // Tested again now: an earlier visit, or a timer tick during one of
        // its message boxes, may have taken it away.
        if (system.FileExists(linked)) visit(linked);
    }
    return end;
}

std::string ReadingCancelledLine(const Path& path) { return "Reading Cancelled, File Kept : " + path; }

} // namespace rs
