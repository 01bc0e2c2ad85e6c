// The autorun scanner page and the protection commands, on an infected
// removable test drive.
#include <gtest/gtest.h>

#include "app/ui/main_ids.h"
#include "autorun/ui/scan_page.h"
#include "e2e/harness.h"
#include "protect/ui/protect_page.h"

namespace rs::e2e {
namespace {

// Each test starts from reset drives and deleted settings, so the infected files below are the
// only findings. The inf names Virus.exe, but the file on disk is virus.exe, and the expected
// events use the lowercase name found on disk.
class InfectedRemovableDrive : public ::testing::Test {
protected:
    void SetUp() override {
        ResetDrives();
        DeleteSettings();
        // Alerts off and no automatic removal: nothing but the page acts.
        SetSetting("ShowAlertWindows", 0);
        // A failed assertion here ends SetUp, so the test body does not run against a program that
        // is missing or has no main window.
        ASSERT_TRUE(program.Start());
        ASSERT_NE(program.WaitMain(), nullptr);
        // The hidden and system attributes are set so a test can check that a search-only run
        // leaves them as they were.
        WriteFileBytes("e:\\Autorun.inf", kAutorun, FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM);
        WriteFileBytes("e:\\virus.exe", "MZ not really a program", FILE_ATTRIBUTE_HIDDEN);
        program.Command(ids::kOpen1);
        program.ClickTab(ids::kTabScan);
        // Button(2) opens the autorun scan page, which ScanControl looks up by the page name
        // "Tscan_autorun".
        Click(program.Control(ids::Button(2)));
        program.Settle();
    }
    HWND ScanControl(int id) const { return program.PageControl("Tscan_autorun", id); }
    std::vector<std::string> Events() const { return ListBoxLines(ScanControl(scanpage::kListBox1)); }

    static constexpr const char* kAutorun = "[autorun]\r\nopen=Virus.exe\r\n";
    Program program;
};

TEST_F(InfectedRemovableDrive, OnlySearchReportsBothFilesAndChangesNothing) {
    // Checking box 7 must also disable box 1, as the assertion after the scan shows.
    Click(ScanControl(scanpage::kCheckBox1)); // ignored: "Only Search" overrides it
    Click(ScanControl(scanpage::kCheckBox7));
    Click(ScanControl(scanpage::kButton1));
    // The wait needs at least two lines, and the comparison then demands exactly two: the linked
    // file first, the inf second. The first line ends in a suffix that NoAnswerWords builds from
    // the payload bytes.
    ASSERT_TRUE(WaitUntil([&] { return Events().size() >= 2; }));
    EXPECT_EQ(Events(), (std::vector<std::string>{"Linked File Found : e:\\virus.exe" + NoAnswerWords("MZ not really a program"),
                                                  "Autorun.inf File Founded : e:\\Autorun.inf"}));
    EXPECT_FALSE(::IsWindowEnabled(ScanControl(scanpage::kCheckBox1)));
    EXPECT_EQ(ReadFileBytes("e:\\Autorun.inf"), kAutorun);
    EXPECT_TRUE(IsFile("e:\\virus.exe"));
    EXPECT_NE(::GetFileAttributesA("e:\\Autorun.inf") & FILE_ATTRIBUTE_HIDDEN, 0u);
}

TEST_F(InfectedRemovableDrive, DeleteBackUpAndProtectLeavesCopiesAndTheProtectionFolder) {
    // Together, these five options make one run back up, delete and protect, as the five expected
    // events show.
    for (const int box : {scanpage::kCheckBox1, scanpage::kCheckBox2, scanpage::kCheckBox3,
                          scanpage::kCheckBox4, scanpage::kCheckBox5})
        Click(ScanControl(box));
    Click(ScanControl(scanpage::kButton1));

    // Each backup name is shown before the scan goes on.
    std::vector<std::string> shown;
    // One box comes per backup, the linked file first and then the inf. The scan waits on each
    // box, so each must be answered here, or the events never arrive.
    for (int i = 0; i < 2; ++i) {
        const HWND box = WaitMessageBox(program.Id(), "Rootsentry 2");
        ASSERT_NE(box, nullptr) << "message box " << i;
        shown.push_back(MessageBoxText(box));
        Answer(box);
    }
    ASSERT_TRUE(WaitUntil([&] { return Events().size() >= 5; }));
    const auto events = Events();
    // For each file the backup comes before its deletion, and protection comes last, after the inf
    // is gone.
    ASSERT_EQ(events.size(), 5u);
    EXPECT_EQ(events[0], "BackUp Created : e:\\virus.exe  - Saved : " + shown[0] +
                             NoAnswerWords("MZ not really a program"));
    EXPECT_EQ(events[1], "File Deleted : e:\\virus.exe");
    EXPECT_EQ(events[2], "Autorun.inf Backup Created : e:\\Autorun.inf  - Saved : " + shown[1]);
    EXPECT_EQ(events[3], "Autorun.inf File Deleted : e:\\Autorun.inf");
    EXPECT_EQ(events[4], "File Protected : e:\\Autorun.inf");

    // A result of 0 from rfind with position 0 is a starts-with test. The linked copy's name goes
    // on past "virus.exe-" in a way the test does not fix.
    EXPECT_EQ(shown[0].rfind("c:\\rs\\BackUP\\LinkedFile\\virus.exe-", 0), 0u) << shown[0];
    EXPECT_EQ(shown[1].rfind("c:\\rs\\BackUP\\Autorun.inf\\", 0), 0u) << shown[1];
    EXPECT_EQ(ReadFileBytes(shown[0]), "MZ not really a program");
    EXPECT_EQ(ReadFileBytes(shown[1]), kAutorun);

    EXPECT_FALSE(IsFile("e:\\virus.exe"));
    // Protection leaves a folder named Autorun.inf in place of the deleted file, holding the
    // single entry "con".
    EXPECT_TRUE(IsFolder("e:\\Autorun.inf"));
    EXPECT_EQ(FolderEntries("e:\\Autorun.inf"), std::vector<std::string>{"con"});
}

TEST_F(InfectedRemovableDrive, TrayProtectsTheRemovableDriveAndReportsItInOneMessage) {
    program.Command(ids::kProtectAllRemovableDrive1);
    const HWND box = WaitMessageBox(program.Id(), "Rootsentry 2");
    ASSERT_NE(box, nullptr);
    // Only e: is removable here; c: and g: are fixed, f: a CD-ROM.
    EXPECT_EQ(MessageBoxText(box), "Protected Drive : E:\\");
    Answer(box);
    EXPECT_TRUE(IsFolder("e:\\Autorun.inf"));
    EXPECT_EQ(FolderEntries("e:\\Autorun.inf"), std::vector<std::string>{"con"});
    EXPECT_FALSE(IsFolder("g:\\Autorun.inf"));
    // With a 500 ms limit, no second box may appear, so every protected drive is reported in the
    // one message.
    EXPECT_EQ(WaitMessageBox(program.Id(), nullptr, 500), nullptr);
}

TEST_F(InfectedRemovableDrive, ProtectionPageAsksFirstAndCancelChangesNothing) {
    program.ClickTab(ids::kTabPrevent);
    Click(program.Control(ids::Button(16)));
    program.Settle();
    Click(program.PageControl("TFrame6", protectpage::kButton2));
    const HWND box = WaitMessageBox(program.Id(), "Protect Drive");
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(MessageBoxText(box), "Protect All Drive ?");
    // Answering false declines, so the inf stays a plain file and the page's list stays empty.
    Answer(box, false);
    program.Settle();
    EXPECT_TRUE(IsFile("e:\\Autorun.inf"));
    EXPECT_TRUE(ListBoxLines(program.PageControl("TFrame6", protectpage::kListBox1)).empty());
}

} // namespace
} // namespace rs::e2e
