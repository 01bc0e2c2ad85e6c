// The shortcut-worm scanner: finds the shortcuts a stick worm puts in a
// drive's root in place of the files and folders it hid, the payloads they
// start, and undoes the trick: the shortcuts and payloads go through the
// backup store, and the hidden items come back into view.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/state.h"
#include "platform/system.h"
#include "shortcut/shell_link.h"

namespace rs {

// The programs a worm shortcut starts its payload with, by file name
// without ".exe", lower case.
inline constexpr std::string_view kStarterPrograms[] = {
    "cmd", "wscript", "cscript", "mshta", "rundll32", "powershell",
};

// What a shortcut may start directly from the drive and still be a worm
// (a program or a script); a shortcut to a document there is not one.
inline constexpr std::string_view kRunnableExtensions[] = {
    ".exe", ".com", ".scr", ".pif", ".bat", ".cmd", ".vbs", ".vbe", ".js",  ".jse",
    ".wsf", ".wsh", ".hta", ".dll", ".cpl", ".ps1", ".lnk", ".msi", ".jar",
};

// Root items unhiding never touches: the protection folder and the
// system's own folders, compared without case.
inline constexpr std::string_view kUntouchedRootItems[] = {
    "Autorun.inf",
    "System Volume Information",
    "$RECYCLE.BIN",
    "RECYCLER",
};

// A folder name a worm hides the user's items in: only spaces, no-break
// spaces (0xA0) and bytes that print nothing.
bool IsBlankName(std::string_view name);

// One file or folder of a scanned folder, as one listing gave it.
struct ListedItem {
    std::string name;
    std::uint32_t attributes = 0;
};

// The drive root as one listing (hidden and system files included) gave
// it, and the folders with blank names in it, each listed once.
struct RootView {
    Path root; // "e:\"
    std::vector<ListedItem> items;
    struct BlankFolder {
        std::string name;
        std::vector<ListedItem> items;
    };
    std::vector<BlankFolder> blankFolders;
};
RootView ViewRoot(System& system, const Path& root);

// A worm shortcut and what it stands for.
struct WormShortcut {
    Path shortcut;             // e:\Photos.lnk
    std::string command;       // the target, a space and the arguments
    std::vector<Path> payloads; // files of the drive it names, in order
    Path standsFor;            // the hidden item of its name; empty when none
};

// Judges one shortcut of `view`'s root. A worm's shortcut starts one of the
// starter programs, or a program or script of the same drive that is hidden
// or stands for a hidden item, and names at least one file of the drive
// other than the item it stands for. nullopt for any other shortcut.
std::optional<WormShortcut> JudgeShortcut(System& system, const RootView& view,
                                          const std::string& shortcutName, const ShellLink& link);

// The page's choices.
struct ShortcutScanOptions {
    bool onlySearch = true;
    bool makeBackup = true;
    bool unhideItems = false;
    // The drive letter to scan; 0 scans every removable drive of c: to z:.
    char drive = 0;
};

// The letters of the drive combo: every drive the system lists, c to z,
// lower case.
std::vector<char> PresentDrives(System& system);

// Scans the roots the options name. Reports each worm shortcut and its
// payloads; unless only search is on, takes out the shortcuts and the
// payloads through the store (a copy first when asked for, journaled as
// "shortcut scanner"; a file whose copy failed is kept) and, when asked,
// brings the hidden items of a drive where a worm was found back into view.
void ScanShortcutWorms(System& system, ProgramState& state, const ShortcutScanOptions& options,
                       EventList* events);

} // namespace rs
