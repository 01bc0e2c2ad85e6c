// Nothing clipped: at 96, 120, 144 and 192 DPI every caption of every page,
// tab and the alert, measured in the font its control gets there (Tahoma of
// the scaled pixel height), fits its control: a check box's or radio
// button's beside its box, a push button's inside its frame, a label's
// wrapped lines within its height.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "app/ui/main_ids.h"
#include "core/dpi_scale.h"
#include "e2e/harness.h"
#include "monitor/ui/alert_window.h"

namespace rs::e2e {
namespace {

constexpr const char* kDesktop = "Control Panel\\Desktop";

std::string ClassOf(HWND window) {
    char name[64] = {};
    ::GetClassNameA(window, name, sizeof(name));
    return name;
}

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

struct Measure {
    explicit Measure(int dpi) {
        dc = ::CreateCompatibleDC(nullptr);
        font = ::CreateFontW(-ScaleToDpi(11, dpi), 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                             OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH, L"Tahoma");
        old = ::SelectObject(dc, font);
    }
    ~Measure() {
        ::SelectObject(dc, old);
        ::DeleteObject(font);
        ::DeleteDC(dc);
    }
    int Width(const std::wstring& text) const {
        SIZE size{};
        ::GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &size);
        return size.cx;
    }
    int WrappedHeight(const std::wstring& text, int width) const {
        RECT rect{0, 0, width, 0};
        ::DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &rect, DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX);
        return rect.bottom;
    }
    HDC dc;
    HFONT font;
    HGDIOBJ old;
};

// The controls in the program's own 11-pixel font below `parent`.
void Captioned(HWND parent, std::vector<HWND>& controls) {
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
        if (kind == BS_OWNERDRAW || kind == BS_GROUPBOX || (style & BS_MULTILINE)) return;
        const bool push = kind == BS_PUSHBUTTON || kind == BS_DEFPUSHBUTTON;
        const int room = push ? client.right - 2 * ScaleToDpi(4, dpi) : client.right - ScaleToDpi(17, dpi);
        EXPECT_LE(measure.Width(text), room) << what << " is cut (" << measure.Width(text) << " for " << room << ")";
    } else if ((style & SS_TYPEMASK) == SS_LEFT) {
        EXPECT_LE(measure.WrappedHeight(text, client.right), client.bottom + 1) << what << " loses lines";
    }
}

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

INSTANTIATE_TEST_SUITE_P(AtEachScale, Clipping, ::testing::Values(96, 120, 144, 192));

} // namespace
} // namespace rs::e2e
