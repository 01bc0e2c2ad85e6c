// Sharp at every scale and usable from the keyboard: the program started at
// 144 DPI, a keyboard walk of a page, and the alert that keeps its hands
// off the keyboard until the user turns to it. Keys are sent as real input
// (SendInput), so the program sees them as a person's.
#include <gtest/gtest.h>
#include <windows.h>
#include <commctrl.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "app/ui/main_ids.h"
#include "core/dpi_scale.h"
#include "e2e/harness.h"
#include "monitor/ui/alert_window.h"
#include "protect/ui/protect_page.h"

namespace rs::e2e {
namespace {

namespace pp = protectpage;

constexpr const char* kDesktop = "Control Panel\\Desktop";

void Key(WORD key, bool up) {
    INPUT input{};
    input.type = INPUT_KEYBOARD;
    input.ki.wVk = key;
    input.ki.dwFlags = up ? KEYEVENTF_KEYUP : 0;
    ::SendInput(1, &input, sizeof(input));
}
// Presses `key` with the modifiers held, and lets the program take it.
void Press(WORD key, std::vector<WORD> modifiers = {}) {
    for (WORD modifier : modifiers) Key(modifier, false);
    Key(key, false);
    Key(key, true);
    for (auto it = modifiers.rbegin(); it != modifiers.rend(); ++it) Key(*it, true);
    ::Sleep(150);
}

// The window with the keyboard focus in the thread that owns `window`.
HWND FocusOf(HWND window) {
    GUITHREADINFO info{};
    info.cbSize = sizeof(info);
    ::GetGUIThreadInfo(::GetWindowThreadProcessId(window, nullptr), &info);
    return info.hwndFocus;
}

// The control id a focused window stands for: a combo box's edit counts as
// the combo box.
int FocusedId(HWND window) {
    const HWND focus = FocusOf(window);
    if (!focus) return 0;
    char name[32] = {};
    ::GetClassNameA(focus, name, sizeof(name));
    if (lstrcmpiA(name, "Edit") == 0) {
        char parent[32] = {};
        ::GetClassNameA(::GetParent(focus), parent, sizeof(parent));
        if (lstrcmpiA(parent, "ComboBox") == 0) return ::GetDlgCtrlID(::GetParent(focus));
    }
    return ::GetDlgCtrlID(focus);
}

// A control's rectangle in its parent's client area.
RECT InParent(HWND control) {
    RECT rect{};
    ::GetWindowRect(control, &rect);
    ::MapWindowPoints(nullptr, ::GetParent(control), reinterpret_cast<POINT*>(&rect), 2);
    return rect;
}

void ExpectAt(HWND control, const DesignRect& design, int dpi) {
    const DesignRect scaled = ScaleRect(design, dpi);
    const RECT rect = InParent(control);
    EXPECT_EQ(rect.left, scaled.x);
    EXPECT_EQ(rect.top, scaled.y);
    EXPECT_EQ(rect.right - rect.left, scaled.width);
    EXPECT_EQ(rect.bottom - rect.top, scaled.height);
}

class HighDpi : public ::testing::Test {
protected:
    void SetUp() override {
        ResetDrives();
        DeleteSettings();
        SetSetting("ShowAlertWindows", 0);
        SetRegDword(HKEY_CURRENT_USER, kDesktop, "LogPixels", 144);
        ASSERT_TRUE(program.Start());
        ASSERT_NE(program.WaitMain(), nullptr);
    }
    void TearDown() override {
        program.Stop();
        HKEY desktop = nullptr;
        if (::RegOpenKeyExA(HKEY_CURRENT_USER, kDesktop, 0, KEY_ALL_ACCESS, &desktop) == ERROR_SUCCESS) {
            ::RegDeleteValueA(desktop, "LogPixels");
            ::RegCloseKey(desktop);
        }
    }
    Program program;
};

TEST_F(HighDpi, AtOneAndAHalfTheWindowAndItsControlsStandAtScaledPlaces) {
    program.Command(ids::kOpen1);
    program.Settle();
    const HWND main = program.Main();
    RECT client{};
    ::GetClientRect(main, &client);
    EXPECT_EQ(client.right, 1100); // 733 x 610 at 96 DPI
    EXPECT_EQ(client.bottom, 915);

    program.ClickTab(ids::kTabPrevent);
    Click(program.Control(ids::Button(16)));
    program.Settle();
    const HWND page = program.Page("TFrame6");
    ASSERT_TRUE(::IsWindowVisible(page));
    ExpectAt(page, {8, 149, 717, 453}, 144);
    ExpectAt(program.PageControl("TFrame6", pp::kButton1), {24, 48, 210, 30}, 144);
    ExpectAt(program.PageControl("TFrame6", pp::kListBox1), {24, 150, 668, 288}, 144);
    // The ribbon's own controls and its tabs follow the scale too.
    const RECT tabs = InParent(program.Control(ids::kRibbonTabs));
    EXPECT_EQ(tabs.top, ScaleToDpi(26, 144));
    EXPECT_EQ(tabs.bottom - tabs.top, ScaleToDpi(26 + 22, 144) - ScaleToDpi(26, 144));
    // Every control of the page lies within it.
    RECT pageRect{};
    ::GetClientRect(page, &pageRect);
    for (int id : {pp::kButton1, pp::kButton2, pp::kButton3, pp::kButton4, pp::kListBox1}) {
        const RECT rect = InParent(program.PageControl("TFrame6", id));
        EXPECT_LE(rect.right, pageRect.right) << id;
        EXPECT_LE(rect.bottom, pageRect.bottom) << id;
    }
}

// The alert is made at its first alert, at the same scale: its client area
// is 475 x 164 at 96 DPI, centred on the screen.
TEST_F(HighDpi, TheAlertComesUpAtTheSameScale) {
    program.Command(ids::kShowAlertWindows1); // switched off by the fixture
    program.Settle();
    WriteFileBytes("e:\\Autorun.inf", "[autorun]\r\nopen=virus.exe\r\n");
    program.Tick();
    const HWND alert = program.WaitTopLevel(alertwindow::kAlertClass);
    ASSERT_NE(alert, nullptr);
    ASSERT_TRUE(WaitUntil([&] { return ::IsWindowVisible(alert) != FALSE; }));
    RECT alertClient{};
    ::GetClientRect(alert, &alertClient);
    EXPECT_EQ(alertClient.right, ScaleToDpi(475, 144));
    EXPECT_EQ(alertClient.bottom, ScaleToDpi(164, 144));
    RECT frame{}, work{};
    ::GetWindowRect(alert, &frame);
    ::SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0);
    EXPECT_LE(std::abs((frame.left + frame.right) - (work.left + work.right)), 1);
    EXPECT_LE(std::abs((frame.top + frame.bottom) - (work.top + work.bottom)), 1);
    ::PostMessageA(alert, WM_CLOSE, 0, 0);
    EXPECT_TRUE(WaitUntil([&] { return !::IsWindowVisible(alert); }, 5000));
}

// WM_DPICHANGED as Windows sends it when the window is dragged to a monitor
// of another scale: the DPI and the suggested rectangle, which lives in the
// program's memory.
void TellScale(const Program& program, int dpi) {
    RECT window{};
    ::GetWindowRect(program.Main(), &window);
    const RECT suggested{window.left, window.top, window.left + ScaleToDpi(733, dpi),
                         window.top + ScaleToDpi(610, dpi)};
    void* remote = ::VirtualAllocEx(program.Process(), nullptr, sizeof(suggested), MEM_COMMIT | MEM_RESERVE,
                                    PAGE_READWRITE);
    ASSERT_NE(remote, nullptr);
    ::WriteProcessMemory(program.Process(), remote, &suggested, sizeof(suggested), nullptr);
    DWORD_PTR result = 0;
    ::SendMessageTimeoutA(program.Main(), 0x02E0, MAKEWPARAM(dpi, dpi), reinterpret_cast<LPARAM>(remote),
                          SMTO_NORMAL, 5000, &result);
    program.Settle();
}

TEST(ScaleChange, AMoveToAMonitorOfAnotherScalePlacesEverythingAgain) {
    ResetDrives();
    DeleteSettings();
    SetSetting("ShowAlertWindows", 0);
    Program program;
    ASSERT_TRUE(program.Start());
    ASSERT_NE(program.WaitMain(), nullptr);
    program.Command(ids::kOpen1);
    program.ClickTab(ids::kTabPrevent);
    Click(program.Control(ids::Button(16)));
    program.Settle();
    ASSERT_EQ(program.ProgramDpi(), 96);
    const HWND button = program.PageControl("TFrame6", pp::kButton1);
    ExpectAt(button, {24, 48, 210, 30}, 96);

    TellScale(program, 144);
    RECT client{};
    ::GetClientRect(program.Main(), &client);
    EXPECT_EQ(client.right, 1100);
    EXPECT_EQ(client.bottom, 915);
    ExpectAt(program.Page("TFrame6"), {8, 149, 717, 453}, 144);
    ExpectAt(button, {24, 48, 210, 30}, 144);
    // A ribbon button: its group stands at 4 + 136 + 3, 50; the button at 8, 38 in it.
    ExpectAt(program.Control(ids::Button(16)), {143 + 8, 50 + 38, 346, 32}, 144);

    // A change of scale while a question is open: the window follows, the
    // question stays, and its answer still counts.
    Click(program.PageControl("TFrame6", pp::kButton2));
    const HWND box = WaitMessageBox(program.Id(), "Protect Drive");
    ASSERT_NE(box, nullptr);
    TellScale(program, 96);
    ::GetClientRect(program.Main(), &client);
    EXPECT_EQ(client.right, 733);
    ExpectAt(button, {24, 48, 210, 30}, 96);
    EXPECT_TRUE(::IsWindow(box));
    Answer(box, false);
    program.Settle();
    EXPECT_FALSE(IsFolder("e:\\Autorun.inf"));
    EXPECT_TRUE(program.Running());
}

class Keyboard : public ::testing::Test {
protected:
    void SetUp() override {
        ResetDrives();
        DeleteSettings();
        ASSERT_TRUE(program.Start());
        ASSERT_NE(program.WaitMain(), nullptr);
    }
    Program program;
};

TEST_F(Keyboard, TabWalksThePageInReadingOrderEnterPressesAndEscHides) {
    program.Command(ids::kOpen1);
    program.ClickTab(ids::kTabPrevent);
    ASSERT_EQ(::SendMessageA(program.Control(ids::kRibbonTabs), TCM_GETCURSEL, 0, 0), ids::kTabPrevent);
    Click(program.Control(ids::Button(16)));
    program.Settle();
    const HWND main = program.Main();
    ::SetForegroundWindow(main);
    ASSERT_TRUE(WaitUntil([&] { return ::GetForegroundWindow() == main; }, 3000));
    // Start on the event list: a click gives it the focus and does nothing else.
    const HWND list = program.PageControl("TFrame6", pp::kListBox1);
    ::PostMessageA(list, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
    ::PostMessageA(list, WM_LBUTTONUP, 0, MAKELPARAM(5, 5));
    program.Settle();
    ASSERT_EQ(FocusedId(main), pp::kListBox1);

    // Tab goes round the window: the page's controls come in reading order.
    std::vector<int> pageOrder;
    for (int i = 0; i < 30 && pageOrder.size() < 6; ++i) {
        Press(VK_TAB);
        const int id = FocusedId(main);
        if (id >= pp::kLabel1 && id <= pp::kButton4 && (pageOrder.empty() || pageOrder.back() != id))
            pageOrder.push_back(id);
    }
    EXPECT_EQ(pageOrder, (std::vector<int>{pp::kButton1, pp::kButton2, pp::kComboBox1, pp::kButton3,
                                           pp::kButton4, pp::kListBox1}));
    // Shift+Tab walks back.
    Press(VK_TAB, {VK_SHIFT});
    EXPECT_EQ(FocusedId(main), pp::kButton4);

    // Enter presses the focused button: "Remove Protection" says what it did.
    const auto before = ListBoxLines(list).size();
    Press(VK_RETURN);
    program.Settle();
    const auto afterEnter = ListBoxLines(list).size();
    EXPECT_GT(afterEnter, before);
    // And space, as the button itself takes it.
    Press(VK_SPACE);
    program.Settle();
    EXPECT_GT(ListBoxLines(list).size(), afterEnter);

    // Ctrl+Tab switches the ribbon's tab.
    const HWND tabs = program.Control(ids::kRibbonTabs);
    const LRESULT tab = ::SendMessageA(tabs, TCM_GETCURSEL, 0, 0);
    Press(VK_TAB, {VK_CONTROL});
    EXPECT_EQ(::SendMessageA(tabs, TCM_GETCURSEL, 0, 0), (tab + 1) % ids::kTabCount);
    Press(VK_TAB, {VK_CONTROL, VK_SHIFT});
    EXPECT_EQ(::SendMessageA(tabs, TCM_GETCURSEL, 0, 0), tab);

    // Tab reaches the tab control too, and there the arrow keys switch tabs.
    for (int i = 0; i < 30 && FocusedId(main) != ids::kRibbonTabs; ++i) Press(VK_TAB);
    ASSERT_EQ(FocusedId(main), ids::kRibbonTabs);
    const LRESULT here = ::SendMessageA(tabs, TCM_GETCURSEL, 0, 0);
    const WORD away = here > 0 ? VK_LEFT : VK_RIGHT, back = here > 0 ? VK_RIGHT : VK_LEFT;
    Press(away);
    EXPECT_EQ(::SendMessageA(tabs, TCM_GETCURSEL, 0, 0), here > 0 ? here - 1 : here + 1);
    Press(back);
    EXPECT_EQ(::SendMessageA(tabs, TCM_GETCURSEL, 0, 0), here);

    // The "&Select Drive" mnemonic reaches the drive list of the main page.
    program.ClickTab(ids::kTabMain);
    Press('S', {VK_MENU});
    EXPECT_EQ(FocusedId(main), ids::kDrvName);

    // Esc hides the window, as the tray's "Close" does.
    Press(VK_ESCAPE);
    EXPECT_TRUE(WaitUntil([&] { return !::IsWindowVisible(main); }, 3000));
    EXPECT_TRUE(program.Running());
}

// A window of the test's own, standing for the one the user types in.
class TypingWindow {
public:
    TypingWindow() {
        edit_ = ::CreateWindowExA(WS_EX_TOPMOST, "EDIT", "", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 20, 600, 300, 80,
                                  nullptr, nullptr, ::GetModuleHandleA(nullptr), nullptr);
        ::SetForegroundWindow(edit_);
        ::SetFocus(edit_);
        Pump();
    }
    ~TypingWindow() { ::DestroyWindow(edit_); }
    HWND hwnd() const { return edit_; }
    static void Pump() {
        MSG message;
        for (int i = 0; i < 10; ++i) {
            while (::PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
                ::TranslateMessage(&message);
                ::DispatchMessageA(&message);
            }
            ::Sleep(20);
        }
    }

private:
    HWND edit_ = nullptr;
};

TEST_F(Keyboard, TheAlertLeavesTheKeyboardAloneUntilTheUserTurnsToItAndEscRemovesNothing) {
    TypingWindow typing;
    ASSERT_TRUE(WaitUntil([&] { return ::GetForegroundWindow() == typing.hwnd(); }, 3000));

    // The first alert of the run: its window is made for it.
    WriteFileBytes("e:\\Autorun.inf", "[autorun]\r\nopen=virus.exe\r\n");
    WriteFileBytes("e:\\virus.exe", "MZ");
    program.Tick();
    const HWND alert = program.WaitTopLevel(alertwindow::kAlertClass);
    ASSERT_NE(alert, nullptr);
    ASSERT_TRUE(WaitUntil([&] { return ::IsWindowVisible(alert) != FALSE; }));
    // On top, yet the keys still go where the user was typing: Enter and
    // space reach the typing window, not the remove button.
    EXPECT_NE(::GetWindowLongA(alert, GWL_EXSTYLE) & WS_EX_TOPMOST, 0);
    EXPECT_EQ(::GetForegroundWindow(), typing.hwnd());
    Press(VK_SPACE);
    Press(VK_RETURN);
    TypingWindow::Pump();
    EXPECT_TRUE(::IsWindowVisible(alert));
    EXPECT_TRUE(IsFile("e:\\Autorun.inf"));
    EXPECT_TRUE(IsFile("e:\\virus.exe"));

    // Turned to, the alert has its remove button focused; Esc closes it as
    // its close box does, removing nothing.
    ::SetForegroundWindow(alert);
    EXPECT_TRUE(WaitUntil([&] { return FocusOf(alert) == ::GetDlgItem(alert, alertwindow::kButton1); }, 3000));
    Press(VK_ESCAPE);
    EXPECT_TRUE(WaitUntil([&] { return !::IsWindowVisible(alert); }, 5000));
    EXPECT_TRUE(IsFile("e:\\Autorun.inf"));
    EXPECT_TRUE(IsFile("e:\\virus.exe"));
}

} // namespace
} // namespace rs::e2e
