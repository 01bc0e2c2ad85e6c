// The attribute fixer: items dropped on its page get normal attributes.
#pragma once

#include <string>
#include <vector>

#include "platform/system.h"

namespace rs {

// Sets each dropped item's attributes to normal, in order, clearing
// read-only, hidden, system and archive; a folder stays a folder and what
// it holds keeps its attributes. Failures are passed over; nothing is
// shown. The paths come whole: a path too long for the system is refused
// by it rather than cut to name another item.
void FilesDropped(System& system, const std::vector<Path>& paths);

} // namespace rs
