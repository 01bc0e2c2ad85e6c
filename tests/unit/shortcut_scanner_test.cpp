#include "shortcut/shortcut_scanner.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "autorun/backup.h"
#include "autorun/journal.h"
#include "autorun/restore.h"
#include "fake_system.h"
#include "shell_link_builder.h"

namespace rs {
namespace {

using test::BuildShellLink;
using test::FakeSystem;
using test::LinkParts;
using test::Op;

struct Lines : EventList {
    void Add(const std::string& line) override { lines.push_back(line); }
    std::vector<std::string> lines;
};

std::vector<JournalEntry> Journal(System& system, const Path& backupRoot) {
    std::string text;
    ReadJournal(system, JournalPath(backupRoot), text);
    return ParseJournal(text);
}

constexpr std::uint32_t kHiddenSystem = kAttrHidden | kAttrSystem;
const std::string kCmd = "C:\\Windows\\System32\\cmd.exe";
const std::string kBlank = "\xA0"; // the folder name a worm hides things in

// Removable drive e: as a shortcut worm leaves it: the folder Photos hidden
// in the root, the folder Music and the file notes.txt moved into a hidden
// folder named with a no-break space, a shortcut in place of each, and the
// hidden payload x.vbs that each shortcut starts before it opens the item.
class ShortcutWorm : public ::testing::Test {
protected:
    ShortcutWorm() {
        state.programPath = system.ProgramPath();
        state.backupRoot = BackupRootFor(state.programPath);
        CreateBackupTree(system, state.backupRoot);
        system.AddDrive('e', kDriveRemovable);
        // Contents first: adding a file gives its folder plain attributes.
        system.AddFile("e:\\Photos\\a.jpg", "jpg");
        system.AddFolder("e:\\Photos", kHiddenSystem);
        system.AddFile("e:\\" + kBlank + "\\Music\\song.mp3", "mp3");
        system.AddFile("e:\\" + kBlank + "\\notes.txt", "notes");
        system.AddFolder("e:\\" + kBlank, kHiddenSystem);
        system.AddFile("e:\\x.vbs", "payload", kHiddenSystem | kAttrReadOnly);
        Shortcut("e:\\Photos.lnk", "/c start x.vbs&start explorer Photos&exit");
        Shortcut("e:\\Music.lnk", "/c start x.vbs&start explorer \"" + kBlank + "\\Music\"&exit");
        Shortcut("e:\\notes.txt.lnk", "/c start x.vbs&start \"\" \"" + kBlank + "\\notes.txt\"&exit");
    }
    void Shortcut(const Path& path, const std::string& arguments, const std::string& target = kCmd) {
        system.AddFile(path, BuildShellLink({.localPath = target, .arguments = arguments}));
    }
    void Scan(const ShortcutScanOptions& options) { ScanShortcutWorms(system, state, options, &events); }

    FakeSystem system;
    ProgramState state;
    Lines events;
};

const std::vector<std::string> kFoundLines = {
    "Shortcut Worm Found : e:\\Photos.lnk  - Starts : " + kCmd + " /c start x.vbs&start explorer Photos&exit",
    "Payload Found : e:\\x.vbs",
    "Shortcut Worm Found : e:\\Music.lnk  - Starts : " + kCmd + " /c start x.vbs&start explorer \"" + kBlank +
        "\\Music\"&exit",
    "Shortcut Worm Found : e:\\notes.txt.lnk  - Starts : " + kCmd + " /c start x.vbs&start \"\" \"" + kBlank +
        "\\notes.txt\"&exit",
};

TEST_F(ShortcutWorm, OnlySearchReportsEachShortcutAndItsPayloadOnceAndChangesNothing) {
    const auto before = system.Tree("e:\\");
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
    const std::vector<std::string> unhidden(events.lines.begin() + std::min<std::size_t>(8, events.lines.size()),
                                            events.lines.end());
    events.lines.resize(std::min<std::size_t>(8, events.lines.size()));
    EXPECT_EQ(events.lines, expected);
    EXPECT_EQ(unhidden, (std::vector<std::string>{"Item Unhidden : e:\\Photos", "Item Unhidden : e:\\Music",
                                                  "Item Unhidden : e:\\notes.txt"}));

    EXPECT_EQ(system.Tree("e:\\"), (std::vector<std::string>{
                                       "e:\\Music", "e:\\Music\\song.mp3", "e:\\Photos", "e:\\Photos\\a.jpg",
                                       "e:\\notes.txt"}));
    EXPECT_EQ(system.AttributesOf("e:\\Photos") & kHiddenSystem, 0u);

    const auto journal = Journal(system, state.backupRoot);
    ASSERT_EQ(journal.size(), 4u);
    for (const JournalEntry& entry : journal) {
        EXPECT_EQ(entry.operation, "shortcut scanner");
        EXPECT_EQ(entry.fate, "deleted");
        EXPECT_TRUE(system.FileExists(entry.copy)) << entry.copy;
    }
    EXPECT_EQ(journal[1].original, "e:\\x.vbs");
    EXPECT_EQ(system.Contents(journal[1].copy), "payload");
}

TEST_F(ShortcutWorm, ARestoreBringsARemovedShortcutBack) {
    Scan({.onlySearch = false, .makeBackup = true, .unhideItems = true});
    const auto journal = Journal(system, state.backupRoot);
    ASSERT_FALSE(journal.empty());
    const std::string shortcut = BuildShellLink({.localPath = kCmd, .arguments = "/c start x.vbs&start explorer Photos&exit"});
    system.answers.push_back(true);
    RestoreFiles(system, state, {journal[0]}, nullptr);
    EXPECT_EQ(system.Contents("e:\\Photos.lnk"), shortcut);
}

TEST_F(ShortcutWorm, ACopyThatFailsKeepsTheFileAndSaysSo) {
    system.Fail(Op::CopyFileNew);
    Scan({.onlySearch = false, .makeBackup = true, .unhideItems = false});
    EXPECT_EQ(events.lines, (std::vector<std::string>{
                                kFoundLines[0], kFoundLines[1], "BackUp Failed, File Kept : e:\\Photos.lnk",
                                "BackUp Failed, File Kept : e:\\x.vbs", kFoundLines[2],
                                "BackUp Failed, File Kept : e:\\Music.lnk", kFoundLines[3],
                                "BackUp Failed, File Kept : e:\\notes.txt.lnk"}));
    EXPECT_TRUE(system.Exists("e:\\Photos.lnk"));
    EXPECT_TRUE(system.Exists("e:\\x.vbs"));
    const auto journal = Journal(system, state.backupRoot);
    ASSERT_EQ(journal.size(), 4u);
    EXPECT_EQ(journal[0].fate, "kept, copy failed");
}

TEST_F(ShortcutWorm, UnhidingLeavesAnItemInTheHiddenFolderWhoseNameStandsInTheRoot) {
    system.AddFile("e:\\notes.txt", "the user's newer notes");
    Scan({.onlySearch = false, .makeBackup = true, .unhideItems = true});
    EXPECT_EQ(system.Contents("e:\\notes.txt"), "the user's newer notes");
    EXPECT_EQ(system.Contents("e:\\" + kBlank + "\\notes.txt"), "notes");
    EXPECT_TRUE(system.IsFolder("e:\\Music"));
    // What is left of the hidden folder is shown, so the user finds it.
    EXPECT_EQ(system.AttributesOf("e:\\" + kBlank) & kHiddenSystem, 0u);
}

TEST_F(ShortcutWorm, UnhidingNeverTouchesTheProtectionFolderNorTheSystemsFolders) {
    const char* kept[] = {"e:\\Autorun.inf", "e:\\System Volume Information", "e:\\$RECYCLE.BIN",
                          "e:\\RECYCLER"};
    for (const char* folder : kept) system.AddFolder(folder, kHiddenSystem);
    system.AddFolder("e:\\" + kBlank + "\\RECYCLER");
    Scan({.onlySearch = false, .makeBackup = true, .unhideItems = true});
    for (const char* folder : kept) EXPECT_EQ(system.AttributesOf(folder) & kHiddenSystem, kHiddenSystem) << folder;
    EXPECT_TRUE(system.IsFolder("e:\\" + kBlank + "\\RECYCLER"));
}

TEST_F(ShortcutWorm, WithoutMakeBackupTheFilesGoWithNoCopyAndNoJournal) {
    Scan({.onlySearch = false, .makeBackup = false, .unhideItems = false});
    EXPECT_FALSE(system.Exists("e:\\Photos.lnk"));
    EXPECT_FALSE(system.Exists("e:\\x.vbs")) << "read-only, hidden and system, still deleted";
    EXPECT_TRUE(Journal(system, state.backupRoot).empty());
    EXPECT_EQ(system.AttributesOf("e:\\Photos") & kHiddenSystem, kHiddenSystem) << "no unhiding asked";
}

TEST_F(ShortcutWorm, AllRemovableDrivesIsTheDefaultAndAChosenDriveIsScannedAlone) {
    system.AddDrive('g', kDriveFixed);
    system.AddFile("g:\\y.vbs", "payload", kHiddenSystem);
    Shortcut("g:\\Docs.lnk", "/c start y.vbs");
    Scan({});
    EXPECT_EQ(events.lines, kFoundLines);
    events.lines.clear();
    Scan({.drive = 'G'});
    EXPECT_EQ(events.lines, (std::vector<std::string>{
                                "Shortcut Worm Found : g:\\Docs.lnk  - Starts : " + kCmd + " /c start y.vbs",
                                "Payload Found : g:\\y.vbs"}));
    EXPECT_EQ(PresentDrives(system), (std::vector<char>{'c', 'e', 'g'}));
}

TEST_F(ShortcutWorm, OneListingOfTheRootAndOfTheHiddenFolderAndOneReadOfEachShortcut) {
    system.ResetCalls();
    Scan({.onlySearch = true});
    EXPECT_EQ(system.Calls(Op::ListEverything), 2);
    EXPECT_EQ(system.Calls(Op::OpenForRead), 3);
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
        {"a hidden program on the drive, by its relative path", {.relativePath = ".\\x.exe"}, {"h:\\x.exe"}},
        {"a program in the blank folder, by the ID list",
         {.idListPath = "H:\\\xA0\\X.EXE", .arguments = "Docs"}, {"h:\\\xA0\\x.exe"}},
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
        for (const char* payload : {"h:\\run.bat", "h:\\a.vbe", "h:\\x.js", "h:\\x.hta", "h:\\x.dll", "h:\\x.ps1",
                                    "h:\\x.exe", "h:\\next.lnk"})
            system.AddFile(payload, "payload", kHiddenSystem);
        system.AddFile("h:\\\xA0\\x.exe", "payload");
        system.AddFile("h:\\Docs.lnk", BuildShellLink(c.parts));
        const RootView view = ViewRoot(system, "h:\\");
        const auto link = ParseShellLink(system.Contents("h:\\Docs.lnk"));
        ASSERT_TRUE(link.has_value());
        const auto worm = JudgeShortcut(system, view, "Docs.lnk", *link);
        ASSERT_TRUE(worm.has_value());
        EXPECT_EQ(worm->payloads, c.payloads);
        EXPECT_EQ(worm->standsFor, "h:\\Docs");
    }
}

TEST(ShortcutWormRule, ALegitimateShortcutIsNeverAWorm) {
    struct Case {
        const char* what;
        LinkParts parts;
    };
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
        {"a share", {.localPath = "C:\\Windows\\System32\\wscript.exe", .arguments = "\\\\server\\x.vbs"}},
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
        ScanShortcutWorms(system, state, {.onlySearch = false, .makeBackup = false, .unhideItems = true},
                          &events);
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
    system.AddFile("h:\\Report.docx", "the user's report", kHiddenSystem);
    system.AddFile("h:\\x.vbs", "payload", kHiddenSystem);
    system.AddFile("h:\\Report.docx.lnk",
                   BuildShellLink({.localPath = kCmd, .arguments = "/c start x.vbs&start Report.docx"}));
    Lines events;
    ScanShortcutWorms(system, state, {.onlySearch = false, .makeBackup = true, .unhideItems = true}, &events);
    EXPECT_EQ(system.Contents("h:\\Report.docx"), "the user's report");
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
    system.AddFile("h:\\Cut.lnk", worm.substr(0, 80));
    system.AddFolder("h:\\Folder.lnk");
    system.AddFile("h:\\Held.lnk", worm);
    system.AddFile("h:\\Big.lnk", std::string(3u << 20, 'x'));
    const Handle held = system.OpenExclusive("h:\\Held.lnk");
    Lines events;
    ScanShortcutWorms(system, state, {.onlySearch = false, .makeBackup = false}, &events);
    EXPECT_TRUE(events.lines.empty());
    EXPECT_EQ(system.OpenHandleCount(), 1);
    system.CloseFile(held);
}

TEST(BlankName, OnlySpacesNoBreakSpacesAndUnprintableBytes) {
    EXPECT_TRUE(IsBlankName(" "));
    EXPECT_TRUE(IsBlankName("\xA0"));
    EXPECT_TRUE(IsBlankName(" \xA0 "));
    EXPECT_TRUE(IsBlankName("\x01"));
    EXPECT_FALSE(IsBlankName(""));
    EXPECT_FALSE(IsBlankName(" a"));
    EXPECT_FALSE(IsBlankName("_"));
}

} // namespace
} // namespace rs
