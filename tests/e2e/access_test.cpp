// Readable and usable by everyone: every text of the pages and the ribbon
// reads against what is behind it, enabled, disabled and focused (measured on the
// screen's pixels); an alert over the program's own window takes the
// keyboard and Esc closes it; Tab goes round the window with "_" and "X"
// last, and those two say what they are.
#include <gtest/gtest.h>
#include <windows.h>
#include <commctrl.h>

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/ui/main_ids.h"
#include "core/dpi_scale.h"
#include "core/palette.h"
#include "e2e/harness.h"
#include "e2e/high_contrast.h"
#include "exescan/ui/directory_picker.h"
#include "exescan/ui/exe_scan_page.h"
#include "monitor/ui/alert_window.h"
#include "protect/ui/protect_page.h"

namespace rs::e2e {
namespace {

void Key(WORD key, bool up) {
    INPUT input{};
    input.type = INPUT_KEYBOARD;
    input.ki.wVk = key;
    input.ki.dwFlags = up ? KEYEVENTF_KEYUP : 0;
    ::SendInput(1, &input, sizeof(input));
}
void Press(WORD key, std::vector<WORD> modifiers = {}) {
    for (WORD modifier : modifiers) Key(modifier, false);
    Key(key, false);
    Key(key, true);
    for (auto it = modifiers.rbegin(); it != modifiers.rend(); ++it) Key(*it, true);
    ::Sleep(150);
}

HWND FocusOf(HWND window) {
    GUITHREADINFO info{};
    info.cbSize = sizeof(info);
    ::GetGUIThreadInfo(::GetWindowThreadProcessId(window, nullptr), &info);
    return info.hwndFocus;
}

std::string ClassOf(HWND window) {
    char name[64] = {};
    ::GetClassNameA(window, name, sizeof(name));
    return name;
}

// The screen's pixels of a rectangle (screen coordinates).
class Shot {
public:
    explicit Shot(const RECT& rect) : rect_(rect) {
        const int width = rect.right - rect.left, height = rect.bottom - rect.top;
        if (width <= 0 || height <= 0) return;
        const HDC screen = ::GetDC(nullptr);
        const HDC memory = ::CreateCompatibleDC(screen);
        BITMAPINFO info{};
        info.bmiHeader.biSize = sizeof(info.bmiHeader);
        info.bmiHeader.biWidth = width;
        info.bmiHeader.biHeight = -height;
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        void* bits = nullptr;
        const HBITMAP bitmap = ::CreateDIBSection(memory, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
        const HGDIOBJ old = ::SelectObject(memory, bitmap);
        ::BitBlt(memory, 0, 0, width, height, screen, rect.left, rect.top, SRCCOPY);
        const auto* pixels = static_cast<const DWORD*>(bits);
        pixels_.assign(pixels, pixels + static_cast<size_t>(width) * height);
        ::SelectObject(memory, old);
        ::DeleteObject(bitmap);
        ::DeleteDC(memory);
        ::ReleaseDC(nullptr, screen);
        width_ = width;
    }
    // The ground (the commonest colour) and the ink (of the colours that
    // cover at least a few pixels, the one that stands out most: the full
    // colour of the strokes, not the smoothing at their edges) of the part
    // [left, right) x [top, bottom).
    // With `focusDrawn`, the inverse of the ground (the dots of a focus
    // rectangle, drawn by inverting) is no ink: the text itself must read.
    bool GroundAndInk(int left, int top, int right, int bottom, Rgb& ground, Rgb& ink,
                      bool focusDrawn = false) const {
        std::map<DWORD, int> counts;
        for (int y = top; y < bottom; ++y)
            for (int x = left; x < right; ++x)
                if (x >= 0 && y >= 0 && x < width_ && static_cast<size_t>(y) * width_ + x < pixels_.size())
                    ++counts[pixels_[static_cast<size_t>(y) * width_ + x] & 0xFFFFFF];
        if (counts.empty()) return false;
        DWORD back = 0;
        int most = 0;
        for (const auto& [colour, count] : counts)
            if (count > most) most = count, back = colour;
        ground = Of(back);
        double best = 1.5;
        bool found = false;
        for (const auto& [colour, count] : counts) {
            const double ratio = ContrastRatio(Of(colour), ground);
            if (focusDrawn && colour == (~back & 0xFFFFFF)) continue;
            if (colour != back && count >= 4 && ratio > best) best = ratio, ink = Of(colour), found = true;
        }
        return found;
    }

    Rgb At(int x, int y) const { return Of(pixels_[static_cast<size_t>(y) * width_ + x]); }

private:
    static Rgb Of(DWORD bgrx) {
        return {static_cast<std::uint8_t>(bgrx >> 16), static_cast<std::uint8_t>(bgrx >> 8),
                static_cast<std::uint8_t>(bgrx)};
    }
    RECT rect_;
    int width_ = 0;
    std::vector<DWORD> pixels_;
};

// Every visible text control below `parent` (its descendants), by the
// system's drawing: labels, buttons, check boxes and radio buttons.
void TextControls(HWND parent, std::vector<HWND>& controls) {
    for (HWND child = ::GetWindow(parent, GW_CHILD); child; child = ::GetWindow(child, GW_HWNDNEXT)) {
        if (!::IsWindowVisible(child)) continue;
        const std::string name = ClassOf(child);
        const LONG style = ::GetWindowLongA(child, GWL_STYLE);
        if (name == "Static") {
            const LONG kind = style & SS_TYPEMASK;
            if ((kind == SS_LEFT || kind == SS_CENTER || kind == SS_RIGHT || kind == SS_LEFTNOWORDWRAP) &&
                !ControlText(child).empty())
                controls.push_back(child);
        } else if (name == "Button") {
            if ((style & BS_TYPEMASK) != BS_OWNERDRAW && (style & BS_TYPEMASK) != BS_GROUPBOX &&
                !ControlText(child).empty())
                controls.push_back(child);
        } else if (::GetWindowLongA(child, GWL_EXSTYLE) & WS_EX_CONTROLPARENT) {
            TextControls(child, controls);
        }
    }
}

// The contrast of the text of `control` as the screen shows it; 0 when no
// text is seen.
double ShownContrast(HWND control, int dpi, bool focusDrawn = false) {
    RECT rect{};
    ::GetWindowRect(control, &rect);
    const Shot shot(rect);
    const int width = rect.right - rect.left, height = rect.bottom - rect.top;
    int left = 0, top = 0, right = width, bottom = height;
    if (ClassOf(control) == "Button") {
        const LONG kind = ::GetWindowLongA(control, GWL_STYLE) & BS_TYPEMASK;
        if (kind == BS_PUSHBUTTON || kind == BS_DEFPUSHBUTTON) {
            const int inset = ScaleToDpi(4, dpi);
            left = top = inset, right -= inset, bottom -= inset;
        } else {
            left = ScaleToDpi(18, dpi); // past the box
        }
    }
    Rgb ground, ink;
    if (!shot.GroundAndInk(left, top, right, bottom, ground, ink, focusDrawn)) return 0;
    return ContrastRatio(ground, ink);
}

// The ground a push button's text stands on, as the screen shows it.
COLORREF ShownGround(HWND control, int dpi) {
    RECT rect{};
    ::GetWindowRect(control, &rect);
    const Shot shot(rect);
    const int inset = ScaleToDpi(4, dpi);
    Rgb ground, ink;
    if (!shot.GroundAndInk(inset, inset, rect.right - rect.left - inset, rect.bottom - rect.top - inset, ground,
                           ink))
        return CLR_INVALID;
    return RGB(ground.r, ground.g, ground.b);
}

// The access key of a caption ("&Lock " gives 'L'), 0 for none.
char AccessKey(const std::string& caption) {
    for (size_t i = 0; i + 1 < caption.size(); ++i) {
        if (caption[i] != '&') continue;
        if (caption[i + 1] == '&') {
            ++i;
            continue;
        }
        const char key = caption[i + 1];
        return key >= 'a' && key <= 'z' ? static_cast<char>(key - 'a' + 'A') : key;
    }
    return 0;
}

bool IsPressable(HWND control) {
    if (ClassOf(control) != "Button") return false;
    const LONG kind = ::GetWindowLongA(control, GWL_STYLE) & BS_TYPEMASK;
    return kind != BS_GROUPBOX && kind != BS_OWNERDRAW;
}

// Checks the access keys of what is visible in `top`: every button, check
// box and radio button below `owner` has one, and no key is taken twice
// among all controls that show one (labels without SS_NOPREFIX included).
void ExpectAccessKeys(HWND top, HWND owner, const char* view) {
    std::vector<HWND> controls;
    TextControls(top, controls);
    std::map<char, std::string> taken;
    for (const HWND control : controls) {
        const std::string caption = ControlText(control);
        const bool label = ClassOf(control) == "Static";
        if (label && (::GetWindowLongA(control, GWL_STYLE) & SS_NOPREFIX)) continue;
        const char key = AccessKey(caption);
        if (!key) {
            if (!label && IsPressable(control) && (control == owner || ::IsChild(owner, control)))
                ADD_FAILURE() << view << ": \"" << caption << "\" has no access key";
            continue;
        }
        const auto [at, fresh] = taken.emplace(key, caption);
        EXPECT_TRUE(fresh) << view << ": '" << key << "' of \"" << caption << "\" is also \"" << at->second
                           << "\"'s";
    }
}

class Access : public ::testing::Test {
protected:
    void SetUp() override {
        ResetDrives();
        DeleteSettings();
        ASSERT_TRUE(program.Start());
        ASSERT_NE(program.WaitMain(), nullptr);
        program.Command(ids::kOpen1);
        program.Settle();
        ::SetForegroundWindow(program.Main());
        ASSERT_TRUE(WaitUntil([&] { return ::GetForegroundWindow() == program.Main(); }, 3000));
    }
    Program program;
};

struct View {
    const char* name;
    int tab;
    int button; // 0: the tab alone
};
constexpr View kViews[] = {
    {"Main Page tab", ids::kTabMain, 0},      {"Scan tab", ids::kTabScan, 0},
    {"Fix tab", ids::kTabFix, 0},             {"Prevent tab", ids::kTabPrevent, 0},
    {"BackUP tab", ids::kTabBackup, 0},       {"About tab", ids::kTabAbout, 0},
    {"autorun scan", ids::kTabScan, ids::Button(2)},
    {"executable scan", ids::kTabScan, ids::Button(3)},
    {"file attributes", ids::kTabFix, ids::Button(7)},
    {"lock", ids::kTabPrevent, ids::Button(14)},
    {"protection", ids::kTabPrevent, ids::Button(16)},
    {"filler", ids::kTabPrevent, ids::Button(15)},
    {"safe mode", ids::kTabMain, ids::Button(20)},
    {"restore", ids::kTabBackup, ids::Button(22)},
    {"shortcut scan", ids::kTabScan, ids::Button(23)},
    {"scheduled tasks", ids::kTabFix, ids::kScheduledTasksButton},
};

TEST_F(Access, EveryTextReadsEnabledAndDisabledOnEveryPage) {
    const int dpi = program.ProgramDpi();
    for (const View& view : kViews) {
        program.ClickTab(view.tab);
        if (view.button) program.Command(view.button);
        program.Settle();
        std::vector<HWND> controls;
        TextControls(program.Main(), controls);
        ASSERT_FALSE(controls.empty()) << view.name;
        for (const bool disabled : {false, true}) {
            for (const HWND control : controls) {
                // The program disables buttons and check boxes, never a label.
                if (disabled && ClassOf(control) != "Button") continue;
                const bool wasEnabled = ::IsWindowEnabled(control) != FALSE;
                if (disabled && wasEnabled) ::EnableWindow(control, FALSE);
                ::RedrawWindow(control, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
                program.Settle();
                ::Sleep(30);
                const double ratio = ShownContrast(control, dpi);
                EXPECT_GE(ratio, kMinTextContrast)
                    << view.name << (disabled ? " (disabled)" : "") << ": \"" << ControlText(control)
                    << "\" " << ClassOf(control);
                if (disabled && wasEnabled) ::EnableWindow(control, TRUE);
            }
        }
    }
}

// The keyboard focus put on `control` of another process's window, with
// the focus rectangle shown as after a key press.
void FocusWithRectangle(HWND top, HWND control) {
    ::SendMessageW(top, WM_CHANGEUISTATE, MAKEWPARAM(UIS_CLEAR, UISF_HIDEFOCUS), 0);
    const DWORD self = ::GetCurrentThreadId(), owner = ::GetWindowThreadProcessId(control, nullptr);
    ::AttachThreadInput(self, owner, TRUE);
    ::SetFocus(control);
    ::AttachThreadInput(self, owner, FALSE);
}

TEST_F(Access, EveryButtonAndBoxReadsWhileItHasTheFocusOnEveryPage) {
    const int dpi = program.ProgramDpi();
    for (const View& view : kViews) {
        program.ClickTab(view.tab);
        if (view.button) program.Command(view.button);
        program.Settle();
        std::vector<HWND> controls;
        TextControls(program.Main(), controls);
        int focused = 0;
        for (const HWND control : controls) {
            if (!IsPressable(control) || !::IsWindowEnabled(control)) continue;
            FocusWithRectangle(program.Main(), control);
            ::RedrawWindow(control, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
            program.Settle();
            ::Sleep(30);
            if (FocusOf(program.Main()) != control) {
                ADD_FAILURE() << view.name << ": \"" << ControlText(control) << "\" takes no focus";
                continue;
            }
            ++focused;
            EXPECT_GE(ShownContrast(control, dpi, true), kMinTextContrast)
                << view.name << " (focused): \"" << ControlText(control) << "\" " << ClassOf(control);
        }
        if (view.button) {
            EXPECT_GT(focused, 0) << view.name;
        }
    }
}

TEST_F(Access, EveryPageHasAccessKeysForItsButtonsAndBoxesEachTakenOnce) {
    for (const View& view : kViews) {
        if (!view.button) continue;
        program.ClickTab(view.tab);
        program.Command(view.button);
        program.Settle();
        HWND page = nullptr;
        for (HWND child = ::GetWindow(program.Main(), GW_CHILD); child; child = ::GetWindow(child, GW_HWNDNEXT))
            if (::GetDlgCtrlID(child) >= ids::kPage && ::GetDlgCtrlID(child) < ids::kPage + ids::kPageCount &&
                ::IsWindowVisible(child))
                page = child;
        ASSERT_NE(page, nullptr) << view.name;
        ExpectAccessKeys(program.Main(), page, view.name);
    }
    // A key of a page moves there: Alt+U checks "Unhide The Hidden Items"
    // of the shortcut page once "Only Search" (Alt+O) is cleared.
    program.ClickTab(ids::kTabScan);
    program.Command(ids::Button(23));
    program.Settle();
    ::SetForegroundWindow(program.Main());
    ASSERT_TRUE(WaitUntil([&] { return ::GetForegroundWindow() == program.Main(); }, 3000));
    const HWND page = program.Page("Tscan_shortcut");
    ASSERT_NE(page, nullptr);
    HWND unhide = nullptr, onlySearch = nullptr;
    std::vector<HWND> controls;
    TextControls(page, controls);
    for (const HWND control : controls) {
        if (ControlText(control) == "&Unhide The Hidden Items") unhide = control;
        if (ControlText(control) == "&Only Search") onlySearch = control;
    }
    ASSERT_NE(unhide, nullptr);
    ASSERT_NE(onlySearch, nullptr);
    const bool searching = IsCheckedBox(onlySearch);
    Press('O', {VK_MENU});
    program.Settle();
    EXPECT_NE(IsCheckedBox(onlySearch), searching);
    if (IsCheckedBox(onlySearch)) {
        Press('O', {VK_MENU});
        program.Settle();
    }
    ASSERT_FALSE(IsCheckedBox(onlySearch));
    const bool unhiding = IsCheckedBox(unhide);
    Press('U', {VK_MENU});
    program.Settle();
    EXPECT_NE(IsCheckedBox(unhide), unhiding);
}

TEST_F(Access, TabGoesRoundTheWindowWithMinimiseAndCloseLast) {
    const HWND minimise = program.Control(ids::kMinimize), close = program.Control(ids::kCloseButton);
    // Named for what they do: the text a screen reader reads.
    EXPECT_EQ(ControlText(minimise), "Minimise");
    EXPECT_EQ(ControlText(close), "Close");
    // Drawn as "_" and "X" on buttons of the designer's size, side by side.
    RECT left{}, right{};
    ::GetWindowRect(minimise, &left);
    ::GetWindowRect(close, &right);
    const int dpi = program.ProgramDpi();
    EXPECT_EQ(left.right - left.left, ScaleToDpi(22, dpi));
    EXPECT_EQ(right.right - right.left, ScaleToDpi(22, dpi));
    EXPECT_LE(left.right, right.left);
    program.ClickTab(ids::kTabPrevent);
    program.Command(ids::Button(16));
    program.Settle();
    // Round the window twice from wherever the focus is.
    std::vector<HWND> order;
    for (int i = 0; i < 80; ++i) {
        Press(VK_TAB);
        order.push_back(FocusOf(program.Main()));
    }
    // One full round: from the first stop up to its return.
    const auto first = std::find(order.begin(), order.end(), order.back());
    ASSERT_NE(first, order.end());
    std::vector<HWND> round;
    for (auto it = first; it != order.end(); ++it) {
        if (!round.empty() && *it == round.front()) break;
        round.push_back(*it);
    }
    ASSERT_GE(round.size(), 4u);
    // Where the round starts is arbitrary; rotate it to the stop after "X".
    const auto at = std::find(round.begin(), round.end(), close);
    ASSERT_NE(at, round.end()) << "\"X\" is a Tab stop";
    std::rotate(round.begin(), at + 1, round.end());
    EXPECT_EQ(round[round.size() - 2], minimise);
    EXPECT_EQ(round.back(), close);
    // The stop after them is the ribbon's tab strip, the window's first.
    EXPECT_EQ(::GetDlgCtrlID(round.front()), ids::kRibbonTabs);
    // Shift+Tab from the tab strip goes back to "X".
    while (FocusOf(program.Main()) != round.front()) Press(VK_TAB);
    Press(VK_TAB, {VK_SHIFT});
    EXPECT_EQ(FocusOf(program.Main()), close);
}

TEST_F(Access, AnAlertOverTheProgramsWindowTakesTheKeyboardAndEscClosesIt) {
    WriteFileBytes("e:\\Autorun.inf", "[autorun]\r\nopen=virus.exe\r\n");
    WriteFileBytes("e:\\virus.exe", "MZ");
    program.Tick();
    const HWND alert = program.WaitTopLevel(alertwindow::kAlertClass);
    ASSERT_NE(alert, nullptr);
    ASSERT_TRUE(WaitUntil([&] { return ::IsWindowVisible(alert) != FALSE; }));
    // The main window is disabled under it: the keyboard goes to the alert,
    // to its remove button.
    EXPECT_TRUE(WaitUntil([&] { return ::GetForegroundWindow() == alert; }, 3000));
    EXPECT_TRUE(WaitUntil([&] { return FocusOf(alert) == ::GetDlgItem(alert, alertwindow::kButton1); }, 3000));
    ExpectAccessKeys(alert, alert, "the alert");
    // Tab moves within it.
    Press(VK_TAB);
    EXPECT_NE(FocusOf(alert), nullptr);
    EXPECT_TRUE(::IsChild(alert, FocusOf(alert)));
    // Esc closes it and removes nothing.
    Press(VK_ESCAPE);
    EXPECT_TRUE(WaitUntil([&] { return !::IsWindowVisible(alert); }, 5000));
    EXPECT_TRUE(IsFile("e:\\Autorun.inf"));
    EXPECT_TRUE(IsFile("e:\\virus.exe"));
    ::DeleteFileA("e:\\Autorun.inf");
}

// Every colour of a shot, counted.
std::map<COLORREF, int> ColoursOf(HWND window) {
    RECT rect{};
    ::GetWindowRect(window, &rect);
    const Shot shot(rect);
    std::map<COLORREF, int> counts;
    const int width = rect.right - rect.left, height = rect.bottom - rect.top;
    for (int y = 0; y < height; y += 2)
        for (int x = 0; x < width; x += 2) {
            const Rgb pixel = shot.At(x, y);
            ++counts[RGB(pixel.r, pixel.g, pixel.b)];
        }
    return counts;
}

int CountOf(const std::map<COLORREF, int>& colours, COLORREF colour) {
    const auto found = colours.find(colour);
    return found == colours.end() ? 0 : found->second;
}

// Whether the control can be seen: inside its top-level window's client
// area (the alert's option row lies below it until opened).
bool InSight(HWND control) {
    RECT rect{}, client{};
    ::GetWindowRect(control, &rect);
    const HWND top = ::GetAncestor(control, GA_ROOT);
    ::GetClientRect(top, &client);
    ::MapWindowPoints(top, nullptr, reinterpret_cast<POINT*>(&client), 2);
    return rect.left >= client.left && rect.top >= client.top && rect.right <= client.right &&
           rect.bottom <= client.bottom;
}

// The program started with a high-contrast scheme's colours in the
// prefix, and its own look until the mode is switched on.
class HighContrast : public ::testing::Test {
protected:
    void SetUp() override {
        ResetDrives();
        DeleteSettings();
        scheme_ = std::make_unique<HighContrastScheme>();
        ASSERT_TRUE(program.Start());
        ASSERT_NE(program.WaitMain(), nullptr);
        program.Command(ids::kOpen1);
        program.Settle();
        ::SetForegroundWindow(program.Main());
        ASSERT_TRUE(WaitUntil([&] { return ::GetForegroundWindow() == program.Main(); }, 3000));
    }
    void TearDown() override {
        program.Stop();
        scheme_.reset();
    }
    std::unique_ptr<HighContrastScheme> scheme_;
    Program program;
};

TEST_F(HighContrast, PaintsOnlySystemColoursAtOnceAndTheAlertWarnsWithoutRed) {
    const int dpi = program.ProgramDpi();
    program.ClickTab(ids::kTabPrevent);
    program.Command(ids::Button(14));
    program.Settle();
    // The program's own look first.
    EXPECT_GT(CountOf(ColoursOf(program.Main()), RGB(169, 190, 226)), 1000);
    // Switched while the window is up: it repaints at once.
    ASSERT_TRUE(SwitchHighContrastOn(program.Process(), program.Main()));
    program.Settle();
    const COLORREF own[] = {RGB(169, 190, 226), RGB(191, 219, 255), RGB(214, 232, 255), RGB(223, 236, 252),
                            RGB(193, 216, 242), RGB(21, 66, 139), RGB(255, 0, 0)};
    for (const View& view : kViews) {
        program.ClickTab(view.tab);
        if (view.button) program.Command(view.button);
        program.Settle();
        ::Sleep(100);
        const auto colours = ColoursOf(program.Main());
        for (const COLORREF colour : own)
            EXPECT_EQ(CountOf(colours, colour), 0)
                << view.name << ": the program's own colour " << std::hex << colour << " is still painted";
        // The ground is the scheme's.
        int scheme = 0, all = 0;
        for (const auto& [colour, count] : colours) {
            all += count;
            for (int i = 0; i < kHighContrastBlackCount; ++i)
                if (kHighContrastBlack[i].colour == colour) {
                    scheme += count;
                    break;
                }
        }
        EXPECT_GT(scheme, all * 9 / 10) << view.name << ": " << scheme << " of " << all << " in the scheme";
        std::vector<HWND> controls;
        TextControls(program.Main(), controls);
        for (const HWND control : controls) {
            EXPECT_GE(ShownContrast(control, dpi), kMinTextContrast)
                << view.name << " (high contrast): \"" << ControlText(control) << "\"";
            // A push button has dropped its visual style: its face is the
            // scheme's button face, not a style's own.
            const LONG kind = ::GetWindowLongA(control, GWL_STYLE) & BS_TYPEMASK;
            if (ClassOf(control) == "Button" && (kind == BS_PUSHBUTTON || kind == BS_DEFPUSHBUTTON))
                EXPECT_EQ(ShownGround(control, dpi), RGB(0, 0, 0))
                    << view.name << ": the face of \"" << ControlText(control) << "\" is not the button face";
        }
    }

    // The alert keeps its meaning through the system's highlight, not red.
    WriteFileBytes("e:\\Autorun.inf", "[autorun]\r\nopen=virus.exe\r\n");
    program.Tick();
    const HWND alert = program.WaitTopLevel(alertwindow::kAlertClass);
    ASSERT_NE(alert, nullptr);
    ASSERT_TRUE(WaitUntil([&] { return ::IsWindowVisible(alert) != FALSE; }));
    program.Settle();
    ::Sleep(200);
    const auto colours = ColoursOf(alert);
    EXPECT_EQ(CountOf(colours, RGB(255, 0, 0)), 0) << "the alert is still red";
    EXPECT_GT(CountOf(colours, RGB(26, 235, 255)), 1000) << "no headline or frame in the highlight colour";
    EXPECT_GT(CountOf(colours, RGB(0, 0, 0)), CountOf(colours, RGB(26, 235, 255)))
        << "the ground is the window colour";
    std::vector<HWND> controls;
    TextControls(alert, controls);
    for (const HWND control : controls)
        if (InSight(control)) {
            EXPECT_GE(ShownContrast(control, dpi), kMinTextContrast)
                << "the alert (high contrast): \"" << ControlText(control) << "\"";
        }
    ::PostMessageA(alert, WM_CLOSE, 0, 0);
    ::DeleteFileA("e:\\Autorun.inf");
}


// Switched while the directory picker is open over the window and an alert
// stands beside it: both repaint in the scheme at once, and what the picker
// shows is still what it gives when it closes.
TEST_F(HighContrast, SwitchedWithThePickerAndTheAlertOpenRepaintsThemAndLosesNothing) {
    const int dpi = program.ProgramDpi();
    ASSERT_TRUE(::CreateDirectoryA("e:\\Stick", nullptr));
    program.ClickTab(ids::kTabScan);
    program.Command(ids::Button(3));
    program.Settle();
    const HWND page = program.Page("Tscan_exefile");
    ASSERT_NE(page, nullptr);
    ::PostMessageA(::GetDlgItem(page, exepage::kButton2), BM_CLICK, 0, 0);
    const HWND picker = program.WaitTopLevel(pickerwindow::kPickerClass);
    ASSERT_NE(picker, nullptr);
    ASSERT_TRUE(WaitUntil([&] { return ::IsWindowVisible(picker) != FALSE; }));
    const HWND drives = ::GetDlgItem(picker, pickerwindow::kDriveComboBox1);
    const LRESULT e = ::SendMessageA(drives, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                                     reinterpret_cast<LPARAM>("e:"));
    ASSERT_GE(e, 0);
    ::SendMessageA(drives, CB_SETCURSEL, e, 0);
    ::PostMessageA(picker, WM_COMMAND, MAKEWPARAM(pickerwindow::kDriveComboBox1, CBN_SELCHANGE),
                   reinterpret_cast<LPARAM>(drives));
    const HWND list = ::GetDlgItem(picker, pickerwindow::kDlst);
    ASSERT_TRUE(WaitUntil([&] {
        for (const std::string& line : ListBoxLines(list))
            if (line.find("Stick") != std::string::npos) return true;
        return false;
    }));
    const std::vector<std::string> shown = ListBoxLines(list);
    // The monitor keeps ticking inside the picker's loop.
    WriteFileBytes("e:\\Autorun.inf", "[autorun]\r\nopen=virus.exe\r\n");
    program.Tick();
    const HWND alert = program.WaitTopLevel(alertwindow::kAlertClass);
    ASSERT_NE(alert, nullptr);
    ASSERT_TRUE(WaitUntil([&] { return ::IsWindowVisible(alert) != FALSE; }));
    program.Settle();
    EXPECT_GT(CountOf(ColoursOf(alert), RGB(255, 0, 0)), 1000) << "the alert's own look first";

    ASSERT_TRUE(SwitchHighContrastOn(program.Process(), program.Main()));
    program.Settle();
    ::Sleep(200);
    const COLORREF own[] = {RGB(169, 190, 226), RGB(191, 219, 255), RGB(214, 232, 255), RGB(223, 236, 252),
                            RGB(193, 216, 242), RGB(21, 66, 139), RGB(255, 0, 0)};
    for (const auto& [name, window] : {std::pair{"the picker", picker}, std::pair{"the alert", alert}}) {
        const auto colours = ColoursOf(window);
        for (const COLORREF colour : own)
            EXPECT_EQ(CountOf(colours, colour), 0)
                << name << ": the program's own colour " << std::hex << colour << " is still painted";
        std::vector<HWND> controls;
        TextControls(window, controls);
        for (const HWND control : controls)
            if (InSight(control)) {
                EXPECT_GE(ShownContrast(control, dpi), kMinTextContrast)
                    << name << " (high contrast): \"" << ControlText(control) << "\"";
            }
    }
    // Nothing lost: the picker still shows e: and gives its directory.
    EXPECT_EQ(ListBoxLines(list), shown);
    EXPECT_TRUE(::IsWindowVisible(alert));
    ::PostMessageA(alert, WM_CLOSE, 0, 0);
    ASSERT_TRUE(WaitUntil([&] { return !::IsWindowVisible(alert); }, 5000));
    ::PostMessageA(::GetDlgItem(picker, pickerwindow::kButton1), BM_CLICK, 0, 0);
    ASSERT_TRUE(WaitUntil([&] { return !::IsWindowVisible(picker); }, 5000));
    EXPECT_EQ(ControlText(::GetDlgItem(page, exepage::kEdit1)), "e:\\");
    ::DeleteFileA("e:\\Autorun.inf");
}

// Switched while one of the program's message boxes asks its question over
// the window: the colours change and the mode with them, told to every
// top-level window as Windows tells it (WM_SYSCOLORCHANGE, then
// WM_SETTINGCHANGE). The window behind repaints in the scheme at once, the
// box keeps its question, readable, and its answer still counts; once it
// is gone, nothing of the old colours is left where it stood.
TEST_F(HighContrast, SwitchedWithAMessageBoxOpenRepaintsTheWindowAndTheBoxKeepsItsQuestion) {
    const int dpi = program.ProgramDpi();
    program.ClickTab(ids::kTabPrevent);
    program.Command(ids::Button(16));
    program.Settle();
    Click(program.PageControl("TFrame6", protectpage::kButton2));
    const HWND box = WaitMessageBox(program.Id(), "Protect Drive");
    ASSERT_NE(box, nullptr);
    const std::string question = MessageBoxText(box);
    ASSERT_FALSE(question.empty());
    EXPECT_GT(CountOf(ColoursOf(program.Main()), RGB(169, 190, 226)), 1000) << "the program's own look first";

    const HighContrastSwitch contrast(program.Process());
    ASSERT_TRUE(contrast.Patched());
    ASSERT_TRUE(contrast.Answer(true));
    TellEveryWindow(program.Id(), program.Main(), WM_SYSCOLORCHANGE, 0, 0);
    TellEveryWindow(program.Id(), program.Main(), WM_SETTINGCHANGE, SPI_SETHIGHCONTRAST, 0);
    program.Settle();
    ::Sleep(200);
    const COLORREF own[] = {RGB(169, 190, 226), RGB(191, 219, 255), RGB(214, 232, 255), RGB(223, 236, 252),
                            RGB(193, 216, 242), RGB(21, 66, 139), RGB(255, 0, 0)};
    const auto expectSchemeOnly = [&](const char* when) {
        const auto colours = ColoursOf(program.Main());
        for (const COLORREF colour : own)
            EXPECT_EQ(CountOf(colours, colour), 0)
                << when << ": the program's own colour " << std::hex << colour << " is still painted";
    };
    expectSchemeOnly("behind the box");
    ASSERT_TRUE(::IsWindow(box));
    EXPECT_TRUE(::IsWindowVisible(box));
    EXPECT_EQ(MessageBoxText(box), question);
    const HWND text = ::GetDlgItem(box, 0xFFFF);
    ASSERT_NE(text, nullptr);
    EXPECT_GE(ShownContrast(text, dpi), kMinTextContrast) << "the question: \"" << question << "\"";

    // The answer still counts: "No" protects nothing.
    Answer(box, false);
    program.Settle();
    ::Sleep(200);
    EXPECT_FALSE(IsFolder("e:\\Autorun.inf"));
    expectSchemeOnly("where the box stood");
    EXPECT_TRUE(program.Running());
}

} // namespace
} // namespace rs::e2e
