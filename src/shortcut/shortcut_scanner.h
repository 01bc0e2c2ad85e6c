// The shortcut-worm scanner: finds the shortcuts a stick worm puts in a
// drive's root in place of the files and folders it hid, the payloads they
// start, and undoes the trick: the shortcuts and payloads go through the
// backup store, and the hidden items come back into view.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/blank_name.h"
#include "core/state.h"
#include "platform/system.h"
#include "shortcut/shell_link.h"

namespace rs {

// The programs a worm shortcut starts its payload with, by file name
// without ".exe", lower case: the command interpreter, the script hosts,
// and the programs that run a file they are given.
inline constexpr std::string_view kStarterPrograms[] = {
    "cmd", "wscript", "cscript", "mshta", "rundll32", "regsvr32", "powershell", "pwsh",
};

// What a shortcut or the command interpreter may start from the drive as a
// payload (a program or a script); a document there is opened, not run.
inline constexpr std::string_view kRunnableExtensions[] = {
    ".exe", ".com", ".scr", ".pif", ".bat", ".cmd", ".vbs", ".vbe", ".js",  ".jse",
    ".wsf", ".wsh", ".hta", ".dll", ".cpl", ".ps1", ".lnk", ".msi", ".jar",
};

// Items unhiding never touches, compared without case: the protection
// folder and the system's own folders, and the files a folder keeps hidden
// for itself.
inline constexpr std::string_view kUntouchedRootItems[] = {
    "Autorun.inf",
    "System Volume Information",
    "$RECYCLE.BIN",
    "RECYCLER",
    "desktop.ini",
    "Thumbs.db",
};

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
        std::uint32_t attributes = 0; // the folder's own, as the root's listing gave them
        std::vector<ListedItem> items;
    };
    std::vector<BlankFolder> blankFolders;
};
RootView ViewRoot(System& system, const Path& root);

// A worm shortcut and what it stands for.
struct WormShortcut {
    Path shortcut;             // e:\Photos.lnk
    std::string command;       // the target, a space and the arguments
    std::vector<Path> payloads; // files of the drive it runs, in order
    Path standsFor;            // the hidden item of its name; empty when none
};

// The files of the drive a shortcut runs: its target when that is a program
// or script of the drive, and the file each starter program is told to run.
// For the command interpreter, the programs and scripts its commands start
// (after /c, /k or /r, after start and call, and after &, &&, || and |),
// never a word of rem or echo nor a redirection's file; for a script host,
// mshta, rundll32, regsvr32 and powershell, the file they are given. A
// document nothing is told to run and a file off the drive are never one.
std::vector<Path> PayloadsOf(System& system, const RootView& view, const ShellLink& link);

// Judges one shortcut of `view`'s root. A shortcut is a worm's when it runs
// at least one payload other than the item it stands for, and carries a
// worm's mark: it stands for a hidden item of its own name (or one in a
// blank-named folder), lies beside a hidden blank-named folder, or a file
// it runs is hidden or lies in a hidden or blank-named folder. nullopt for
// any other shortcut: a visible shortcut to a visible program or script of
// the stick is the user's own.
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
// brings back what a worm hid: the items its shortcuts stand for and the
// contents of the blank-named folders, each move and attribute change
// journaled so the restore page can undo it. Every other hidden item stays
// hidden. Every act on a path of the drive goes through OnItsDrive: a
// shortcut, payload or folder that is a link, or lies through one, is
// reported as "Link Not Followed" and left as it is.
void ScanShortcutWorms(System& system, ProgramState& state, const ShortcutScanOptions& options,
                       EventList* events);

} // namespace rs
