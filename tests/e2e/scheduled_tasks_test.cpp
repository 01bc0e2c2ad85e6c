// The start-up page and the scheduled tasks, driven through the windows: a
// task definition naming `wscript //B %AppData%\x.vbs` is listed, disabled
// after the user's OK and enabled again from the restore page, or, where
// the task service does not act on the call, the page says so and nothing
// is changed or journaled.
#include <windows.h>
#include <commctrl.h>

#include <gtest/gtest.h>

#include <algorithm>

#include "app/ui/main_ids.h"
#include "e2e/harness.h"
#include "repair/ui/startup_page.h"
#include "store/ui/restore_page.h"

namespace rs::e2e {
namespace {

const std::string kTaskName = "\\RsUpdater";

std::string Utf16Marked(const std::string& text) {
    std::string out = "\xFF\xFE";
    for (const wchar_t unit : Wide(text)) {
        out += static_cast<char>(unit & 0xFF);
        out += static_cast<char>(unit >> 8);
    }
    return out;
}

std::string TaskFolder() {
    wchar_t windows[MAX_PATH];
    ::GetWindowsDirectoryW(windows, MAX_PATH);
    return Utf8(windows) + "\\System32\\Tasks";
}

std::string AppData() {
    wchar_t value[MAX_PATH];
    const DWORD length = ::GetEnvironmentVariableW(L"APPDATA", value, MAX_PATH);
    return length > 0 && length < MAX_PATH ? Utf8(value) : std::string();
}

bool Has(const std::vector<std::string>& lines, const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

class ScheduledTaskPage : public ::testing::Test {
protected:
    void SetUp() override {
        ResetDrives();
        DeleteSettings();
        SetSetting("ShowAlertWindows", 0);
        ::CreateDirectoryW(Wide(TaskFolder()).c_str(), nullptr);
        definition = TaskFolder() + kTaskName;
        bytes = Utf16Marked(
            "<?xml version=\"1.0\" encoding=\"UTF-16\"?>\r\n"
            "<Task version=\"1.2\" xmlns=\"http://schemas.microsoft.com/windows/2004/02/mit/task\">\r\n"
            "  <Settings>\r\n    <Enabled>true</Enabled>\r\n  </Settings>\r\n"
            "  <Actions Context=\"Author\">\r\n    <Exec>\r\n      <Command>wscript</Command>\r\n"
            "      <Arguments>//B %AppData%\\x.vbs</Arguments>\r\n    </Exec>\r\n  </Actions>\r\n</Task>\r\n");
        WriteFileBytes(definition, bytes, FILE_ATTRIBUTE_NORMAL);
        ASSERT_TRUE(program.Start());
        ASSERT_NE(program.WaitMain(), nullptr);
        program.Command(ids::kOpen1);
    }
    void TearDown() override {
        program.Stop();
        ::DeleteFileW(Wide(definition).c_str());
    }
    HWND Tasks(int id) const { return program.PageControl("Tstartup", id); }
    HWND Restore(int id) const { return program.PageControl("Trestore", id); }
    void SelectFirstRow(HWND list) const {
        for (const WPARAM key : {VK_HOME, VK_SPACE}) {
            ::PostMessageA(list, WM_KEYDOWN, key, 1);
            ::PostMessageA(list, WM_KEYUP, key, 0xC0000001);
        }
        program.Settle();
    }
    void Press(HWND button, const char* caption, const std::string& question) {
        Click(button);
        const HWND box = WaitMessageBox(program.Id(), caption);
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(MessageBoxText(box), question);
        Answer(box);
        program.Settle();
    }
    int Rows(HWND list) const { return static_cast<int>(::SendMessageA(list, LVM_GETITEMCOUNT, 0, 0)); }

    Program program;
    std::string definition;
    std::string bytes;
};

TEST_F(ScheduledTaskPage, AScriptOfTheUsersFolderIsListedDisabledAndEnabledAgainOrTheAnswerIsShown) {
    ASSERT_FALSE(AppData().empty());
    program.ClickTab(ids::kTabFix);
    Click(program.Control(ids::kScheduledTasksButton));
    program.Settle();
    const std::string listed =
        "Scheduled Task : " + kTaskName + " starts " + AppData() + "\\x.vbs (Script Host)";
    ASSERT_TRUE(WaitUntil([&] { return Has(ListBoxLines(Tasks(startuppage::kListBox1)), listed); }))
        << ::testing::PrintToString(ListBoxLines(Tasks(startuppage::kListBox1)));
    ASSERT_EQ(Rows(Tasks(startuppage::kListView1)), 1);

    SelectFirstRow(Tasks(startuppage::kListView1));
    Press(Tasks(startuppage::kButton1), "Scheduled Tasks",
          "Disable 1 scheduled task(s)? Each can be enabled again from \"Restore Files\".");
    const auto lines = ListBoxLines(Tasks(startuppage::kListBox1));

    program.ClickTab(ids::kTabBackup);
    Click(program.Control(ids::kRestoreButton));
    program.Settle();
    if (Has(lines, "Task Disabled : " + kTaskName)) {
        // A service that acts: the restore page enables it again.
        ASSERT_EQ(Rows(Restore(restorepage::kListView1)), 1);
        SelectFirstRow(Restore(restorepage::kListView1));
        Click(Restore(restorepage::kButton1));
        const HWND box = WaitMessageBox(program.Id(), "Restore Files");
        ASSERT_NE(box, nullptr);
        Answer(box);
        program.Settle();
        EXPECT_TRUE(WaitUntil([&] {
            return Has(ListBoxLines(Restore(restorepage::kListBox1)), "Task Enabled : " + kTaskName);
        }));
    } else {
        // A service that does not answer, or takes the call and changes
        // nothing: said so, and nothing changed or journaled.
        const bool said = Has(lines, "Task Not Changed : " + kTaskName) ||
                          Has(lines, "Task Not Changed, No Task Service : " + kTaskName);
        EXPECT_TRUE(said) << ::testing::PrintToString(lines);
        EXPECT_EQ(ReadFileBytes(definition), bytes);
        EXPECT_EQ(Rows(Restore(restorepage::kListView1)), 0);
    }
}

} // namespace
} // namespace rs::e2e
