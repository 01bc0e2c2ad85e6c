// The program as a whole: one instance, the hidden start, the main window's
// pages, and the sweep of empty Autorun.inf files when the loop ends.
#include <gtest/gtest.h>

#include "app/ui/main_ids.h"
#include "e2e/harness.h"
#include "exescan/ui/directory_picker.h"
#include "monitor/ui/alert_window.h"

namespace rs::e2e {
namespace {

class RunningProgram : public ::testing::Test {
protected:
    void SetUp() override {
        ResetDrives();
        DeleteSettings();
        ASSERT_TRUE(program.Start());
        ASSERT_NE(program.WaitMain(), nullptr);
    }
    bool PageVisible(const char* pageClass) const {
        const HWND page = program.Page(pageClass);
        return page && ::IsWindowVisible(page);
    }
    std::vector<std::string> VisiblePages() const {
        std::vector<std::string> shown;
        for (const char* page : {"Tscan_autorun", "Tscan_exefile", "Tfix_attr", "Tprevent_fill",
                                 "TFrame6", "TFrame5", "TSW_Welcome"})
            if (PageVisible(page)) shown.push_back(page);
        return shown;
    }
    // The ribbon and the pages are made when the window is first shown.
    void ShowOnceAndHide() {
        program.Command(ids::kOpen1);
        program.Settle();
        program.Command(ids::kOpen1);
        program.Settle();
    }
    Program program;
};

// The alert and the directory picker are made when first needed (see the
// monitor's and the executable scan's tests), not at start.
TEST_F(RunningProgram, StartsWithOnlyItsTrayIconAndNoWindowShown) {
    EXPECT_TRUE(program.VisibleWindows().empty());
    program.Tick();
    program.Settle();
    EXPECT_EQ(program.FindTopLevel(alertwindow::kAlertClass), nullptr) << "no drive was alerted";
    EXPECT_EQ(program.FindTopLevel(pickerwindow::kPickerClass), nullptr) << "no directory was asked for";
    EXPECT_EQ(TextOf(program.Main()), "Rootsentry");
}

// Until the window is first shown it has no ribbon and no pages; what the
// ticks and the tray did meanwhile is what it shows when it opens.
TEST_F(RunningProgram, StartsWithoutRibbonAndPagesAndShowsWhatChangedMeanwhileWhenOpened) {
    EXPECT_EQ(program.Control(ids::kRibbonTabs), nullptr);
    EXPECT_EQ(program.Page("Tscan_autorun"), nullptr);
    program.Tick();
    program.Settle();
    program.Command(ids::kOpen1);
    program.Settle();
    EXPECT_EQ(TextOf(program.Control(ids::kDriveCount)), "3"); // c:, e:, g:
    EXPECT_TRUE(VisiblePages().empty());
    program.Command(ids::kExit1);
    ASSERT_EQ(program.WaitExit(), 0);
    program.Stop();

    // The monitor turned off while the window was never shown.
    ASSERT_TRUE(program.Start());
    ASSERT_NE(program.WaitMain(), nullptr);
    program.Tick();
    program.Settle();
    program.Command(ids::kAutomaticScan1);
    program.Settle();
    program.Command(ids::kOpen1);
    program.Settle();
    EXPECT_EQ(TextOf(program.Control(ids::kDriveCount)), "?");
    EXPECT_EQ(TextOf(program.Control(ids::kArFileCount)), "?");
}

TEST_F(RunningProgram, SecondInstanceExitsAtOnceWithCodeZeroAndShowsNothing) {
    Program second;
    ASSERT_TRUE(second.Start());
    EXPECT_EQ(second.WaitExit(15000), 0);
    EXPECT_EQ(second.FindTopLevel(ids::kMainClass), nullptr);
    EXPECT_TRUE(program.Running());
}

TEST_F(RunningProgram, OpenShowsTheWindowAndTheItemThenReadsClose) {
    EXPECT_EQ(ids::TrayCaptionStart(program.TrayItem(ids::kOpen1)), 'O');
    program.Command(ids::kOpen1);
    program.Settle();
    EXPECT_TRUE(::IsWindowVisible(program.Main()));
    const long open = program.TrayItem(ids::kOpen1);
    EXPECT_EQ(ids::TrayCaptionStart(open), 'C');
    EXPECT_EQ(ids::TrayCaptionLength(open), 5);

    // A close request while shown only hides the window.
    ::PostMessageA(program.Main(), WM_CLOSE, 0, 0);
    program.Settle();
    EXPECT_FALSE(::IsWindowVisible(program.Main()));
    EXPECT_TRUE(program.Running());
    EXPECT_EQ(ids::TrayCaptionStart(program.TrayItem(ids::kOpen1)), 'O');
}

TEST_F(RunningProgram, PageButtonsShowTheirPageAlone) {
    program.Command(ids::kOpen1);
    program.ClickTab(ids::kTabPrevent);
    EXPECT_TRUE(VisiblePages().empty());
    Click(program.Control(ids::Button(14)));
    program.Settle();
    EXPECT_EQ(VisiblePages(), std::vector<std::string>{"TFrame5"});
    Click(program.Control(ids::Button(16)));
    program.Settle();
    EXPECT_EQ(VisiblePages(), std::vector<std::string>{"TFrame6"});
    Click(program.Control(ids::Button(15)));
    program.Settle();
    EXPECT_EQ(VisiblePages(), std::vector<std::string>{"Tprevent_fill"});
}

TEST_F(RunningProgram, ChangingTheTabHidesThePageAndChangingBackDoesNotShowIt) {
    program.Command(ids::kOpen1);
    program.ClickTab(ids::kTabScan);
    Click(program.Control(ids::Button(2)));
    program.Settle();
    EXPECT_EQ(VisiblePages(), std::vector<std::string>{"Tscan_autorun"});
    program.ClickTab(ids::kTabFix);
    EXPECT_TRUE(VisiblePages().empty());
    program.ClickTab(ids::kTabScan);
    EXPECT_TRUE(VisiblePages().empty());
}

TEST_F(RunningProgram, AutomaticScanShowsQuestionMarksWhileOffAndCountsAgainWhenOn) {
    ShowOnceAndHide();
    program.Tick();
    program.Settle();
    EXPECT_EQ(TextOf(program.Control(ids::kDriveCount)), "3"); // c:, e:, g:; the CD-ROM is not counted
    program.Command(ids::kAutomaticScan1);
    program.Settle();
    EXPECT_EQ(TextOf(program.Control(ids::kDriveCount)), "?");
    EXPECT_EQ(TextOf(program.Control(ids::kArFileCount)), "?");
    EXPECT_FALSE(ids::TrayFlags(program.TrayItem(ids::kAutomaticScan1)) & MF_CHECKED);
    program.Command(ids::kAutomaticScan1);
    program.Settle();
    EXPECT_EQ(TextOf(program.Control(ids::kDriveCount)), ".");
    program.Tick();
    program.Settle();
    EXPECT_EQ(TextOf(program.Control(ids::kDriveCount)), "3");
}

TEST_F(RunningProgram, EndOfLoopDeletesOnlyEmptyAutorunFilesOutsideCdRoms) {
    // Made after start-up, which sweeps too.
    WriteFileBytes("e:\\Autorun.inf", "");
    WriteFileBytes("g:\\Autorun.inf", "[autorun]\r\nopen=x.exe\r\n");
    WriteFileBytes("f:\\Autorun.inf", "");
    ASSERT_TRUE(::CreateDirectoryA("c:\\Autorun.inf", nullptr));
    ::PostMessageA(program.Main(), WM_CLOSE, 0, 0); // hidden: the loop ends
    EXPECT_EQ(program.WaitExit(), 0);
    EXPECT_FALSE(IsFile("e:\\Autorun.inf"));
    EXPECT_TRUE(IsFile("g:\\Autorun.inf"));
    EXPECT_TRUE(IsFile("f:\\Autorun.inf"));
    EXPECT_TRUE(IsFolder("c:\\Autorun.inf"));
}

} // namespace
} // namespace rs::e2e
