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
#include "store/payload.h"

namespace rs {

// How a starter program is told which file to run.
enum class PayloadWay {
    Interpreter, // cmd: its commands after /c, /k or /r, read as it reads them
    FirstFile,   // script hosts, mshta, hh, control: the first word that is no switch
    OpensProgram, // explorer: the program or script it is given
    RunsCommand, // conhost: the command line after its switches
    Rundll32,    // rundll32 file,Entry (and what the shell's entries open)
    Regsvr32,    // regsvr32 [/s] [/i:file or URL] file
    PowerShell,  // -File, -Command or a bare command
    Msiexec,     // /i, /package or /q and a package or URL (-IHTTP://... glued too)
    Forfiles,    // /c "command"
    Pcalua,      // -a program [-c arguments]
    Odbcconf,    // /a {REGSVR file} or -f response file
    Java,        // -jar file, -cp file
};

// The programs a worm shortcut starts its payload with, by file name
// without ".exe", lower case, each with how it names its payload.
struct StarterProgram {
    std::string_view name;
    PayloadWay way;
};
inline constexpr StarterProgram kStarterPrograms[] = {
    {"cmd", PayloadWay::Interpreter},       {"wscript", PayloadWay::FirstFile},
    {"cscript", PayloadWay::FirstFile},     {"mshta", PayloadWay::FirstFile},
    {"hh", PayloadWay::FirstFile},          {"control", PayloadWay::FirstFile},
    {"explorer", PayloadWay::OpensProgram}, {"conhost", PayloadWay::RunsCommand},
    {"rundll32", PayloadWay::Rundll32},     {"regsvr32", PayloadWay::Regsvr32},
    {"powershell", PayloadWay::PowerShell}, {"pwsh", PayloadWay::PowerShell},
    {"msiexec", PayloadWay::Msiexec},       {"forfiles", PayloadWay::Forfiles},
    {"pcalua", PayloadWay::Pcalua},         {"odbcconf", PayloadWay::Odbcconf},
    {"java", PayloadWay::Java},             {"javaw", PayloadWay::Java},
};

// How deep the scan goes below a root, and how many entries of one drive
// it lists at most; past either it writes where it stopped.
inline constexpr int kMostScanDepth = 16;
inline constexpr std::size_t kMostScanEntries = 100000;
// The arguments the shell's Properties box shows; text that whitespace
// pushes beyond it is hidden from the person looking.
inline constexpr std::size_t kShownArgumentChars = 260;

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

// A drive's folders as one bounded walk listed them (hidden and system
// files included), each folder once: the root first, then every folder
// below it down to `maxDepth` levels, links not entered. `items` and
// `blankFolders` are the root's own entries and its folders with blank
// names, as the unhiding needs them.
struct RootView {
    Path root; // "e:"
    bool removable = false;
    std::vector<ListedItem> items;
    struct BlankFolder {
        std::string name;
        std::uint32_t attributes = 0; // the folder's own, as the root's listing gave them
        std::vector<ListedItem> items;
    };
    std::vector<BlankFolder> blankFolders;
    struct Folder {
        std::string relative; // below the root, "" for the root itself, "a\b"
        std::uint32_t attributes = 0;
        bool hiddenBlankInside = false; // a hidden folder with a blank name stands in it
        std::vector<ListedItem> items;
    };
    // Every folder listed, the root first; the root's entries are in
    // `items`, not repeated in its Folder.
    std::vector<Folder> folders;
    // Where the walk stopped at its bounds (the first folder not listed, or
    // the folder whose listing reached the entry bound); empty when it
    // listed everything.
    Path stoppedAt;
    // Folders of the root that pass for the Recycle Bin: RECYCLER.BIN,
    // RECYCLER or $RECYCLE.BIN holding a program or a library of its own,
    // or any folder whose desktop.ini gives the Recycle Bin's class. Only
    // on a removable drive.
    std::vector<Path> recycleLookAlikes;
};
RootView ViewRoot(System& system, const Path& root, int maxDepth = kMostScanDepth);

// A worm shortcut and what it stands for.
struct WormShortcut {
    Path shortcut;             // e:\Photos.lnk
    std::string command;       // the target, a space and the arguments
    std::vector<Path> payloads; // files of the drive it runs, in order
    Path standsFor;            // the hidden item of its name; empty when none
    std::uint32_t standsForAttributes = 0;
    std::vector<std::string> remote; // URLs and network paths it hands a starter
    bool paddedArguments = false;    // whitespace pushes text past what the shell shows
    bool targetMismatch = false;     // its target fields name different files
};

// The line the scanner writes for a worm shortcut: "Shortcut Worm Found : "
// + the shortcut + "  - Starts : " + the command, then "  - Padded
// Arguments" and "  - Target Mismatch" where they apply.
std::string WormLine(const WormShortcut& worm);

// The files of the drive a shortcut of the root runs, through each of its
// target fields (variables expanded): its target when that is a program or
// script of the drive, and the file each starter program is told to run
// (kStarterPrograms says how). For the command interpreter, the programs
// and scripts its commands start (after /c, /k or /r, after start and
// call, and after &, &&, || and |) and a file it reads its commands from,
// never a word of rem or echo nor an output redirection's file. A script
// host's file is one whatever its ending. A document nothing is told to run
// and a file off the drive are never one; a program of the drive brings
// nothing beside it here (that is the judgement's).
std::vector<Path> PayloadsOf(System& system, const RootView& view, const ShellLink& link);

// Whether the arguments hand text beyond kShownArgumentChars characters
// behind a run of two or more whitespace characters.
bool PaddedArguments(std::string_view arguments);

// The root and first level of a removable drive judged for worm
// shortcuts, as the monitor does once when it arrives: only search, bounded
// like every scan; one listing of each folder and one read of each
// shortcut, the drive's type not asked again.
std::vector<WormShortcut> JudgeArrival(System& system, const Path& root);

// Judges one shortcut of `view`'s root (`shortcutName` may name one in a
// folder below it, "a\\b.lnk"). A shortcut is a worm's when it runs
// at least one payload other than the item it stands for (or, on a
// removable drive, hands a starter a web address or share), and carries a
// worm's mark: it stands for a hidden item of its own name in its folder
// (or, in the root, one in a blank-named folder), lies beside a hidden
// blank-named folder, a file it runs is hidden or lies in a hidden,
// blank-named or Recycle-Bin-look-alike folder, its arguments are padded,
// its target fields disagree, or it hands a starter a web address or share
// on a removable drive. A program of the drive it runs brings the .dll,
// .dat and .bin files of its folder as payloads. nullopt for any other
// shortcut: a visible shortcut to a visible program or script of the stick
// is the user's own.
std::optional<WormShortcut> JudgeShortcut(System& system, const RootView& view,
                                          const std::string& shortcutName, const ShellLink& link);

// The page's choices.
struct ShortcutScanOptions {
    bool onlySearch = true;
    bool makeBackup = true;
    bool unhideItems = false;
    // The drive letter to scan; 0 scans every removable drive of c: to z:.
    char drive = 0;
    // Names the copies of a payload on this PC; none looked for when null.
    PcCopyFinder* pcCopies = nullptr;
};

// The letters of the drive combo: every drive the system lists, c to z,
// lower case.
std::vector<char> PresentDrives(System& system);

// Scans the drives the options name, every folder to kMostScanDepth and
// kMostScanEntries ("Scan Stopped At : " + the folder where the bounds
// stopped it), and says each Recycle Bin look-alike. Reports each worm
// shortcut (WormLine) and its payloads; unless only search is on, takes out the shortcuts and the
// payloads through the store (a copy first when asked for, journaled as
// "shortcut scanner"; a file whose copy failed is kept) and, when asked,
// brings back what a worm hid: the items its shortcuts stand for and the
// contents of the blank-named folders, each move and attribute change
// journaled so the restore page can undo it. Every other hidden item stays
// hidden. Each payload is read once before anything is done to it
// (store/payload.h): its "Payload Found : " line adds PayloadWords and its
// journal line the digest and the answer; each copy `pcCopies` names
// follows as "Also On This PC : " + path and is taken out with it through
// the store ("Payload Deleted : " + path), in one journal group. Every act on a path of the drive goes through OnItsDrive: a
// shortcut, payload or folder that is a link, or lies through one, is
// reported as "Link Not Followed" and left as it is.
void ScanShortcutWorms(System& system, ProgramState& state, const ShortcutScanOptions& options,
                       EventList* events);

} // namespace rs
