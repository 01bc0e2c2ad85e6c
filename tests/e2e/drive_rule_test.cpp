// A stick that leads the program off it: symbolic links on the removable
// test drive e: into a folder of c: that holds the user's own files. Every
// road that removes, empties or changes something (the scan page, the
// alert's remove button, the automatic removal, the lock, the executable
// scanner) must leave the files on c: exactly as they were, shows
// "Link Not Followed : " + path where it has a list, and keeps the links.
//
// Under Wine a link to a file is a plain file to every call, and deleting
// it deletes the file it leads to (docs/wine.md): only the drive rule
// stands between the program and the user's file.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "app/ui/main_ids.h"
#include "autorun/ui/scan_page.h"
#include "e2e/harness.h"
#include "e2e/links.h"
#include "exescan/ui/exe_scan_page.h"
#include "monitor/ui/alert_window.h"
#include "protect/ui/lock_page.h"

namespace rs::e2e {
namespace {

namespace aw = alertwindow;

// The user's folder on c:, made afresh by each test.
constexpr const char* kHome = "c:\\driverule-home";

std::wstring Wide(const std::string& text) { return std::wstring(text.begin(), text.end()); }

// What a folder holds, all the way down: each path with its attributes and,
// for a file, its bytes.
using Tree = std::map<std::string, std::pair<DWORD, std::string>>;

void Collect(const std::string& folder, Tree& tree) {
    WIN32_FIND_DATAA data{};
    const HANDLE find = ::FindFirstFileA((folder + "\\*").c_str(), &data);
    if (find == INVALID_HANDLE_VALUE) return;
    do {
        const std::string name = data.cFileName;
        if (name == "." || name == "..") continue;
        const std::string path = folder + "\\" + name;
        const DWORD attributes = ::GetFileAttributesA(path.c_str());
        if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
            tree[path] = {attributes, "(folder)"};
            Collect(path, tree);
        } else {
            tree[path] = {attributes, ReadFileBytes(path)};
        }
    } while (::FindNextFileA(find, &data));
    ::FindClose(find);
}

Tree TreeOf(const std::string& folder) {
    Tree tree;
    Collect(folder, tree);
    return tree;
}

void RemoveTree(const std::string& folder) {
    EmptyFolder(folder);
    ::SetFileAttributesA(folder.c_str(), FILE_ATTRIBUTE_NORMAL);
    ::RemoveDirectoryA(folder.c_str());
}

bool Contains(const std::vector<std::string>& lines, const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

std::string Joined(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) text += line + "\n";
    return text;
}

std::string WideControlText(HWND window) {
    wchar_t text[2048] = {};
    ::SendMessageW(window, WM_GETTEXT, 2048, reinterpret_cast<LPARAM>(text));
    char narrow[4096] = {};
    ::WideCharToMultiByte(CP_ACP, 0, text, -1, narrow, sizeof(narrow), nullptr, nullptr);
    return narrow;
}

// c:\driverule-home holds Documents (a shortcut, a script, a document) and
// Pictures (a program Photos.exe beside its folder Photos, as a person
// keeps it). e:\d leads to the home folder, e:\run.cmd to the script.
class DriveRule : public ::testing::Test {
protected:
    // Settings stored before the program starts.
    virtual std::vector<std::pair<const char*, DWORD>> Settings() const {
        return {{"ShowAlertWindows", 0}};
    }
    void SetUp() override {
        // The links go before anything is emptied: a clean-up through them
        // would reach c:.
        RemoveLinks();
        ResetDrives();
        DeleteSettings();
        RemoveTree(kHome);
        ASSERT_TRUE(::CreateDirectoryA(kHome, nullptr));
        ASSERT_TRUE(::CreateDirectoryA(Home("Documents").c_str(), nullptr));
        ASSERT_TRUE(::CreateDirectoryA(Home("Pictures").c_str(), nullptr));
        ASSERT_TRUE(::CreateDirectoryA(Home("Pictures\\Photos").c_str(), nullptr));
        WriteFileBytes(Home("Documents\\thesis.lnk"), "the user's shortcut to the thesis");
        WriteFileBytes(Home("Documents\\thesis.docx"), "the user's thesis");
        WriteFileBytes(Home("Documents\\backup.cmd"), "@echo the user's backup script",
                       FILE_ATTRIBUTE_HIDDEN);
        WriteFileBytes(Home("Documents\\notes.inf"), "[autorun]\r\nopen=d\\Documents\\thesis.lnk\r\n");
        WriteFileBytes(Home("Pictures\\Photos.exe"), "MZ the user's photo program",
                       FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_READONLY);
        WriteFileBytes(Home("Pictures\\Photos\\holiday.jpg"), "a photo");
        ASSERT_TRUE(MakeLinkToFolder(L"e:\\d", Wide(kHome)));
        ASSERT_TRUE(MakeLinkToFile(L"e:\\run.cmd", Wide(Home("Documents\\backup.cmd"))));
        ASSERT_EQ(ReadFileBytes("e:\\d\\Documents\\thesis.docx"), "the user's thesis")
            << "the link leads to c:";
        before = TreeOf(kHome);
        for (const auto& [name, value] : Settings()) SetSetting(name, value);
    }
    void TearDown() override {
        program.Stop();
        RemoveLinks();
        RemoveTree(kHome);
        DeleteSettings();
    }
    static void RemoveLinks() {
        for (const wchar_t* link : {L"e:\\d", L"e:\\run.cmd", L"e:\\Autorun.inf", L"e:\\Photos.exe",
                                    L"e:\\Album", L"g:\\run.cmd"})
            EXPECT_TRUE(RemoveLink(link));
    }
    static std::string Home(const std::string& name) { return std::string(kHome) + "\\" + name; }

    void StartProgram() {
        ASSERT_TRUE(program.Start());
        ASSERT_NE(program.WaitMain(), nullptr);
    }
    // An Autorun.inf as a worm writes it: through the folder link into the
    // user's documents, and at the script link.
    static void InfectThroughLinks(const std::string& root,
                                   DWORD attributes = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM) {
        WriteFileBytes(root + "Autorun.inf",
                       "[autorun]\r\nopen=d\\Documents\\thesis.lnk\r\nshell\\open\\command=run.cmd\r\n",
                       attributes);
    }
    // e:\Autorun.inf itself a link to a file of the user.
    static void LinkTheAutorunFile() {
        ASSERT_TRUE(MakeLinkToFile(L"e:\\Autorun.inf", Wide(Home("Documents\\notes.inf"))));
    }
    void ExpectHomeUnchanged() const {
        const Tree after = TreeOf(kHome);
        for (const auto& [path, was] : before) {
            SCOPED_TRACE(path);
            const auto now = after.find(path);
            ASSERT_NE(now, after.end()) << "gone";
            EXPECT_EQ(now->second.first, was.first) << "attributes";
            EXPECT_EQ(now->second.second, was.second) << "contents";
        }
        EXPECT_EQ(after.size(), before.size());
    }
    static void ExpectLinksKept() {
        EXPECT_TRUE(IsFolder("e:\\d"));
        EXPECT_TRUE(IsFile("e:\\run.cmd"));
    }

    Program program;
    Tree before;
};

// --- the scan page ---------------------------------------------------------------

class DriveRuleScanPage : public DriveRule {
protected:
    void ScanWithDelete() {
        StartProgram();
        program.Command(ids::kOpen1);
        program.ClickTab(ids::kTabScan);
        Click(program.Control(ids::Button(2)));
        program.Settle();
        // Delete both, with a copy of each linked file: the copy too is an
        // act on the path.
        for (const int box : {scanpage::kCheckBox1, scanpage::kCheckBox2, scanpage::kCheckBox4})
            Click(ScanControl(box));
        Click(ScanControl(scanpage::kButton1));
    }
    HWND ScanControl(int id) const { return program.PageControl("Tscan_autorun", id); }
    std::vector<std::string> Events() const { return ListBoxLines(ScanControl(scanpage::kListBox1)); }
};

TEST_F(DriveRuleScanPage, DeleteTakesNothingThroughALinkAndNamesEachLink) {
    InfectThroughLinks("e:\\");
    ScanWithDelete();
    ASSERT_TRUE(WaitUntil([&] { return Contains(Events(), "Autorun.inf File Deleted : e:\\Autorun.inf"); }))
        << Joined(Events());
    const auto events = Events();
    EXPECT_TRUE(Contains(events, "Link Not Followed : e:\\d\\documents\\thesis.lnk")) << Joined(events);
    EXPECT_TRUE(Contains(events, "Link Not Followed : e:\\run.cmd")) << Joined(events);
    EXPECT_EQ(WaitMessageBox(program.Id(), nullptr, 300), nullptr) << "no copy was made";
    ExpectHomeUnchanged();
    ExpectLinksKept();
    EXPECT_TRUE(FolderEntries("c:\\rs\\BackUP\\LinkedFile").empty());
}

TEST_F(DriveRuleScanPage, AnAutorunFileThatIsALinkIsNotDeleted) {
    LinkTheAutorunFile();
    before = TreeOf(kHome);
    ScanWithDelete();
    ASSERT_TRUE(WaitUntil([&] { return Contains(Events(), "Link Not Followed : e:\\Autorun.inf"); }))
        << Joined(Events());
    EXPECT_TRUE(Contains(Events(), "Link Not Followed : e:\\d\\documents\\thesis.lnk")) << Joined(Events());
    ExpectHomeUnchanged();
    EXPECT_TRUE(IsFile("e:\\Autorun.inf"));
}

// --- the alert ---------------------------------------------------------------------

class DriveRuleAlert : public DriveRule {
protected:
    std::vector<std::pair<const char*, DWORD>> Settings() const override { return {}; }
    void TearDown() override {
        if (alert && ::IsWindowVisible(alert)) ::PostMessageA(alert, WM_CLOSE, 0, 0);
        DriveRule::TearDown();
    }
    HWND Item(int id) const { return ::GetDlgItem(alert, id); }
    HWND alert = nullptr;
};

TEST_F(DriveRuleAlert, TheRemoveButtonTakesNothingThroughALinkAndSaysSoOnTheAlert) {
    StartProgram();
    InfectThroughLinks("e:\\");
    ASSERT_TRUE(WaitUntil([&] {
        alert = program.FindTopLevel(alertwindow::kAlertClass);
        return alert && ::IsWindowVisible(alert);
    }));
    // The option row: a copy of each file, and the drive not opened.
    ::PostMessageA(alert, WM_COMMAND, MAKEWPARAM(aw::kLabel5, STN_CLICKED),
                   reinterpret_cast<LPARAM>(Item(aw::kLabel5)));
    ASSERT_TRUE(WaitUntil([&] { return TextOf(Item(aw::kLabel5)) == "Options <<<"; }));
    Click(Item(aw::kCheckBox1));
    Click(Item(aw::kCheckBox2));
    ASSERT_TRUE(WaitUntil([&] { return TextOf(Item(aw::kButton1)) == "&Remove Autorun.inf (And Linked File)"; }));
    ASSERT_TRUE(IsCheckedBox(Item(aw::kCheckBox3)));
    ASSERT_TRUE(IsCheckedBox(Item(aw::kCheckBox4)));
    Click(Item(aw::kButton1));
    // The lines stand in the Starts line, and the alert stays up with them.
    ASSERT_TRUE(WaitUntil([&] {
        return WideControlText(Item(aw::kStarts)).find("Link Not Followed") != std::string::npos;
    })) << WideControlText(Item(aw::kStarts));
    ASSERT_TRUE(WaitUntil([] { return !IsFile("e:\\Autorun.inf"); })) << "the drive's own file goes";
    const std::string shown = WideControlText(Item(aw::kStarts));
    EXPECT_NE(shown.find("Link Not Followed : e:\\d\\documents\\thesis.lnk"), std::string::npos) << shown;
    EXPECT_NE(shown.find("Link Not Followed : e:\\run.cmd"), std::string::npos) << shown;
    EXPECT_TRUE(::IsWindowVisible(alert));
    ExpectHomeUnchanged();
    ExpectLinksKept();
    EXPECT_TRUE(FolderEntries("c:\\rs\\BackUP\\LinkedFile").empty());
}

// --- the automatic removal ------------------------------------------------------

class DriveRuleAutomaticRemoval : public DriveRule {
protected:
    std::vector<std::pair<const char*, DWORD>> Settings() const override {
        return {{"ShowAlertWindows", 0}, {"AutomaticRmvLink", 1}, {"AutomaticRmvAr", 1}, {"MakeBackUp", 1}};
    }
    void Ticks(int count) {
        for (int i = 0; i < count; ++i) program.Tick();
        program.Settle();
    }
};

TEST_F(DriveRuleAutomaticRemoval, TakesTheDrivesOwnFileAndNothingThroughALink) {
    StartProgram();
    InfectThroughLinks("e:\\");
    ASSERT_TRUE(WaitUntil([] { return !IsFile("e:\\Autorun.inf"); }, 5000));
    Ticks(3);
    ExpectHomeUnchanged();
    ExpectLinksKept();
    EXPECT_TRUE(FolderEntries("c:\\rs\\BackUP\\LinkedFile").empty());
    EXPECT_EQ(FolderEntries("c:\\rs\\BackUP\\Autorun.inf").size(), 1u) << "the drive's own file has its copy";
}

TEST_F(DriveRuleAutomaticRemoval, AnAutorunFileThatIsALinkStaysWithWhatItLeadsTo) {
    LinkTheAutorunFile();
    before = TreeOf(kHome);
    StartProgram();
    // The count labels come with the window.
    program.Command(ids::kOpen1);
    program.Settle();
    Ticks(3);
    ASSERT_TRUE(WaitUntil([&] { return TextOf(program.Control(ids::kArFileCount)) == "1"; }, 3000))
        << "the ticks saw the file";
    Ticks(2);
    ExpectHomeUnchanged();
    EXPECT_TRUE(IsFile("e:\\Autorun.inf"));
    EXPECT_TRUE(FolderEntries("c:\\rs\\BackUP\\Autorun.inf").empty());
}

// --- the lock -------------------------------------------------------------------------

class DriveRuleLock : public DriveRule {
protected:
    void LockWithLinkedFiles() {
        StartProgram();
        program.Command(ids::kOpen1);
        program.ClickTab(ids::kTabPrevent);
        Click(program.Control(ids::Button(14)));
        program.Settle();
        Click(LockControl(lockpage::kCheckBox2)); // "Lock Linked File In Autorun.inf"
        Click(LockControl(lockpage::kButton1));
        ASSERT_TRUE(WaitUntil([&] { return !::IsWindowEnabled(LockControl(lockpage::kButton1)); }));
        program.Settle();
    }
    HWND LockControl(int id) const { return program.PageControl("TFrame5", id); }
    std::vector<std::string> Lines() const { return ListBoxLines(LockControl(lockpage::kListBox1)); }
    void ExitAndCheck() {
        // The release deletes what the lock emptied: nothing of c: was.
        program.Command(ids::kExit1);
        EXPECT_EQ(program.WaitExit(), 0);
        ExpectHomeUnchanged();
    }
};

TEST_F(DriveRuleLock, LockLinkedFileEmptiesNothingThroughALink) {
    // e: names the thesis shortcut through the folder link first, g: the
    // script link: the lock takes the first linked file of each drive. A
    // plain Autorun.inf, as the lock empties only that.
    InfectThroughLinks("e:\\", FILE_ATTRIBUTE_NORMAL);
    ASSERT_TRUE(MakeLinkToFile(L"g:\\run.cmd", Wide(Home("Documents\\backup.cmd"))));
    WriteFileBytes("g:\\Autorun.inf", "[autorun]\r\nopen=run.cmd\r\n");
    LockWithLinkedFiles();
    const auto lines = Lines();
    EXPECT_TRUE(Contains(lines, "Link Not Followed : e:\\d\\documents\\thesis.lnk")) << Joined(lines);
    EXPECT_TRUE(Contains(lines, "Link Not Followed : g:\\run.cmd")) << Joined(lines);
    EXPECT_TRUE(Contains(lines, "File Locked : e:\\Autorun.inf")) << "the drive's own file is locked";
    for (const std::string& line : lines) EXPECT_EQ(line.find("Linked File Locked"), std::string::npos) << line;
    ExpectHomeUnchanged();
    ExpectLinksKept();
    EXPECT_TRUE(IsFile("g:\\run.cmd"));
    ExitAndCheck();
    ExpectLinksKept();
}

TEST_F(DriveRuleLock, AnAutorunFileThatIsALinkIsNotEmptied) {
    LinkTheAutorunFile();
    before = TreeOf(kHome);
    LockWithLinkedFiles();
    const auto lines = Lines();
    EXPECT_TRUE(Contains(lines, "Link Not Followed : e:\\Autorun.inf")) << Joined(lines);
    EXPECT_FALSE(Contains(lines, "File Locked : e:\\Autorun.inf")) << Joined(lines);
    EXPECT_TRUE(Contains(lines, "File Locked : g:\\Autorun.inf")) << "the other drives are locked";
    ExpectHomeUnchanged();
    // Not held either: the user's file opens as before.
    const HANDLE file = ::CreateFileA(Home("Documents\\notes.inf").c_str(), GENERIC_READ, 0, nullptr,
                                      OPEN_EXISTING, 0, nullptr);
    EXPECT_NE(file, INVALID_HANDLE_VALUE);
    if (file != INVALID_HANDLE_VALUE) ::CloseHandle(file);
    ExitAndCheck();
    EXPECT_TRUE(IsFile("e:\\Autorun.inf"));
}

// --- the executable scanner -----------------------------------------------------

class DriveRuleExecutables : public DriveRule {
protected:
    void ShowPage() {
        StartProgram();
        program.Command(ids::kOpen1);
        program.ClickTab(ids::kTabScan);
        Click(program.Control(ids::Button(3)));
        program.Settle();
        // Remove with a copy, and unhide the folder: every act the scanner
        // has. No size limit, which would show each copy's name in a box.
        if (!IsCheckedBox(Control(exepage::kCheckBox2))) Click(Control(exepage::kCheckBox2));
        Click(Control(exepage::kCheckBox1));
        Click(Control(exepage::kCheckBox4));
        program.Settle();
        ASSERT_TRUE(IsCheckedBox(Control(exepage::kCheckBox2)));
        ASSERT_TRUE(IsCheckedBox(Control(exepage::kCheckBox4)));
        ASSERT_FALSE(IsCheckedBox(Control(exepage::kCheckBox1)));
    }
    void Scan() {
        Click(Control(exepage::kButton1));
        program.Settle();
    }
    HWND Control(int id) const { return program.PageControl("Tscan_exefile", id); }
    std::vector<std::string> Events() const { return ListBoxLines(Control(exepage::kListBox1)); }
};

TEST_F(DriveRuleExecutables, ADirectoryReachedThroughALinkIsListedButNothingInItIsTouched) {
    ShowPage();
    ::SendMessageA(Control(exepage::kEdit1), WM_SETTEXT, 0, reinterpret_cast<LPARAM>("e:\\d\\Pictures"));
    Click(Control(exepage::kRadioButton2));
    Scan();
    ASSERT_TRUE(WaitUntil([&] { return Events().size() >= 2; })) << Joined(Events());
    const auto events = Events();
    EXPECT_TRUE(Contains(events, "Link Not Followed : e:\\d\\Pictures\\Photos.exe")) << Joined(events);
    EXPECT_TRUE(Contains(events, "Link Not Followed : e:\\d\\Pictures\\Photos")) << Joined(events);
    ExpectHomeUnchanged();
    ExpectLinksKept();
    EXPECT_TRUE(FolderEntries("c:\\rs\\BackUP\\ExeFile").empty());
}

TEST_F(DriveRuleExecutables, AtTheRootOnlyWhatLiesOnTheDriveIsTakenOut) {
    // Photos.exe leads to the user's program beside a real folder Photos;
    // a real Album.exe stands beside a folder link Album.
    ASSERT_TRUE(MakeLinkToFile(L"e:\\Photos.exe", Wide(Home("Pictures\\Photos.exe"))));
    ASSERT_TRUE(::CreateDirectoryA("e:\\Photos", nullptr));
    ASSERT_TRUE(MakeLinkToFolder(L"e:\\Album", Wide(Home("Pictures\\Photos"))));
    WriteFileBytes("e:\\Album.exe", "MZ a worm", FILE_ATTRIBUTE_HIDDEN);
    before = TreeOf(kHome);
    ShowPage();
    Scan();
    ASSERT_TRUE(WaitUntil([&] { return Contains(Events(), "Executive File Deleted : e:\\Album.exe"); }))
        << Joined(Events());
    program.Settle();
    const auto events = Events();
    EXPECT_TRUE(Contains(events, "Link Not Followed : e:\\Photos.exe")) << Joined(events);
    EXPECT_TRUE(Contains(events, "Link Not Followed : e:\\Album")) << Joined(events);
    EXPECT_FALSE(Contains(events, "Link Not Followed : e:\\Photos")) << "a real folder is unhidden";
    ExpectHomeUnchanged();
    EXPECT_TRUE(IsFile("e:\\Photos.exe"));
    EXPECT_TRUE(IsFolder("e:\\Album"));
    EXPECT_EQ(FolderEntries("c:\\rs\\BackUP\\ExeFile").size(), 1u) << "the worm's copy only";
}

} // namespace
} // namespace rs::e2e
