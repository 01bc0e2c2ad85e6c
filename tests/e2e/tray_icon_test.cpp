// The tray icon comes back when the taskbar is made again: Explorer sends
// every top-level window "TaskbarCreated" after it restarts, with no icon
// of anyone's left. Whether an icon is there is asked of the notification
// area itself (a modify of an icon it does not hold fails).
#include <gtest/gtest.h>
#include <windows.h>
#include <shellapi.h>

#include "e2e/harness.h"

namespace rs::e2e {
namespace {

NOTIFYICONDATAW TrayIconOf(HWND window) {
    NOTIFYICONDATAW data{};
    data.cbSize = sizeof(data);
    data.hWnd = window;
    data.uID = 1;
    return data;
}

bool HasTrayIcon(HWND window) {
    NOTIFYICONDATAW data = TrayIconOf(window);
    return ::Shell_NotifyIconW(NIM_MODIFY, &data) != FALSE;
}

class TrayIcon : public ::testing::Test {
protected:
    void SetUp() override {
        ResetDrives();
        DeleteSettings();
        ASSERT_TRUE(program.Start());
        ASSERT_NE(program.WaitMain(), nullptr);
        program.Settle();
    }
    Program program;
};

TEST_F(TrayIcon, IsAddedAgainWhenTheTaskbarIsCreatedAgain) {
    ASSERT_TRUE(WaitUntil([&] { return HasTrayIcon(program.Main()); }, 5000)) << "no icon at start";
    // The taskbar restarted: the icon is gone until the program adds it.
    NOTIFYICONDATAW gone = TrayIconOf(program.Main());
    ASSERT_TRUE(::Shell_NotifyIconW(NIM_DELETE, &gone));
    ASSERT_FALSE(HasTrayIcon(program.Main()));
    ::SendMessageW(program.Main(), ::RegisterWindowMessageW(L"TaskbarCreated"), 0, 0);
    program.Settle();
    EXPECT_TRUE(WaitUntil([&] { return HasTrayIcon(program.Main()); }, 5000)) << "the icon was not added again";
    // Once, as ever: a second notice adds no second icon and keeps the one.
    ::SendMessageW(program.Main(), ::RegisterWindowMessageW(L"TaskbarCreated"), 0, 0);
    program.Settle();
    EXPECT_TRUE(HasTrayIcon(program.Main()));
    EXPECT_TRUE(::IsWindow(program.Main()));
}

} // namespace
} // namespace rs::e2e
