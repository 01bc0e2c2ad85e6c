/*
 * Finds a path's drive root and runs the caller's act only when the system reports the item on
 * that drive.
 */
#include "store/drive_rule.h"

#include "core/text.h"

namespace rs {

Path DriveRootOf(const Path& path) {
    if (path.size() < 3 || path[1] != ':' || (path[2] != '\\' && path[2] != '/')) return {};
    const char letter = LowerChar(path[0]);
    if (letter < 'a' || letter > 'z') return {};
    return Path{letter, ':', '\\'};
}

Reach OnItsDrive(System& system, const Path& path, EventList* events,
                 const std::function<void()>& act) {
    const Path root = DriveRootOf(path);
    // A path without a drive letter is never checked on disk: it counts as unreachable, gets no
    // line and no act.
    const Reach reach = root.empty() ? Reach::Unreachable : system.ItemOnDrive(root, path, act);
    if ((reach == Reach::Link || reach == Reach::OffDrive) && events != nullptr)
        events->Add(kLinkNotFollowed + path);
    return reach;
}

} // namespace rs
