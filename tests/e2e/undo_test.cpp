// The backup store's promise and the two undos, driven through the windows:
// a failed copy keeps the file, copies never replace one another, a name
// with folder steps stays inside the store, a removed file comes back
// through the restore page, and a protected drive can be given back.
#include <windows.h>
#include <commctrl.h>

#include <gtest/gtest.h>

#include <ctime>

#include "app/ui/main_ids.h"
#include "store/ui/restore_page.h"
#include "autorun/ui/scan_page.h"
#include "core/sha256.h"
#include "e2e/harness.h"
#include "protect/ui/protect_page.h"

namespace rs::e2e {
namespace {

// Root of the backup store: journal.tsv sits here, and the copies the scanner takes go into its
// LinkedFile folder.
const std::string kStore = "c:\\rs\\BackUP";
const std::string kLinkedFolder = kStore + "\\LinkedFile";
// 23 bytes long, which is the size the journal rows record for each copy of it.
constexpr const char* kPayload = "MZ not really a program";

// rfind starting at position 0 can only match at the very start, so this is a prefix test. An
// empty start always matches.
bool StartsWith(const std::string& text, const std::string& start) {
    return text.rfind(start, 0) == 0;
}

class BackupAndUndo : public ::testing::Test {
protected:
    void SetUp() override {
        ResetDrives();
        DeleteSettings();
        SetSetting("ShowAlertWindows", 0); // nothing but the pages acts
        ASSERT_TRUE(program.Start());
        ASSERT_NE(program.WaitMain(), nullptr);
        // Written after the program has started, hidden and system, as a worm leaves them. The
        // section names Virus.exe while the file on disk is virus.exe, and the events report
        // e:\virus.exe.
        WriteFileBytes("e:\\Autorun.inf", "[autorun]\r\nopen=Virus.exe\r\n",
                       FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM);
        WriteFileBytes("e:\\virus.exe", kPayload, FILE_ATTRIBUTE_HIDDEN);
        // The ribbon and the pages only exist once the window has been shown, so this must come
        // before any ClickTab or Control lookup.
        program.Command(ids::kOpen1);
    }

    // Button 2 on the Scan tab shows the Tscan_autorun page, and Scan() finds its controls there.
    void OpenScanner() {
        program.ClickTab(ids::kTabScan);
        Click(program.Control(ids::Button(2)));
        program.Settle();
    }
    HWND Scan(int id) const { return program.PageControl("Tscan_autorun", id); }
    std::vector<std::string> ScanEvents() const { return ListBoxLines(Scan(scanpage::kListBox1)); }

    // Runs the scan with the boxes given and answers its `boxes` message
    // boxes, returning the names they showed.
    std::vector<std::string> RunScan(std::initializer_list<int> checks, int boxes) {
        // Each box is clicked once, so its state flips from whatever the freshly reset page starts
        // with.
        for (const int box : checks) Click(Scan(box));
        Click(Scan(scanpage::kButton1));
        std::vector<std::string> shown;
        // Stops early if no "Rootsentry 2" box turns up in time, so the returned vector can be
        // shorter than `boxes`. With `boxes` at 0, no box is waited for.
        for (int i = 0; i < boxes; ++i) {
            const HWND box = WaitMessageBox(program.Id(), "Rootsentry 2");
            if (!box) break;
            shown.push_back(MessageBoxText(box));
            Answer(box);
        }
        // Lets the scan's work after the last answer reach the event list before the caller reads
        // it.
        program.Settle();
        return shown;
    }

    HWND Restore(int id) const { return program.PageControl("Trestore", id); }
    std::vector<std::string> RestoreEvents() const {
        return ListBoxLines(Restore(restorepage::kListBox1));
    }
    void OpenRestorePage() {
        program.ClickTab(ids::kTabBackup);
        Click(program.Control(ids::Button(22)));
        program.Settle();
    }
    int RestoreRows() const {
        // LVM_GETITEMCOUNT gives the number of rows, one per copy the store lists.
        return static_cast<int>(::SendMessageA(Restore(restorepage::kListView1), LVM_GETITEMCOUNT, 0, 0));
    }
    // Home on the list moves to its first row, the newest copy, and space
    // selects the row that has the focus (Home alone selects nothing when
    // the focus is there already).
    void SelectNewestRow() const {
        const HWND list = Restore(restorepage::kListView1);
        // lParam 1 means a repeat count of 1. 0xC0000001 also sets the previous-state and
        // transition bits, which is what a key release carries.
        for (const WPARAM key : {VK_HOME, VK_SPACE}) {
            ::PostMessageA(list, WM_KEYDOWN, key, 1);
            ::PostMessageA(list, WM_KEYUP, key, 0xC0000001);
        }
        program.Settle();
    }
    // The ASSERTs here return from this helper only, not from the calling test, which goes on.
    void PressRestore(const std::string& expectedQuestion) {
        Click(Restore(restorepage::kButton1));
        const HWND box = WaitMessageBox(program.Id(), "Restore Files");
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(MessageBoxText(box), expectedQuestion);
        Answer(box);
        program.Settle();
    }

    Program program;
};

TEST_F(BackupAndUndo, AFailedCopyKeepsTheFileAndSaysSo) {
    // A file where the LinkedFile folder should be: every copy there fails.
    EmptyFolder(kLinkedFolder);
    // RemoveDirectoryA only removes an empty folder, hence EmptyFolder first.
    ASSERT_TRUE(::RemoveDirectoryA(kLinkedFolder.c_str()));
    WriteFileBytes(kLinkedFolder, "not a folder");
    OpenScanner();

    // Only the count of boxes is checked, not the name they showed.
    const auto shown = RunScan({scanpage::kCheckBox2, scanpage::kCheckBox4}, 1);

    ASSERT_EQ(shown.size(), 1u);
    ASSERT_TRUE(WaitUntil([&] { return !ScanEvents().empty(); }));
    EXPECT_EQ(ScanEvents(),
              std::vector<std::string>{"BackUp Failed, File Kept : e:\\virus.exe" + NoAnswerWords(kPayload)});
    // The file on the stick still holds its original bytes, so nothing was deleted without a copy.
    EXPECT_EQ(ReadFileBytes("e:\\virus.exe"), kPayload);
}

TEST_F(BackupAndUndo, ACopyNeverReplacesAnEarlierOneOfTheSameName) {
    // The names this run's first copy may get, taken already.
    const std::time_t now = std::time(nullptr);
    // Takes the "-1" name for every second from one before now to sixty after, so whichever second
    // the copy is made in, its first name is taken. The copy must then get "~2" appended.
    for (std::time_t t = now - 1; t <= now + 60; ++t) {
        WriteFileBytes(kLinkedFolder + "\\virus.exe-" + std::to_string(t) + "-1", "earlier copy");
    }
    OpenScanner();

    const auto shown = RunScan({scanpage::kCheckBox4}, 1);

    ASSERT_EQ(shown.size(), 1u);
    ASSERT_TRUE(StartsWith(shown[0], kLinkedFolder + "\\virus.exe-")) << shown[0];
    ASSERT_EQ(shown[0].substr(shown[0].size() - 4), "-1~2") << shown[0];
    ASSERT_TRUE(WaitUntil([&] { return !ScanEvents().empty(); }));
    EXPECT_EQ(ScanEvents(),
              std::vector<std::string>{"BackUp Created : e:\\virus.exe  - Saved : " + shown[0] +
                                       NoAnswerWords(kPayload)});
    EXPECT_EQ(ReadFileBytes(shown[0]), kPayload);
    // Dropping the last two characters ("~2") gives the taken name, which must still hold the
    // earlier copy untouched.
    EXPECT_EQ(ReadFileBytes(shown[0].substr(0, shown[0].size() - 2)), "earlier copy");
}

TEST_F(BackupAndUndo, ANameWithFolderStepsIsCopiedInsideTheStoreThenDeleted) {
    // Replaces the fixture's file, so virus.exe is no longer named. Two sections each name a path
    // with folder steps.
    WriteFileBytes("e:\\Autorun.inf", "[autorun]\r\nopen=..\\..\\x.exe\r\n[x]\r\nopen=sys\\run.exe\r\n");
    WriteFileBytes("e:\\x.exe", "x payload");
    ::CreateDirectoryA("e:\\sys", nullptr);
    WriteFileBytes("e:\\sys\\run.exe", "run payload");
    OpenScanner();

    const auto shown = RunScan({scanpage::kCheckBox2, scanpage::kCheckBox4}, 2);

    ASSERT_EQ(shown.size(), 2u);
    // Each backslash becomes an underscore in the copy's name, e.g. "..\..\x.exe" gives
    // ".._.._x.exe-…", so the copy lands directly in LinkedFile.
    EXPECT_TRUE(StartsWith(shown[0], kLinkedFolder + "\\.._.._x.exe-")) << shown[0];
    EXPECT_TRUE(StartsWith(shown[1], kLinkedFolder + "\\sys_run.exe-")) << shown[1];
    // Four events, a copy then a delete for each name, in the order of the sections.
    ASSERT_TRUE(WaitUntil([&] { return ScanEvents().size() >= 4; }));
    EXPECT_EQ(ScanEvents(), (std::vector<std::string>{
                                "BackUp Created : e:\\..\\..\\x.exe  - Saved : " + shown[0] + NoAnswerWords("x payload"),
                                "File Deleted : e:\\..\\..\\x.exe",
                                "BackUp Created : e:\\sys\\run.exe  - Saved : " + shown[1] + NoAnswerWords("run payload"),
                                "File Deleted : e:\\sys\\run.exe",
                            }));
    EXPECT_EQ(ReadFileBytes(shown[0]), "x payload");
    EXPECT_EQ(ReadFileBytes(shown[1]), "run payload");
    // Exactly two entries, so neither copy went into a subfolder or outside the store.
    EXPECT_EQ(FolderEntries(kLinkedFolder).size(), 2u);
    // Windows resolves ".." at a drive's root to the root itself, so e:\..\..\x.exe is e:\x.exe.
    EXPECT_FALSE(IsFile("e:\\x.exe"));
    EXPECT_FALSE(IsFile("e:\\sys\\run.exe"));
}

// An Autorun.inf on the system drive naming a file of Windows and a copy
// in the store: a scan with delete removes neither.
TEST_F(BackupAndUndo, AScanWithDeleteNeverRemovesAWindowsFileOrTheStoresOwn) {
    char windows[MAX_PATH] = {};
    ASSERT_GT(::GetWindowsDirectoryA(windows, MAX_PATH), 0u);
    const std::string notepad = std::string(windows) + "\\system32\\notepad.exe";
    ASSERT_TRUE(IsFile(notepad)) << notepad;
    // Kept so the check after the scan proves notepad's bytes did not change.
    const std::string before = ReadFileBytes(notepad);
    WriteFileBytes(kLinkedFolder + "\\keep.exe", "an earlier copy");
    WriteFileBytes("c:\\Autorun.inf",
                   "[autorun]\r\nopen=windows\\system32\\notepad.exe\r\n"
                   "[x]\r\nopen=rs\\BackUP\\LinkedFile\\keep.exe\r\n");
    OpenScanner();

    // No message box is waited for here.
    RunScan({scanpage::kCheckBox1, scanpage::kCheckBox2}, 0);

    // At least five events must arrive, but only the first three are compared.
    ASSERT_TRUE(WaitUntil([&] { return ScanEvents().size() >= 5; }));
    const auto events = ScanEvents();
    EXPECT_EQ(std::vector<std::string>(events.begin(), events.begin() + 3),
              (std::vector<std::string>{
                  "System File Kept : c:\\windows\\system32\\notepad.exe" + NoAnswerWords(before),
                  "System File Kept : c:\\rs\\backup\\linkedfile\\keep.exe" + NoAnswerWords("an earlier copy"),
                  "Autorun.inf File Deleted : c:\\Autorun.inf",
              }));
    EXPECT_EQ(ReadFileBytes(notepad), before);
    EXPECT_EQ(ReadFileBytes(kLinkedFolder + "\\keep.exe"), "an earlier copy");
    // The same scan also covered e:, where the fixture's virus.exe was named.
    EXPECT_FALSE(IsFile("e:\\virus.exe")); // the stick itself is cleaned as asked
}

TEST_F(BackupAndUndo, ARemovedFileComesBackThroughTheRestorePageOnce) {
    OpenScanner();
    const auto shown = RunScan({scanpage::kCheckBox2, scanpage::kCheckBox4}, 1);
    ASSERT_EQ(shown.size(), 1u);
    // Waited for because the delete may land after the box is answered and the settle returns.
    ASSERT_TRUE(WaitUntil([] { return !IsFile("e:\\virus.exe"); }));

    OpenRestorePage();
    ASSERT_TRUE(::IsWindowVisible(program.Page("Trestore")));
    // One copy taken, so one row.
    EXPECT_EQ(RestoreRows(), 1);
    SelectNewestRow();
    PressRestore("Restore 1 file(s) to the place they were taken from? A restored program can "
                 "run again.");
    ASSERT_TRUE(WaitUntil([&] { return !RestoreEvents().empty(); }));
    EXPECT_EQ(RestoreEvents(), std::vector<std::string>{"File Restored : e:\\virus.exe"});
    EXPECT_EQ(ReadFileBytes("e:\\virus.exe"), kPayload);
    // Restoring copies the file back and leaves the store's copy in place.
    EXPECT_EQ(ReadFileBytes(shown[0]), kPayload); // the copy stays

    // The second restore finds e:\virus.exe present and must not overwrite it.
    SelectNewestRow();
    PressRestore("Restore 1 file(s) to the place they were taken from? A restored program can "
                 "run again.");
    ASSERT_TRUE(WaitUntil([&] { return RestoreEvents().size() >= 2; }));
    EXPECT_EQ(RestoreEvents()[1], "Not Restored, File Exists : e:\\virus.exe");

    // Read from disk, so this checks what the program wrote, not what its window shows.
    const std::string journal = ReadFileBytes(kStore + "\\journal.tsv");
    // UTF-8, and says so with its mark before the header.
    EXPECT_TRUE(StartsWith(journal, "\xEF\xBB\xBFtime\toperation\toriginal\tcopy\tsize\toriginal "
                                    "afterwards\tsha256\tantivirus\tgroup\r\n"));
    // The match starts at a tab so the time column is skipped. 23 is kPayload's length. The group
    // column is empty for a lone file, and the row ends in CRLF.
    EXPECT_NE(journal.find("\tscanner\te:\\virus.exe\t" + shown[0] + "\t23\tdeleted\t" + Sha256Hex(kPayload) +
                           "\tNo Answer\t\r\n"),
              std::string::npos)
        << journal;
    // A restore row leaves the digest, the antivirus answer and the group empty.
    EXPECT_NE(journal.find("\trestore\te:\\virus.exe\t" + shown[0] + "\t23\trestored\t\t\t\r\n"),
              std::string::npos)
        << journal;

    // A tab change hides the page like any other.
    program.ClickTab(ids::kTabMain);
    program.Settle();
    // The restore page is hidden by the tab change, so it is not left over on the main tab.
    EXPECT_FALSE(::IsWindowVisible(program.Page("Trestore")));
}

// The worm's own copy under %AppData%, started by a Run value of the
// user's: taken as it is on a PC the worm has run on.
class WormOnThisPc {
public:
    // The path stays empty when APPDATA is unset, which the tests assert against. Clean here
    // removes anything left by an earlier run.
    WormOnThisPc() {
        char appData[MAX_PATH] = {};
        if (::GetEnvironmentVariableA("APPDATA", appData, MAX_PATH) > 0) path = std::string(appData) + "\\svc32.exe";
        Clean();
    }
    ~WormOnThisPc() { Clean(); }
    // Hidden, as the fixture's stick file is.
    void Infect(const std::string& contents) const {
        WriteFileBytes(path, contents, FILE_ATTRIBUTE_HIDDEN);
        HKEY key = nullptr;
        if (::RegCreateKeyExA(HKEY_CURRENT_USER, kRun, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr) !=
            ERROR_SUCCESS)
            return;
        // Stored as REG_EXPAND_SZ with %AppData% unexpanded. The size passed includes the ending
        // null.
        const std::string command = "\"%AppData%\\svc32.exe\" /s";
        ::RegSetValueExA(key, "svc32", 0, REG_EXPAND_SZ, reinterpret_cast<const BYTE*>(command.c_str()),
                         static_cast<DWORD>(command.size() + 1));
        ::RegCloseKey(key);
    }
    std::string path;

private:
    static constexpr const char* kRun = "Software\\Microsoft\\Windows\\CurrentVersion\\Run";
    // Attributes are reset before the delete. The Run value is removed even when the path is
    // empty.
    void Clean() const {
        if (!path.empty()) {
            ::SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
            ::DeleteFileA(path.c_str());
        }
        HKEY key = nullptr;
        if (::RegOpenKeyExA(HKEY_CURRENT_USER, kRun, 0, KEY_SET_VALUE, &key) == ERROR_SUCCESS) {
            ::RegDeleteValueA(key, "svc32");
            ::RegCloseKey(key);
        }
    }
};

TEST_F(BackupAndUndo, TheWormsCopyOnThisPcIsOneFindingThatGoesAndComesBackTogether) {
    const WormOnThisPc pc;
    ASSERT_FALSE(pc.path.empty());
    pc.Infect(kPayload);
    OpenScanner();

    // One message box: the stick's copy; the PC's copy goes with it.
    const auto shown = RunScan({scanpage::kCheckBox2, scanpage::kCheckBox4}, 1);

    ASSERT_EQ(shown.size(), 1u);
    // Printing the events makes a timeout show what did arrive.
    ASSERT_TRUE(WaitUntil([&] { return ScanEvents().size() >= 5; })) << ::testing::PrintToString(ScanEvents());
    const auto events = ScanEvents();
    // Exactly five: the stick's copy, the PC match, the stick's delete, the PC's copy and the PC's
    // delete, in that order.
    ASSERT_EQ(events.size(), 5u);
    EXPECT_EQ(events[0], "BackUp Created : e:\\virus.exe  - Saved : " + shown[0] + NoAnswerWords(kPayload));
    EXPECT_EQ(events[1], "Also On This PC : " + pc.path);
    EXPECT_EQ(events[2], "File Deleted : e:\\virus.exe");
    EXPECT_TRUE(StartsWith(events[3], "BackUp Created : " + pc.path + "  - Saved : " + kLinkedFolder +
                                          "\\svc32.exe-"))
        << events[3];
    EXPECT_EQ(events[4], "File Deleted : " + pc.path);
    EXPECT_FALSE(IsFile("e:\\virus.exe"));
    EXPECT_FALSE(IsFile(pc.path));
    const std::string journal = ReadFileBytes(kStore + "\\journal.tsv");
    EXPECT_NE(journal.find("\tsha256\tantivirus\tgroup\r\n"), std::string::npos) << journal;
    // Both lines carry the digest, the answer and one group.
    const std::string fields = "\t" + Sha256Hex(kPayload) + "\tNo Answer\t";
    const std::size_t first = journal.find(fields);
    ASSERT_NE(first, std::string::npos) << journal;
    // The search starts one past the first match so the same row is not found twice.
    const std::size_t second = journal.find(fields, first + 1);
    ASSERT_NE(second, std::string::npos) << journal;
    // The group column runs from just after the matched fields to the '\r' that ends the row.
    const auto groupAt = [&](std::size_t at) {
        const std::size_t from = at + fields.size();
        return journal.substr(from, journal.find('\r', from) - from);
    };
    EXPECT_FALSE(groupAt(first).empty());
    // Both copies share one non-empty group, which is what makes them restore together.
    EXPECT_EQ(groupAt(first), groupAt(second));

    // The newest row is the PC's copy; restoring it brings back the finding.
    OpenRestorePage();
    // Two rows, one per copy. The newest, selected next, is the PC's.
    EXPECT_EQ(RestoreRows(), 2);
    SelectNewestRow();
    // Selecting one row asks about 2 files, because its group brings the stick's copy along.
    PressRestore("Restore 2 file(s) to the place they were taken from? A restored program can "
                 "run again.");
    ASSERT_TRUE(WaitUntil([&] { return RestoreEvents().size() >= 2; }));
    // Restored in this order: the PC's file first, then the stick's.
    EXPECT_EQ(RestoreEvents(),
              (std::vector<std::string>{"File Restored : " + pc.path, "File Restored : e:\\virus.exe"}));
    EXPECT_EQ(ReadFileBytes(pc.path), kPayload);
    EXPECT_EQ(ReadFileBytes("e:\\virus.exe"), kPayload);
}

// A file of other content that a Run value starts is no part of the finding.
TEST_F(BackupAndUndo, AFileOfOtherContentOnThisPcStaysWhereItIs) {
    const WormOnThisPc pc;
    ASSERT_FALSE(pc.path.empty());
    // Same length as kPayload but every byte is '!', so only the content differs.
    pc.Infect(std::string(std::string(kPayload).size(), '!'));
    OpenScanner();

    RunScan({scanpage::kCheckBox2, scanpage::kCheckBox4}, 1);

    ASSERT_TRUE(WaitUntil([&] { return ScanEvents().size() >= 2; }));
    const auto events = ScanEvents();
    // Only the stick's events remain, ending in its delete; no "Also On This PC" line appears.
    EXPECT_EQ(events.size(), 2u) << ::testing::PrintToString(events);
    EXPECT_EQ(events.back(), "File Deleted : e:\\virus.exe");
    EXPECT_TRUE(IsFile(pc.path));
}

TEST_F(BackupAndUndo, AProtectedDriveIsGivenBackAndHoldsAnAutorunFileAgain) {
    // Button 16 on the Prevent tab shows the TFrame6 page, as the startup tests show.
    program.ClickTab(ids::kTabPrevent);
    Click(program.Control(ids::Button(16)));
    program.Settle();
    const auto page = [&](int id) { return program.PageControl("TFrame6", id); };
    ::SendMessageA(page(protectpage::kComboBox1), WM_SETTEXT, 0, reinterpret_cast<LPARAM>("E"));
    Click(page(protectpage::kButton3));
    const HWND box = WaitMessageBox(program.Id(), "Protect Drive");
    ASSERT_NE(box, nullptr);
    Answer(box);
    const auto lines = [&] { return ListBoxLines(page(protectpage::kListBox1)); };
    ASSERT_TRUE(WaitUntil([&] { return !lines().empty(); }));
    // Protection leaves a folder named Autorun.inf, so no file of that name can be written there.
    ASSERT_TRUE(IsFolder("e:\\Autorun.inf"));

    // Button 4 takes the protection away again.
    Click(page(protectpage::kButton4));
    ASSERT_TRUE(WaitUntil([&] { return lines().size() >= 2; }));
    EXPECT_EQ(lines(), (std::vector<std::string>{"Drive Protected : E:\\",
                                                 "Protection Removed : E:\\Autorun.inf"}));
    EXPECT_FALSE(IsFolder("e:\\Autorun.inf"));
    // The write succeeds and reads back exactly, so the drive can hold an Autorun.inf of its own
    // again.
    WriteFileBytes("e:\\Autorun.inf", "[autorun]\r\nlabel=Mine\r\n");
    EXPECT_EQ(ReadFileBytes("e:\\Autorun.inf"), "[autorun]\r\nlabel=Mine\r\n");
}

} // namespace
} // namespace rs::e2e
