/*
 * Gives every dropped path normal attributes, in order, ignoring each result.
 */
#include "repair/file_attributes.h"

namespace rs {

void FilesDropped(System& system, const std::vector<Path>& paths) {
    for (const Path& path : paths) system.SetAttributes(path, kAttrNormal);
}

} // namespace rs
