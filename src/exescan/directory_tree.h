// The directory picker's list: the current directory's path from its
// drive root down, one line a step, and then the folders inside it.
#pragma once

#include <string>
#include <vector>

#include "platform/system.h"

namespace rs {

struct DirectoryItem {
    std::string text; // the step's name ("C:\" for the root)
    int depth = 0;    // 0 for the root
    Path path;        // the full path the line stands for
};

struct DirectoryTree {
    std::vector<DirectoryItem> items;
    int current = 0; // the line of the current directory
};

// `directory` as the picker shows it: a full path without a trailing
// backslash, but a drive root keeps its own ("C:\").
Path PickerDirectory(const Path& directory);

// The lines for `directory`: its steps from the root, then its folders
// (hidden ones too, "." and ".." left out) sorted without regard to case.
DirectoryTree BuildDirectoryTree(System& system, const Path& directory);

} // namespace rs
