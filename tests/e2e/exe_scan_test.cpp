// The disguised-executable scanner page with its directory picker, and the
// free-space filler, on the removable test drive.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "app/ui/main_ids.h"
#include "e2e/harness.h"
#include "exescan/ui/directory_picker.h"
#include "exescan/ui/exe_scan_page.h"
#include "protect/ui/fill_page.h"

namespace rs::e2e {
namespace {

namespace ep = exepage;

class DisguisedExecutable : public ::testing::Test {
protected:
    void SetUp() override {
        // Drives and settings are reset before the program starts, so it reads default settings,
        // apart from the one value set next.
        ResetDrives();
        DeleteSettings();
        SetSetting("ShowAlertWindows", 0);
        ASSERT_TRUE(program.Start());
        ASSERT_NE(program.WaitMain(), nullptr);
        // The hidden, system folder e:\Photos and the hidden e:\Photos.exe beside it form the
        // disguised executable the page should find.
        ASSERT_TRUE(::CreateDirectoryA("e:\\Photos", nullptr));
        ::SetFileAttributesA("e:\\Photos", FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM);
        // 300000 bytes is 292.97 KB; the report below shows 292 KB, the whole part. That size lies
        // under the default 1000 limit but over the 100 used later.
        WriteFileBytes("e:\\Photos.exe", std::string(300000, 'x'), FILE_ATTRIBUTE_HIDDEN);
        program.Command(ids::kOpen1);
        program.ClickTab(ids::kTabScan);
        Click(program.Control(ids::Button(3)));
        program.Settle();
    }
    // The handle is looked up afresh on each call, through the page's class "Tscan_exefile".
    HWND Control(int id) const { return program.PageControl("Tscan_exefile", id); }
    std::vector<std::string> Events() const { return ListBoxLines(Control(ep::kListBox1)); }
    void StartScan() {
        // Settle only lets the click be handled; scan results are awaited separately with
        // WaitUntil, as the list fills later.
        Click(Control(ep::kButton1));
        program.Settle();
    }
    Program program;
};

// Checking CheckBox3 greys CheckBox1 and CheckBox2 but keeps CheckBox1's check. The scan then only
// reports the file with its size and leaves it on the drive.
TEST_F(DisguisedExecutable, OnlySearchReportsItsSizeAndChangesNothing) {
    EXPECT_TRUE(IsCheckedBox(Control(ep::kCheckBox1)));
    EXPECT_EQ(ControlText(Control(ep::kLimsz)), "1000");
    Click(Control(ep::kCheckBox3));
    program.Settle();
    EXPECT_FALSE(::IsWindowEnabled(Control(ep::kCheckBox1)));
    EXPECT_FALSE(::IsWindowEnabled(Control(ep::kCheckBox2)));
    EXPECT_TRUE(IsCheckedBox(Control(ep::kCheckBox1))) << "greyed, not cleared";
    StartScan();
    ASSERT_TRUE(WaitUntil([&] { return !Events().empty(); }));
    EXPECT_EQ(Events(), std::vector<std::string>{
                            "Executive File Found : e:\\Photos.exe  - File Size : 292 KB ."});
    EXPECT_TRUE(IsFile("e:\\Photos.exe"));
}

TEST_F(DisguisedExecutable, RemovalDeletesTheExecutableAndShowsTheFolder) {
    StartScan();
    ASSERT_TRUE(WaitUntil([&] { return !Events().empty(); }));
    // With default settings the executable is deleted, while the same-named folder stays.
    EXPECT_EQ(Events(), std::vector<std::string>{"Executive File Deleted : e:\\Photos.exe"});
    EXPECT_FALSE(IsFile("e:\\Photos.exe"));
    EXPECT_TRUE(IsFolder("e:\\Photos"));
}

TEST_F(DisguisedExecutable, TheSizeLimitKeepsALargerExecutableAndWithoutItItGoes) {
    ::SendMessageA(Control(ep::kLimsz), WM_SETTEXT, 0, reinterpret_cast<LPARAM>("100"));
    StartScan();
    ASSERT_TRUE(WaitUntil([&] { return !Events().empty(); }));
    EXPECT_EQ(Events(),
              std::vector<std::string>{"File Size Is Higher Than Selected Size > e:\\Photos.exe"});
    EXPECT_TRUE(IsFile("e:\\Photos.exe"));

    Click(Control(ep::kCheckBox1)); // no limit
    Click(Control(ep::kCheckBox4)); // with a copy
    StartScan();
    // Three lines are awaited. The copy line is expected at index 1, before the deletion line at
    // 2, so the copy is made before the file goes.
    ASSERT_TRUE(WaitUntil([&] { return Events().size() >= 3; }));
    const auto events = Events();
    // rfind from position 0 is a prefix test: only the start of the line is compared, as the saved
    // file name after the folder varies.
    EXPECT_EQ(events[1].rfind("Executive File Backup Created : e:\\Photos.exe  - Saved : "
                              "c:\\rs\\BackUP\\ExeFile\\",
                              0),
              0u)
        << events[1];
    EXPECT_EQ(events[2], "Executive File Deleted : e:\\Photos.exe");
    EXPECT_FALSE(IsFile("e:\\Photos.exe"));
    const auto copies = FolderEntries("c:\\rs\\BackUP\\ExeFile");
    ASSERT_EQ(copies.size(), 1u);
    EXPECT_EQ(ReadFileBytes("c:\\rs\\BackUP\\ExeFile\\" + copies[0]).size(), 300000u);
    // The journal must contain a tab-separated entry for this deletion by the executable scanner.
    EXPECT_NE(ReadFileBytes("c:\\rs\\BackUP\\journal.tsv").find("\texecutable scanner\te:\\Photos.exe\t"),
              std::string::npos);
}

TEST_F(DisguisedExecutable, DirectoryModeThroughThePicker) {
    ASSERT_TRUE(::CreateDirectoryA("e:\\Stick", nullptr));
    ASSERT_TRUE(::CreateDirectoryA("e:\\Stick\\Work", nullptr));
    WriteFileBytes("e:\\Stick\\Work.exe", "MZ");
    ::SendMessageA(Control(ep::kEdit1), WM_SETTEXT, 0, reinterpret_cast<LPARAM>("typed text"));
    EXPECT_EQ(program.FindTopLevel(pickerwindow::kPickerClass), nullptr) << "made when first asked for";
    Click(Control(ep::kButton2));
    const HWND picker = program.WaitTopLevel(pickerwindow::kPickerClass);
    ASSERT_NE(picker, nullptr);
    ASSERT_TRUE(WaitUntil([&] { return ::IsWindowVisible(picker) != FALSE; }));
    EXPECT_EQ(TextOf(picker), "Select Directory :");
    EXPECT_EQ(::GetWindow(picker, GW_OWNER), program.Main());
    RECT client{};
    ::GetClientRect(picker, &client);
    EXPECT_EQ(client.right, 316);
    EXPECT_EQ(client.bottom, 358);

    // Drive e:, then a double click on "Stick" in the list.
    const HWND drives = ::GetDlgItem(picker, pickerwindow::kDriveComboBox1);
    // A start index of -1 searches the whole list. CB_SETCURSEL sends no notification, so the
    // CBN_SELCHANGE the picker reacts to is posted by hand.
    const LRESULT e = ::SendMessageA(drives, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                                     reinterpret_cast<LPARAM>("e:"));
    ASSERT_GE(e, 0);
    ::SendMessageA(drives, CB_SETCURSEL, e, 0);
    ::PostMessageA(picker, WM_COMMAND, MAKEWPARAM(pickerwindow::kDriveComboBox1, CBN_SELCHANGE),
                   reinterpret_cast<LPARAM>(drives));
    const HWND list = ::GetDlgItem(picker, pickerwindow::kDlst);
    int stick = -1;
    // The list fills after the drive change, so it is polled; stick ends up as the last line
    // containing "Stick".
    ASSERT_TRUE(WaitUntil([&] {
        const auto lines = ListBoxLines(list);
        for (std::size_t i = 0; i < lines.size(); ++i)
            if (lines[i].find("Stick") != std::string::npos) stick = static_cast<int>(i);
        return stick >= 0;
    }));
    ::SendMessageA(list, LB_SETCURSEL, stick, 0);
    ::PostMessageA(picker, WM_COMMAND, MAKEWPARAM(pickerwindow::kDlst, LBN_DBLCLK),
                   reinterpret_cast<LPARAM>(list));
    ASSERT_TRUE(WaitUntil([&] { return ListBoxLines(list).size() >= 3; })); // e:\, Stick, Work
    ::PostMessageA(picker, WM_CLOSE, 0, 0); // the close box counts as OK
    // Closing hands the listed directory, e:\Stick, back to the page, replacing the typed text.
    ASSERT_TRUE(WaitUntil([&] { return ControlText(Control(ep::kEdit1)) == "e:\\Stick"; }));
    EXPECT_FALSE(::IsWindowVisible(picker));

    Click(Control(ep::kRadioButton2));
    StartScan();
    ASSERT_TRUE(WaitUntil([&] { return !Events().empty(); }));
    EXPECT_EQ(Events(), std::vector<std::string>{"Executive File Deleted : e:\\Stick\\Work.exe"});
    // In whole-drive mode, e:\Photos.exe would be deleted, as in
    // RemovalDeletesTheExecutableAndShowsTheFolder.
    EXPECT_TRUE(IsFile("e:\\Photos.exe")) << "only the chosen directory is scanned";

    // Made once: the same window shows the same directory again.
    Click(Control(ep::kButton2));
    // The handle kept from the first opening is checked, so this proves the same window is reused.
    ASSERT_TRUE(WaitUntil([&] { return ::IsWindowVisible(picker) != FALSE; }));
    ::PostMessageA(::GetDlgItem(picker, pickerwindow::kButton1), BM_CLICK, 0, 0);
    // Pressing the picker's first button hides it within 5 s, and the edit keeps e:\Stick.
    ASSERT_TRUE(WaitUntil([&] { return !::IsWindowVisible(picker); }, 5000));
    EXPECT_EQ(ControlText(Control(ep::kEdit1)), "e:\\Stick");
}

// The stand-in for fsutil (tests/tools/fsutil_standin.cpp) writes its
// command line to c:\rs\fsutil.log and makes the file.
TEST(FreeSpaceFiller, StartsFsutilWithTheQuotedPathAndTheFreeBytesAndTheFileAppears) {
    // Without the fixture, this test prepares the drives and settings and starts the program
    // itself.
    ResetDrives();
    DeleteSettings();
    SetSetting("ShowAlertWindows", 0);
    ::DeleteFileA("c:\\rs\\fsutil.log");
    Program program;
    ASSERT_TRUE(program.Start());
    ASSERT_NE(program.WaitMain(), nullptr);
    program.Command(ids::kOpen1);
    program.ClickTab(ids::kTabPrevent);
    Click(program.Control(ids::Button(15)));
    program.Settle();
    const auto control = [&](int id) { return program.PageControl("Tprevent_fill", id); };
    EXPECT_EQ(ControlText(control(fillpage::kEdit1)), "File_Temporary.tmp");

    Click(control(fillpage::kButton1)); // no drive chosen: nothing is started
    program.Settle();
    ::Sleep(500);
    EXPECT_FALSE(IsFile("c:\\rs\\fsutil.log"));

    ::SendMessageA(control(fillpage::kDrivefillname), CB_SETCURSEL, 'E' - 'A', 0);
    ::SendMessageA(control(fillpage::kEdit1), WM_SETTEXT, 0, reinterpret_cast<LPARAM>("my fill.tmp"));
    ULARGE_INTEGER before{}, total{}, free{};
    ASSERT_TRUE(::GetDiskFreeSpaceExA("e:\\", &before, &total, &free));
    Click(control(fillpage::kButton1));
    ASSERT_TRUE(WaitUntil([] { return IsFile("e:\\my fill.tmp"); }, 10000));
    ASSERT_TRUE(WaitUntil([] { return ReadFileBytes("c:\\rs\\fsutil.log").find('\n') != std::string::npos; }));
    const std::string line = ReadFileBytes("c:\\rs\\fsutil.log");
    // The drive letter is expected in upper case, and the path quoted because of its space.
    const std::string start = "fsutil file createnew \"E:\\my fill.tmp\" ";
    ASSERT_EQ(line.rfind(start, 0), 0u) << line;
    // atoll reads the digits that follow the quoted path.
    const long long size = std::atoll(line.substr(start.size()).c_str());
    // The free bytes as the program measured them, a moment before ours.
    const long long ours = static_cast<long long>(before.QuadPart);
    // The tolerance is 256 << 20 = 268435456 bytes, allowing for free space changing between the
    // two measurements.
    EXPECT_LT(std::llabs(size - ours), 256ll << 20) << line;
    // The stand-in makes the file first and gives it its size after, so the
    // size is waited for rather than read once.
    const auto fileSize = [] {
        WIN32_FILE_ATTRIBUTE_DATA data{};
        if (!::GetFileAttributesExA("e:\\my fill.tmp", GetFileExInfoStandard, &data)) return -1ll;
        return (static_cast<long long>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
    };
    // The wait's result is ignored; the EXPECT below reports a size that never arrived.
    WaitUntil([&] { return fileSize() == size; }, 10000);
    EXPECT_EQ(fileSize(), size);
    ::DeleteFileA("e:\\my fill.tmp");
    ::DeleteFileA("c:\\rs\\fsutil.log");
}

} // namespace
} // namespace rs::e2e
