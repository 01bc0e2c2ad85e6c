/*
 * Tests the scheduled-task scanner against a FakeSystem. Task definitions are planted as files
 * under the fake task folder. ListSuspiciousTasks reads and judges them, and DisableTasks,
 * RemoveTasks and RestoreFiles then act on the list it returns, each change being written to the
 * journal under the backup root. The fixture builds the backup tree, a removable drive e: and the
 * environment variables that action judging expands, so every test starts from the same machine.
 * Helpers build one task XML text and re-encode it in several byte layouts, so encoding handling
 * is tested from a single source.
 */
#include "repair/scheduled_tasks.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/utf.h"
#include "fake_system.h"
#include "store/backup.h"
#include "store/journal.h"
#include "store/restore.h"

namespace rs {
namespace {

using test::FakeSystem;
using test::Op;

// Root of the fake task store. AddTask appends a name that begins with a backslash, so
// "\\Vendor\\Check" becomes this folder plus that path, and the same relative path is the task
// name seen in event lines.
constexpr const char* kTasks = "C:\\Windows\\System32\\Tasks";
// These match the values the fixture installs as APPDATA, LocalAppData and TEMP. Expected starts
// are built from them, so the tests compare against the expanded form. kTemp lies inside kLocal.
constexpr const char* kAppData = "C:\\Users\\me\\AppData\\Roaming";
constexpr const char* kLocal = "C:\\Users\\me\\AppData\\Local";
constexpr const char* kTemp = "C:\\Users\\me\\AppData\\Local\\Temp";

// Collects every event line passed to Add, in order, so a test can compare the exact sequence of
// messages a call produced. An empty list means the call reported nothing.
struct Lines : EventList {
    void Add(const std::string& line) override { lines.push_back(line); }
    std::vector<std::string> lines;
};

// Replaces &, < and > so that commands and arguments containing them stay well-formed as element
// text inside DefinitionXml. Quotes are left as they are because the values only go into element
// content, never into attributes.
std::string Escaped(std::string_view text) {
    std::string out;
    for (const char c : text) {
        if (c == '&') out += "&amp;";
        else if (c == '<') out += "&lt;";
        else if (c == '>') out += "&gt;";
        else out += c;
    }
    return out;
}

// A definition as the task service writes one, in UTF-8.
std::string DefinitionXml(std::string_view command, std::string_view arguments, bool enabled = true) {
    // Despite returning UTF-8, the text keeps a UTF-16 declaration. The UTF-8 forms in the
    // encoding test therefore pass only if the reader goes by the bytes rather than the
    // declaration. Lines end in CRLF, the Settings Enabled flag comes from enabled, and there is a
    // single Exec action.
    return "<?xml version=\"1.0\" encoding=\"UTF-16\"?>\r\n"
           "<Task version=\"1.2\" xmlns=\"http://schemas.microsoft.com/windows/2004/02/mit/task\">\r\n"
           "  <RegistrationInfo><Author>x</Author></RegistrationInfo>\r\n"
           "  <Triggers><LogonTrigger><Enabled>true</Enabled></LogonTrigger></Triggers>\r\n"
           "  <Settings>\r\n    <Enabled>" + std::string(enabled ? "true" : "false") +
           "</Enabled>\r\n    <Hidden>true</Hidden>\r\n  </Settings>\r\n"
           "  <Actions Context=\"Author\">\r\n    <Exec>\r\n      <Command>" + Escaped(command) +
           "</Command>\r\n      <Arguments>" + Escaped(arguments) +
           "</Arguments>\r\n    </Exec>\r\n  </Actions>\r\n</Task>\r\n";
}

// Re-encodes UTF-8 text as UTF-16 bytes by splitting each code unit into its high and low byte.
// The high byte goes first when big is set and the low byte first otherwise. With mark, FF FE
// (little-endian) or FE FF (big-endian) is written first. Example: 'A', unit 0x0041, becomes 41 00
// little-endian or 00 41 big-endian.
std::string Utf16(std::string_view text, bool big, bool mark) {
    std::string out;
    if (mark) out = big ? "\xFE\xFF" : "\xFF\xFE";
    for (const char16_t unit : Utf8ToUtf16(text)) {
        // Both shifts leave values of at most 0xFF, and the cast to char keeps that byte pattern
        // even where char is signed.
        const char high = static_cast<char>(unit >> 8), low = static_cast<char>(unit & 0xFF);
        out += big ? high : low;
        out += big ? low : high;
    }
    return out;
}

// Windows writes its definitions in UTF-16 with a mark.
std::string Definition(std::string_view command, std::string_view arguments, bool enabled = true) {
    // These bytes are what a planted file holds, and a removed task's store copy must match them
    // byte for byte.
    return Utf16(DefinitionXml(command, arguments, enabled), false, true);
}

class ScheduledTasks : public ::testing::Test {
protected:
    // The backup tree is created at the root derived from the program path, so journal and store
    // operations have somewhere to write. Drive e: is removable, so an action starting there is
    // judged "Removable Drive". The variables set here are the ones action judging and
    // ExpandEnvironment look up, in whatever case a definition spells them.
    ScheduledTasks() {
        state.programPath = system.ProgramPath();
        state.backupRoot = BackupRootFor(state.programPath);
        CreateBackupTree(system, state.backupRoot);
        system.AddDrive('e', kDriveRemovable);
        system.SetEnvironment("APPDATA", kAppData);
        system.SetEnvironment("LocalAppData", kLocal);
        system.SetEnvironment("TEMP", kTemp);
        system.SetEnvironment("ProgramData", "C:\\ProgramData");
        system.SetEnvironment("windir", "C:\\Windows");
        system.SetEnvironment("ComSpec", "C:\\Windows\\system32\\cmd.exe");
        system.AddFolder(kTasks);
    }
    // name must begin with a backslash because it is appended directly to kTasks.
    void AddTask(const std::string& name, const std::string& bytes) {
        system.AddFile(std::string(kTasks) + name, bytes);
    }
    std::vector<std::string> Names(const std::vector<ScheduledTask>& tasks) {
        std::vector<std::string> names;
        for (const ScheduledTask& task : tasks) names.push_back(task.name);
        return names;
    }
    // Reads and parses the journal under the fixture's backup root, so each call sees every entry
    // written so far, including those from actions taken since an earlier call.
    std::vector<JournalEntry> Journal() {
        std::string text;
        ReadJournal(system, JournalPath(state.backupRoot), text);
        return ParseJournal(text);
    }
    FakeSystem system;
    ProgramState state;
    Lines events;
};

// One judging expectation: the command and arguments as stored in a definition, the reason
// JudgeTaskAction should assign, and the paths it should report as started.
struct ActionCase {
    const char* command;
    const char* arguments;
    const char* why; // "" for an action that is not listed
    // Empty where the action names no file, even when it is judged suspicious, as for an encoded
    // command or an installer address.
    std::vector<std::string> starts;
};

TEST_F(ScheduledTasks, ActionsAreJudgedByWhatTheyStartWithTheEnvironmentExpanded) {
    const std::string appData = kAppData, temp = kTemp, local = kLocal;
    // Rows pair look-alike actions. wscript with a script is flagged, but rundll32 with a system
    // DLL is not. msiexec is flagged for an address, whether given as "/i address" or as "-I" with
    // the address attached in any case, but not for a local package. powershell with -enc or
    // /EncodedCommand is flagged, while -File with a local script is not. Bare program names are
    // matched like full paths. Quotes are stripped from reported starts, so the mshta text loses
    // its inner quotes. An unset variable stays as written and leaves its action unflagged.
    const ActionCase cases[] = {
        {"wscript", "//B %AppData%\\x.vbs", "Script Host", {appData + "\\x.vbs"}},
        {"C:\\Windows\\System32\\cscript.exe", "//nologo \"C:\\Program Files\\v\\check.js\"", "Script Host",
         {"C:\\Program Files\\v\\check.js"}},
        {"mshta.exe", "vbscript:Execute(\"x\")", "Script Host", {"vbscript:Execute(x)"}},
        {"%ComSpec%", "/c start \"\" %TEMP%\\a.bat", "Command Interpreter", {temp + "\\a.bat"}},
        {"cmd.exe", "/c echo hi", "Command Interpreter", {}},
        {"%windir%\\system32\\rundll32.exe", "%Temp%\\d.cpl,CPlApplet", "Control Panel File",
         {temp + "\\d.cpl"}},
        {"rundll32", "shell32.dll,Control_RunDLL", "", {}},
        {"msiexec.exe", "/q /i http://x.example/p", "Installer Address", {}},
        {"msiexec", "-IHTTP://x.example/p", "Installer Address", {}},
        {"msiexec", "/i C:\\setup\\p.msi /qn", "", {}},
        {"powershell.exe", "-NoProfile -w hidden -enc SQBFAFgA", "Encoded Command", {}},
        {"pwsh", "/EncodedCommand SQBFAFgA", "Encoded Command", {}},
        {"powershell", "-ExecutionPolicy Bypass -File C:\\scripts\\backup.ps1", "", {}},
        {"%LocalAppData%\\Updater\\upd.exe", "/silent", "User Folder", {local + "\\Updater\\upd.exe"}},
        {"\"C:\\ProgramData\\svc\\svc.exe\"", "", "User Folder", {"C:\\ProgramData\\svc\\svc.exe"}},
        {"regsvr32", "/s /i:%AppData%\\x.sct scrobj.dll", "User Folder", {appData + "\\x.sct"}},
        {"e:\\sys\\x.exe", "", "Removable Drive", {"e:\\sys\\x.exe"}},
        {"\"C:\\Program Files\\Vendor\\app.exe\"", "/check %UNSET%\\x", "", {}},
        {"%windir%\\system32\\defrag.exe", "-c -h", "", {}},
        {"c:\\tools\\x.exe", "c:\\data\\y.txt", "", {}},
    };
    for (const ActionCase& c : cases) {
        // The two trailing members start empty, so each row's result comes only from this call.
        TaskAction action{c.command, c.arguments, {}, {}};
        JudgeTaskAction(system, action);
        // Streaming the command and arguments names the failing row in the test output.
        EXPECT_EQ(action.why, c.why) << c.command << " " << c.arguments;
        EXPECT_EQ(action.starts, c.starts) << c.command << " " << c.arguments;
    }
}

TEST_F(ScheduledTasks, TheEnvironmentIsExpandedAsTheCommandInterpreterDoes) {
    // Names match in any case: %appdata% finds APPDATA. Tracing "%%TEMP%": the empty name between
    // the first two % marks is no variable, so the first % is kept and %TEMP% is expanded. An
    // undefined %UNSET% stays as written and does not swallow the text after it. The lone trailing
    // % in "a%" is kept.
    EXPECT_EQ(ExpandEnvironment(system, "%appdata%\\x"), std::string(kAppData) + "\\x");
    EXPECT_EQ(ExpandEnvironment(system, "100% %UNSET% %TEMP%"), std::string("100% %UNSET% ") + kTemp);
    EXPECT_EQ(ExpandEnvironment(system, "%%TEMP%"), std::string("%") + kTemp);
    EXPECT_EQ(ExpandEnvironment(system, "a%"), "a%");
}

TEST_F(ScheduledTasks, TheListingNamesEachSuspiciousTaskOfEveryFolderWithWhatItStarts) {
    AddTask("\\Updater", Definition("wscript", "//B %AppData%\\x.vbs"));
    AddTask("\\Vendor\\Check", Definition("\"C:\\Program Files\\Vendor\\check.exe\"", "/daily"));
    AddTask("\\Vendor\\Deep\\Helper", Definition("%Temp%\\h.exe", "", false));
    AddTask("\\Microsoft\\Windows\\Defrag\\ScheduledDefrag", Definition("%windir%\\system32\\defrag.exe", "-c"));
    // A snapshot of the whole c: tree, so the test can show that listing changes no file.
    const auto before = system.Tree("c:\\");

    const std::vector<ScheduledTask> tasks = ListSuspiciousTasks(system, &events);

    // Only two of the four are listed. The Vendor Check task runs a program under Program Files
    // and the defrag task runs a system program, so neither is flagged. The Helper found three
    // folders deep shows that subfolders at any depth are searched.
    ASSERT_EQ(Names(tasks), (std::vector<std::string>{"\\Updater", "\\Vendor\\Deep\\Helper"}));
    EXPECT_EQ(tasks[0].definition, std::string(kTasks) + "\\Updater");
    EXPECT_TRUE(tasks[0].enabled);
    EXPECT_EQ(tasks[0].starts, std::vector<Path>{std::string(kAppData) + "\\x.vbs"});
    // A task line reads: the task name, "starts", each start path, then the reason in parentheses.
    EXPECT_EQ(TaskLine(tasks[0]),
              "Scheduled Task : \\Updater starts " + std::string(kAppData) + "\\x.vbs (Script Host)");
    EXPECT_FALSE(tasks[1].enabled); // a disabled one is listed, as it is
    // Helper starts from %Temp%, which lies under the local application data folder.
    EXPECT_EQ(tasks[1].why, "User Folder");
    EXPECT_TRUE(events.lines.empty());
    EXPECT_EQ(system.Tree("c:\\"), before);
    // Listing must never call either of the operations that change a task.
    EXPECT_EQ(system.Calls(Op::SetTaskEnabled) + system.Calls(Op::RemoveTask), 0);
}

TEST_F(ScheduledTasks, DefinitionsAreReadInEveryEncodingWindowsAndWormsWrite) {
    // The quoted argument holds non-ASCII characters and a space. The start must therefore come
    // out decoded correctly, with its quotes removed and its space kept.
    const std::string xml = DefinitionXml("wscript", "//B \"%AppData%\\病毒 b’.vbs\"");
    // The same XML in six byte layouts: UTF-16 in each byte order with and without a byte-order
    // mark, and UTF-8 with and without its mark. The unmarked UTF-16 forms carry no mark, so their
    // order has to be found from the bytes themselves.
    const std::pair<const char*, std::string> forms[] = {
        {"\\Utf16Marked", Utf16(xml, false, true)},
        {"\\Utf16Unmarked", Utf16(xml, false, false)},
        {"\\Utf16BigMarked", Utf16(xml, true, true)},
        {"\\Utf16BigUnmarked", Utf16(xml, true, false)},
        {"\\Utf8Marked", "\xEF\xBB\xBF" + xml},
        {"\\Utf8", xml},
    };
    for (const auto& [name, bytes] : forms) AddTask(name, bytes);
    const std::vector<ScheduledTask> tasks = ListSuspiciousTasks(system, &events);
    // A form that failed to decode would show up here as a missing task or as an event line.
    ASSERT_EQ(tasks.size(), std::size(forms));
    for (const ScheduledTask& task : tasks)
        EXPECT_EQ(task.starts, std::vector<Path>{std::string(kAppData) + "\\病毒 b’.vbs"}) << task.name;
    EXPECT_TRUE(events.lines.empty());
}

TEST_F(ScheduledTasks, AnUnreadableDefinitionGetsItsLineAndTheOthersAreStillListed) {
    const std::string good = DefinitionXml("wscript", "x.vbs");
    // Each of these gets exactly one event line naming its full file path and lists no task. They
    // cover a truncated file, crossed closing tags, text after the root, a document type with an
    // internal entity, an undeclared entity, a root other than Task, binary bytes, an empty file,
    // and an unterminated comment.
    const std::pair<const char*, std::string> bad[] = {
        {"\\Unclosed", good.substr(0, good.size() - 12)},
        {"\\Mismatched", "<Task><Actions><Exec><Command>cmd</Actions></Exec></Task>"},
        {"\\SecondRoot", good + "  </Actions>\r\n</Task>\r\n"}, // a longer file rewritten in place
        {"\\DocumentType", "<!DOCTYPE Task [<!ENTITY e \"cmd\">]><Task><Actions><Exec><Command>&e;</Command></Exec></Actions></Task>"},
        {"\\UnknownEntity", "<Task><Actions><Exec><Command>&e;</Command></Exec></Actions></Task>"},
        {"\\NotATask", "<Job><Actions><Exec><Command>cmd</Command></Exec></Actions></Job>"},
        {"\\Binary", std::string("MZ\x90\0\3\0\0\0", 8)},
        {"\\Empty", ""},
        {"\\OpenComment", "<Task><!-- </Task>"},
    };
    for (const auto& [name, bytes] : bad) AddTask(name, bytes);
    // The one readable definition among the bad ones shows that listing continues past each
    // failure.
    AddTask("\\Worm", Definition("cmd", "/c %Temp%\\w.bat"));
    const auto before = system.Tree("c:\\");

    const std::vector<ScheduledTask> tasks = ListSuspiciousTasks(system, &events);

    EXPECT_EQ(Names(tasks), std::vector<std::string>{"\\Worm"});
    std::vector<std::string> expected;
    // The event lines must appear in the same order as the bad table.
    for (const auto& [name, bytes] : bad) expected.push_back("Task Definition Not Readable : " + std::string(kTasks) + name);
    EXPECT_EQ(events.lines, expected);
    EXPECT_EQ(system.Tree("c:\\"), before);
}

TEST_F(ScheduledTasks, AHugeDefinitionIsNotReadAndLongArgumentsAreTakenWhole) {
    // 50 << 20 is 50 MiB of blank arguments, far above the 1 << 20 bytes the test allows to be
    // read in total. The listing must therefore reject this file by its size without reading it.
    system.AddFile(std::string(kTasks) + "\\Huge", DefinitionXml("wscript", std::string(50 << 20, ' ')));
    // Worms pad their arguments with blanks past what the Properties box shows.
    const std::string padding(32 * 1024, ' ');
    // With 32 * 1024 blanks, the UTF-16 definition exceeds 64 KiB. It must still be read and
    // listed, and the script path at the end is found only if the argument text is taken whole.
    const std::string arguments = "//B" + padding + "%AppData%\\x.vbs";
    AddTask("\\Long", Definition("wscript", arguments));
    AddTask("\\LongCommand", Definition("cmd", "/c" + padding + "%Temp%\\y.bat"));

    const std::vector<ScheduledTask> tasks = ListSuspiciousTasks(system, &events);

    EXPECT_EQ(events.lines, std::vector<std::string>{"Task Definition Too Large : " + std::string(kTasks) + "\\Huge"});
    EXPECT_LT(system.bytesRead, 1 << 20); // the huge one was never read
    ASSERT_EQ(Names(tasks), (std::vector<std::string>{"\\Long", "\\LongCommand"}));
    // Compared with == inside EXPECT_TRUE, so a failure does not print two very long strings.
    EXPECT_TRUE(tasks[0].actions[0].arguments == arguments);
    EXPECT_EQ(tasks[0].starts, std::vector<Path>{std::string(kAppData) + "\\x.vbs"});
    EXPECT_EQ(tasks[1].starts, std::vector<Path>{std::string(kTemp) + "\\y.bat"});
    EXPECT_EQ(TaskLine(tasks[1]), "Scheduled Task : \\LongCommand starts " + std::string(kTemp) + "\\y.bat (Command Interpreter)");
}

TEST_F(ScheduledTasks, AFolderTheUserCannotListIsAskedOfTheServiceOrSaidSo) {
    AddTask("\\Updater", Definition("wscript", "//B %AppData%\\x.vbs"));
    // Direct listing fails, yet the task is still found with its file path and its XML. Listing
    // therefore falls back to asking the task service. Once the service also gives no answer, the
    // folder gets a single "Task Folder Not Listed" line and nothing is listed.
    system.Fail(Op::ListEverything);
    std::vector<ScheduledTask> tasks = ListSuspiciousTasks(system, &events);
    EXPECT_EQ(Names(tasks), std::vector<std::string>{"\\Updater"});
    EXPECT_EQ(tasks[0].definition, std::string(kTasks) + "\\Updater");
    EXPECT_FALSE(tasks[0].xml.empty());
    EXPECT_TRUE(events.lines.empty());

    system.taskServiceAnswers = false;
    tasks = ListSuspiciousTasks(system, &events);
    EXPECT_TRUE(tasks.empty());
    EXPECT_EQ(events.lines, std::vector<std::string>{"Task Folder Not Listed : " + std::string(kTasks)});
}

TEST_F(ScheduledTasks, ASubFolderThatCannotBeListedGetsItsLineAndTheRestIsListed) {
    AddTask("\\Vendor\\Hidden", Definition("wscript", "a.vbs"));
    AddTask("\\Worm", Definition("wscript", "b.vbs"));
    int listings = 0;
    // Only the second ListEverything call fails. The expected line shows that this call is the one
    // for the Vendor subfolder, so only Vendor's task is lost and the root's \Worm is still
    // listed.
    system.faultHook = [&](Op op) { return op == Op::ListEverything && ++listings == 2; };
    const std::vector<ScheduledTask> tasks = ListSuspiciousTasks(system, &events);
    EXPECT_EQ(Names(tasks), std::vector<std::string>{"\\Worm"});
    EXPECT_EQ(events.lines, std::vector<std::string>{"Task Folder Not Listed : " + std::string(kTasks) + "\\Vendor"});
}

TEST_F(ScheduledTasks, ADisabledTaskIsJournaledAndEnabledAgainFromTheRestorePage) {
    AddTask("\\Updater", Definition("wscript", "//B %AppData%\\x.vbs"));
    // Listed without an event list, so nothing here adds to events.lines.
    const std::vector<ScheduledTask> tasks = ListSuspiciousTasks(system);

    // answers queues replies to confirmation questions. false is Cancel, so this first call must
    // change nothing.
    system.answers = {false};
    DisableTasks(system, state, tasks, &events);
    EXPECT_EQ(system.TaskEnabled("\\Updater"), true); // Cancel: nothing done
    EXPECT_EQ(system.Calls(Op::SetTaskEnabled), 0);

    system.answers = {true};
    DisableTasks(system, state, tasks, &events);
    // The question text is built from the number of tasks, one here.
    EXPECT_EQ(system.questions.back().text, DisableTasksQuestion(1));
    EXPECT_EQ(system.questions.back().caption, kTasksCaption);
    EXPECT_EQ(events.lines, std::vector<std::string>{"Task Disabled : \\Updater"});
    EXPECT_EQ(system.TaskEnabled("\\Updater"), false);
    ASSERT_EQ(Journal().size(), 1u);
    const JournalEntry line = Journal()[0];
    EXPECT_EQ(line.operation, "start-up cleanup");
    EXPECT_EQ(line.original, std::string(kTasks) + "\\Updater");
    EXPECT_EQ(line.fate, "task disabled");
    EXPECT_EQ(KindOf(line), JournalKind::Task);
    // Listing again still shows the task, now disabled, because a disabled task remains
    // suspicious.
    EXPECT_FALSE(ListSuspiciousTasks(system)[0].enabled);

    std::vector<JournalEntry> rows;
    // The disabled task appears as a row on the restore page, and confirming restores it by
    // enabling it again.
    ASSERT_TRUE(ReadRestoreRows(system, state, rows));
    ASSERT_EQ(rows.size(), 1u);
    events.lines.clear();
    system.answers = {true};
    RestoreFiles(system, state, rows, &events);
    EXPECT_EQ(events.lines, std::vector<std::string>{"Task Enabled : \\Updater"});
    EXPECT_EQ(system.TaskEnabled("\\Updater"), true);
    EXPECT_EQ(Journal().back().operation, "restore");
    EXPECT_EQ(Journal().back().fate, "task enabled");
    ASSERT_TRUE(ReadRestoreRows(system, state, rows));
    EXPECT_EQ(rows.size(), 1u); // the enabling is no row of its own
}

TEST_F(ScheduledTasks, ATaskThatCannotBeChangedGetsAClearLineAndNothingIsJournaled) {
    AddTask("\\Denied", Definition("wscript", "a.vbs"));
    AddTask("\\Ignored", Definition("wscript", "b.vbs"));
    AddTask("\\Gone", Definition("wscript", "c.vbs"));
    AddTask("\\Off", Definition("wscript", "d.vbs", false));
    const std::vector<ScheduledTask> tasks = ListSuspiciousTasks(system);
    // These are set after listing, so every task is judged first and fails only when it is
    // changed. \Denied refuses changes, \Gone's definition file is deleted, and defaultAnswer
    // confirms every question.
    system.tasksDenied = {"\\Denied"};
    system.RemoveFile(std::string(kTasks) + "\\Gone");
    system.defaultAnswer = true;

    // The first call covers all four tasks. \Off was already listed as disabled, so it is reported
    // as such rather than changed.
    DisableTasks(system, state, tasks, &events);
    // With the service ignoring enable changes, disabling \Ignored again yields a plain "Task Not
    // Changed" line. With no service answering, the reason is named instead.
    system.taskServiceIgnoresEnable = true;
    DisableTasks(system, state, {tasks[1]}, &events);
    system.taskServiceAnswers = false;
    DisableTasks(system, state, {tasks[1]}, &events);

    EXPECT_EQ(events.lines, (std::vector<std::string>{
                                "Task Not Changed, No Rights : \\Denied", "Task Disabled : \\Ignored",
                                "Task Not Changed, Task Missing : \\Gone", "Task Already Disabled : \\Off",
                                "Task Not Changed : \\Ignored", "Task Not Changed, No Task Service : \\Ignored"}));
    EXPECT_EQ(Journal().size(), 1u); // the one that was disabled
    EXPECT_EQ(system.TaskEnabled("\\Denied"), true);
}

TEST_F(ScheduledTasks, ARemovedTaskGoesThroughTheStoreAndIsRegisteredAgainFromItsCopy) {
    // rundll32 with a .cpl in %Temp% is judged "Control Panel File", so the task is listed and can
    // be removed.
    const std::string bytes = Definition("rundll32", "%Temp%\\x.cpl,CPlApplet");
    AddTask("\\Vendor\\Cpl", bytes);
    const std::vector<ScheduledTask> tasks = ListSuspiciousTasks(system);
    ASSERT_EQ(tasks.size(), 1u);
    system.answers = {true};
    RemoveTasks(system, state, tasks, &events);

    EXPECT_EQ(system.questions.back().text, RemoveTasksQuestion(1));
    EXPECT_EQ(events.lines, std::vector<std::string>{"Task Removed : \\Vendor\\Cpl"});
    EXPECT_FALSE(system.Exists(std::string(kTasks) + "\\Vendor\\Cpl"));
    const JournalEntry line = Journal().back();
    EXPECT_EQ(line.fate, "task removed");
    // The copy name is built from the store root, the start-up item kind, the fake clock, index 0,
    // and "Task " followed by the last segment of the task name with .xml.
    EXPECT_EQ(line.copy, MakeBackupName(state.backupRoot, BackupKind::StartupItem, system.now, 0, "Task Cpl.xml"));
    // The copy holds the definition bytes exactly, mark included, which is what registering the
    // task again reads.
    EXPECT_EQ(system.Contents(line.copy), bytes);

    std::vector<JournalEntry> rows;
    ASSERT_TRUE(ReadRestoreRows(system, state, rows));
    events.lines.clear();
    // Two confirmations for two restores of the same rows. The first registers the task again; the
    // second finds it present and refuses.
    system.answers = {true, true};
    RestoreFiles(system, state, rows, &events);
    RestoreFiles(system, state, rows, &events);
    EXPECT_EQ(events.lines, (std::vector<std::string>{"Task Restored : \\Vendor\\Cpl",
                                                      "Not Restored, Task Exists : \\Vendor\\Cpl"}));
    EXPECT_EQ(Journal().back().fate, "task restored");
    const std::vector<ScheduledTask> again = ListSuspiciousTasks(system);
    ASSERT_EQ(again.size(), 1u);
    // The registered task is listed as before: enabled and starting the same file.
    EXPECT_EQ(again[0].starts, tasks[0].starts);
    EXPECT_TRUE(again[0].enabled);
}

TEST_F(ScheduledTasks, ATaskWhoseCopyFailsIsKept) {
    AddTask("\\Updater", Definition("wscript", "x.vbs"));
    const std::vector<ScheduledTask> tasks = ListSuspiciousTasks(system);
    // The task is neither removed nor journaled, because removal waits on its store copy.
    system.Fail(Op::CopyFileNew);
    system.answers = {true};
    RemoveTasks(system, state, tasks, &events);
    EXPECT_EQ(events.lines, std::vector<std::string>{"BackUp Failed, Task Kept : \\Updater"});
    EXPECT_TRUE(system.Exists(std::string(kTasks) + "\\Updater"));
    EXPECT_EQ(system.Calls(Op::RemoveTask), 0);
    EXPECT_TRUE(Journal().empty());
}

TEST_F(ScheduledTasks, AJournalFromElsewhereNamesNoTaskOutsideTheTaskFolderNorACopyOutsideTheStore) {
    const std::string store = state.backupRoot + "\\Startup\\1-Task x.xml1";
    system.AddFile(store, DefinitionXml("wscript", "x.vbs"));
    system.AddFile("e:\\evil.xml", DefinitionXml("wscript", "x.vbs"));
    // Rows that a copied or edited journal might hold: a path that climbs out of the task folder
    // with "..", a task folder on another drive, the task folder itself, and a removal whose copy
    // lies outside the backup store. Each is refused with its own line, and no task is enabled or
    // registered.
    const std::vector<JournalEntry> lines = {
        {"2026-01-01 00:00:00", "start-up cleanup", "C:\\Windows\\System32\\Tasks\\..\\..\\x", "", "", "task disabled"},
        {"2026-01-01 00:00:00", "start-up cleanup", "e:\\Tasks\\x", "", "", "task disabled"},
        {"2026-01-01 00:00:00", "start-up cleanup", "C:\\Windows\\System32\\Tasks", "", "", "task disabled"},
        {"2026-01-01 00:00:00", "start-up cleanup", "C:\\Windows\\System32\\Tasks\\x", "e:\\evil.xml", "", "task removed"},
    };
    system.answers = {true};
    RestoreFiles(system, state, lines, &events);
    EXPECT_EQ(events.lines, (std::vector<std::string>{
                                "Not Restored, Not A Task : C:\\Windows\\System32\\Tasks\\..\\..\\x",
                                "Not Restored, Not A Task : e:\\Tasks\\x",
                                "Not Restored, Not A Task : C:\\Windows\\System32\\Tasks",
                                "Not Restored, Not In The Store : e:\\evil.xml"}));
    EXPECT_EQ(system.Calls(Op::SetTaskEnabled) + system.Calls(Op::RegisterNewTask), 0);
}

TEST(TaskJournal, TaskLinesAreAKindOfTheirOwnAndEarlierJournalsReadAsBefore) {
    // A header line and tab-separated rows: one of each earlier kind, then four task rows, one of
    // them a removal with an empty copy column.
    const std::string text =
        "time\toperation\toriginal\tcopy\tsize\toriginal afterwards\r\n"
        "2026-01-01 10:00:00\tscanner\te:\\virus.exe\tc:\\t\\BackUP\\LinkedFile\\v-1-1\t2\tdeleted\r\n"
        "2026-01-01 10:00:01\tshortcut scanner\te:\\ \\a.doc\te:\\a.doc\t\tmoved\r\n"
        "2026-01-01 10:00:02\tshortcut scanner\te:\\a.doc\t\t\tattributes 00000022 -> 00000020\r\n"
        "2026-01-01 10:00:03\tstart-up cleanup\tC:\\Windows\\System32\\Tasks\\U\t\t\ttask disabled\r\n"
        "2026-01-01 10:00:04\trestore\tC:\\Windows\\System32\\Tasks\\U\t\t\ttask enabled\r\n"
        "2026-01-01 10:00:05\tstart-up cleanup\tC:\\Windows\\System32\\Tasks\\V\tc:\\t\\BackUP\\Startup\\1-Task V.xml1\t\ttask removed\r\n"
        "2026-01-01 10:00:06\tstart-up cleanup\tC:\\Windows\\System32\\Tasks\\W\t\t\ttask removed\r\n";
    const std::vector<JournalEntry> entries = ParseJournal(text);
    ASSERT_EQ(entries.size(), 7u);
    // Every row whose original lies under the task folder and whose fate begins with "task" is of
    // the Task kind, including the restore row.
    const JournalKind kinds[] = {JournalKind::Copy, JournalKind::Move, JournalKind::Attributes, JournalKind::Task,
                                 JournalKind::Task, JournalKind::Task, JournalKind::Task};
    for (std::size_t i = 0; i < entries.size(); ++i) EXPECT_EQ(KindOf(entries[i]), kinds[i]) << i;
    std::vector<std::string> restorable;
    for (const JournalEntry& entry : RestorableCopies(entries)) restorable.push_back(entry.original);
    // Newest first; no restore, and no removal without its copy.
    EXPECT_EQ(restorable, (std::vector<std::string>{"C:\\Windows\\System32\\Tasks\\V", "C:\\Windows\\System32\\Tasks\\U",
                                                    "e:\\a.doc", "e:\\ \\a.doc", "e:\\virus.exe"}));
    // TaskNameOf takes the Windows folder and a definition path. The prefix matches in any case,
    // and the name keeps its leading backslash.
    EXPECT_EQ(TaskNameOf("C:\\Windows", "c:\\windows\\system32\\tasks\\Vendor\\Check"), "\\Vendor\\Check");
    // Each of these gives an empty name: the bare folder with a trailing backslash, an empty
    // segment, a forward slash, a dot segment, and a sibling folder whose name only begins with
    // Tasks.
    for (const char* none : {"C:\\Windows\\System32\\Tasks\\", "C:\\Windows\\System32\\Tasks\\a\\\\b",
                             "C:\\Windows\\System32\\Tasks\\a/b", "C:\\Windows\\System32\\Tasks\\.\\a",
                             "C:\\Windows\\System32\\TasksX\\a"})
        EXPECT_EQ(TaskNameOf("C:\\Windows", none), "") << none;
}

} // namespace
} // namespace rs
