// The command line, run as a scheduled task or a remote-management tool
// runs it: exit codes, the report in a file or on the console, the store
// rules of the window, no window and no question, beside a tray instance;
// and the event source it registers with the exe's message table.
#include <windows.h>
#include <commctrl.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app/ui/main_ids.h"
#include "store/ui/restore_page.h"
#include "core/sha256.h"
#include "e2e/harness.h"
#include "e2e/links.h"
#include "events/events.h"

namespace rs::e2e {
namespace {

constexpr const char* kReports = "c:\\clireports";
constexpr const char* kHome = "c:\\clihome";
constexpr const char* kPayload = "MZ not really a program";
constexpr const char* kAutorun = "[autorun]\r\nopen=Virus.exe\r\n";
constexpr const char* kCsvHeader = "drive,kind,path,starts,action,copy\r\n";

// One run of the program with a command line, to its end.
struct RunResult {
    long code = -1;               // the exit code; -1 when it did not end in time
    int visibleWindows = 0;       // the most windows of the process seen visible at once
};

int CountVisibleWindows(DWORD pid) {
    struct Count {
        DWORD pid;
        int visible;
    } count{pid, 0};
    ::EnumWindows(
        [](HWND hwnd, LPARAM data) -> BOOL {
            auto* count = reinterpret_cast<Count*>(data);
            DWORD owner = 0;
            ::GetWindowThreadProcessId(hwnd, &owner);
            if (owner == count->pid && ::IsWindowVisible(hwnd)) ++count->visible;
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&count));
    return count.visible;
}

// Starts the program with `arguments` (UTF-8) and c:\rs as its folder,
// watching for visible windows of the process until it ends. `flags` go to
// CreateProcessW (DETACHED_PROCESS: a run with no console to attach to).
RunResult RunProgram(const std::string& arguments, DWORD flags = 0, int timeoutMs = 60000) {
    RunResult run;
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION process{};
    const std::string program = ProgramFile();
    std::wstring line = Wide("\"" + program + "\" " + arguments);
    const std::wstring folder = Wide(program.substr(0, program.find_last_of('\\')));
    if (!::CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, flags, nullptr, folder.c_str(),
                          &startup, &process))
        return run;
    const DWORD start = ::GetTickCount();
    for (;;) {
        run.visibleWindows = std::max(run.visibleWindows, CountVisibleWindows(process.dwProcessId));
        if (::WaitForSingleObject(process.hProcess, 20) == WAIT_OBJECT_0) break;
        if (static_cast<int>(::GetTickCount() - start) > timeoutMs) {
            ::TerminateProcess(process.hProcess, 99);
            ::WaitForSingleObject(process.hProcess, 10000);
            ::CloseHandle(process.hProcess);
            ::CloseHandle(process.hThread);
            return run;
        }
    }
    DWORD code = 0;
    ::GetExitCodeProcess(process.hProcess, &code);
    run.code = static_cast<long>(code);
    ::CloseHandle(process.hProcess);
    ::CloseHandle(process.hThread);
    return run;
}

// What the run writes to its standard output and error (both one pipe).
std::string Output(const std::string& arguments) {
    return RunAndCapture("\"" + ProgramFile() + "\" " + arguments, 60000);
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t end = text.find("\r\n", at);
        if (end == std::string::npos) {
            lines.push_back(text.substr(at));
            break;
        }
        lines.push_back(text.substr(at, end - at));
        at = end + 2;
    }
    return lines;
}

void RemoveTree(const std::string& folder) {
    EmptyFolder(folder);
    ::SetFileAttributesW(Wide(folder).c_str(), FILE_ATTRIBUTE_NORMAL);
    ::RemoveDirectoryW(Wide(folder).c_str());
}

bool RegDword(HKEY root, const char* key, const char* name, DWORD& value) {
    DWORD size = sizeof(value), type = 0;
    HKEY opened = nullptr;
    if (::RegOpenKeyExA(root, key, 0, KEY_READ, &opened) != ERROR_SUCCESS) return false;
    const LONG code = ::RegQueryValueExA(opened, name, nullptr, &type, reinterpret_cast<BYTE*>(&value), &size);
    ::RegCloseKey(opened);
    return code == ERROR_SUCCESS && type == REG_DWORD;
}

bool KeyExists(HKEY root, const char* key) {
    HKEY opened = nullptr;
    if (::RegOpenKeyExA(root, key, 0, KEY_READ, &opened) != ERROR_SUCCESS) return false;
    ::RegCloseKey(opened);
    return true;
}

// Selects every row of another process's list view: the item state is
// written into that process, where the list view reads it.
void SelectAllRows(const Program& program, HWND list) {
    LVITEMW item{};
    item.stateMask = LVIS_SELECTED;
    item.state = LVIS_SELECTED;
    void* remote = ::VirtualAllocEx(program.Process(), nullptr, sizeof(item), MEM_COMMIT, PAGE_READWRITE);
    ASSERT_NE(remote, nullptr);
    ASSERT_TRUE(::WriteProcessMemory(program.Process(), remote, &item, sizeof(item), nullptr));
    ::SendMessageW(list, LVM_SETITEMSTATE, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(remote));
    ::VirtualFreeEx(program.Process(), remote, 0, MEM_RELEASE);
    program.Settle();
}

class CommandLineRun : public ::testing::Test {
protected:
    void SetUp() override {
        RemoveLink(L"e:\\d");
        ResetDrives();
        DeleteSettings();
        SetSetting("ShowAlertWindows", 0); // a tray instance of a test shows no alert
        RemoveTree(kReports);
        RemoveTree(kHome);
        ASSERT_TRUE(::CreateDirectoryA(kReports, nullptr));
    }
    void TearDown() override {
        program.Stop();
        RemoveLink(L"e:\\d");
        RemoveTree(kReports);
        RemoveTree(kHome);
        ResetDrives();
        DeleteSettings();
    }
    static void InfectStick() {
        WriteFileBytes("e:\\Autorun.inf", kAutorun, FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM);
        WriteFileBytes("e:\\virus.exe", kPayload, FILE_ATTRIBUTE_HIDDEN);
    }
    static std::string Report(const char* name) { return std::string(kReports) + "\\" + name; }

    Program program;
};

TEST_F(CommandLineRun, SearchingAWormStickGivesOneAndACsvRecordPerFindingAndChangesNothing) {
    InfectStick();
    const RunResult run = RunProgram("/scan e: /report csv /out " + Report("r.csv"));
    EXPECT_EQ(run.code, 1);
    EXPECT_EQ(run.visibleWindows, 0);
    EXPECT_EQ(ReadFileBytes(Report("r.csv")), std::string(kCsvHeader) +
                                                  "e:,linked,e:\\virus.exe,,found,\r\n"
                                                  "e:,autorun,e:\\Autorun.inf,e:\\virus.exe,found,\r\n");
    EXPECT_EQ(ReadFileBytes("e:\\Autorun.inf"), kAutorun);
    EXPECT_EQ(ReadFileBytes("e:\\virus.exe"), kPayload);
    EXPECT_TRUE(FolderEntries("c:\\rs\\BackUP\\LinkedFile").empty());
    EXPECT_FALSE(IsFile("c:\\rs\\BackUP\\journal.tsv"));
}

TEST_F(CommandLineRun, TheReportGoesToTheOutputAsJsonLinesWithoutOut) {
    InfectStick();
    EXPECT_EQ(Output("/scan e: /autorun /report json"),
              "{\"drive\":\"e:\",\"kind\":\"linked\",\"path\":\"e:\\\\virus.exe\",\"starts\":\"\","
              "\"action\":\"found\",\"copy\":\"\"}\n"
              "{\"drive\":\"e:\",\"kind\":\"autorun\",\"path\":\"e:\\\\Autorun.inf\",\"starts\":"
              "\"e:\\\\virus.exe\",\"action\":\"found\",\"copy\":\"\"}\n");
}

TEST_F(CommandLineRun, ACleanDriveGivesZeroAndAHeaderOnly) {
    const RunResult run = RunProgram("/scan e: /report csv /out " + Report("clean.csv"));
    EXPECT_EQ(run.code, 0);
    EXPECT_EQ(run.visibleWindows, 0);
    EXPECT_EQ(ReadFileBytes(Report("clean.csv")), kCsvHeader);
}

// A worm's Autorun.inf that leads through a link on the stick into the
// user's folder on c:: /fix takes the stick's own file and nothing behind
// the link, and says something was kept.
TEST_F(CommandLineRun, FixThroughALinkIntoCKeepsTheUsersFilesAndGivesTwo) {
    ASSERT_TRUE(::CreateDirectoryA(kHome, nullptr));
    ASSERT_TRUE(::CreateDirectoryA((std::string(kHome) + "\\Documents").c_str(), nullptr));
    const std::string thesis = std::string(kHome) + "\\Documents\\thesis.exe";
    WriteFileBytes(thesis, "the user's own program", FILE_ATTRIBUTE_HIDDEN);
    ASSERT_TRUE(MakeLinkToFolder(L"e:\\d", Wide(kHome)));
    ASSERT_EQ(ReadFileBytes("e:\\d\\Documents\\thesis.exe"), "the user's own program");
    const DWORD attributes = ::GetFileAttributesA(thesis.c_str());
    WriteFileBytes("e:\\Autorun.inf", "[autorun]\r\nopen=d\\Documents\\thesis.exe\r\n",
                   FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM);

    const RunResult run = RunProgram("/scan e: /fix /report csv /out " + Report("fix.csv"));

    EXPECT_EQ(run.code, 2);
    EXPECT_EQ(run.visibleWindows, 0);
    EXPECT_EQ(ReadFileBytes(thesis), "the user's own program");
    EXPECT_EQ(::GetFileAttributesA(thesis.c_str()), attributes) << "not unhidden";
    EXPECT_TRUE(IsFolder("e:\\d"));
    EXPECT_TRUE(FolderEntries("c:\\rs\\BackUP\\LinkedFile").empty()) << "no copy through the link";
    const std::string report = ReadFileBytes(Report("fix.csv"));
    EXPECT_NE(report.find("e:\\d\\documents\\thesis.exe,,kept: link not followed,\r\n"), std::string::npos)
        << report;
    EXPECT_FALSE(IsFile("e:\\Autorun.inf")) << "the stick's own file goes";
}

// Bad arguments: exit code 3 and one line that says what is wrong.
TEST_F(CommandLineRun, BadArgumentsGiveThreeAndOneLine) {
    const std::string missingFolder = std::string(kReports) + "\\missing\\r.csv";
    const std::string device = std::string(kReports) + "\\nul.csv";
    for (const std::string& arguments :
         {std::string("/scan e: /bogus"), std::string("/scan ef:"), std::string("/scan e: /report xml"),
          "/scan e: /out " + missingFolder, "/scan e: /out " + device}) {
        SCOPED_TRACE(arguments.substr(0, 60));
        const RunResult run = RunProgram(arguments);
        EXPECT_EQ(run.code, 3);
        EXPECT_EQ(run.visibleWindows, 0);
        const std::string output = Output(arguments);
        ASSERT_GE(output.size(), 2u);
        EXPECT_EQ(output.substr(output.size() - 2), "\r\n") << output;
        const auto lines = Lines(output);
        ASSERT_EQ(lines.size(), 1u) << output;
        EXPECT_FALSE(lines[0].empty());
        EXPECT_LT(lines[0].size(), 200u) << "one clear line";
    }
    EXPECT_FALSE(IsFolder(std::string(kReports) + "\\missing"));

    // An argument as long as a command line can carry (its line, which
    // names it, is not read here: it is larger than a pipe's buffer).
    EXPECT_EQ(RunProgram("/scan e: /out " + std::string(32000, 'x')).code, 3);
    EXPECT_EQ(RunProgram("/scan " + std::string(32000, 'e')).code, 3);
}

TEST_F(CommandLineRun, AnExistingReportFileIsNeverReplacedTheReportTakesANewName) {
    InfectStick();
    WriteFileBytes(Report("r.csv"), "the report of yesterday");
    WriteFileBytes(Report("r (2).csv"), "the report of the day before");

    const std::string output = Output("/scan e: /report csv /out " + Report("r.csv"));

    EXPECT_EQ(output, "Report written to " + Report("r (3).csv") + ".\r\n");
    EXPECT_EQ(ReadFileBytes(Report("r.csv")), "the report of yesterday");
    EXPECT_EQ(ReadFileBytes(Report("r (2).csv")), "the report of the day before");
    EXPECT_EQ(ReadFileBytes(Report("r (3).csv")).rfind(kCsvHeader, 0), 0u);
    const RunResult run = RunProgram("/scan e: /report csv /out " + Report("r.csv"));
    EXPECT_EQ(run.code, 1);
    EXPECT_TRUE(IsFile(Report("r (4).csv")));
}

TEST_F(CommandLineRun, UsageIsPrintedAndGivesZero) {
    const std::string usage = Output("/?");
    EXPECT_NE(usage.find("/scan [e:|all|removable]"), std::string::npos) << usage;
    EXPECT_EQ(RunProgram("/?").code, 0);
}

// Whatever console the run has (this process's, inherited by attaching to
// it, or none at all when started detached), it ends with the right code,
// with its report in a file or on the console.
TEST_F(CommandLineRun, WithAConsoleOrNoneTheRunEndsWithTheRightCode) {
    InfectStick();
    for (const DWORD flags : {DWORD{0}, DWORD{DETACHED_PROCESS}, DWORD{CREATE_NO_WINDOW}}) {
        SCOPED_TRACE(flags);
        EXPECT_EQ(RunProgram("/scan e: /autorun /quiet", flags).code, 1);
        EXPECT_EQ(RunProgram("/scan e: /autorun", flags).code, 1);
        const std::string out = Report(("console-" + std::to_string(flags) + ".csv").c_str());
        EXPECT_EQ(RunProgram("/scan e: /autorun /report csv /out " + out, flags).code, 1);
        EXPECT_EQ(ReadFileBytes(out).rfind(kCsvHeader, 0), 0u);
        EXPECT_EQ(RunProgram("/scan e: /bogus", flags).code, 3);
    }
}

// /fix removes through the backup store as the window does: a copy of each
// file and a journal line, and the restore page of a normally started
// program lists the copy and puts the file back.
TEST_F(CommandLineRun, FixAllRemovesThroughTheStoreAndTheRestorePageListsIt) {
    InfectStick();
    const RunResult run = RunProgram("/scan all /fix /report csv /out " + Report("all.csv"));
    ASSERT_EQ(run.code, 1) << ReadFileBytes(Report("all.csv"));
    EXPECT_EQ(run.visibleWindows, 0);
    EXPECT_FALSE(IsFile("e:\\virus.exe"));
    EXPECT_FALSE(IsFile("e:\\Autorun.inf"));

    const auto copies = FolderEntries("c:\\rs\\BackUP\\LinkedFile");
    ASSERT_EQ(copies.size(), 1u);
    const std::string copy = "c:\\rs\\BackUP\\LinkedFile\\" + copies[0];
    EXPECT_EQ(copies[0].rfind("virus.exe-", 0), 0u) << copies[0];
    EXPECT_EQ(ReadFileBytes(copy), kPayload);
    const std::string journal = ReadFileBytes("c:\\rs\\BackUP\\journal.tsv");
    EXPECT_NE(journal.find("\tscanner\te:\\virus.exe\t" + copy + "\t23\tdeleted\t" + Sha256Hex(kPayload) +
                           "\tNo Answer\t\r\n"),
              std::string::npos)
        << journal;
    const std::string report = ReadFileBytes(Report("all.csv"));
    EXPECT_NE(report.find("e:,linked,e:\\virus.exe,,deleted," + copy + "\r\n"), std::string::npos) << report;
    EXPECT_NE(report.find("e:,autorun,e:\\Autorun.inf,e:\\virus.exe,deleted,c:\\rs\\BackUP\\Autorun.inf\\"),
              std::string::npos)
        << report;

    ASSERT_TRUE(program.Start());
    ASSERT_NE(program.WaitMain(), nullptr);
    program.Command(ids::kOpen1);
    program.ClickTab(ids::kTabBackup);
    Click(program.Control(ids::Button(22)));
    program.Settle();
    const HWND list = program.PageControl("Trestore", restorepage::kListView1);
    ASSERT_NE(list, nullptr);
    ASSERT_TRUE(WaitUntil([&] { return ::SendMessageA(list, LVM_GETITEMCOUNT, 0, 0) >= 1; }));
    // Both copies are rows of the page; with both selected, Restore puts
    // back both files.
    EXPECT_EQ(::SendMessageA(list, LVM_GETITEMCOUNT, 0, 0), 2);
    SelectAllRows(program, list);
    EXPECT_EQ(::SendMessageA(list, LVM_GETSELECTEDCOUNT, 0, 0), 2);
    Click(program.PageControl("Trestore", restorepage::kButton1));
    const HWND box = WaitMessageBox(program.Id(), "Restore Files");
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(MessageBoxText(box),
              "Restore 2 file(s) to the place they were taken from? A restored program can run again.");
    Answer(box);
    ASSERT_TRUE(WaitUntil([] { return IsFile("e:\\virus.exe") && IsFile("e:\\Autorun.inf"); }));
    EXPECT_EQ(ReadFileBytes("e:\\Autorun.inf"), kAutorun);
    EXPECT_EQ(ReadFileBytes("e:\\virus.exe"), kPayload);
}

// A tray instance holds the single-instance mutex; a command line runs
// beside it, and the tray instance keeps running.
TEST_F(CommandLineRun, ItRunsBesideATrayInstance) {
    ASSERT_TRUE(program.Start());
    ASSERT_NE(program.WaitMain(), nullptr);
    EXPECT_EQ(RunProgram("/scan e:").code, 0);
    InfectStick();
    const RunResult run = RunProgram("/scan e: /report csv /out " + Report("beside.csv"));
    EXPECT_EQ(run.code, 1);
    EXPECT_EQ(run.visibleWindows, 0);
    EXPECT_NE(ReadFileBytes(Report("beside.csv")).find("e:,autorun,e:\\Autorun.inf"), std::string::npos);
    EXPECT_TRUE(program.Running());
    EXPECT_NE(program.TrayItem(ids::kOpen1), -1) << "the tray instance still answers";
    // A second normal start still finds the tray instance's mutex and ends.
    Program second;
    ASSERT_TRUE(second.Start());
    EXPECT_EQ(second.WaitExit(15000), 0);
    EXPECT_TRUE(program.Running());
}

// --- the event source and the message table -------------------------------------

class EventSource : public ::testing::Test {
protected:
    void SetUp() override { ::RegDeleteTreeA(HKEY_LOCAL_MACHINE, kEventSourceKeyPath); }
    void TearDown() override { ::RegDeleteTreeA(HKEY_LOCAL_MACHINE, kEventSourceKeyPath); }
};

TEST_F(EventSource, RegisterWritesTheSourceKeyAndUnregisterRemovesIt) {
    EXPECT_EQ(RunProgram("/register-events").code, 0);
    ASSERT_TRUE(KeyExists(HKEY_LOCAL_MACHINE, kEventSourceKeyPath));
    EXPECT_EQ(::lstrcmpiA(RegString(HKEY_LOCAL_MACHINE, kEventSourceKeyPath, "EventMessageFile").c_str(),
                          ProgramFile().c_str()),
              0)
        << RegString(HKEY_LOCAL_MACHINE, kEventSourceKeyPath, "EventMessageFile");
    DWORD types = 0;
    ASSERT_TRUE(RegDword(HKEY_LOCAL_MACHINE, kEventSourceKeyPath, "TypesSupported", types));
    EXPECT_EQ(types, 7u);
    // The message file is written as an expandable string.
    HKEY key = nullptr;
    ASSERT_EQ(::RegOpenKeyExA(HKEY_LOCAL_MACHINE, kEventSourceKeyPath, 0, KEY_READ, &key), ERROR_SUCCESS);
    DWORD type = 0;
    EXPECT_EQ(::RegQueryValueExA(key, "EventMessageFile", nullptr, &type, nullptr, nullptr), ERROR_SUCCESS);
    EXPECT_EQ(type, static_cast<DWORD>(REG_EXPAND_SZ));
    ::RegCloseKey(key);

    // A scan with the source registered writes its events and still ends well.
    WriteFileBytes("e:\\Autorun.inf", kAutorun, FILE_ATTRIBUTE_HIDDEN);
    EXPECT_EQ(RunProgram("/scan e: /autorun /quiet").code, 1);
    ResetDrives();

    EXPECT_EQ(RunProgram("/unregister-events").code, 0);
    EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, kEventSourceKeyPath));
    EXPECT_EQ(RunProgram("/unregister-events").code, 0) << "a missing source counts as removed";
    EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, kEventSourceKeyPath));
}

// What the Event Viewer does with an event of the source: each ID of the
// table, formatted from the exe's message table with its insertion strings,
// gives the table's text with the strings in place.
TEST_F(EventSource, EveryIdOfTheTableFormatsFromTheExesMessageTable) {
    const HMODULE exe = ::LoadLibraryExW(Wide(ProgramFile()).c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_NE(exe, nullptr) << ::GetLastError();
    const std::vector<std::wstring> strings = {L"e:\\virus.exe", L"c:\\rs\\BackUP\\LinkedFile\\virus.exe-1-1",
                                               L"7", L"3"};
    const DWORD_PTR arguments[] = {reinterpret_cast<DWORD_PTR>(strings[0].c_str()),
                                   reinterpret_cast<DWORD_PTR>(strings[1].c_str()),
                                   reinterpret_cast<DWORD_PTR>(strings[2].c_str()),
                                   reinterpret_cast<DWORD_PTR>(strings[3].c_str())};
    for (const EventDefinition& event : EventTable()) {
        SCOPED_TRACE(event.id);
        wchar_t text[1024] = {};
        const DWORD length = ::FormatMessageW(FORMAT_MESSAGE_FROM_HMODULE | FORMAT_MESSAGE_ARGUMENT_ARRAY, exe,
                                              event.id, MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US), text,
                                              1024, reinterpret_cast<va_list*>(const_cast<DWORD_PTR*>(arguments)));
        ASSERT_GT(length, 0u) << "error " << ::GetLastError();
        std::string expected = event.text;
        for (int i = event.insertions; i >= 1; --i) {
            const std::string mark = "%" + std::to_string(i);
            for (std::size_t at = expected.find(mark); at != std::string::npos; at = expected.find(mark, at))
                expected.replace(at, mark.size(), Utf8(strings[static_cast<std::size_t>(i - 1)]));
        }
        EXPECT_EQ(Utf8(std::wstring(text, length)), expected + "\r\n");
    }
    // And no ID beyond the table: the one after the last is not found.
    wchar_t text[64] = {};
    EXPECT_EQ(::FormatMessageW(FORMAT_MESSAGE_FROM_HMODULE | FORMAT_MESSAGE_IGNORE_INSERTS, exe, 4242, 0, text,
                               64, nullptr),
              0u);
    ::FreeLibrary(exe);
}

} // namespace
} // namespace rs::e2e
