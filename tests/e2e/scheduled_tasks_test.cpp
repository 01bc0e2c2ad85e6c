// The start-up page and the scheduled tasks, driven through the windows: a
// task definition naming `wscript //B %AppData%\x.vbs` is listed, disabled
// after the user's OK and enabled again from the restore page; removed
// through the store and registered again from its copy. The task service
// is the stand-in (e2e/task_service_standin.h), since Wine's does not carry
// out put_Enabled.
#include <windows.h>
#include <commctrl.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "app/ui/main_ids.h"
#include "e2e/harness.h"
#include "e2e/task_service_standin.h"
#include "repair/ui/startup_page.h"
#include "store/ui/restore_page.h"

namespace rs::e2e {
namespace {

// Name under which the task's definition file sits in the task folder; the same string appears,
// leading backslash and all, in the page's event lines.
const std::string kTaskName = "\\RsUpdater";

// Builds the bytes of a little-endian UTF-16 file with a byte order mark, the form the task
// definition is written in.
std::string Utf16Marked(const std::string& text) {
    std::string out = "\xFF\xFE";
    // Each UTF-16 unit goes out low byte first, then high byte.
    for (const wchar_t unit : Wide(text)) {
        out += static_cast<char>(unit & 0xFF);
        out += static_cast<char>(unit >> 8);
    }
    return out;
}

// The folder the definition file is written into: the Windows directory plus System32\Tasks.
std::string TaskFolder() {
    wchar_t windows[MAX_PATH];
    ::GetWindowsDirectoryW(windows, MAX_PATH);
    return Utf8(windows) + "\\System32\\Tasks";
}

// Empty when APPDATA is unset (length 0) or longer than the buffer, where GetEnvironmentVariableW
// returns the size it would need, so a length at or above MAX_PATH is rejected.
std::string AppData() {
    wchar_t value[MAX_PATH];
    const DWORD length = ::GetEnvironmentVariableW(L"APPDATA", value, MAX_PATH);
    return length > 0 && length < MAX_PATH ? Utf8(value) : std::string();
}

bool Has(const std::vector<std::string>& lines, const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// Each test starts with one enabled task whose action runs wscript on a script under %AppData%,
// with alert windows switched off and the main window opened.
class ScheduledTaskPage : public ::testing::Test {
protected:
    // The definition is written before the program starts, so the task is present when the page
    // first lists tasks.
    void SetUp() override {
        standIn = std::make_unique<TaskServiceStandIn>();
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
    // The program is stopped first so it no longer touches the definition when the file is
    // deleted.
    void TearDown() override {
        program.Stop();
        ::DeleteFileW(Wide(definition).c_str());
        standIn.reset();
    }
    HWND Tasks(int id) const { return program.PageControl("Tstartup", id); }
    HWND Restore(int id) const { return program.PageControl("Trestore", id); }
    // Home moves to the first row and space selects it. In WM_KEYUP, 0xC0000001 is a repeat count
    // of one with the previous-state and transition bits a real release carries.
    void SelectFirstRow(HWND list) const {
        for (const WPARAM key : {VK_HOME, VK_SPACE}) {
            ::PostMessageA(list, WM_KEYDOWN, key, 1);
            ::PostMessageA(list, WM_KEYUP, key, 0xC0000001);
        }
        program.Settle();
    }
    // Clicks `button`, waits for the program's message box with `caption`, checks its exact
    // question and answers it; the tests then expect the action carried out.
    void Press(HWND button, const char* caption, const std::string& question) {
        Click(button);
        const HWND box = WaitMessageBox(program.Id(), caption);
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(MessageBoxText(box), question);
        Answer(box);
        program.Settle();
    }
    // Number of rows in a list view.
    int Rows(HWND list) const { return static_cast<int>(::SendMessageA(list, LVM_GETITEMCOUNT, 0, 0)); }

    void ShowTasks() {
        program.ClickTab(ids::kTabFix);
        Click(program.Control(ids::kScheduledTasksButton));
        program.Settle();
    }
    void ShowRestore() {
        program.ClickTab(ids::kTabBackup);
        Click(program.Control(ids::kRestoreButton));
        program.Settle();
    }
    // Drops the two-byte mark and reads the rest as UTF-16 units; an odd trailing byte is lost to
    // the division, and a file under two bytes gives an empty string.
    std::string Definition() const {
        const std::string bytes = ReadFileBytes(definition);
        return bytes.size() < 2 ? std::string() : Utf8(std::wstring(reinterpret_cast<const wchar_t*>(bytes.data() + 2), (bytes.size() - 2) / 2));
    }
    // The restore list must hold exactly one row, the copy made by the disable or remove just
    // before, and that row is restored with the user's OK.
    void RestoreFirstRow() {
        ShowRestore();
        ASSERT_EQ(Rows(Restore(restorepage::kListView1)), 1);
        SelectFirstRow(Restore(restorepage::kListView1));
        Press(Restore(restorepage::kButton1), "Restore Files",
              "Restore 1 file(s) to the place they were taken from? A restored program can run again.");
    }

    std::unique_ptr<TaskServiceStandIn> standIn;
    Program program;
    std::string definition;
    std::string bytes;
};

// The listed line names the script with %AppData% expanded, so the test needs a real APPDATA value
// to build it.
TEST_F(ScheduledTaskPage, AScriptOfTheUsersFolderIsListedDisabledAndEnabledAgainFromTheRestorePage) {
    ASSERT_FALSE(AppData().empty());
    ShowTasks();
    const std::string listed =
        "Scheduled Task : " + kTaskName + " starts " + AppData() + "\\x.vbs (Script Host)";
    // Waits because the page may fill its event list after it is shown; the printed lines help
    // when the wait fails.
    ASSERT_TRUE(WaitUntil([&] { return Has(ListBoxLines(Tasks(startuppage::kListBox1)), listed); }))
        << ::testing::PrintToString(ListBoxLines(Tasks(startuppage::kListBox1)));
    ASSERT_EQ(Rows(Tasks(startuppage::kListView1)), 1);

    SelectFirstRow(Tasks(startuppage::kListView1));
    Press(Tasks(startuppage::kButton1), "Scheduled Tasks",
          "Disable 1 scheduled task(s)? Each can be enabled again from \"Restore Files\".");
    EXPECT_TRUE(Has(ListBoxLines(Tasks(startuppage::kListBox1)), "Task Disabled : " + kTaskName));
    // Disabling must reach the definition file itself, not only the page's list.
    EXPECT_NE(Definition().find("<Enabled>false</Enabled>"), std::string::npos) << Definition();

    RestoreFirstRow();
    EXPECT_TRUE(WaitUntil([&] {
        return Has(ListBoxLines(Restore(restorepage::kListBox1)), "Task Enabled : " + kTaskName);
    }));
    // Enabling again rewrites the same file with the flag back to true.
    EXPECT_NE(Definition().find("<Enabled>true</Enabled>"), std::string::npos) << Definition();
}

// Removal deletes the definition and empties the task list; restoring registers it again from the
// copy made first.
TEST_F(ScheduledTaskPage, ARemovedTaskIsCopiedFirstAndRegisteredAgainFromTheRestorePage) {
    ShowTasks();
    ASSERT_TRUE(WaitUntil([&] { return Rows(Tasks(startuppage::kListView1)) == 1; }));
    SelectFirstRow(Tasks(startuppage::kListView1));
    Press(Tasks(startuppage::kButton2), "Scheduled Tasks",
          "Remove 1 scheduled task(s)? Each definition is copied into the backup folder first.");
    EXPECT_TRUE(Has(ListBoxLines(Tasks(startuppage::kListBox1)), "Task Removed : " + kTaskName));
    EXPECT_FALSE(IsFile(definition));
    EXPECT_EQ(Rows(Tasks(startuppage::kListView1)), 0);

    RestoreFirstRow();
    EXPECT_TRUE(WaitUntil([&] {
        return Has(ListBoxLines(Restore(restorepage::kListBox1)), "Task Restored : " + kTaskName);
    }));
    // The restored definition still carries the original, unexpanded arguments.
    EXPECT_NE(Definition().find("//B %AppData%\\x.vbs"), std::string::npos) << Definition();
}

} // namespace
} // namespace rs::e2e
