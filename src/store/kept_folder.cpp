/*
 * Decides whether a file lies in a folder the store keeps: the Windows folder, or the program's
 * folder, narrowed to the program file and backup root when that folder is a drive root.
 */
#include "store/kept_folder.h"

#include "core/utf.h"

namespace rs {
namespace {

// True when `path` is `folder` or lies below it; both full paths.
bool IsAtOrBelow(const Path& path, const Path& folder) {
    if (folder.empty() || path.empty()) return false;
    std::string f = FoldCase(folder);
    while (f.size() > 3 && f.back() == '\\') f.pop_back();
    const std::string p = FoldCase(path);
    if (p == f) return true;
    const std::string prefix = f.back() == '\\' ? f : f + '\\';
    return p.starts_with(prefix);
}

bool IsDriveRoot(const Path& folder) { return folder.size() == 3 && folder[1] == ':' && folder[2] == '\\'; }

} // namespace

bool InKeptFolder(System& system, const ProgramState& state, const Path& file) {
    const Path full = system.FullPathOf(file);
    // A path that cannot be made full counts as kept.
    if (full.empty()) return true; // what cannot be placed is not deleted
    const Path windows = system.FullPathOf(system.WindowsFolder());
    if (IsAtOrBelow(full, windows)) return true;
    const std::size_t slash = state.programPath.rfind('\\');
    if (slash == Path::npos) return false;
    const Path programFolder = system.FullPathOf(state.programPath.substr(0, slash + 1));
    // From a drive root the whole drive would be kept; only the program file and the backup root
    // are spared then.
    if (!IsDriveRoot(programFolder)) return IsAtOrBelow(full, programFolder);
    return IsAtOrBelow(full, system.FullPathOf(state.programPath)) ||
           IsAtOrBelow(full, system.FullPathOf(state.backupRoot));
}

} // namespace rs
