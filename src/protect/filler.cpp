/*
 * Builds and launches a hidden fsutil command that creates one file as large as the drive's free
 * space, measured just before the launch.
 */
#include "protect/filler.h"

namespace rs {

std::string FillCommandLine(char letter, const std::string& fileName, std::int64_t freeBytes) {
    return "fsutil file createnew \"" + std::string(1, letter) + ":\\" + fileName + "\" " +
           std::to_string(freeBytes);
}

void FillFreeSpace(System& system, int driveNumber, const std::string& fileName) {
    if (driveNumber < 1 || driveNumber > 26) return;
    // Adding 64 turns 1 into 'A' and 26 into 'Z'; for example, 5 gives 'E'.
    const char letter = static_cast<char>(driveNumber + 64);
    const std::int64_t freeBytes = system.FreeBytes(std::string(1, letter) + ":\\");
    system.Launch(FillCommandLine(letter, fileName, freeBytes), kShowHide);
}

} // namespace rs
