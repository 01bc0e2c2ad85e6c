/*
 * PickerDirectory normalises a path to backslashes with no trailing one except on a drive root,
 * and BuildDirectoryTree splits that normalised path into steps from the root. Each step goes one
 * level deeper than the last. The folders directly inside the directory are then read through
 * System::ListDirectory and appended, sorted by lowered name, one level below the last step.
 */
#include "exescan/directory_tree.h"

#include <algorithm>

#include "core/text.h"

namespace rs {

Path PickerDirectory(const Path& directory) {
    Path path = directory;
    for (char& c : path)
        if (c == '/') c = '\\';
    while (path.size() > 3 && path.back() == '\\') path.pop_back();
    // A bare drive such as "C:" gains its root backslash here.
    if (path.size() == 2 && path[1] == ':') path += '\\';
    return path;
}

DirectoryTree BuildDirectoryTree(System& system, const Path& directory) {
    DirectoryTree tree;
    const Path current = PickerDirectory(directory);
    // Anything shorter than a drive root, such as an empty path, gives a tree with no items.
    if (current.size() < 3) return tree;
    // The steps: "C:\", then each name below it.
    Path walked = current.substr(0, 3);
    tree.items.push_back({walked, 0, walked});
    std::size_t start = 3;
    while (start < current.size()) {
        std::size_t end = current.find('\\', start);
        if (end == Path::npos) end = current.size();
        const std::string name = current.substr(start, end - start);
        // The root already ends in a backslash, so only later steps need one: "C:\Tools\Bin" gives
        // "C:\" (depth 0), "Tools" at "C:\Tools" (1), "Bin" at "C:\Tools\Bin" (2).
        walked = walked.back() == '\\' ? walked + name : walked + "\\" + name;
        tree.items.push_back({name, static_cast<int>(tree.items.size()), walked});
        start = end + 1;
    }
    // The last step is the directory itself, so that is the line the picker selects.
    tree.current = static_cast<int>(tree.items.size()) - 1;
    std::vector<std::string> folders;
    const Path pattern = current.back() == '\\' ? current + "*" : current + "\\*";
    system.ListDirectory(pattern, [&folders](const DirEntry& entry) {
        if ((entry.attributes & kAttrDirectory) && entry.name != "." && entry.name != "..")
            folders.push_back(entry.name);
        return true;
    });
    std::sort(folders.begin(), folders.end(),
              [](const std::string& a, const std::string& b) { return Lowered(a) < Lowered(b); });
    // Folders sit one level below the last step; inside "C:\Tools\Bin" they get depth 3.
    const int depth = static_cast<int>(tree.items.size());
    for (const std::string& name : folders) {
        tree.items.push_back(
            {name, depth, current.back() == '\\' ? current + name : current + "\\" + name});
    }
    return tree;
}

} // namespace rs
