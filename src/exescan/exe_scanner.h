// The disguised-executable scanner: finds programs that pose as folders
// (Photos.exe beside the folder Photos) directly inside the scanned
// directories, and reports, backs up, deletes them and shows the folder
// again, as the page's options say.
#pragma once

#include <cstdint>
#include <string>

#include "core/state.h"
#include "platform/system.h"

namespace rs {

// The page's spin edit: 0 to 99999 KB; text that is not a number reads as 0.
inline constexpr int kMaxSizeLimitKb = 99999;
int SizeLimitFromText(const std::string& text);

// The eight arguments, in the page's order. `sizeLimit` is in bytes (the
// spin edit's value times 1024).
struct ExeScanOptions {
    bool onlySearch = false;
    bool makeBackup = false;
    bool limitSize = true;
    std::int32_t sizeLimit = 1000 * 1024;
    bool unhideFolder = true;
    bool rootsOnly = true;
    std::string directory{}; // used when rootsOnly is false, as typed
};

// Scans the roots c:\ to z:\ (no drive-type test; A and B never) or the one
// directory given. For each folder F = P + N directly inside, with E = F +
// ".exe" a file: only search reports it with its size in KB; a size limit
// passes over one not smaller than the limit; otherwise it is backed up
// (through the store: a copy that fails keeps it, and so does a file of
// Windows or of the program's folder), deleted, and the folder's attributes
// are cleared when asked. Lines go to `events`.
void ScanDisguisedExecutables(System& system, ProgramState& state, const ExeScanOptions& options,
                              EventList* events);

} // namespace rs
