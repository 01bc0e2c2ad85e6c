/*
 * Exercises the start-up cleanup commands against a FakeSystem that stands in for the registry,
 * file system, clock, launcher and dialogs. The StartupCleanup fixture seeds Run and RunOnce in
 * both hives, a RunOnceEx sub-key on the machine, a user RunOnceEx value, and shell-folder values
 * that point at two start-up folders. Each test calls one or more commands, then checks the fake's
 * keys, file tree, backup store under the backup root's Startup folder, journal, launched commands
 * and asked questions. Store copies are named from the fake clock, so names in one test share the
 * same time prefix.
 */
#include "repair/startup_items.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "store/backup.h"
#include "store/journal.h"
#include "fake_system.h"
#include "platform/registry.h"
#include "repair/registry_fix.h"

namespace rs {
namespace {

using test::FakeSystem;
using test::Launched;
using test::Op;

// Base path for all start-up keys; Key appends a tail, e.g. Key("RunOnce") gives kCv +
// "\\RunOnce".
constexpr const char* kCv = "Software\\Microsoft\\Windows\\CurrentVersion";
constexpr const char* kShellFolders = "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders";
// The two folders the shell-folder values seeded below point at; all-users first, then the current
// user's.
constexpr const char* kCommon = "c:\\ProgramData\\Start Menu\\Programs\\StartUp";
constexpr const char* kOwn = "c:\\Users\\me\\Start Menu\\Programs\\Startup";

std::string Key(const char* tail) { return std::string(kCv) + "\\" + tail; }

// A machine whose five start-up keys and two start-up folders hold entries.
class StartupCleanup : public ::testing::Test {
protected:
    // The backup tree is created before any cleanup runs so that the store's Startup folder and
    // the journal already exist when items are moved.
    StartupCleanup() {
        state.programPath = system.ProgramPath();
        state.backupRoot = BackupRootFor(state.programPath);
        CreateBackupTree(system, state.backupRoot);
        for (RegRoot root : {RegRoot::CurrentUser, RegRoot::LocalMachine}) {
            system.SetRegString(root, Key("Run"), "worm", "c:\\x\\worm.exe");
            system.SetRegString(root, Key("RunOnce"), "once", "c:\\x\\once.exe");
        }
        // Only the machine hive gets a RunOnceEx sub-key; the cleanup must remove the sub-key but
        // keep RunOnceEx itself.
        system.SetRegString(RegRoot::LocalMachine, Key("RunOnceEx\\0001"), "1", "c:\\x\\ex.dll");
        // A user-hive RunOnceEx value that the cleanup is expected to leave untouched.
        system.SetRegString(RegRoot::CurrentUser, Key("RunOnceEx"), "kept", "c:\\x\\kept.exe");
        system.SetRegString(RegRoot::LocalMachine, kShellFolders, "Common Startup", kCommon);
        system.SetRegString(RegRoot::CurrentUser, kShellFolders, "Startup", kOwn);
        system.AddFolder(kCommon);
        system.AddFolder(kOwn);
    }
    // Returns only the leaf name of each path under the store's Startup folder, e.g.
    // "...\\Startup\\1000-a.lnk1" becomes "1000-a.lnk1".
    std::vector<std::string> StoreItems() const {
        std::vector<std::string> items;
        for (const std::string& path : system.Tree(state.backupRoot + "\\Startup"))
            items.push_back(path.substr(path.rfind('\\') + 1));
        return items;
    }
    // Reads the journal file under the backup root and parses it into entries in the order they
    // were written.
    std::vector<JournalEntry> Journal() {
        std::string text;
        ReadJournal(system, JournalPath(state.backupRoot), text);
        return ParseJournal(text);
    }
    // The fake clock as a decimal string, which is the prefix of every store copy name; the clock
    // does not move during a test, so all copies share it.
    std::string T() const { return std::to_string(system.now); }

    FakeSystem system;
    ProgramState state;
};

// The Run and RunOnce keys survive in both hives with their values gone; a zero open-key count
// shows every key handle was closed again.
TEST_F(StartupCleanup, EmptiesTheFiveKeysAndLeavesTheUsersRunOnceExAlone) {
    RemoveStartupItems(system, state);
    for (RegRoot root : {RegRoot::CurrentUser, RegRoot::LocalMachine}) {
        EXPECT_TRUE(system.RegKeyExists(root, Key("Run")));
        EXPECT_FALSE(system.GetRegValue(root, Key("Run"), "worm"));
        EXPECT_TRUE(system.RegKeyExists(root, Key("RunOnce")));
        EXPECT_FALSE(system.GetRegValue(root, Key("RunOnce"), "once"));
    }
    EXPECT_TRUE(system.RegKeyExists(RegRoot::LocalMachine, Key("RunOnceEx")));
    EXPECT_FALSE(system.RegKeyExists(RegRoot::LocalMachine, Key("RunOnceEx\\0001")));
    EXPECT_EQ(system.GetRegString(RegRoot::CurrentUser, Key("RunOnceEx"), "kept"), "c:\\x\\kept.exe");
    EXPECT_EQ(system.OpenKeyCount(), 0);
    EXPECT_TRUE(system.messages.empty() && system.questions.empty());
}

// Each copy is named time + "-" + leaf + "1", e.g. at time 1000 "a.lnk" becomes "1000-a.lnk1"; the
// copy keeps the file's bytes and the original is deleted.
TEST_F(StartupCleanup, MovesTheFolderItemsIntoTheStoreAndJournalsThem) {
    system.AddFile(std::string(kOwn) + "\\a.lnk", "link");
    system.AddFile(std::string(kOwn) + "\\b.exe", "MZ");
    RemoveStartupItems(system, state);
    EXPECT_EQ(StoreItems(), (std::vector<std::string>{T() + "-a.lnk1", T() + "-b.exe1"}));
    EXPECT_EQ(system.Contents(state.backupRoot + "\\Startup\\" + T() + "-b.exe1"), "MZ");
    EXPECT_TRUE(system.Tree(kOwn).empty());
    const auto journal = Journal();
    ASSERT_EQ(journal.size(), 2u);
    EXPECT_EQ(journal[0].operation, "start-up cleanup");
    EXPECT_EQ(journal[0].original, std::string(kOwn) + "\\a.lnk");
    EXPECT_EQ(journal[0].copy, state.backupRoot + "\\Startup\\" + T() + "-a.lnk1");
    EXPECT_EQ(journal[0].fate, "deleted");
}

// Hidden and system files, a hidden sub-folder with a plain file inside it, and a read-only file,
// all in the user's start-up folder.
TEST_F(StartupCleanup, HiddenSystemAndReadOnlyItemsAndSubFoldersAreHandledAsTheyMustBe) {
    const std::string own = kOwn;
    system.AddFile(own + "\\hidden.exe", "h", kAttrHidden);
    system.AddFile(own + "\\system.exe", "s", kAttrSystem);
    system.AddFile(own + "\\readonly.lnk", "r", kAttrReadOnly);
    system.AddFolder(own + "\\sub", kAttrHidden);
    system.AddFile(own + "\\sub\\inner.exe", "i");
    RemoveStartupItems(system, state);
    // Hidden and system files are not listed; the sub-folder stays whole;
    // the read-only item keeps its attribute, so it is copied and stays.
    EXPECT_EQ(system.Tree(kOwn),
              (std::vector<std::string>{own + "\\hidden.exe", own + "\\readonly.lnk", own + "\\sub",
                                        own + "\\sub\\inner.exe", own + "\\system.exe"}));
    // The attribute is unchanged, so the cleanup does not clear read-only before its delete
    // attempt.
    EXPECT_EQ(system.AttributesOf(own + "\\readonly.lnk"), kAttrReadOnly);
    EXPECT_EQ(StoreItems(), std::vector<std::string>{T() + "-readonly.lnk1"});
    const auto journal = Journal();
    ASSERT_EQ(journal.size(), 1u);
    EXPECT_EQ(journal[0].fate, "kept, delete failed");
}

// Both folders hold "tool.lnk", and with one clock value both copies map to the same store name.
TEST_F(StartupCleanup, ItemsOfTheSameNameInTheSameSecondKeepBothCopies) {
    system.AddFile(std::string(kCommon) + "\\tool.lnk", "common");
    system.AddFile(std::string(kOwn) + "\\tool.lnk", "own");
    RemoveStartupItems(system, state);
    const std::string folder = state.backupRoot + "\\Startup\\";
    // The all-users folder goes first.
    EXPECT_EQ(system.Contents(folder + T() + "-tool.lnk1"), "common");
    // The second copy gets "~2" appended after the "1" rather than a new number.
    EXPECT_EQ(system.Contents(folder + T() + "-tool.lnk1~2"), "own");
    EXPECT_TRUE(system.Tree(kCommon).empty());
    EXPECT_TRUE(system.Tree(kOwn).empty());
}

TEST_F(StartupCleanup, AnItemWhoseCopyFailedStaysInItsFolder) {
    const std::string own = kOwn;
    system.AddFile(own + "\\worm.lnk", "w");
    system.AddFile(own + "\\inuse.exe", "u");
    system.AddFile(own + "\\next.lnk", "n");
    // The injected copy failure hits worm.lnk, the first item listed; journal entries follow the
    // listing order, which here is the order the files were added.
    system.Fail(Op::CopyFileNew, 1);
    // An item another program holds open cannot be copied either.
    const Handle held = system.OpenExclusive(own + "\\inuse.exe");
    ASSERT_NE(held, kNoHandle);
    RemoveStartupItems(system, state);
    EXPECT_EQ(system.Tree(kOwn), (std::vector<std::string>{own + "\\inuse.exe", own + "\\worm.lnk"}));
    const auto journal = Journal();
    ASSERT_EQ(journal.size(), 3u);
    // A failed copy journals an empty copy path.
    EXPECT_EQ(journal[0].copy, "");
    EXPECT_EQ(journal[0].fate, "kept, copy failed");
    EXPECT_EQ(journal[1].original, own + "\\inuse.exe");
    EXPECT_EQ(journal[1].fate, "kept, copy failed");
    EXPECT_EQ(journal[2].fate, "deleted");
    system.CloseFile(held);
}

// With the machine hive read-only, the user keys are already cleaned when re-creating the machine
// Run key throws, and the folders are never reached.
TEST_F(StartupCleanup, WithoutRightsToTheMachineStopsAtTheFirstKeyItRecreates) {
    system.AddFile(std::string(kOwn) + "\\a.lnk", "link");
    system.SetHiveReadOnly(RegRoot::LocalMachine);
    try {
        RemoveStartupItems(system, state);
        FAIL() << "no error";
    } catch (const RegistryError& error) {
        EXPECT_STREQ(error.what(), "Failed to create key Run");
    }
    EXPECT_FALSE(system.GetRegValue(RegRoot::CurrentUser, Key("Run"), "worm"));
    EXPECT_FALSE(system.GetRegValue(RegRoot::CurrentUser, Key("RunOnce"), "once"));
    EXPECT_TRUE(system.GetRegValue(RegRoot::LocalMachine, Key("Run"), "worm"));
    EXPECT_TRUE(system.GetRegValue(RegRoot::LocalMachine, Key("RunOnceEx\\0001"), "1"));
    EXPECT_TRUE(system.Exists(std::string(kOwn) + "\\a.lnk"));
    // Key handles are closed even when the cleanup exits by the exception.
    EXPECT_EQ(system.OpenKeyCount(), 0);
}

// A start-up folder value the cleanup cannot use: it skips that folder and
// lists nothing else, neither the current folder nor a root.
struct UnusableFolder {
    // Label for the case; the name generator below turns it into the test name.
    const char* what;
    // Spoils the user's Startup value or key before the cleanup runs.
    std::function<void(FakeSystem&)> spoil;
};

class StartupFolderValue : public StartupCleanup, public ::testing::WithParamInterface<UnusableFolder> {};

// Only the all-users folder is listed, shown by exactly one ListDirectory call; keep.exe at the
// drive root shows no root or current folder was listed in place of the user's folder.
TEST_P(StartupFolderValue, ThatIsUnusableIsSkippedSilently) {
    system.AddFile("c:\\keep.exe", "k");
    system.AddFile(std::string(kCommon) + "\\common.lnk", "c");
    GetParam().spoil(system);
    RemoveStartupItems(system, state);
    EXPECT_TRUE(system.Exists("c:\\keep.exe"));
    EXPECT_FALSE(system.Exists(std::string(kCommon) + "\\common.lnk"));
    EXPECT_EQ(StoreItems(), std::vector<std::string>{T() + "-common.lnk1"});
    EXPECT_TRUE(system.messages.empty());
    EXPECT_EQ(system.Calls(Op::ListDirectory), 1);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, StartupFolderValue,
    ::testing::Values(
        UnusableFolder{"missing", [](FakeSystem& s) {
                           // The extra value keeps the key holding data after Startup is deleted,
                           // so this case differs from "key missing".
                           s.SetRegString(RegRoot::CurrentUser, kShellFolders, "Other", kOwn);
                           Registry r(s, RegRoot::CurrentUser);
                           r.OpenKey(kShellFolders, false);
                           r.DeleteValue("Startup");
                       }},
        UnusableFolder{"empty", [](FakeSystem& s) { s.SetRegString(RegRoot::CurrentUser, kShellFolders, "Startup", ""); }},
        UnusableFolder{"not a string", [](FakeSystem& s) { s.SetRegDword(RegRoot::CurrentUser, kShellFolders, "Startup", 7); }},
        UnusableFolder{"binary", [](FakeSystem& s) {
                           // Binary data that would name the drive root if read as a string.
                           s.SetRegValue(RegRoot::CurrentUser, kShellFolders, "Startup", kRegBinary, "c:\\");
                       }},
        UnusableFolder{"key missing", [](FakeSystem& s) { s.RegRemoveTree(RegRoot::CurrentUser, kShellFolders); }}),
    [](const auto& info) {
        // Spaces become underscores, e.g. "key missing" gives "key_missing", since test names may
        // hold only letters, digits and underscores.
        std::string name = info.param.what;
        for (char& c : name)
            if (c == ' ') c = '_';
        return name;
    });

// The Run value holds the program path wrapped in double quotes, so a path with spaces stays one
// argument.
TEST_F(StartupCleanup, TheRunValueIsTheQuotedProgramPathAndNeedsTheRunKey) {
    state.programPath = "c:\\Program Files\\Quillmere\\Rootsentry.exe";
    AddSelfToStartup(system, state);
    EXPECT_EQ(system.GetRegString(RegRoot::CurrentUser, Key("Run"), "Rootsentry 2"),
              "\"c:\\Program Files\\Quillmere\\Rootsentry.exe\"");

    // A fresh fake with no Run key: setting the value fails with an error naming the value, and
    // the key is not created.
    FakeSystem bare;
    try {
        AddSelfToStartup(bare, state);
        FAIL() << "no error";
    } catch (const RegistryError& error) {
        EXPECT_STREQ(error.what(), "Failed to set data for 'Rootsentry 2'");
    }
    EXPECT_FALSE(bare.RegKeyExists(RegRoot::CurrentUser, Key("Run")));
    // The cleanup re-creates the key, so the value can follow it.
    for (RegRoot root : {RegRoot::CurrentUser, RegRoot::LocalMachine})
        bare.SetRegString(root, kCv, "ProgramFilesDir", "c:\\Program Files");
    // ProgramFilesDir was just seeded in both hives, the backup root follows this fake's program
    // path, and the cleanup's re-created empty Run key then lets the value be written.
    state.programPath = bare.ProgramPath();
    state.backupRoot = BackupRootFor(state.programPath);
    RemoveStartupItems(bare, state);
    AddSelfToStartup(bare, state);
    EXPECT_EQ(bare.GetRegString(RegRoot::CurrentUser, Key("Run"), "Rootsentry 2"),
              "\"c:\\tools\\Rootsentry.exe\"");
}

// One export per key, numbered 1 to 5 in the order user Run, user RunOnce, machine Run, machine
// RunOnce, machine RunOnceEx.
TEST_F(StartupCleanup, TheExportsGoQuotedIntoTheStoreAndNeverOverAnEarlierExport) {
    state.programPath = "c:\\Program Files\\Rs\\Rootsentry.exe";
    state.backupRoot = BackupRootFor(state.programPath);
    CreateBackupTree(system, state.backupRoot);
    // The store's registry folder lies under the program's folder, derived from the program path.
    const std::string folder = "c:\\Program Files\\Rs\\BackUP\\Registry\\";
    system.AddFile(folder + "Startup1.reg", "earlier");
    system.AddFile(folder + "Startup1~2.reg", "earlier too");
    system.AddFolder(folder + "Startup4.reg");
    ExportStartupKeys(system, state);
    const std::string cv = "\\Software\\Microsoft\\Windows\\CurrentVersion\\";
    // A taken name gets "~2", then "~3": Startup1.reg and Startup1~2.reg exist, so 1 becomes
    // Startup1~3; a folder named Startup4.reg also counts as taken, giving Startup4~2. Each key
    // path ends with a backslash, the target is quoted and the window is hidden.
    EXPECT_EQ(system.launched,
              (std::vector<Launched>{
                  {"REG EXPORT HKCU" + cv + "Run\\ \"" + folder + "Startup1~3.reg\"", kShowHide},
                  {"REG EXPORT HKCU" + cv + "RunOnce\\ \"" + folder + "Startup2.reg\"", kShowHide},
                  {"REG EXPORT HKLM" + cv + "Run\\ \"" + folder + "Startup3.reg\"", kShowHide},
                  {"REG EXPORT HKLM" + cv + "RunOnce\\ \"" + folder + "Startup4~2.reg\"", kShowHide},
                  {"REG EXPORT HKLM" + cv + "RunOnceEx\\ \"" + folder + "Startup5.reg\"", kShowHide},
              }));
    EXPECT_EQ(system.messages, std::vector<std::string>{"Backup saved in BackUP folder"});
    // The earlier export is not overwritten.
    EXPECT_EQ(system.Contents(folder + "Startup1.reg"), "earlier");

    // The message is shown even when no command could be started.
    system.Fail(Op::Launch);
    ExportStartupKeys(system, state);
    EXPECT_EQ(system.messages.size(), 2u);
}

// The backup folder opens in Explorer with its quoted path in a normal window; msconfig goes
// through the shell with the argument "-6".
TEST_F(StartupCleanup, TheBackupFolderAndMsconfigOpenAsTheyShould) {
    state.programPath = "c:\\Program Files\\Rs\\Rootsentry.exe";
    state.backupRoot = BackupRootFor(state.programPath);
    OpenBackupFolder(system, state);
    EXPECT_EQ(system.launched,
              (std::vector<Launched>{{"Explorer.exe \"c:\\Program Files\\Rs\\BackUP\"", kShowNormal}}));
    RunMsconfig(system);
    EXPECT_EQ(system.shellOpens, (std::vector<test::ShellOpened>{{"msconfig", "-6"}}));
}

} // namespace
} // namespace rs

namespace rs {
namespace {

// The three commands that ask first: their questions, and that only OK acts.
TEST_F(StartupCleanup, TheCommandsThatAskActOnlyOnOk) {
    using test::Question;
    state.programPath = "c:\\Program Files\\Rs\\Rootsentry.exe";
    system.AddFile(std::string(kOwn) + "\\a.lnk", "link");
    // A replaced exe open command that the full registry fix must reset.
    system.SetRegString(RegRoot::ClassesRoot, "exefile\\shell\\open\\command", "", "worm.exe");

    // Answers are used in order, one per question; false declines each of the three commands.
    system.answers = {false, false, false};
    ConfirmFullRegistryFix(system, state);
    ConfirmRemoveStartupItems(system, state);
    ConfirmAddSelfToStartup(system, state);
    EXPECT_EQ(system.questions,
              (std::vector<Question>{
                  {"Run \" Full Registry Fix \" ?", "Fix Registry"},
                  {"Run \" Remove All StartUp Item \" ? ( No BackUp From Registry ! - You Can Take It "
                   "Manually Using  BackUp > Make A StartUp BackUP )",
                   "Remove All StartUp Item"},
                  {"Add To Startup : c:\\Program Files\\Rs\\Rootsentry.exe", "Add To Startup"},
              }));
    // With every answer declined, the open command, the Run values and the folder item are all
    // untouched.
    EXPECT_EQ(system.GetRegString(RegRoot::ClassesRoot, "exefile\\shell\\open\\command", ""), "worm.exe");
    EXPECT_TRUE(system.GetRegValue(RegRoot::CurrentUser, Key("Run"), "worm"));
    EXPECT_FALSE(system.GetRegValue(RegRoot::CurrentUser, Key("Run"), "Rootsentry 2"));
    EXPECT_TRUE(system.Exists(std::string(kOwn) + "\\a.lnk"));

    // All three accepted, in the same order as the questions above.
    system.answers = {true, true, true};
    ConfirmFullRegistryFix(system, state);
    ConfirmRemoveStartupItems(system, state);
    ConfirmAddSelfToStartup(system, state);
    // The full registry fix restores the exe open command to "\"%1\" %*".
    EXPECT_EQ(system.GetRegString(RegRoot::ClassesRoot, "exefile\\shell\\open\\command", ""), "\"%1\" %*");
    EXPECT_FALSE(system.GetRegValue(RegRoot::CurrentUser, Key("Run"), "worm"));
    EXPECT_EQ(system.GetRegString(RegRoot::CurrentUser, Key("Run"), "Rootsentry 2"),
              "\"c:\\Program Files\\Rs\\Rootsentry.exe\"");
    EXPECT_FALSE(system.Exists(std::string(kOwn) + "\\a.lnk"));
    // None of the three commands shows a message when it succeeds.
    EXPECT_TRUE(system.messages.empty());
}

} // namespace
} // namespace rs
