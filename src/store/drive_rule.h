// The drive rule: a path that comes from a drive's contents (a name in an
// Autorun.inf, a shortcut's target or arguments, an item met in a listing)
// is copied, emptied, held, moved, changed or deleted only where it stays
// on the drive it was found on. No step of it below the drive's root may be
// a reparse point (junction, symbolic link, mount point), and the item must
// really lie on that drive; otherwise the line "Link Not Followed : " + path
// is written and nothing is touched, the link itself included.
//
// Every road that removes or changes something a drive holds goes through
// OnItsDrive, so a worm that lays a link on its stick into the user's
// profile or the Windows folder cannot turn the program against them.
#pragma once

#include <functional>
#include <string>

#include "core/state.h"
#include "platform/system.h"

namespace rs {

inline constexpr const char* kLinkNotFollowed = "Link Not Followed : ";

// The root of an absolute path's drive ("E:\x\y" -> "e:\"), "" when the
// path does not start with a drive letter, ":" and "\".
Path DriveRootOf(const Path& path);

// Runs `act` only when `path` stays on its own drive, while it is held so
// (System::ItemOnDrive). A link, or an item that lies on another drive,
// gets "Link Not Followed : " + path and no act; a missing item gets no line
// and no act. Returns what the check found.
Reach OnItsDrive(System& system, const Path& path, EventList* events,
                 const std::function<void()>& act);

} // namespace rs
