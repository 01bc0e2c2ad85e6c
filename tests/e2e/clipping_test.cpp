// Nothing clipped: at 96, 120, 144 and 192 DPI every caption of every page,
// tab and the alert, measured in the font its control gets there (Tahoma of
// the scaled pixel height), fits its control: a check box's or radio
// button's beside its box, a push button's inside its frame, a label's
// wrapped lines within its height. And a change of scale while the
// directory picker and an alert are open: both take their places and sizes
// at the new scale, their captions still fit, and nothing they show or
// hold is lost.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "app/ui/main_ids.h"
#include "core/dpi_scale.h"
#include "e2e/harness.h"
#include "exescan/ui/directory_picker.h"
#include "exescan/ui/exe_scan_page.h"
#include "monitor/ui/alert_window.h"

namespace rs::e2e {
namespace {

// The LogPixels value under this key sets the scale the program starts at. TearDown deletes it
// again.
constexpr const char* kDesktop = "Control Panel\\Desktop";

// The buffer starts zeroed, so a failed GetClassNameA gives an empty name rather than garbage.
std::string ClassOf(HWND window) {
    char name[64] = {};
    ::GetClassNameA(window, name, sizeof(name));
    return name;
}

// Shown gives the caption as drawn. Buttons, and statics without SS_NOPREFIX, take "&" as a
// mnemonic mark: it is dropped and the next character kept. For example, "&Scan" gives "Scan" and
// "A && B" gives "A & B", while a trailing "&" stays.
std::wstring Shown(HWND control) {
    const std::wstring text = Wide(ControlText(control));
    const bool prefix = ClassOf(control) == "Button" ||
                        !(::GetWindowLongA(control, GWL_STYLE) & SS_NOPREFIX);
    if (!prefix) return text;
    std::wstring shown;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == L'&' && i + 1 < text.size()) ++i;
        shown += text[i];
    }
    return shown;
}

// Measure holds a memory DC with Tahoma selected at the scaled 11-pixel height. The negative
// height asks for the character height, not the cell height.
struct Measure {
    explicit Measure(int dpi) {
        dc = ::CreateCompatibleDC(nullptr);
        font = ::CreateFontW(-ScaleToDpi(11, dpi), 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                             OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH, L"Tahoma");
        old = ::SelectObject(dc, font);
    }
    // The old object is selected back before the font is deleted, because a font still selected
    // into a DC must not be deleted.
    ~Measure() {
        ::SelectObject(dc, old);
        ::DeleteObject(font);
        ::DeleteDC(dc);
    }
    // Width measures one unwrapped line with no prefix handling, which is why captions pass
    // through Shown first.
    int Width(const std::wstring& text) const {
        SIZE size{};
        ::GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &size);
        return size.cx;
    }
    // DT_CALCRECT only measures. With the width fixed and DT_WORDBREAK, DrawTextW sets bottom to
    // the height of the wrapped lines.
    int WrappedHeight(const std::wstring& text, int width) const {
        RECT rect{0, 0, width, 0};
        ::DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &rect, DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX);
        return rect.bottom;
    }
    HDC dc;
    HFONT font;
    // This is the DC's original font, kept so the destructor can restore it.
    HGDIOBJ old;
};

// The controls in the program's own 11-pixel font below `parent`.
void Captioned(HWND parent, std::vector<HWND>& controls) {
    // The walk goes through the children in z-order. Hidden windows are skipped along with
    // everything under them. Captioned buttons and statics are collected, and other children
    // marked WS_EX_CONTROLPARENT are searched in turn.
    for (HWND child = ::GetWindow(parent, GW_CHILD); child; child = ::GetWindow(child, GW_HWNDNEXT)) {
        if (!::IsWindowVisible(child)) continue;
        const std::string name = ClassOf(child);
        if ((name == "Button" || name == "Static") && !ControlText(child).empty()) controls.push_back(child);
        else if (::GetWindowLongA(child, GWL_EXSTYLE) & WS_EX_CONTROLPARENT) Captioned(child, controls);
    }
}

void ExpectFits(HWND control, int dpi, const Measure& measure, const char* view) {
    RECT client{};
    ::GetClientRect(control, &client);
    const std::wstring text = Shown(control);
    const LONG style = ::GetWindowLongA(control, GWL_STYLE);
    const std::string name = ClassOf(control);
    std::string what = std::string(view) + " at " + std::to_string(dpi) + ": \"" + ControlText(control) + "\"";
    if (name == "Button") {
        const LONG kind = style & BS_TYPEMASK;
        // Owner-drawn buttons, group boxes and multiline buttons are not laid out as one line
        // beside a box or inside a frame, so they are not measured.
        if (kind == BS_OWNERDRAW || kind == BS_GROUPBOX || (style & BS_MULTILINE)) return;
        const bool push = kind == BS_PUSHBUTTON || kind == BS_DEFPUSHBUTTON;
        // A push button loses a scaled 4-pixel margin on each side. A check box or radio button
        // loses a scaled 17 pixels for its box and the gap after it.
        const int room = push ? client.right - 2 * ScaleToDpi(4, dpi) : client.right - ScaleToDpi(17, dpi);
        EXPECT_LE(measure.Width(text), room) << what << " is cut (" << measure.Width(text) << " for " << room << ")";
    } else if ((style & SS_TYPEMASK) == SS_LEFT) {
        // Only left-aligned labels are checked. Their wrapped height may exceed the client height
        // by one pixel.
        EXPECT_LE(measure.WrappedHeight(text, client.right), client.bottom + 1) << what << " loses lines";
    }
}

// A view is a tab to click and, unless button is 0, a command that then opens a page on that tab.
struct View {
    const char* name;
    int tab;
    int button;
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

// This suite runs once per scale. TearDown stops the program before deleting LogPixels, so later
// tests start at the default scale.
class Clipping : public ::testing::TestWithParam<int> {
protected:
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

TEST_P(Clipping, EveryCaptionFitsItsControl) {
    const int dpi = GetParam();
    ResetDrives();
    DeleteSettings();
    // The scale is written before Start, because the test expects the program to come up at it, as
    // the ProgramDpi check asserts.
    SetRegDword(HKEY_CURRENT_USER, kDesktop, "LogPixels", static_cast<DWORD>(dpi));
    ASSERT_TRUE(program.Start());
    ASSERT_NE(program.WaitMain(), nullptr);
    program.Command(ids::kOpen1);
    program.Settle();
    ASSERT_EQ(program.ProgramDpi(), dpi);
    const Measure measure(dpi);
    for (const View& view : kViews) {
        program.ClickTab(view.tab);
        if (view.button) program.Command(view.button);
        program.Settle();
        std::vector<HWND> controls;
        Captioned(program.Main(), controls);
        for (const HWND control : controls) ExpectFits(control, dpi, measure, view.name);
    }
    // Writing an inf to e: and ticking the program raises its alert. Only the alert's own buttons
    // are measured; then it is closed and the file removed, so the drive is clean for the next
    // scale.
    WriteFileBytes("e:\\Autorun.inf", "[autorun]\r\nopen=virus.exe\r\n");
    program.Tick();
    const HWND alert = program.WaitTopLevel(alertwindow::kAlertClass);
    ASSERT_NE(alert, nullptr);
    std::vector<HWND> controls;
    for (HWND child = ::GetWindow(alert, GW_CHILD); child; child = ::GetWindow(child, GW_HWNDNEXT))
        if (ClassOf(child) == "Button") controls.push_back(child);
    for (const HWND control : controls) ExpectFits(control, dpi, measure, "the alert");
    ::PostMessageA(alert, WM_CLOSE, 0, 0);
    ::DeleteFileA("e:\\Autorun.inf");
}

// The four values are 100, 125, 150 and 200 percent of 96.
INSTANTIATE_TEST_SUITE_P(AtEachScale, Clipping, ::testing::Values(96, 120, 144, 192));

// WM_DPICHANGED to one top-level window as Windows sends it to each window
// on a monitor whose scale changed, from `from` to `to`: the suggested
// rectangle keeps the window's place and gives its client area the new
// scale, with the frame the style has at that scale; it lives in the
// program's memory.
void TellScale(HANDLE process, HWND window, int from, int to) {
    RECT frame{}, client{};
    ::GetWindowRect(window, &frame);
    ::GetClientRect(window, &client);
    // MulDiv scales the client size by to/from, with rounding. For example, a 316 by 358 client
    // going from 96 to 192 becomes 632 by 716.
    RECT suggested{0, 0, ::MulDiv(client.right, to, from), ::MulDiv(client.bottom, to, from)};
    using Adjust = BOOL(WINAPI*)(RECT*, DWORD, BOOL, DWORD, UINT);
    // AdjustWindowRectExForDpi is looked up in user32 at run time. It grows the rectangle by the
    // frame that the window's styles have at the new scale.
    const auto adjust = reinterpret_cast<Adjust>(reinterpret_cast<void*>(
        ::GetProcAddress(::GetModuleHandleA("user32.dll"), "AdjustWindowRectExForDpi")));
    ASSERT_NE(adjust, nullptr);
    adjust(&suggested, static_cast<DWORD>(::GetWindowLongA(window, GWL_STYLE)), FALSE,
           static_cast<DWORD>(::GetWindowLongA(window, GWL_EXSTYLE)), static_cast<UINT>(to));
    ::OffsetRect(&suggested, frame.left - suggested.left, frame.top - suggested.top);
    void* remote = ::VirtualAllocEx(process, nullptr, sizeof(suggested), MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
    ASSERT_NE(remote, nullptr);
    ::WriteProcessMemory(process, remote, &suggested, sizeof(suggested), nullptr);
    // The message is sent with up to 5 s for the window to handle it. Its wParam carries the new
    // scale in both words.
    DWORD_PTR result = 0;
    ::SendMessageTimeoutA(window, 0x02E0, MAKEWPARAM(to, to), reinterpret_cast<LPARAM>(remote), SMTO_NORMAL, 5000,
                          &result);
}

// The two corners are mapped from screen coordinates into the parent's client coordinates, the
// same space that design rectangles use.
RECT InParent(HWND control) {
    RECT rect{};
    ::GetWindowRect(control, &rect);
    ::MapWindowPoints(nullptr, ::GetParent(control), reinterpret_cast<POINT*>(&rect), 2);
    return rect;
}

void ExpectAt(HWND control, const DesignRect& design, int dpi, const char* what) {
    const DesignRect scaled = ScaleRect(design, dpi);
    const RECT rect = InParent(control);
    EXPECT_EQ(rect.left, scaled.x) << what;
    EXPECT_EQ(rect.top, scaled.y) << what;
    EXPECT_EQ(rect.right - rect.left, scaled.width) << what;
    EXPECT_EQ(rect.bottom - rect.top, scaled.height) << what;
}

// The captioned buttons and check boxes of a top-level window.
std::vector<HWND> ButtonsOf(HWND window) {
    std::vector<HWND> buttons;
    for (HWND child = ::GetWindow(window, GW_CHILD); child; child = ::GetWindow(child, GW_HWNDNEXT))
        if (ClassOf(child) == "Button" && ::IsWindowVisible(child)) buttons.push_back(child);
    return buttons;
}

// Every child is included, hidden and empty ones too, in z-order, so comparing two snapshots also
// catches a renamed or reordered control.
std::vector<std::string> TextsOf(HWND window) {
    std::vector<std::string> texts;
    for (HWND child = ::GetWindow(window, GW_CHILD); child; child = ::GetWindow(child, GW_HWNDNEXT))
        texts.push_back(ControlText(child));
    return texts;
}

TEST(ScaleChangeWhileOpen, ThePickerAndTheAlertTakeTheNewScaleKeepWhatTheyShowAndStillWork) {
    ResetDrives();
    DeleteSettings();
    // The folder gives the picker's list a known line to wait for.
    ASSERT_TRUE(::CreateDirectoryA("e:\\Stick", nullptr));
    Program program;
    ASSERT_TRUE(program.Start());
    ASSERT_NE(program.WaitMain(), nullptr);
    program.Command(ids::kOpen1);
    program.Settle();
    // Starting at 96 makes the loop's steps 96 to 144, 144 to 192 and 192 back to 96.
    ASSERT_EQ(program.ProgramDpi(), 96);
    program.ClickTab(ids::kTabScan);
    program.Command(ids::Button(3));
    program.Settle();
    const HWND page = program.Page("Tscan_exefile");
    ASSERT_NE(page, nullptr);
    // The picker, showing e: and its folder.
    ::PostMessageA(::GetDlgItem(page, exepage::kButton2), BM_CLICK, 0, 0);
    const HWND picker = program.WaitTopLevel(pickerwindow::kPickerClass);
    ASSERT_NE(picker, nullptr);
    ASSERT_TRUE(WaitUntil([&] { return ::IsWindowVisible(picker) != FALSE; }));
    const HWND drives = ::GetDlgItem(picker, pickerwindow::kDriveComboBox1);
    // With -1 the search starts at the first item. A missing item returns CB_ERR, which is
    // negative.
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
    // An alert beside it, its lines filled in.
    WriteFileBytes("e:\\virus.exe", "MZ");
    WriteFileBytes("e:\\Autorun.inf", "[autorun]\r\nopen=virus.exe\r\n");
    program.Tick();
    const HWND alert = program.WaitTopLevel(alertwindow::kAlertClass);
    ASSERT_NE(alert, nullptr);
    ASSERT_TRUE(WaitUntil([&] { return ::IsWindowVisible(alert) != FALSE; }));
    const HWND starts = ::GetDlgItem(alert, alertwindow::kStarts);
    ASSERT_TRUE(WaitUntil([&] { return ControlText(starts).find("virus.exe") != std::string::npos; }));
    program.Settle();
    // These values are taken after everything is filled in and settled, as the baseline that each
    // scale must keep.
    const std::vector<std::string> pickerLines = ListBoxLines(list);
    const std::vector<std::string> alertTexts = TextsOf(alert);
    const std::string pickerDrive = ControlText(drives);
    RECT alertBefore{}, pickerBefore{};
    ::GetWindowRect(alert, &alertBefore);
    ::GetWindowRect(picker, &pickerBefore);

    for (const int dpi : {144, 192, 96}) {
        // Every window of the program on the monitor hears of the new scale.
        const int from = program.ProgramDpi();
        // Like Windows, the test tells every top-level window of the program, each with the same
        // from and to.
        TellScale(program.Process(), program.Main(), from, dpi);
        TellScale(program.Process(), picker, from, dpi);
        TellScale(program.Process(), alert, from, dpi);
        program.Settle();
        const std::string at = " at " + std::to_string(dpi);
        ASSERT_EQ(program.ProgramDpi(), dpi);
        // New sizes, the places kept.
        RECT client{}, frame{};
        ::GetClientRect(alert, &client);
        ::GetWindowRect(alert, &frame);
        // The client sizes are the design sizes scaled: 475 by 164 for the alert and 316 by 358
        // for the picker. The frame's top-left must not move.
        EXPECT_EQ(client.right, ScaleToDpi(475, dpi)) << "the alert" << at;
        EXPECT_EQ(client.bottom, ScaleToDpi(164, dpi)) << "the alert" << at;
        EXPECT_EQ(frame.left, alertBefore.left) << "the alert" << at;
        EXPECT_EQ(frame.top, alertBefore.top) << "the alert" << at;
        ::GetClientRect(picker, &client);
        ::GetWindowRect(picker, &frame);
        EXPECT_EQ(client.right, ScaleToDpi(316, dpi)) << "the picker" << at;
        EXPECT_EQ(client.bottom, ScaleToDpi(358, dpi)) << "the picker" << at;
        EXPECT_EQ(frame.left, pickerBefore.left) << "the picker" << at;
        EXPECT_EQ(frame.top, pickerBefore.top) << "the picker" << at;
        // These design rectangles are checked at each scale through ScaleRect, after the windows
        // have resized.
        ExpectAt(list, {8, 36, 300, 281}, dpi, ("the picker's list" + at).c_str());
        ExpectAt(::GetDlgItem(picker, pickerwindow::kButton1), {118, 324, 80, 26}, dpi,
                 ("the picker's OK" + at).c_str());
        ExpectAt(::GetDlgItem(alert, alertwindow::kButton1), {16, 106, 443, 30}, dpi,
                 ("the alert's remove button" + at).c_str());
        // Every caption still fits in the font it gets there.
        const Measure measure(dpi);
        for (const HWND button : ButtonsOf(alert)) ExpectFits(button, dpi, measure, "the alert");
        for (const HWND button : ButtonsOf(picker)) ExpectFits(button, dpi, measure, "the picker");
        // Nothing lost.
        EXPECT_EQ(ListBoxLines(list), pickerLines) << at;
        EXPECT_EQ(ControlText(drives), pickerDrive) << at;
        EXPECT_EQ(TextsOf(alert), alertTexts) << at;
        EXPECT_TRUE(::IsWindowVisible(alert)) << at;
        EXPECT_TRUE(::IsWindowVisible(picker)) << at;
    }
    // And both still work: the alert closes, the picker gives its folder.
    ::PostMessageA(alert, WM_CLOSE, 0, 0);
    ASSERT_TRUE(WaitUntil([&] { return !::IsWindowVisible(alert); }, 5000));
    ::PostMessageA(::GetDlgItem(picker, pickerwindow::kButton1), BM_CLICK, 0, 0);
    ASSERT_TRUE(WaitUntil([&] { return !::IsWindowVisible(picker); }, 5000));
    EXPECT_EQ(ControlText(::GetDlgItem(page, exepage::kEdit1)), "e:\\");
    EXPECT_TRUE(IsFile("e:\\Autorun.inf"));
    EXPECT_TRUE(IsFile("e:\\virus.exe"));
}

} // namespace
} // namespace rs::e2e
