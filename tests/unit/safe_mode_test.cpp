/*
 * Tests the safe-mode fix, the exefile repair script and FilesDropped against a FakeSystem that
 * records every question, message, registry value and file. Each fixture test queues replies in
 * system.answers for the single confirmation question, runs RunSafeModeFix and checks the drive
 * tree, the registry and the messages shown. Together the tests pin down an order: the drive is
 * cleaned first, then the registry is repaired, then the program's Run value is written, and the
 * listed tasks are disabled last. An error from a read-only hive propagates as RegistryError and
 * ends the run before the completion message.
 */
#include "safemode/safe_mode.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "store/backup.h"
#include "store/journal.h"
#include "fake_system.h"
#include "platform/registry.h"
#include "repair/file_attributes.h"

namespace rs {
namespace {

using test::FakeSystem;
using test::Question;

// Keys used under both CurrentUser and LocalMachine; kPolicies holds the DisableTaskMgr value the
// fix must remove from each hive.
constexpr const char* kCv = "Software\\Microsoft\\Windows\\CurrentVersion";
constexpr const char* kRun = "Software\\Microsoft\\Windows\\CurrentVersion\\Run";
constexpr const char* kPolicies = "Software\\Microsoft\\Windows\\CurrentVersion\\Policies\\System";

// An infected machine: a stick whose Autorun.inf names a worm (and a file
// of Windows), hijacked policies and association, a worm in the Run key.
class SafeModeFix : public ::testing::Test {
protected:
    // The backup tree is created so that any copy could land, which lets test 61 prove that none
    // does.
    SafeModeFix() {
        state.programPath = system.ProgramPath();
        state.backupRoot = BackupRootFor(state.programPath);
        CreateBackupTree(system, state.backupRoot);
        system.AddDrive('e', kDriveRemovable);
        // The open= line names a file relative to the stick, and the shell command names an
        // absolute file of Windows that must survive the clean.
        system.AddFile("e:\\Autorun.inf", "[autorun]\r\nopen=virus.exe\r\nshell\\x\\command=c:\\windows\\notepad.exe\r\n",
                       kAttrHidden | kAttrSystem);
        system.AddFile("e:\\virus.exe", "MZ", kAttrHidden);
        system.AddFile("c:\\windows\\notepad.exe", "MZ notepad");
        // Both hives get the policy, so each removal can be checked on its own.
        for (RegRoot root : {RegRoot::CurrentUser, RegRoot::LocalMachine}) {
            system.SetRegString(root, kCv, "ProgramFilesDir", "c:\\Program Files");
            system.SetRegDword(root, kPolicies, "DisableTaskMgr", 1);
        }
        system.SetRegString(RegRoot::CurrentUser, kRun, "worm", "e:\\virus.exe");
        // A stale Run value under the program's own name; test 74 expects its data replaced with
        // the program's quoted path.
        system.SetRegString(RegRoot::CurrentUser, kRun, "Rootsentry 2", "c:\\old\\place.exe");
        // The default value of the exe association puts worm.exe in front of the file; the fix
        // must leave only "\"%1\" %*".
        system.SetRegString(RegRoot::ClassesRoot, "exefile\\shell\\open\\command", "", "worm.exe \"%1\" %*");
    }
    FakeSystem system;
    ProgramState state;
};

TEST_F(SafeModeFix, CancelChangesNothing) {
    const auto files = system.Tree("e:\\");
    // A single false reply, consumed by the one confirmation question.
    system.answers = {false};
    RunSafeModeFix(system, state, true);
    // Each Question is a pair of text and title.
    EXPECT_EQ(system.questions, (std::vector<Question>{{"Run \"Safe-Mode Fix\" ?", "Safe-Mode Fix"}}));
    EXPECT_EQ(system.Tree("e:\\"), files);
    EXPECT_EQ(system.GetRegString(RegRoot::CurrentUser, kRun, "worm"), "e:\\virus.exe");
    EXPECT_TRUE(system.GetRegValue(RegRoot::LocalMachine, kPolicies, "DisableTaskMgr"));
    EXPECT_TRUE(system.messages.empty());
}

// With yes, the whole stick is emptied with no copies kept, and the registry is repaired in both
// hives.
TEST_F(SafeModeFix, CleansTheDriveWithoutCopiesRepairsTheRegistryAndRegistersItself) {
    system.answers = {true};
    RunSafeModeFix(system, state, true);
    EXPECT_TRUE(system.Tree("e:\\").empty());
    // Nothing went to the store, and Windows' own file stayed.
    for (const char* folder : {"\\Autorun.inf", "\\LinkedFile"})
        EXPECT_TRUE(system.Tree(state.backupRoot + folder).empty()) << folder;
    EXPECT_TRUE(system.Exists("c:\\windows\\notepad.exe"));
    // Neither a file nor a folder remains, so no protection step ran.
    EXPECT_FALSE(system.Exists("e:\\Autorun.inf")); // no protection folder either
    EXPECT_FALSE(system.GetRegValue(RegRoot::LocalMachine, kPolicies, "DisableTaskMgr"));
    EXPECT_FALSE(system.GetRegValue(RegRoot::CurrentUser, kPolicies, "DisableTaskMgr"));
    EXPECT_EQ(system.GetRegString(RegRoot::ClassesRoot, "exefile\\shell\\open\\command", ""), "\"%1\" %*");
    EXPECT_FALSE(system.GetRegValue(RegRoot::CurrentUser, kRun, "worm"));
    EXPECT_EQ(system.GetRegString(RegRoot::CurrentUser, kRun, "Rootsentry 2"), "\"c:\\tools\\Rootsentry.exe\"");
    EXPECT_EQ(system.messages, std::vector<std::string>{"Fix Complete !"});
    EXPECT_EQ(system.questions.size(), 1u);
}

// With the third argument false, the worm value is still removed, but no value for the program is
// written, although the Run key itself is kept.
TEST_F(SafeModeFix, WithoutItsBoxTheRunKeyStaysEmptyAndTheFixStillCompletes) {
    system.answers = {true};
    RunSafeModeFix(system, state, false);
    EXPECT_TRUE(system.RegKeyExists(RegRoot::CurrentUser, kRun));
    EXPECT_FALSE(system.GetRegValue(RegRoot::CurrentUser, kRun, "Rootsentry 2"));
    EXPECT_FALSE(system.GetRegValue(RegRoot::CurrentUser, kRun, "worm"));
    EXPECT_EQ(system.messages, std::vector<std::string>{"Fix Complete !"});
}

// The scan finishes before the registry step: virus.exe is already gone when the LocalMachine
// write throws. The CurrentUser Run key is never reached, so the worm value survives and no
// completion message appears.
TEST_F(SafeModeFix, WithoutRightsToTheMachineTheScanRunsAndTheRegistryErrorEndsIt) {
    system.answers = {true};
    system.SetHiveReadOnly(RegRoot::LocalMachine);
    try {
        RunSafeModeFix(system, state, true);
        // Reached only if RunSafeModeFix returns without throwing.
        FAIL() << "no error";
    } catch (const RegistryError& error) {
        EXPECT_STREQ(error.what(), "Failed to set data for 'UncheckedValue'");
    }
    EXPECT_FALSE(system.Exists("e:\\virus.exe"));
    EXPECT_EQ(system.GetRegString(RegRoot::CurrentUser, kRun, "worm"), "e:\\virus.exe");
    EXPECT_TRUE(system.messages.empty());
}

// The script as its 37 pieces give it.
std::string ScriptFromPieces() {
    // q is a double quote and bs a single backslash; the "\\\\" pieces put doubled backslashes
    // into the script text itself.
    const std::string q = "\"";
    const char* bs = "\\";
    const std::vector<std::string> pieces = {
        "var Rsentryreg = new ActiveXObject(", q, "Wscript.shell", q, ");Rsentryreg.RegWrite(", q,
        "HKCR\\\\exefile\\\\shell\\\\open\\\\command\\\\", q, " , ", q, bs, q, std::string("%1") + bs, q,
        " %*", q, " , ", q, "REG_SZ", q, ");Rsentryreg.RegWrite(", q, "HKCR\\\\.exe\\\\", q, " , ", q,
        "exefile", q, " , ", q, "REG_SZ", q, ");WScript.Echo(", q, "Now Run Rootsentry", q, ");"};
    // Guards the helper itself, so a dropped or added piece shows up here rather than as a
    // mismatch in the script test.
    EXPECT_EQ(pieces.size(), 37u);
    std::string script;
    // Pieces are joined with no separator, which is why the script is a single line.
    for (const std::string& piece : pieces) script += piece;
    return script;
}

// Cancelling first must leave the Updater task enabled. The second run must then disable only
// Updater and journal that change.
TEST_F(SafeModeFix, LastItDisablesTheListedTasksJournaledSoEachCanBeEnabledAgain) {
    const std::string tasks = "C:\\Windows\\System32\\Tasks";
    // Builds a minimal task definition whose Enabled flag starts true.
    const auto definition = [](const std::string& command, const std::string& arguments) {
        return "<Task><Settings><Enabled>true</Enabled></Settings><Actions><Exec><Command>" + command +
               "</Command><Arguments>" + arguments + "</Arguments></Exec></Actions></Task>";
    };
    // APPDATA is set for the %AppData% in the Updater arguments.
    system.SetEnvironment("APPDATA", "C:\\Users\\me\\AppData\\Roaming");
    system.AddFile(tasks + "\\Updater", definition("wscript", "//B %AppData%\\x.vbs"));
    system.AddFile(tasks + "\\Defrag", definition("defrag.exe", "-c"));
    // Cancel: no task is touched.
    system.answers = {false};
    RunSafeModeFix(system, state, true);
    EXPECT_EQ(system.TaskEnabled("\\Updater"), true);

    system.answers = {true};
    // The Run value is written before the tasks are touched.
    std::vector<std::string> order;
    // "registry" is recorded only while order is still empty, so only a RegSet that comes before
    // the first task change counts. Returning false lets every operation succeed.
    system.faultHook = [&](test::Op op) {
        if (op == test::Op::SetTaskEnabled) order.push_back("task");
        if (op == test::Op::RegSet && order.empty()) order.push_back("registry");
        return false;
    };
    RunSafeModeFix(system, state, true);
    EXPECT_EQ(order, (std::vector<std::string>{"registry", "task"}));
    EXPECT_EQ(system.TaskEnabled("\\Updater"), false);
    EXPECT_EQ(system.TaskEnabled("\\Defrag"), true);
    // Two questions in all, one per run, so the task step asks nothing of its own.
    EXPECT_EQ(system.questions.size(), 2u); // no question of its own
    EXPECT_EQ(system.messages, std::vector<std::string>{"Fix Complete !"});
    std::string text;
    ASSERT_TRUE(ReadJournal(system, JournalPath(state.backupRoot), text));
    const std::vector<JournalEntry> journal = ParseJournal(text);
    ASSERT_FALSE(journal.empty());
    // The task entry is the last one in the journal, which shows that disabling a task is recorded
    // after the earlier steps.
    EXPECT_EQ(journal.back().original, tasks + "\\Updater");
    EXPECT_EQ(journal.back().fate, "task disabled");
}

// The script must be a single line of 232 characters ending in ");" with no CR or LF. Its first
// byte must not be 0xEF, so no UTF-8 byte-order mark leads it.
TEST(ExefileRepairScript, IsTheOneLineOf232CharactersItsPiecesMake) {
    const std::string script = ExefileRepairScript();
    EXPECT_EQ(script, ScriptFromPieces());
    EXPECT_EQ(script.size(), 232u);
    EXPECT_EQ(script.substr(script.size() - 2), ");");
    EXPECT_EQ(script.find_first_of("\r\n"), std::string::npos);
    EXPECT_NE(static_cast<unsigned char>(script[0]), 0xEFu);
}

// The 1000-byte file is replaced entirely, not just overwritten at the front, and a new name is
// created.
TEST(ExefileRepairScript, IsWrittenOverAnyEarlierContentAndAnEmptyNameIsRefused) {
    FakeSystem system;
    system.AddFile("c:\\Users\\me\\Desktop\\fix.js", std::string(1000, 'x'));
    WriteExefileRepairScript(system, "c:\\Users\\me\\Desktop\\fix.js");
    WriteExefileRepairScript(system, "c:\\Users\\me\\Desktop\\again.js");
    EXPECT_EQ(system.Contents("c:\\Users\\me\\Desktop\\fix.js"), ExefileRepairScript());
    EXPECT_EQ(system.Contents("c:\\Users\\me\\Desktop\\again.js"), ExefileRepairScript());
    EXPECT_TRUE(system.messages.empty());

    WriteExefileRepairScript(system, "");
    // An empty name is the only case that shows a message.
    EXPECT_EQ(system.messages, std::vector<std::string>{"Please enter a file name to save script file"});

    // A file that cannot be written is passed over without a word.
    system.AddFile("c:\\Users\\me\\Desktop\\locked.js", "old", kAttrReadOnly);
    system.AddFile("c:\\Users\\me\\Desktop\\hidden.js", "old", kAttrHidden);
    WriteExefileRepairScript(system, "c:\\Users\\me\\Desktop\\locked.js");
    WriteExefileRepairScript(system, "c:\\Users\\me\\Desktop\\hidden.js");
    WriteExefileRepairScript(system, "c:\\missing\\folder\\fix.js");
    EXPECT_EQ(system.Contents("c:\\Users\\me\\Desktop\\locked.js"), "old");
    EXPECT_EQ(system.Contents("c:\\Users\\me\\Desktop\\hidden.js"), "old");
    EXPECT_FALSE(system.Exists("c:\\missing\\folder\\fix.js"));
    // Read-only, hidden and missing-folder targets keep their old state, and the total stays at
    // the one empty-name message.
    EXPECT_EQ(system.messages.size(), 1u);
}

// Every dropped file ends with exactly Normal attributes. A folder loses only hidden and system,
// and its contents are not touched. A missing item is skipped silently.
TEST(FilesDropped, GiveEachDroppedItemNormalAttributesAndLeaveWhatAFolderHolds) {
    FakeSystem system;
    system.AddDrive('e', kDriveRemovable);
    system.AddFile("e:\\hidden.doc", "", kAttrHidden);
    system.AddFile("e:\\both.doc", "", kAttrHidden | kAttrSystem);
    system.AddFile("e:\\readonly.doc", "", kAttrReadOnly | kAttrArchive);
    system.AddFolder("e:\\Photos", kAttrHidden | kAttrSystem);
    system.AddFile("e:\\Photos\\inner.jpg", "", kAttrHidden);
    system.AddFile("e:\\plain.doc", "");
    // A long path must reach the system whole, not cut to the 259
    // characters that name another, hidden item.
    const std::string shortName = "e:\\" + std::string(200, 'a') + "\\" + std::string(55, 'a');
    system.AddFile(shortName, "", kAttrHidden);
    const std::string longName = shortName + "bbbbbbbb.doc";
    FilesDropped(system, {"e:\\hidden.doc", "e:\\both.doc", "e:\\readonly.doc", "e:\\Photos",
                          "e:\\gone.doc", longName, "e:\\plain.doc"});
    for (const char* file : {"e:\\hidden.doc", "e:\\both.doc", "e:\\readonly.doc", "e:\\plain.doc"})
        EXPECT_EQ(system.AttributesOf(file), kAttrNormal) << file;
    EXPECT_TRUE(system.IsFolder("e:\\Photos"));
    // Only the hidden and system bits are checked, since a folder keeps its other attributes.
    EXPECT_EQ(system.AttributesOf("e:\\Photos") & (kAttrHidden | kAttrSystem), 0u);
    EXPECT_EQ(system.AttributesOf("e:\\Photos\\inner.jpg"), kAttrHidden);
    EXPECT_EQ(system.AttributesOf(shortName), kAttrHidden);
    EXPECT_TRUE(system.messages.empty());
}

} // namespace
} // namespace rs
