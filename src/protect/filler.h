// The free-space filler: one file that takes up all the space the user may
// still write on a drive, so nothing new (an Autorun.inf above all) fits.
#pragma once

#include <cstdint>
#include <string>

#include "platform/system.h"

namespace rs {

// Starts "fsutil file createnew "<letter>:\<name>" <free bytes>" hidden and
// never waits for it. The path is quoted, so a name with a space works.
// `driveNumber` is 1 for A to 26 for Z; any other (no drive selected)
// starts nothing. The free space is measured once, before the start (-1
// when the drive cannot be asked).
void FillFreeSpace(System& system, int driveNumber, const std::string& fileName);

// The command line FillFreeSpace starts.
std::string FillCommandLine(char letter, const std::string& fileName, std::int64_t freeBytes);

} // namespace rs
