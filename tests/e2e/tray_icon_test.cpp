// The tray icon comes back when the taskbar is made again: Explorer sends
// every top-level window "TaskbarCreated" after it restarts, with no icon
// of anyone's left. Whether an icon is there is asked of the notification
// area itself (a modify of an icon it does not hold fails). And the icon is
// the one of the taskbar's scale: what the program hands Shell_NotifyIconW
// is caught on the way (its import turned through a stub of the test's,
// tests/e2e/import_patch.h) and its size read inside the program.
#include <gtest/gtest.h>
#include <windows.h>
#include <shellapi.h>

#include <string>

#include "core/dpi_scale.h"
#include "e2e/harness.h"
#include "e2e/import_patch.h"

namespace rs::e2e {
namespace {

constexpr const char* kDesktop = "Control Panel\\Desktop";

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

// The icons the program hands the notification area: its import of
// Shell_NotifyIconW records the NOTIFYICONDATAW's icon (offset 32) and
// counts the calls, then goes on to the system's function.
class CaughtTrayIcons {
public:
    explicit CaughtTrayIcons(HANDLE process) : process_(process) {
        const BYTE stub[] = {0x48, 0x8B, 0x42, 0x20,                   // mov rax, [rdx+32]
                             0x48, 0x89, 0x05, 0x15, 0x00, 0x00, 0x00, // mov [rip+21], rax (the icon)
                             0xF0, 0xFF, 0x05, 0x16, 0x00, 0x00, 0x00, // lock inc dword [rip+22] (the count)
                             0xFF, 0x25, 0x00, 0x00, 0x00, 0x00,       // jmp [rip]
                             0, 0, 0, 0, 0, 0, 0, 0,                   // the system's function
                             0, 0, 0, 0, 0, 0, 0, 0,                   // the last icon
                             0, 0, 0, 0};                              // the calls
        code_ = RedirectImport(process, "shell32.dll", "Shell_NotifyIconW", stub, sizeof(stub), 24);
    }
    bool Patched() const { return code_ != nullptr; }
    DWORD Calls() const {
        DWORD calls = 0;
        ::ReadProcessMemory(process_, code_ + 40, &calls, sizeof(calls), nullptr);
        return calls;
    }
    // The width and height of the last icon handed over, read inside the
    // program (its icon and bitmaps are its own); 0 when it cannot be read.
    SIZE LastIconSize() const {
        ULONGLONG icon = 0;
        ::ReadProcessMemory(process_, code_ + 32, &icon, sizeof(icon), nullptr);
        auto* memory = static_cast<BYTE*>(
            ::VirtualAllocEx(process_, nullptr, 4096, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE));
        SIZE size{};
        ULONGLONG ok = 0;
        ICONINFO info{};
        if (icon && memory &&
            CallInProgram(process_, "user32.dll", "GetIconInfo", {icon, reinterpret_cast<ULONGLONG>(memory), 0, 0}, ok) &&
            ok && ::ReadProcessMemory(process_, memory, &info, sizeof(info), nullptr)) {
            const auto colour = reinterpret_cast<ULONGLONG>(info.hbmColor);
            const auto mask = reinterpret_cast<ULONGLONG>(info.hbmMask);
            BITMAP bitmap{};
            ULONGLONG got = 0;
            BYTE* at = memory + 256;
            if (CallInProgram(process_, "gdi32.dll", "GetObjectW",
                              {colour ? colour : mask, sizeof(BITMAP), reinterpret_cast<ULONGLONG>(at), 0}, got) &&
                got == sizeof(BITMAP) && ::ReadProcessMemory(process_, at, &bitmap, sizeof(bitmap), nullptr))
                size = {bitmap.bmWidth, colour ? bitmap.bmHeight : bitmap.bmHeight / 2};
            for (const ULONGLONG bitmapHandle : {colour, mask})
                if (bitmapHandle) CallInProgram(process_, "gdi32.dll", "DeleteObject", {bitmapHandle, 0, 0, 0}, got);
        }
        if (memory) ::VirtualFreeEx(process_, memory, 0, MEM_RELEASE);
        return size;
    }

private:
    HANDLE process_;
    BYTE* code_ = nullptr;
};

// A taskbar at another scale in front of the system's (which stands at the
// prefix's 96 DPI): tests/tools/taskbar_standin.cpp, started with LogPixels
// at that scale, ended by its process handle.
class TaskbarAt {
public:
    explicit TaskbarAt(int dpi) {
        SetRegDword(HKEY_CURRENT_USER, kDesktop, "LogPixels", static_cast<DWORD>(dpi));
        STARTUPINFOA startup{};
        startup.cb = sizeof(startup);
        std::string line = "c:\\rs\\taskbar_standin.exe";
        const bool started = ::CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, "c:\\rs",
                                              &startup, &process_) != FALSE;
        if (started)
            WaitUntil([&] {
                const HWND found = ::FindWindowW(L"Shell_TrayWnd", nullptr);
                DWORD owner = 0;
                if (found) ::GetWindowThreadProcessId(found, &owner);
                if (owner == process_.dwProcessId) window_ = found;
                return window_ != nullptr;
            }, 10000);
        HKEY desktop = nullptr;
        if (::RegOpenKeyExA(HKEY_CURRENT_USER, kDesktop, 0, KEY_ALL_ACCESS, &desktop) == ERROR_SUCCESS) {
            ::RegDeleteValueA(desktop, "LogPixels");
            ::RegCloseKey(desktop);
        }
    }
    ~TaskbarAt() {
        if (!process_.hProcess) return;
        ::TerminateProcess(process_.hProcess, 0);
        ::WaitForSingleObject(process_.hProcess, 5000);
        ::CloseHandle(process_.hProcess);
        ::CloseHandle(process_.hThread);
    }
    // The stand-in's window, once it is the taskbar a lookup finds.
    HWND hwnd() const { return window_; }

private:
    PROCESS_INFORMATION process_{};
    HWND window_ = nullptr;
};

// WM_DPICHANGED to the main window, its rectangle kept (the window is
// hidden in the tray): the program's windows moved to a monitor of that
// scale.
void TellScale(const Program& program, int dpi) {
    RECT window{};
    ::GetWindowRect(program.Main(), &window);
    void* remote = ::VirtualAllocEx(program.Process(), nullptr, sizeof(window), MEM_COMMIT | MEM_RESERVE,
                                    PAGE_READWRITE);
    ASSERT_NE(remote, nullptr);
    ::WriteProcessMemory(program.Process(), remote, &window, sizeof(window), nullptr);
    DWORD_PTR result = 0;
    ::SendMessageTimeoutA(program.Main(), 0x02E0, MAKEWPARAM(dpi, dpi), reinterpret_cast<LPARAM>(remote),
                          SMTO_NORMAL, 5000, &result);
    program.Settle();
}

TEST(TrayIconScale, TheIconHandedToTheTrayHasTheTaskbarsSizeAfterAChangeOfScaleAndATaskbarMadeAgain) {
    ResetDrives();
    DeleteSettings();
    Program program;
    ASSERT_TRUE(program.Start());
    ASSERT_NE(program.WaitMain(), nullptr);
    program.Settle();
    const CaughtTrayIcons caught(program.Process());
    ASSERT_TRUE(caught.Patched());
    const UINT taskbarCreated = ::RegisterWindowMessageW(L"TaskbarCreated");
    const auto expectIcon = [&](int dpi, const char* when) {
        const SIZE size = caught.LastIconSize();
        const int expected = ScaleToDpi(16, dpi); // SM_CXSMICON at that scale
        EXPECT_EQ(size.cx, expected) << when;
        EXPECT_EQ(size.cy, expected) << when;
    };
    // The taskbar made again at 100 %: the icon is added at 16 pixels.
    ::SendMessageW(program.Main(), taskbarCreated, 0, 0);
    program.Settle();
    ASSERT_GE(caught.Calls(), 1u);
    expectIcon(96, "added again at 100 %");

    for (const int dpi : {144, 192}) {
        // The taskbar now stands at another scale, and the program hears of
        // a change of scale: the icon is loaded again, at its size there.
        const TaskbarAt taskbar(dpi);
        ASSERT_NE(taskbar.hwnd(), nullptr);
        ASSERT_EQ(::FindWindowW(L"Shell_TrayWnd", nullptr), taskbar.hwnd());
        const DWORD before = caught.Calls();
        TellScale(program, dpi);
        EXPECT_GT(caught.Calls(), before) << "no new icon after the change of scale to " << dpi;
        expectIcon(dpi, "after the change of scale");
        // Added again by a taskbar made again at that scale: the same size.
        ::SendMessageW(program.Main(), taskbarCreated, 0, 0);
        program.Settle();
        expectIcon(dpi, "added again by the taskbar made again");
    }
    // Back to the system's taskbar at 100 % and a change of scale again.
    const DWORD before = caught.Calls();
    TellScale(program, 96);
    EXPECT_GT(caught.Calls(), before) << "no new icon after the change of scale back";
    expectIcon(96, "after the change of scale back to 100 %");
    EXPECT_TRUE(WaitUntil([&] { return HasTrayIcon(program.Main()); }, 5000)) << "no icon in the tray";
    EXPECT_TRUE(program.Running());
}

} // namespace
} // namespace rs::e2e
