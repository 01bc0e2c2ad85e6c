// What a screen reader hears from the ribbon's own buttons and the pages'
// fields, asked in process through the accessibility interface (another process gets no
// answer under Wine), and the Tab order with chosen windows last.
#include <gtest/gtest.h>
#include <windows.h>
#include <commctrl.h>
#include <oleacc.h>

#include <cstdio>
#include <string>
#include <vector>

#include "exescan/ui/exe_scan_page.h"
#include "platform/win32/win32_system.h"
#include "store/ui/restore_page.h"
#include "ui/accessibility.h"
#include "ui/controls.h"
#include "ui/ribbon.h"
#include "ui/theme.h"

namespace rs::ui {
namespace {

constexpr int kMinimise = 11, kClose = 12, kTabs = 13, kDrop = 14;

constexpr RibbonItem kItems[] = {
    {RibbonItemKind::AccelLabel, 0, "&Select Drive", 4, 4, 80, 14},
    {RibbonItemKind::DropDown, kDrop, "", 4, 20, 80, 20},
};
constexpr RibbonGroup kGroups[] = {{"Open Drive", 120, kItems}};
constexpr RibbonTab kTabsTable[] = {{"Main Page", kGroups}};

class Host {
public:
    Host() {
        INITCOMMONCONTROLSEX controls{sizeof(controls), ICC_TAB_CLASSES | ICC_STANDARD_CLASSES};
        ::InitCommonControlsEx(&controls);
        WNDCLASSW wc{};
        wc.lpfnWndProc = ::DefWindowProcW;
        wc.hInstance = ::GetModuleHandleW(nullptr);
        wc.lpszClassName = L"RsAccessHost";
        ::RegisterClassW(&wc);
        window_ = ::CreateWindowExW(WS_EX_CONTROLPARENT, L"RsAccessHost", L"", WS_POPUP | WS_VISIBLE, 0, 0,
                                    733, 300, nullptr, nullptr, wc.hInstance, nullptr);
    }
    ~Host() { ::DestroyWindow(window_); }
    HWND hwnd() const { return window_; }

private:
    HWND window_ = nullptr;
};

std::string NameOf(HWND window) {
    IAccessible* accessible = nullptr;
    if (FAILED(::AccessibleObjectFromWindow(window, static_cast<DWORD>(OBJID_CLIENT), __uuidof(IAccessible),
                                            reinterpret_cast<void**>(&accessible))) ||
        !accessible)
        return "<no accessible object>";
    VARIANT self{};
    self.vt = VT_I4;
    self.lVal = CHILDID_SELF;
    BSTR name = nullptr;
    std::string result = "<no name>";
    if (SUCCEEDED(accessible->get_accName(self, &name)) && name) {
        result.clear();
        for (const wchar_t* c = name; *c; ++c) result += static_cast<char>(*c < 128 ? *c : '?');
        ::SysFreeString(name);
    }
    accessible->Release();
    return result;
}

TEST(Accessibility, TheRibbonsOwnButtonsAreNamedMinimiseAndCloseAndComeLast) {
    ::CoInitialize(nullptr);
    const Host host;
    const Theme theme = Theme::Create();
    Ribbon ribbon(theme, kTabsTable);
    ASSERT_TRUE(ribbon.CreateRibbon(host.hwnd(), 10, 733, "Rootsentry 2", 0, kMinimise, kClose, kTabs));
    const HWND minimise = ribbon.Control(kMinimise), close = ribbon.Control(kClose);
    ASSERT_NE(minimise, nullptr);
    EXPECT_EQ(NameOf(minimise), "Minimise");
    EXPECT_EQ(NameOf(close), "Close");

    // Inside the ribbon they follow its tabs and groups already; with them
    // named as last, a window's other stops come first.
    const HWND button = ::CreateWindowExW(0, L"BUTTON", L"Start", WS_CHILD | WS_VISIBLE | WS_TABSTOP,
                                          10, 200, 80, 24, host.hwnd(), nullptr, nullptr, nullptr);
    const HWND last[] = {minimise, close};
    const std::vector<HWND> stops = TabStops(host.hwnd(), last);
    ASSERT_EQ(stops.size(), 5u);
    EXPECT_EQ(::GetDlgCtrlID(stops[0]), kTabs);
    EXPECT_EQ(::GetDlgCtrlID(stops[1]), kDrop);
    EXPECT_EQ(stops[2], button);
    EXPECT_EQ(stops[3], minimise);
    EXPECT_EQ(stops[4], close);
    EXPECT_EQ(NextTabStop(host.hwnd(), close, false, last), stops[0]);
    EXPECT_EQ(NextTabStop(host.hwnd(), stops[0], true, last), close);
    // A hidden or disabled control is no stop.
    ::EnableWindow(button, FALSE);
    EXPECT_EQ(TabStops(host.hwnd(), last).size(), 4u);
    ::CoUninitialize();
}

bool UnderWine() {
    const HMODULE ntdll = ::GetModuleHandleW(L"ntdll.dll");
    return ntdll && ::GetProcAddress(ntdll, "wine_get_version");
}

// The static a screen reader names an edit or list by: the window just
// before it in the Z order (Tab order), when that is a static; null else.
HWND LabelBefore(HWND control) {
    const HWND previous = ::GetWindow(control, GW_HWNDPREV);
    wchar_t className[16] = {};
    if (!previous || !::GetClassNameW(previous, className, 16) || ::lstrcmpiW(className, L"Static") != 0)
        return nullptr;
    return previous;
}

TEST(Accessibility, TheSizeAndDirectoryFieldsAndTheRestoreListAreNamedByTheirLabels) {
    ::CoInitialize(nullptr);
    const Host host;
    win32::Win32System system("Rootsentry");
    ProgramState state;
    const Theme theme = Theme::Create();
    Services services{system, state, theme, {}};
    exescan::ExeScanPage exePage(services);
    store::RestorePage restorePage(services);
    ASSERT_TRUE(exePage.CreatePage(host.hwnd(), 1, {"RsAccessExePage", 0, 0, 720, 430}));
    ASSERT_TRUE(restorePage.CreatePage(host.hwnd(), 2, {"RsAccessRestorePage", 0, 0, 720, 430}));
    exePage.Show(true);

    struct Field {
        HWND control;
        const char* name;
        bool wineAnswers; // Wine 8 names edits by their label, a list view not at all
    };
    const Field fields[] = {
        {::GetDlgItem(exePage.hwnd(), exepage::kLimsz), exepage::kSizeFieldName, true},
        {::GetDlgItem(exePage.hwnd(), exepage::kEdit1), exepage::kDirectoryFieldName, true},
        {::GetDlgItem(restorePage.hwnd(), restorepage::kListView1), restorepage::kListName, false},
    };
    for (const Field& field : fields) {
        ASSERT_NE(field.control, nullptr) << field.name;
        // Windows' rule: the static just before the control names it.
        const HWND label = LabelBefore(field.control);
        ASSERT_NE(label, nullptr) << field.name << ": no static just before the control";
        EXPECT_EQ(TextOf(label), field.name);
        EXPECT_FALSE(::IsWindowVisible(label)) << field.name << ": the name is shown twice";
        // What the accessibility interface answers. Under Wine a list view's
        // client object has no name (its window has no text) and no label
        // rule: there only the rule above is checked for it.
        const std::string asked = NameOf(field.control);
        if (field.wineAnswers || !UnderWine()) EXPECT_EQ(asked, field.name);
        else std::printf("[ wine     ] accName of the list named \"%s\" answers %s\n", field.name, asked.c_str());
    }
    const HWND spin = ::GetDlgItem(exePage.hwnd(), exepage::kLimszSpin);
    EXPECT_EQ(::GetWindow(spin, GW_HWNDPREV), fields[0].control) << "the arrows follow their edit";
    ::CoUninitialize();
}

TEST(Accessibility, ARadioGroupIsEnteredAtItsCheckedButton) {
    const Host host;
    const auto make = [&](const wchar_t* text, DWORD style) {
        return ::CreateWindowExW(0, L"BUTTON", text, WS_CHILD | WS_VISIBLE | style, 0, 0, 80, 20,
                                 host.hwnd(), nullptr, nullptr, nullptr);
    };
    const HWND first = make(L"One", BS_AUTORADIOBUTTON | WS_GROUP | WS_TABSTOP);
    const HWND second = make(L"Two", BS_AUTORADIOBUTTON);
    const HWND after = make(L"Go", BS_PUSHBUTTON | WS_GROUP | WS_TABSTOP);
    ::SendMessageW(second, BM_SETCHECK, BST_CHECKED, 0);
    const std::vector<HWND> stops = TabStops(host.hwnd(), {});
    EXPECT_EQ(stops, (std::vector<HWND>{second, after}));
    static_cast<void>(first);
}

} // namespace
} // namespace rs::ui
