// The Fix and BackUP tabs' repairs and the attribute page, on the real
// registry and file system of the test prefix.
#include <gtest/gtest.h>
#include <shlobj.h>
#include <tlhelp32.h>

#include <cstring>
#include <string>
#include <vector>

#include "app/ui/main_ids.h"
#include "e2e/harness.h"
#include "repair/ui/fix_attr_page.h"

namespace rs::e2e {
namespace {

constexpr const char* kCv = "Software\\Microsoft\\Windows\\CurrentVersion";
constexpr const char* kSystemPolicies = "Software\\Microsoft\\Windows\\CurrentVersion\\Policies\\System";
constexpr const char* kExplorerPolicies = "Software\\Microsoft\\Windows\\CurrentVersion\\Policies\\Explorer";
constexpr const char* kCmdPolicy = "Software\\Policies\\Microsoft\\Windows\\System";
constexpr const char* kIfeoTaskmgr =
    "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Image File Execution Options\\taskmgr.exe";
constexpr const char* kRun = "Software\\Microsoft\\Windows\\CurrentVersion\\Run";
constexpr const char* kShowAll =
    "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Advanced\\Folder\\Hidden\\SHOWALL";
constexpr const char* kAdvanced = "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Advanced";

// Reads a DWORD value, or returns 0xFFFFFFFF when the key cannot be opened or the value is not a
// REG_DWORD, so an expected 1u or 0u is never matched by a missing value.
DWORD RegDword(HKEY root, const char* key, const char* name) {
    // The marker is preset so that a failed open returns it unchanged.
    DWORD value = 0xFFFFFFFF, size = sizeof(value), type = 0;
    HKEY opened = nullptr;
    if (::RegOpenKeyExA(root, key, 0, KEY_READ, &opened) != ERROR_SUCCESS) return value;
    ::RegQueryValueExA(opened, name, nullptr, &type, reinterpret_cast<BYTE*>(&value), &size);
    ::RegCloseKey(opened);
    // When the value is absent, the type stays 0 and the marker comes back. A string value also
    // gives the marker, whatever bytes were read into the buffer.
    return type == REG_DWORD ? value : 0xFFFFFFFF;
}

// Counts running processes whose image name matches exe case-insensitively, by walking a toolhelp
// process snapshot with Process32First and then Process32Next until it returns false.
int ProcessesNamed(const char* exe) {
    int count = 0;
    const HANDLE snapshot = ::CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    PROCESSENTRY32 entry{};
    entry.dwSize = sizeof(entry);
    for (BOOL more = ::Process32First(snapshot, &entry); more; more = ::Process32Next(snapshot, &entry))
        if (lstrcmpiA(entry.szExeFile, exe) == 0) ++count;
    ::CloseHandle(snapshot);
    return count;
}

// Each test starts the program with ShowAlertWindows at 0, so drive alerts stay out of the way,
// and opens the main window before its first Press.
class SystemRepair : public ::testing::Test {
protected:
    void SetUp() override {
        ResetDrives();
        DeleteSettings();
        SetSetting("ShowAlertWindows", 0);
        ASSERT_TRUE(program.Start());
        ASSERT_NE(program.WaitMain(), nullptr);
        program.Command(ids::kOpen1);
    }
    // Selects the tab and clicks its numbered button, then settles so the test reads the registry
    // or files only after the program has acted.
    void Press(int tab, int button) {
        program.ClickTab(tab);
        Click(program.Control(ids::Button(button)));
        program.Settle();
    }
    // Builds a path in the BackUP folder beside the program file. For example, a program file
    // c:\rs\x.exe with tail "\journal.tsv" gives c:\rs\BackUP\journal.tsv.
    std::string Backup(const char* tail) const {
        const std::string exe = ProgramFile();
        return exe.substr(0, exe.find_last_of('\\')) + "\\BackUP" + tail;
    }
    Program program;
};

// The hijacks are planted in both HKCU and HKLM, so the checks can show the fix clears each root.
TEST_F(SystemRepair, TheFullFixAsksFirstAndPutsAHijackedRegistryBack) {
    for (HKEY root : {HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE}) {
        SetRegDword(root, kSystemPolicies, "DisableTaskMgr", 1);
        SetRegDword(root, kExplorerPolicies, "NoFolderOptions", 1);
    }
    SetRegDword(HKEY_LOCAL_MACHINE, kCmdPolicy, "DisableCMD", 1);
    SetRegString(HKEY_LOCAL_MACHINE, kIfeoTaskmgr, "Debugger", "c:\\x\\worm.exe");
    SetRegString(HKEY_CLASSES_ROOT, "exefile\\shell\\open\\command", "", "c:\\x\\worm.exe \"%1\" %*");
    SetRegDword(HKEY_LOCAL_MACHINE, kShowAll, "CheckedValue", 0);

    Press(ids::kTabFix, 4);
    HWND box = WaitMessageBox(program.Id(), "Fix Registry");
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(MessageBoxText(box), "Run \" Full Registry Fix \" ?");
    // Answering No must leave every planted value as it was. The first check proves the question
    // comes before any change.
    Answer(box, false);
    program.Settle();
    EXPECT_EQ(RegString(HKEY_CLASSES_ROOT, "exefile\\shell\\open\\command", ""), "c:\\x\\worm.exe \"%1\" %*");
    EXPECT_TRUE(RegValueExists(HKEY_LOCAL_MACHINE, kSystemPolicies, "DisableTaskMgr"));

    // The Fix tab is still selected, so the button is clicked directly rather than through Press.
    Click(program.Control(ids::Button(4)));
    box = WaitMessageBox(program.Id(), "Fix Registry");
    ASSERT_NE(box, nullptr);
    Answer(box, true);
    program.Settle();
    for (HKEY root : {HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE}) {
        EXPECT_FALSE(RegValueExists(root, kSystemPolicies, "DisableTaskMgr"));
        EXPECT_FALSE(RegValueExists(root, kExplorerPolicies, "NoFolderOptions"));
    }
    EXPECT_FALSE(RegValueExists(HKEY_LOCAL_MACHINE, kCmdPolicy, "DisableCMD"));
    EXPECT_FALSE(RegValueExists(HKEY_LOCAL_MACHINE, kIfeoTaskmgr, "Debugger"));
    EXPECT_EQ(RegString(HKEY_CLASSES_ROOT, "exefile\\shell\\open\\command", ""), "\"%1\" %*");
    EXPECT_EQ(RegString(HKEY_CLASSES_ROOT, ".exe", ""), "exefile");
    EXPECT_EQ(RegDword(HKEY_LOCAL_MACHINE, kShowAll, "CheckedValue"), 1u);
    // Userinit and sTimeFormat were never set by the test. The fix itself writes these defaults.
    EXPECT_EQ(RegString(HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Winlogon",
                        "Userinit"),
              "userinit.exe");
    EXPECT_EQ(RegString(HKEY_CURRENT_USER, "Control Panel\\International", "sTimeFormat"), "h:mm:ss tt");
    // The fix shows nothing afterwards, and the program still answers.
    EXPECT_EQ(WaitMessageBox(program.Id(), nullptr, 500), nullptr);
    EXPECT_NE(program.TrayItem(ids::kOpen1), -1);
}

// The three buttons are checked together. Their effects differ in which roots they touch, and none
// of them shows a message box.
TEST_F(SystemRepair, TheQuickSwitchesActAtOnceWithoutAWord) {
    for (HKEY root : {HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE}) {
        SetRegDword(root, kSystemPolicies, "DisableTaskMgr", 1);
        SetRegDword(root, kCmdPolicy, "DisableCMD", 1);
    }
    SetRegDword(HKEY_LOCAL_MACHINE, kShowAll, "CheckedValue", 0);
    Press(ids::kTabFix, 9);  // "Task Manager"
    Press(ids::kTabFix, 12); // "CMD"
    Press(ids::kTabFix, 13); // "System File"
    EXPECT_FALSE(RegValueExists(HKEY_LOCAL_MACHINE, kSystemPolicies, "DisableTaskMgr"));
    EXPECT_FALSE(RegValueExists(HKEY_CURRENT_USER, kSystemPolicies, "DisableTaskMgr"));
    // The CMD switch clears only the user's DisableCMD. The machine's value stays, and the test
    // removes that key itself at the end.
    EXPECT_TRUE(RegValueExists(HKEY_LOCAL_MACHINE, kCmdPolicy, "DisableCMD"));
    EXPECT_FALSE(RegValueExists(HKEY_CURRENT_USER, kCmdPolicy, "DisableCMD"));
    EXPECT_EQ(RegDword(HKEY_LOCAL_MACHINE, kShowAll, "CheckedValue"), 1u);
    // The System File switch also sets the three Explorer Advanced values to 1 in HKCU.
    for (const char* name : {"Hidden", "SuperHidden", "ShowSuperHidden"})
        EXPECT_EQ(RegDword(HKEY_CURRENT_USER, kAdvanced, name), 1u) << name;
    EXPECT_EQ(WaitMessageBox(program.Id(), nullptr, 500), nullptr);
    ::RegDeleteTreeA(HKEY_LOCAL_MACHINE, kCmdPolicy);
}

TEST_F(SystemRepair, ASecondExportGoesToNewFilesAndLeavesNoRegProcessWaiting) {
    for (const char* key : {"Run", "RunOnce", "RunOnceEx"}) {
        const std::string path = std::string(kCv) + "\\" + key;
        SetRegString(HKEY_CURRENT_USER, path.c_str(), "probe", "c:\\probe.exe");
        SetRegString(HKEY_LOCAL_MACHINE, path.c_str(), "probe", "c:\\probe.exe");
    }
    // Two rounds of the same export. The first writes Startup1.reg to Startup5.reg. The second
    // must not overwrite them and writes names with "~2", such as Startup3~2.reg.
    for (int round = 1; round <= 2; ++round) {
        Press(ids::kTabBackup, 17);
        const HWND box = WaitMessageBox(program.Id(), "Rootsentry 2");
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(MessageBoxText(box), "Backup saved in BackUP folder");
        Answer(box);
        for (int n = 1; n <= 5; ++n) {
            const std::string name = Backup("\\Registry\\Startup") + std::to_string(n) +
                                     (round == 1 ? "" : "~2") + ".reg";
            // Each file is waited for, up to 20 s, until it exists and is not empty, because the
            // export is not finished when the message box appears.
            EXPECT_TRUE(WaitUntil([&] { return IsFile(name) && !ReadFileBytes(name).empty(); }, 20000))
                << name;
        }
    }
    // The export of the user's Run key holds its value.
    const std::string exported = ReadFileBytes(Backup("\\Registry\\Startup1.reg"));
    // Zero bytes are dropped so that a UTF-16 export reads as narrow text. For example,
    // "p\0r\0o\0" becomes "pro", and "probe" can then be found.
    std::string narrow;
    for (char c : exported)
        if (c != '\0') narrow += c;
    EXPECT_NE(narrow.find("probe"), std::string::npos);
    // All reg.exe processes must have ended, so neither round leaves one waiting.
    EXPECT_TRUE(WaitUntil([] { return ProcessesNamed("reg.exe") == 0; }, 20000));
    // Only HKLM's RunOnce and RunOnceEx keys are deleted here. The probe values in the other keys
    // stay.
    for (const char* key : {"RunOnce", "RunOnceEx"})
        ::RegDeleteTreeA(HKEY_LOCAL_MACHINE, (std::string(kCv) + "\\" + key).c_str());
}

TEST_F(SystemRepair, RemoveStartUpEmptiesTheKeysAndMovesTheFolderItemsIntoTheStore) {
    char folder[MAX_PATH] = {};
    ASSERT_TRUE(SUCCEEDED(::SHGetFolderPathA(nullptr, CSIDL_STARTUP, nullptr, 0, folder)));
    ::CreateDirectoryA(folder, nullptr);
    const std::string item = std::string(folder) + "\\worm.lnk";
    WriteFileBytes(item, "a link a worm left");
    SetRegString(HKEY_CURRENT_USER, kRun, "worm", "c:\\x\\worm.exe");
    // The Shell Folders value must name the same folder as CSIDL_STARTUP, so the cleanup and the
    // test look at one place.
    ASSERT_EQ(RegString(HKEY_CURRENT_USER,
                        "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders", "Startup"),
              folder);

    Press(ids::kTabFix, 5);
    const HWND box = WaitMessageBox(program.Id(), "Remove All StartUp Item");
    ASSERT_NE(box, nullptr);
    Answer(box, true);
    program.Settle();
    EXPECT_TRUE(RegValueNames(HKEY_CURRENT_USER, kRun).empty());
    EXPECT_FALSE(IsFile(item));
    const auto copies = FolderEntries(Backup("\\Startup"));
    ASSERT_EQ(copies.size(), 1u);
    // The copy's name is some prefix followed by "-worm.lnk1". Only the part from the first '-' is
    // compared.
    EXPECT_EQ(copies[0].substr(copies[0].find('-')), "-worm.lnk1");
    EXPECT_EQ(ReadFileBytes(Backup("\\Startup\\") + copies[0]), "a link a worm left");
    const std::string journal = ReadFileBytes(Backup("\\journal.tsv"));
    // The journal line holds the operation, the original path and the copy's path, separated by
    // tabs.
    EXPECT_NE(journal.find("start-up cleanup\t" + item + "\t" + Backup("\\Startup\\") + copies[0]),
              std::string::npos)
        << journal;

    // The tray's "Add To Startup" asks with the path and writes it quoted.
    program.Command(ids::kAutomaticStartup1);
    const HWND ask = WaitMessageBox(program.Id(), "Add To Startup");
    ASSERT_NE(ask, nullptr);
    EXPECT_EQ(MessageBoxText(ask), "Add To Startup : " + ProgramFile());
    Answer(ask, true);
    program.Settle();
    // After the cleanup emptied Run, the program's entry is the only value there. Its data is the
    // program file's path in quotes.
    EXPECT_EQ(RegValueNames(HKEY_CURRENT_USER, kRun), std::vector<std::string>{"Rootsentry 2"});
    EXPECT_EQ(RegString(HKEY_CURRENT_USER, kRun, "Rootsentry 2"), "\"" + ProgramFile() + "\"");
    // The test removes the entry itself, leaving the Run key empty.
    HKEY run = nullptr;
    if (::RegOpenKeyExA(HKEY_CURRENT_USER, kRun, 0, KEY_ALL_ACCESS, &run) == ERROR_SUCCESS) {
        ::RegDeleteValueA(run, "Rootsentry 2");
        ::RegCloseKey(run);
    }
}

// Drop data as the shell hands it to a window: a DROPFILES header and the
// paths, each ending in a zero, with one more zero at the end, in memory
// of the receiving process.
void* MakeDropIn(HANDLE process, const std::vector<std::string>& paths) {
    // Reserves the header's bytes at the front, followed by the path list.
    std::string data(sizeof(DROPFILES), '\0');
    DROPFILES header{};
    // pFiles is the offset of the first path from the start of the block, which here is the
    // header's size. With fWide FALSE, the paths are read as ANSI.
    header.pFiles = sizeof(DROPFILES);
    header.fWide = FALSE;
    std::memcpy(data.data(), &header, sizeof(header));
    // For {"a", "b"}, the block after the header is 'a',0,'b',0,0. The last zero ends the list.
    for (const std::string& path : paths) data += path + '\0';
    data += '\0';
    // The block is written into the receiving process, because the handle posted with WM_DROPFILES
    // is used there. A failed allocation returns nullptr.
    void* remote = ::VirtualAllocEx(process, nullptr, data.size(), MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
    if (remote) ::WriteProcessMemory(process, remote, data.data(), data.size(), nullptr);
    return remote;
}

TEST_F(SystemRepair, ItemsDroppedOnTheAttributePageLoseTheirAttributes) {
    ::CreateDirectoryA("e:\\Photos", nullptr);
    WriteFileBytes("e:\\Photos\\inner.jpg", "jpg", FILE_ATTRIBUTE_HIDDEN);
    ::SetFileAttributesA("e:\\Photos", FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM);
    WriteFileBytes("e:\\hidden.doc", "h", FILE_ATTRIBUTE_HIDDEN);
    WriteFileBytes("e:\\both.doc", "b", FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM);
    WriteFileBytes("e:\\readonly.doc", "r", FILE_ATTRIBUTE_READONLY);

    Press(ids::kTabFix, 7);
    const HWND page = program.Page("Tfix_attr");
    ASSERT_NE(page, nullptr);
    ASSERT_TRUE(::IsWindowVisible(page));
    EXPECT_NE(::GetWindowLongA(page, GWL_EXSTYLE) & WS_EX_ACCEPTFILES, 0);
    EXPECT_EQ(TextOf(program.PageControl("Tfix_attr", fixattrpage::kLabel3)), "Drag file Here !");

    // The list mixes three files with one attribute each, a hidden system folder, and a path that
    // does not exist.
    void* drop = MakeDropIn(program.Process(), {"e:\\hidden.doc", "e:\\both.doc", "e:\\readonly.doc",
                                                "e:\\Photos", "e:\\gone.doc"});
    ASSERT_NE(drop, nullptr);
    ::PostMessageA(page, WM_DROPFILES, reinterpret_cast<WPARAM>(drop), 0);
    program.Settle();
    for (const char* file : {"e:\\hidden.doc", "e:\\both.doc", "e:\\readonly.doc"})
        EXPECT_EQ(::GetFileAttributesA(file) & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
                                                FILE_ATTRIBUTE_READONLY),
                  0u)
            << file;
    // Photos is still a folder afterwards. Its inner file keeps its hidden attribute, so a dropped
    // folder's contents are left as they were.
    EXPECT_NE(::GetFileAttributesA("e:\\Photos") & FILE_ATTRIBUTE_DIRECTORY, 0u);
    EXPECT_NE(::GetFileAttributesA("e:\\Photos\\inner.jpg") & FILE_ATTRIBUTE_HIDDEN, 0u);
    // The missing e:\gone.doc must not end the program.
    EXPECT_TRUE(program.Running());

    // "Show all file" makes Explorer show hidden files, without a word.
    SetRegDword(HKEY_LOCAL_MACHINE, kShowAll, "CheckedValue", 0);
    // Hidden at 2 hides files in Explorer. The button must set it to 1 and CheckedValue to 1.
    SetRegDword(HKEY_CURRENT_USER, kAdvanced, "Hidden", 2);
    Click(program.PageControl("Tfix_attr", fixattrpage::kButton1));
    program.Settle();
    EXPECT_EQ(RegDword(HKEY_LOCAL_MACHINE, kShowAll, "CheckedValue"), 1u);
    EXPECT_EQ(RegDword(HKEY_CURRENT_USER, kAdvanced, "Hidden"), 1u);
    EXPECT_EQ(WaitMessageBox(program.Id(), nullptr, 500), nullptr);
}

} // namespace
} // namespace rs::e2e
