// The settings store and the autorun lock across program starts.
#include <gtest/gtest.h>

#include "app/ui/main_ids.h"
#include "e2e/harness.h"
#include "protect/ui/lock_page.h"

namespace rs::e2e {
namespace {

// What another process gets when it tries to use a held file.
struct Intrusion {
    // Each field is true when that attempt succeeded from the test's process.
    bool opened, written, renamed, deleted;
};

// The attempts run in order. After a successful rename the file sits at path + ".moved", so the
// delete then finds nothing at `path`.
Intrusion TryToUse(const std::string& path) {
    Intrusion result{};
    // Both opens share read and write, so a refusal comes from how the program holds the file, not
    // from the test's own sharing demands.
    const HANDLE read = ::CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                      nullptr, OPEN_EXISTING, 0, nullptr);
    result.opened = read != INVALID_HANDLE_VALUE;
    if (result.opened) ::CloseHandle(read);
    const HANDLE write = ::CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                       nullptr, OPEN_EXISTING, 0, nullptr);
    result.written = write != INVALID_HANDLE_VALUE;
    if (result.written) ::CloseHandle(write);
    result.renamed = ::MoveFileA(path.c_str(), (path + ".moved").c_str()) != 0;
    result.deleted = ::DeleteFileA(path.c_str()) != 0;
    return result;
}

class ProgramStart : public ::testing::Test {
protected:
    // Each test starts with empty drives and no settings key, so a start reads as a first run
    // unless the test stores something first.
    void SetUp() override {
        ResetDrives();
        DeleteSettings();
    }
    void TearDown() override {
        // Stop does nothing when the test has already let the program exit.
        program.Stop();
        DeleteSettings();
    }
    void StartProgram() {
        ASSERT_TRUE(program.Start());
        ASSERT_NE(program.WaitMain(), nullptr);
    }
    // The harness finds pages by their class; "TFrame5" is the page that holds the lock controls.
    HWND LockControl(int id) const { return program.PageControl("TFrame5", id); }
    void ShowLockPage() {
        // Opens the main window and picks the Prevent tab before clicking its button 14. Settle
        // lets the page exist before its controls are looked up.
        program.Command(ids::kOpen1);
        program.ClickTab(ids::kTabPrevent);
        Click(program.Control(ids::Button(14)));
        program.Settle();
    }
    Program program;
};

TEST_F(ProgramStart, FirstRunOnAnEmptyRegistryHasAlertsOnAndLocksNothing) {
    StartProgram();
    EXPECT_TRUE(ids::TrayFlags(program.TrayItem(ids::kShowAlertWindows1)) & MF_CHECKED);
    // Item 0 stays grayed while alerts are on. Switching alerts off, as the next test does,
    // enables it.
    EXPECT_TRUE(ids::TrayFlags(program.TrayItem(0)) & MF_GRAYED); // the alert submenu
    EXPECT_FALSE(ids::TrayFlags(program.TrayItem(ids::kMakeABackUp1)) & MF_CHECKED);
    // The key is made at start even though nothing is stored, and without "Lock" no drive is
    // locked.
    EXPECT_TRUE(SettingsKeyExists());
    EXPECT_FALSE(SettingExists("Lock"));
    EXPECT_FALSE(IsFile("e:\\Autorun.inf"));
    EXPECT_FALSE(IsFile("g:\\Autorun.inf"));
    // The page is made when the window is first shown, from the program state.
    ShowLockPage();
    EXPECT_TRUE(::IsWindowEnabled(LockControl(lockpage::kButton1)));
}

TEST_F(ProgramStart, TrayOptionsAreStoredAndReadBackOnTheNextStart) {
    StartProgram();
    // Each tray command toggles its item's check mark.
    program.Command(ids::kShowAlertWindows1); // alerts off: the submenu opens up
    program.Command(ids::kMakeABackUp1);
    program.Settle();
    EXPECT_FALSE(ids::TrayFlags(program.TrayItem(0)) & MF_GRAYED);
    program.Command(ids::kExit1);
    // Exit code 0 shows the program ended by itself; the following Stop only releases the handles.
    ASSERT_EQ(program.WaitExit(), 0);
    program.Stop();

    StartProgram();
    EXPECT_FALSE(ids::TrayFlags(program.TrayItem(ids::kShowAlertWindows1)) & MF_CHECKED);
    EXPECT_TRUE(ids::TrayFlags(program.TrayItem(ids::kMakeABackUp1)) & MF_CHECKED);
    EXPECT_FALSE(ids::TrayFlags(program.TrayItem(0)) & MF_GRAYED);
}

TEST_F(ProgramStart, AFailedSettingsWriteIsShownInTheErrorBoxAndTheProgramGoesOn) {
    MakeSettingsKeyImpossible();
    StartProgram();
    program.Command(ids::kMakeABackUp1);
    // The caption "Rootsentry 2" identifies the program's error box.
    const HWND box = WaitMessageBox(program.Id(), "Rootsentry 2");
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(MessageBoxText(box), "Failed to set data for 'MakeBackUp'");
    Answer(box);
    EXPECT_TRUE(program.Running());
    // The check mark keeps its new state.
    EXPECT_TRUE(ids::TrayFlags(program.TrayItem(ids::kMakeABackUp1)) & MF_CHECKED);
    program.Command(ids::kOpen1);
    program.Settle();
    EXPECT_TRUE(::IsWindowVisible(program.Main()));
}

TEST_F(ProgramStart, StoredLockRelocksEveryWritableDriveAndDisablesTheLockButton) {
    SetSetting("Lock", 1);
    WriteFileBytes("e:\\Autorun.inf", "[autorun]\r\nopen=virus.exe\r\n");
    StartProgram();
    // c:, e: and g: are the prefix's writable drives. f: is the CD-ROM, where no file can be made.
    for (const char* path : {"c:\\Autorun.inf", "e:\\Autorun.inf", "g:\\Autorun.inf"}) {
        SCOPED_TRACE(path);
        ASSERT_TRUE(IsFile(path));
        const Intrusion tried = TryToUse(path);
        EXPECT_FALSE(tried.opened);
        EXPECT_FALSE(tried.written);
        EXPECT_FALSE(tried.renamed);
        EXPECT_FALSE(tried.deleted);
    }
    // The lock at start disabled the button before the page existed.
    ShowLockPage();
    EXPECT_FALSE(::IsWindowEnabled(LockControl(lockpage::kButton1)));
    // Both check boxes start cleared whatever is stored.
    EXPECT_FALSE(IsCheckedBox(LockControl(lockpage::kCheckBox1)));
}

TEST_F(ProgramStart, UnlockReleasesAndDeletesTheHeldFiles) {
    SetSetting("Lock", 1);
    StartProgram();
    ShowLockPage();
    Click(LockControl(lockpage::kButton2));
    // The click is posted, so the test waits until the list shows a line before checking it.
    ASSERT_TRUE(WaitUntil([&] { return !ListBoxLines(LockControl(lockpage::kListBox1)).empty(); }));
    EXPECT_EQ(ListBoxLines(LockControl(lockpage::kListBox1)),
              std::vector<std::string>{"Files Unlocked ."});
    EXPECT_FALSE(IsFile("e:\\Autorun.inf"));
    EXPECT_FALSE(IsFile("g:\\Autorun.inf"));
    // The page is made when the window is first shown, from the program state.
    ShowLockPage();
    EXPECT_TRUE(::IsWindowEnabled(LockControl(lockpage::kButton1)));
}

TEST_F(ProgramStart, LockCommandHoldsTheLinkedFileAndStoresBothOptions) {
    // The autorun names Virus.exe while the file on the drive is virus.exe, so the linked file is
    // found only if its lookup ignores case.
    WriteFileBytes("e:\\Autorun.inf", "[autorun]\r\nopen=Virus.exe\r\n");
    WriteFileBytes("e:\\virus.exe", "MZ");
    StartProgram();
    ShowLockPage();
    Click(LockControl(lockpage::kCheckBox2));
    Click(LockControl(lockpage::kCheckBox1));
    Click(LockControl(lockpage::kButton1));
    // The lock button being disabled marks the end of the lock command.
    ASSERT_TRUE(WaitUntil([&] { return !::IsWindowEnabled(LockControl(lockpage::kButton1)); }));
    const auto lines = ListBoxLines(LockControl(lockpage::kListBox1));
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[0], "Linked File Locked : e:\\virus.exe");
    EXPECT_NE(std::find(lines.begin(), lines.end(), "File Locked : e:\\Autorun.inf"), lines.end());
    // A line for f: is expected exactly when f: holds an Autorun.inf.
    EXPECT_EQ(std::find(lines.begin(), lines.end(), "File Locked : f:\\Autorun.inf") != lines.end(),
              IsFile("f:\\Autorun.inf"));
    EXPECT_FALSE(TryToUse("e:\\virus.exe").opened);
    EXPECT_TRUE(SettingExists("Lock"));
    EXPECT_TRUE(SettingExists("LockLinked"));
}

TEST_F(ProgramStart, ExitDeletesTheRecordedFilesAndEndsWithCodeZero) {
    SetSetting("Lock", 1);
    StartProgram();
    // Made at start by the stored lock, so the checks below show that exit removed it.
    ASSERT_TRUE(IsFile("e:\\Autorun.inf"));
    program.Command(ids::kExit1);
    EXPECT_EQ(program.WaitExit(), 0);
    EXPECT_FALSE(IsFile("c:\\Autorun.inf"));
    EXPECT_FALSE(IsFile("e:\\Autorun.inf"));
    EXPECT_FALSE(IsFile("g:\\Autorun.inf"));
}

} // namespace
} // namespace rs::e2e
