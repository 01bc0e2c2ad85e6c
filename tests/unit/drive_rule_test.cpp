// The drive rule: a path that comes from a drive's contents is acted on
// only where it stays on that drive. First the check itself on the fake
// machine, then every road that removes something, each over a stick whose
// folder leads into the user's documents on c:.
#include "store/drive_rule.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "store/backup.h"
#include "store/journal.h"
#include "app/autorun_scan.h"
#include "exescan/exe_scanner.h"
#include "fake_system.h"
#include "monitor/alert.h"
#include "monitor/monitor.h"
#include "protect/lock.h"
#include "safemode/safe_mode.h"

namespace rs {
namespace {

using test::FakeSystem;
using Lines = std::vector<std::string>;

// Keeps every line handed to it, in order, so a test can compare the exact lines a removal wrote.
class RecordingEvents : public EventList {
public:
    void Add(const std::string& line) override { lines.push_back(line); }
    Lines lines;
};

// Cases: the root is lower-cased and always ends in a backslash, and a forward slash is accepted.
// A drive-relative "e:x.exe", a UNC path, a digit as the letter and the empty path all give an
// empty root.
TEST(DriveRootOf, IsTheLowerCaseRootOfAPathThatStartsWithADrive) {
    const std::pair<const char*, const char*> cases[] = {
        {"E:\\x\\y.exe", "e:\\"}, {"e:/x", "e:\\"}, {"c:\\", "c:\\"},
        {"e:x.exe", ""},          {"\\\\server\\share\\x", ""}, {"1:\\x", ""}, {"", ""},
    };
    for (const auto& [path, root] : cases) EXPECT_EQ(DriveRootOf(path), root) << path;
}

// Fixture: a removable e: with a worm in e:\sub, and a user's document on c: that the links below
// lead to.
class ItemOnTheFakeDrive : public ::testing::Test {
protected:
    ItemOnTheFakeDrive() {
        system.AddDrive('e', kDriveRemovable);
        system.AddFile("c:\\Users\\me\\Documents\\thesis.docx", "my thesis");
        system.AddFile("e:\\sub\\virus.exe", "MZ");
    }
    // Resets ran before each check, so every case shows on its own whether ItemOnDrive ran the
    // act.
    Reach Check(const Path& path) {
        ran = false;
        return system.ItemOnDrive("e:\\", path, [this] { ran = true; });
    }
    FakeSystem system;
    bool ran = false;
};

TEST_F(ItemOnTheFakeDrive, AnswersForEveryKindOfStep) {
    system.AddLink("e:\\d", "c:\\Users\\me\\Documents");               // a junction
    system.AddLink("e:\\hid", "c:\\Users\\me\\Documents", false);      // Wine's plain-looking link
    system.AddLink("e:\\near", "e:\\sub", false);                      // a hidden link on the drive
    system.AddLink("e:\\file.exe", "c:\\Users\\me\\Documents\\thesis.docx"); // a file link
    struct Case {
        const char* path;
        Reach reach;
    };
    const Case cases[] = {
        {"e:\\sub\\virus.exe", Reach::OnDrive},
        {"e:\\sub", Reach::OnDrive},
        {"e:\\", Reach::OnDrive},
        {"e:\\d\\thesis.docx", Reach::Link},
        {"e:\\d", Reach::Link},
        {"e:\\file.exe", Reach::Link},
        {"e:\\hid\\thesis.docx", Reach::OffDrive},
        {"e:\\near\\virus.exe", Reach::OnDrive}, // it does lie on the drive
        {"e:\\missing.exe", Reach::Unreachable},
        {"c:\\Users\\me\\Documents\\thesis.docx", Reach::Unreachable}, // not below e:
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Check(c.path), c.reach) << c.path;
        // The act runs for OnDrive and for no other answer.
        EXPECT_EQ(ran, c.reach == Reach::OnDrive) << c.path;
    }
    // Every other call follows the links, as Windows does.
    EXPECT_EQ(system.Contents("e:\\d\\thesis.docx"), "my thesis");
    // The junction stays visible as a reparse point through the attributes, which is how it can be
    // told from the Wine-style link.
    EXPECT_EQ(system.GetAttributes("e:\\d"), kAttrDirectory | kAttrReparsePoint);
}

// The hook swaps e:\sub for a hidden link between the check of the path and the open of the item.
// The item actually opened is then the user's file on c:, so the answer is OffDrive and the act
// never runs.
TEST_F(ItemOnTheFakeDrive, AFolderSwappedForALinkBeforeTheOpenIsCaughtWhereTheItemLies) {
    system.beforeItemOpen = [this](const Path&) {
        ASSERT_TRUE(system.MoveItem("e:\\sub", "e:\\old"));
        system.AddLink("e:\\sub", "c:\\Users\\me\\Documents", false);
    };
    // Gives the swapped path a real file to open; without it the answer would be Unreachable
    // rather than OffDrive.
    system.AddFile("c:\\Users\\me\\Documents\\virus.exe", "a user's file of that name");
    EXPECT_EQ(Check("e:\\sub\\virus.exe"), Reach::OffDrive);
    EXPECT_FALSE(ran);
}

// While the act runs, every folder on the way to the item is held. Moves of e:\sub or
// e:\sub\deeper fail, and one hold is counted.
TEST_F(ItemOnTheFakeDrive, WhileTheActRunsNoFolderOnTheWayCanBeMovedOrRemoved) {
    system.AddFile("e:\\sub\\deeper\\x.exe", "MZ");
    system.ItemOnDrive("e:\\", "e:\\sub\\deeper\\x.exe", [this] {
        EXPECT_FALSE(system.MoveItem("e:\\sub", "e:\\moved"));
        EXPECT_FALSE(system.MoveItem("e:\\sub\\deeper", "e:\\moved"));
        EXPECT_EQ(system.HoldCount(), 1);
        // Removing the item succeeds, yet its name blocks a new folder of that name until the hold
        // ends.
        EXPECT_TRUE(system.RemoveFile("e:\\sub\\deeper\\x.exe")) << "the item itself may go";
        // ...but, as on a FAT stick, its name stays until the hold ends.
        EXPECT_FALSE(system.FileExists("e:\\sub\\deeper\\x.exe"));
        EXPECT_FALSE(system.CreateDir("e:\\sub\\deeper\\x.exe"));
    });
    // After the act returns the hold is released, so both the blocked folder and the blocked move
    // go through.
    EXPECT_EQ(system.HoldCount(), 0);
    EXPECT_TRUE(system.CreateDir("e:\\sub\\deeper\\x.exe"));
    EXPECT_TRUE(system.MoveItem("e:\\sub", "e:\\moved"));
}

// OnItsDrive writes one "Link Not Followed" line for a path that leaves the drive through a link,
// whether shown or hidden. It writes nothing for Unreachable (missing or relative) or OnDrive. The
// act runs once, for the worm.
TEST_F(ItemOnTheFakeDrive, OnItsDriveWritesTheLineOnlyForALink) {
    system.AddLink("e:\\d", "c:\\Users\\me\\Documents");
    system.AddLink("e:\\hid", "c:\\Users\\me\\Documents", false);
    RecordingEvents events;
    int acts = 0;
    const auto act = [&] { ++acts; };
    EXPECT_EQ(OnItsDrive(system, "e:\\d\\thesis.docx", &events, act), Reach::Link);
    EXPECT_EQ(OnItsDrive(system, "e:\\hid\\thesis.docx", &events, act), Reach::OffDrive);
    EXPECT_EQ(OnItsDrive(system, "e:\\missing.exe", &events, act), Reach::Unreachable);
    EXPECT_EQ(OnItsDrive(system, "relative\\x.exe", &events, act), Reach::Unreachable);
    EXPECT_EQ(OnItsDrive(system, "e:\\sub\\virus.exe", &events, act), Reach::OnDrive);
    EXPECT_EQ(acts, 1);
    // The order of the lines follows the order of the calls above.
    EXPECT_EQ(events.lines, (Lines{"Link Not Followed : e:\\d\\thesis.docx",
                                   "Link Not Followed : e:\\hid\\thesis.docx"}));
}

// A stick laid out to turn the program against its user: e:\d leads into
// the user's documents (shown as a link, or hidden as Wine hides it), the
// Autorun.inf names a document through it, and a real worm beside it.
class HostileStick : public ::testing::TestWithParam<bool> {
protected:
    // The parameter picks how e:\d leads into the documents: true gives a junction, false a
    // plain-looking Wine link. The Autorun.inf opens d\tool.exe through it and shell-executes the
    // worm.
    HostileStick() {
        system.AddDrive('e', kDriveRemovable);
        state.programPath = system.programPath;
        state.backupRoot = BackupRootFor(state.programPath);
        CreateBackupTree(system, state.backupRoot);
        // The read-only and hidden attributes are part of the snapshot, so clearing them would
        // count as a change.
        system.AddFile("c:\\Users\\me\\Documents\\thesis.docx", "my thesis", kAttrReadOnly);
        system.AddFile("c:\\Users\\me\\Documents\\tool.exe", "my own tool", kAttrHidden);
        system.AddFile("c:\\Users\\me\\Documents\\Photos.exe", "my own program");
        // Photos.exe beside a hidden Photos folder has the look the executable scanner hunts for.
        system.AddFolder("c:\\Users\\me\\Documents\\Photos", kAttrHidden);
        system.AddLink("e:\\d", "c:\\Users\\me\\Documents", GetParam());
        system.AddFile("e:\\virus.exe", "MZ worm", kAttrHidden);
        system.AddFile("e:\\Autorun.inf",
                       "[autorun]\r\nopen=d\\tool.exe\r\nshellexecute=virus.exe\r\n");
        // The snapshot is taken only after every file is in place; each test compares c: against
        // it.
        onC = Files('c');
    }
    // Maps each file under the drive to its contents joined with its attributes. Folders, the
    // backup store under c:\tools\BackUP and c:\Autorun.inf are left out.
    std::map<std::string, std::string> Files(char letter) const {
        std::map<std::string, std::string> files;
        for (const std::string& path : system.Tree(std::string(1, letter) + ":\\"))
            if (!system.IsFolder(path) && !path.starts_with("c:\\tools\\BackUP") &&
                path != "c:\\Autorun.inf") // the lock makes one on every drive
                files[path] = system.Contents(path) + "|" + std::to_string(system.AttributesOf(path));
        return files;
    }
    // The user's files on c: are as they were, the store aside.
    void ExpectCUnchanged() { EXPECT_EQ(Files('c'), onC); }

    FakeSystem system;
    ProgramState state;
    RecordingEvents events;
    std::map<std::string, std::string> onC;
};

// Through every link kind, the scanner must remove the worm and the Autorun.inf, and write a line
// for the link path instead of touching tool.exe.
TEST_P(HostileStick, TheScannerRemovesTheWormButNotTheDocumentBehindTheLink) {
    ScanAutorunFiles(system, state, false, false, true, true, true, true, &events);
    ExpectCUnchanged();
    EXPECT_FALSE(system.Exists("e:\\virus.exe"));
    EXPECT_FALSE(system.Exists("e:\\Autorun.inf"));
    EXPECT_NE(std::find(events.lines.begin(), events.lines.end(),
                        "Link Not Followed : e:\\d\\tool.exe"),
              events.lines.end());
}

TEST_P(HostileStick, TheAlertRemovesTheWormButNotTheDocumentBehindTheLink) {
    RemoveFromAlert(system, state, "e:\\", {.makeBackup = true, .dontOpenDrive = true}, &events);
    ExpectCUnchanged();
    EXPECT_FALSE(system.Exists("e:\\virus.exe"));
    EXPECT_EQ(events.lines, Lines{"Link Not Followed : e:\\d\\tool.exe"});
}

// Empty view callbacks let the monitor tick run without any window.
class NoWindows : public MonitorView {
public:
    void ShowCounts() override {}
    void ShowAlertModal(const Path&) override {}
    void TrayChanged() override {}
};

// With the alert off and both automatic removals on, a single tick removes the worm, and c: stays
// as it was.
TEST_P(HostileStick, TheAutomaticRemovalRemovesTheWormButNotTheDocumentBehindTheLink) {
    state.showAlert = false;
    state.tray.autoRemoveLinked = true;
    state.tray.autoRemoveAutorun = true;
    NoWindows view;
    TickTimeTimer(system, state, view);
    ExpectCUnchanged();
    EXPECT_FALSE(system.Exists("e:\\virus.exe"));
}

// The fake machine's answer to any question is yes, so the fix goes on past its prompts.
TEST_P(HostileStick, TheSafeModeFixRemovesTheWormButNotTheDocumentBehindTheLink) {
    system.defaultAnswer = true;
    try {
        RunSafeModeFix(system, state, false);
    } catch (const std::exception&) {
        // A registry step the fake machine refuses ends the fix; the scan came first.
    }
    ExpectCUnchanged();
    EXPECT_FALSE(system.Exists("e:\\virus.exe"));
}

// The Autorun.inf is replaced by one that only opens the document through the link.
TEST_P(HostileStick, TheLockNeverEmptiesTheDocumentBehindTheLink) {
    system.AddFile("e:\\Autorun.inf", "[autorun]\r\nopen=d\\tool.exe\r\n");
    LockCommand(system, state, {.lockLinked = true}, &events);
    ExpectCUnchanged();
    // The lock took no handle on the linked entry and left its path empty, so the unlock has
    // nothing of the user's to remove.
    EXPECT_EQ(state.lockTable[kFirstLinkedEntry].handle, kNoHandle);
    EXPECT_EQ(state.lockTable[kFirstLinkedEntry].path, "") << "its release must not delete it";
    UnlockCommand(system, state, &events);
    ExpectCUnchanged();
    EXPECT_EQ(events.lines.front(), "Link Not Followed : e:\\d\\tool.exe");
}

// The scan starts in e:\d itself, so each item it finds lies behind the link.
TEST_P(HostileStick, TheExecutableScannerLeavesTheProgramAndFolderBehindTheLink) {
    ScanDisguisedExecutables(system, state,
                             {.makeBackup = true, .limitSize = false, .unhideFolder = true,
                              .rootsOnly = false, .directory = "e:\\d"},
                             &events);
    ExpectCUnchanged();
    // One line each for the program and for the folder it is named like; both stay as they were.
    EXPECT_EQ(events.lines, (Lines{"Link Not Followed : e:\\d\\Photos.exe",
                                   "Link Not Followed : e:\\d\\Photos"}));
}

// Names the two instances after the link kind the parameter selects.
INSTANTIATE_TEST_SUITE_P(ShownAndHiddenLinks, HostileStick, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Junction" : "WineLink"; });

// The Autorun.inf is itself a link to the user's notes on c:. The lock, the unlock and the scan
// must all leave the notes' contents unchanged.
TEST(AutorunFileAsALink, IsNeitherEmptiedByTheLockNorDeletedByTheScanner) {
    FakeSystem system;
    ProgramState state;
    state.programPath = system.programPath;
    state.backupRoot = BackupRootFor(state.programPath);
    CreateBackupTree(system, state.backupRoot);
    system.AddDrive('e', kDriveRemovable);
    system.AddFile("c:\\Users\\me\\notes.txt", "[autorun]\r\nopen=a.exe\r\n my notes");
    system.AddLink("e:\\Autorun.inf", "c:\\Users\\me\\notes.txt");
    RecordingEvents events;

    LockCommand(system, state, {}, &events);
    UnlockCommand(system, state, &events);
    ScanAutorunFiles(system, state, true, false, true, true, true, true, &events);

    EXPECT_EQ(system.Contents("c:\\Users\\me\\notes.txt"), "[autorun]\r\nopen=a.exe\r\n my notes");
    EXPECT_NE(std::find(events.lines.begin(), events.lines.end(),
                        "Link Not Followed : e:\\Autorun.inf"),
              events.lines.end());
}

// The lock copies before it empties, and keeps what it cannot copy.
class LockStore : public ::testing::Test {
protected:
    LockStore() {
        system.AddDrive('e', kDriveRemovable);
        state.programPath = system.programPath;
        state.backupRoot = BackupRootFor(state.programPath);
        CreateBackupTree(system, state.backupRoot);
        system.AddFile("e:\\Autorun.inf", "[autorun]\r\nopen=report.doc.exe\r\n");
        system.AddFile("e:\\report.doc.exe", "the only copy of something");
    }
    // Reads the journal in the backup root and parses it into entries in the order they were
    // written.
    std::vector<JournalEntry> Journal() {
        std::string text;
        ReadJournal(system, JournalPath(state.backupRoot), text);
        return ParseJournal(text);
    }
    FakeSystem system;
    ProgramState state;
    RecordingEvents events;
};

// The lock copies the linked file into the store and journals it before it empties the file. The
// Autorun.inf is journaled second.
TEST_F(LockStore, ALinkedFileIsCopiedAndJournaledBeforeItIsEmptied) {
    LockCommand(system, state, {.lockLinked = true}, &events);

    EXPECT_EQ(system.Contents("e:\\report.doc.exe"), "");
    const auto journal = Journal();
    ASSERT_EQ(journal.size(), 2u); // the linked file, then the Autorun.inf
    EXPECT_EQ(journal[0].operation, "lock");
    EXPECT_EQ(journal[0].original, "e:\\report.doc.exe");
    EXPECT_EQ(journal[0].fate, "emptied and held");
    EXPECT_EQ(system.Contents(journal[0].copy), "the only copy of something");
    EXPECT_EQ(system.Contents(journal[1].copy), "[autorun]\r\nopen=report.doc.exe\r\n");

    // The unlock removes the emptied file, and the copy in the store is still there.
    UnlockCommand(system, state, &events);
    EXPECT_FALSE(system.Exists("e:\\report.doc.exe"));
    EXPECT_EQ(system.Contents(journal[0].copy), "the only copy of something");
}

// Every copy to a new file fails, so the lock keeps both e: files with their contents and writes a
// "BackUp Failed, File Kept" line for each.
TEST_F(LockStore, ACopyThatFailsLeavesTheFileAsItWasAndUnlocked) {
    system.Fail(test::Op::CopyFileNew);
    LockCommand(system, state, {.lockLinked = true}, &events);
    UnlockCommand(system, state, &events);

    EXPECT_EQ(system.Contents("e:\\report.doc.exe"), "the only copy of something");
    EXPECT_EQ(system.Contents("e:\\Autorun.inf"), "[autorun]\r\nopen=report.doc.exe\r\n");
    // c:\Autorun.inf is still reported as locked between the two failures.
    EXPECT_EQ(events.lines, (Lines{"BackUp Failed, File Kept : e:\\report.doc.exe",
                                   "File Locked : c:\\Autorun.inf",
                                   "BackUp Failed, File Kept : e:\\Autorun.inf",
                                   "Files Unlocked ."}));
}

// A file under Windows and the program's own file are kept even when an Autorun.inf names them.
// Each gets a "System File Kept" line whose path is lower-cased.
TEST_F(LockStore, FilesOfWindowsAndOfTheProgramFolderAreNeverEmptied) {
    system.AddFile("c:\\Windows\\system32\\userinit.exe", "windows");
    system.AddFile("c:\\Autorun.inf", "[autorun]\r\nopen=Windows\\system32\\userinit.exe\r\n");
    system.AddFile("e:\\Autorun.inf", "[autorun]\r\nopen=..\\..\\x.exe\r\n");
    // Moves the program onto the stick so that its own folder is e:\.
    state.programPath = "e:\\Rootsentry.exe";
    system.AddFile("e:\\Rootsentry.exe", "MZ program");
    system.AddFile("e:\\Autorun.inf", "[autorun]\r\nopen=Rootsentry.exe\r\n");

    LockCommand(system, state, {.lockLinked = true}, &events);
    UnlockCommand(system, state, &events);

    EXPECT_EQ(system.Contents("c:\\Windows\\system32\\userinit.exe"), "windows");
    EXPECT_EQ(system.Contents("e:\\Rootsentry.exe"), "MZ program");
    EXPECT_EQ(events.lines.at(0), "System File Kept : c:\\windows\\system32\\userinit.exe");
    EXPECT_EQ(events.lines.at(1), "System File Kept : e:\\rootsentry.exe");
}

// The renewal at start takes no event list, yet it still copies the linked file to the store
// before emptying it.
TEST_F(LockStore, TheRenewalAtStartCopiesTooAndWritesNoLine) {
    RelockAtStart(system, state, true, true);
    EXPECT_EQ(system.Contents("e:\\report.doc.exe"), "");
    const auto journal = Journal();
    ASSERT_FALSE(journal.empty());
    EXPECT_EQ(system.Contents(journal[0].copy), "the only copy of something");
}

// Cyrillic case folding: upper- and lower-case forms of the program folder, and paths inside its
// BackUP store, count as kept.
TEST(KeptFolder, ComparesNamesWithoutCaseBeyondAscii) {
    FakeSystem system;
    ProgramState state;
    state.programPath = "c:\\Программа\\Rootsentry.exe";
    system.AddFile(state.programPath, "MZ");
    system.AddFile("c:\\Программы\\x.exe", "MZ");
    state.backupRoot = BackupRootFor(state.programPath);
    EXPECT_TRUE(InKeptFolder(system, state, "c:\\ПРОГРАММА\\Rootsentry.exe"));
    EXPECT_TRUE(InKeptFolder(system, state, "C:\\программа\\BackUP\\LinkedFile\\x"));
    // A sibling folder whose name differs by one letter is not kept.
    EXPECT_FALSE(InKeptFolder(system, state, "c:\\Программы\\x.exe"));
}

} // namespace
} // namespace rs
