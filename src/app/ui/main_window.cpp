#include "app/ui/main_window.h"

#include <commctrl.h>
#include <dbt.h>

#include <iterator>
#include <span>
#include <string>

#include "app/startup.h"
#include "app/ui/pages.h"
#include "policy/ui/policy_marks.h"
#include "app/ui/ribbon_table.h"
#include "monitor/monitor.h"
#include "monitor/ui/alert_window.h"
#include "platform/win32/wide.h"
#include "policy/policy.h"
#include "protect/ui/lock_page.h"
#include "ui/accessibility.h"
#include "ui/dpi.h"
#include "ui/theme.h"
#include "version.h"

namespace rs::app {

namespace {

constexpr int kClientWidth = 733;
constexpr int kClientHeight = 610;

} // namespace

MainWindow::MainWindow(ui::Services& services)
    : services_(services), readProgress_(services.theme), ribbon_(services.theme, kRibbonTabs) {}

MainWindow::~MainWindow() {
    if (services_.state.readPacer == &readProgress_) services_.state.readPacer = nullptr;
    RemoveTrayIcon();
}

bool MainWindow::CreateMain() {
    icon_ = static_cast<HICON>(::LoadImageW(::GetModuleHandleW(nullptr), MAKEINTRESOURCEW(1),
                                            IMAGE_ICON, 0, 0, LR_DEFAULTSIZE | LR_SHARED));
    RegisterClassOnce(ids::kMainClass, services_.theme.PageBrush(), icon_);
    // No border: the ribbon's caption band is the title bar. The client area
    // is the whole window, 733 x 610 at 96 DPI, fixed.
    const int dpi = ui::SystemDpi();
    return Create({.className = ids::kMainClass,
                   .caption = ids::kMainCaption,
                   .style = WS_POPUP | WS_SYSMENU | WS_MINIMIZEBOX | WS_CLIPCHILDREN,
                   .exStyle = WS_EX_CONTROLPARENT | WS_EX_APPWINDOW,
                   .x = 0,
                   .y = 0,
                   .width = ScaleToDpi(kClientWidth, dpi),
                   .height = ScaleToDpi(kClientHeight, dpi)});
}

void MainWindow::OnCreate() {
    // The tray icon first: it is all a hidden window shows. The ribbon and
    // the pages wait for the window's first showing (BuildContents).
    CreateTray();
    // Before the start-up, whose renewal of the lock reads Autorun.inf files.
    readProgress_.SetOwner(hwnd());
    services_.state.readPacer = &readProgress_;
    FormCreate();
    ::SetTimer(hwnd(), ids::kTickTimer, 1000, nullptr);
    started_ = true;
}

void MainWindow::BuildContents() {
    if (built_) return;
    built_ = true;
    ribbon_.CreateRibbon(hwnd(), ids::kRibbon, kClientWidth, ui::kAppTitle, ids::kTabAbout,
                         ids::kMinimize, ids::kCloseButton, ids::kRibbonTabs);
    ribbon_.onTabChange = [this](int) { ShowPage(-1); };
    ui::AddComboItems(ribbon_.Control(ids::kDrvName), ui::DriveLetterItems());
    ui::SetText(ribbon_.Control(ids::kLabel18), RS_WEBSITE);
    ui::SetText(ribbon_.Control(ids::kLabel20), RS_EMAIL);
    // The repairs Group Policy turns off cannot be pressed.
    const Policy& policy = services_.state.policy;
    if (policy.Forbids(PolicyItem::NoFullRegistryFix))
        ui::MarkSetByAdministrator(ribbon_.Control(ids::kFullRegistryFixButton));
    if (policy.Forbids(PolicyItem::NoRemoveStartup))
        ui::MarkSetByAdministrator(ribbon_.Control(ids::kRemoveStartupButton));
    CreatePages();
    // What changed while they did not exist is in the program state.
    SyncLockButton();
    if (countCaption_)
        ShowCountCaption(countCaption_);
    else
        ShowCounts();
}

void MainWindow::FormCreate() {
    RunFormCreate(services_.system, services_.state);
    SyncTrayMenu();
    SyncLockButton();
    ShowCounts();
}

void MainWindow::CreatePages() {
    const std::span<const PageRow> table = PageTable();
    for (int i = 0; i < ids::kPageCount; ++i) {
        pages_[i] = table[i].make(services_);
        pages_[i]->CreatePage(hwnd(), ids::kPage + i, table[i].placement);
    }
}

void MainWindow::ShowPage(int index) {
    BuildContents();
    // Hide first, then show, so that two pages are never visible at once.
    for (int i = 0; i < ids::kPageCount; ++i)
        if (i != index) pages_[i]->Show(false);
    if (index >= 0) {
        pages_[index]->Show(true);
        pages_[index]->OnShown();
    }
}

bool MainWindow::PreTranslate(const MSG& message) {
    if (message.message != WM_KEYDOWN) return false;
    if (message.wParam == VK_RETURN && ::IsChild(hwnd(), message.hwnd)) {
        // Enter presses the focused push button; elsewhere it does nothing.
        wchar_t name[16] = {};
        if (::GetClassNameW(message.hwnd, name, static_cast<int>(std::size(name))) &&
            ::lstrcmpiW(name, L"Button") == 0) {
            const LONG kind = ::GetWindowLongW(message.hwnd, GWL_STYLE) & BS_TYPEMASK;
            if (kind == BS_PUSHBUTTON || kind == BS_DEFPUSHBUTTON) {
                ::SendMessageW(message.hwnd, BM_CLICK, 0, 0);
                return true;
            }
        }
        return false;
    }
    if (message.wParam != VK_TAB || !built_) return false;
    if (message.hwnd != hwnd() && !::IsChild(hwnd(), message.hwnd)) return false;
    const bool back = (::GetKeyState(VK_SHIFT) & 0x8000) != 0;
    if (!(::GetKeyState(VK_CONTROL) & 0x8000)) {
        // Tab in reading order, with the window's own "_" and "X" last.
        const HWND last[] = {ribbon_.Control(ids::kMinimize), ribbon_.Control(ids::kCloseButton)};
        ui::FocusTabStop(ui::NextTabStop(hwnd(), ::GetFocus(), back, last));
        return true;
    }
    ribbon_.SelectNextTab(back ? -1 : 1);
    return true;
}

void MainWindow::SyncLockButton() {
    if (!built_) return; // the page takes the state when it is made
    static_cast<protect::LockPage&>(*pages_[ids::kPageLock]).SyncButton();
}

void MainWindow::ShowCounts() {
    countCaption_ = nullptr;
    if (!built_) return; // shown from the state when the ribbon is made
    ui::SetText(ribbon_.Control(ids::kDriveCount), std::to_string(services_.state.driveCount));
    ui::SetText(ribbon_.Control(ids::kArFileCount), std::to_string(services_.state.autorunCount));
}

void MainWindow::ShowCountCaption(const char* caption) {
    countCaption_ = caption;
    if (!built_) return;
    ui::SetText(ribbon_.Control(ids::kDriveCount), caption);
    ui::SetText(ribbon_.Control(ids::kArFileCount), caption);
}

void MainWindow::OnCommand(int id, int code, HWND) {
    if (OnTrayCommand(id)) return;
    // The window's own commands come from its ribbon and pages; one sent
    // before the window was ever shown finds them made.
    BuildContents();
    if (OnRepairCommand(id)) return;
    const std::span<const PageRow> table = PageTable();
    for (int page = 0; page < ids::kPageCount; ++page) {
        if (table[page].button != id) continue;
        if (page == ids::kPageFixAttr) ::DragAcceptFiles(pages_[page]->hwnd(), TRUE);
        ShowPage(page);
        return;
    }
    switch (id) {
    case ids::kOpenDriveButton: Button1Click(); return;
    case ids::kLabel18:
        if (code == STN_CLICKED) services_.system.ShellOpen(RS_WEBSITE, "");
        return;
    case ids::kLabel20:
        if (code == STN_CLICKED) services_.system.ShellOpen(std::string("mailto:") + RS_EMAIL, "");
        return;
    case ids::kMinimize: ::ShowWindow(hwnd(), SW_MINIMIZE); return;
    case IDCANCEL:
        // Esc hides the window, as the tray's "Close" does.
        if (::IsWindowVisible(hwnd())) Open1Click();
        return;
    case ids::kCloseButton: ::PostMessageW(hwnd(), WM_CLOSE, 0, 0); return;
    default: return;
    }
}

void MainWindow::Button1Click() {
    // The chosen letter followed by ":\"; with nothing chosen, ":\" alone.
    const HWND combo = ribbon_.Control(ids::kDrvName);
    std::string letter;
    const LRESULT selected = ::SendMessageW(combo, CB_GETCURSEL, 0, 0);
    if (selected != CB_ERR) {
        wchar_t text[8] = {};
        if (::SendMessageW(combo, CB_GETLBTEXTLEN, selected, 0) < static_cast<LRESULT>(std::size(text)))
            ::SendMessageW(combo, CB_GETLBTEXT, selected, reinterpret_cast<LPARAM>(text));
        letter = win32::Narrow(text);
    }
    services_.system.ShellOpen(letter + ":\\", "");
}

void MainWindow::OnTimer(UINT_PTR id) {
    if (id == ids::kTickTimer) TickTimeTimer();
}

void MainWindow::TickTimeTimer() {
    // The monitor's view of the windows: the counts on the main page, the
    // alert window, the tray's check marks.
    struct View final : MonitorView {
        MainWindow& self;
        explicit View(MainWindow& main) : self(main) {}
        void ShowCounts() override { self.ShowCounts(); }
        void ShowAlertModal(const Path& root) override {
            if (!self.alert_) return;
            self.alert_->UseReadProgress(&self.readProgress_);
            self.alert_->ShowModal(root);
        }
        void ShowShortcutAlertModal(const Path& root, const std::string& line) override {
            if (!self.alert_) return;
            self.alert_->ShowShortcutModal(root, line);
        }
        void TrayChanged() override { self.SyncTrayMenu(); }
    } view(*this);
    rs::TickTimeTimer(services_.system, services_.state, view);
}

void MainWindow::OnDeviceChange(WPARAM event, LPARAM data) {
    // A new volume is judged at once rather than up to a second later. The
    // tick runs from the queue, not inside this message: an alert would
    // otherwise keep the system's broadcast waiting.
    if (event != DBT_DEVICEARRIVAL || data == 0) return;
    const auto* header = reinterpret_cast<const DEV_BROADCAST_HDR*>(data);
    if (header->dbch_devicetype != DBT_DEVTYP_VOLUME) return;
    // Its letters are judged again for worm shortcuts, even when the stick
    // was swapped between two ticks.
    DrivesArrived(services_.state, reinterpret_cast<const DEV_BROADCAST_VOLUME*>(data)->dbcv_unitmask);
    if (arrivalTickPending_) return;
    arrivalTickPending_ = ::PostMessageW(hwnd(), ids::kArrivalTick, 0, 0) != 0;
}

bool MainWindow::OnCloseQuery() {
    // A close request while shown only hides the window; while hidden it
    // ends the message loop.
    if (::IsWindowVisible(hwnd())) {
        ::ShowWindow(hwnd(), SW_HIDE);
        SyncTrayMenu();
        return false;
    }
    return true;
}

void MainWindow::OnDestroy() {
    ::KillTimer(hwnd(), ids::kTickTimer);
    RemoveTrayIcon();
    ::PostQuitMessage(0);
}

HBRUSH MainWindow::OnControlColor(HDC dc, HWND) {
    ::SetBkMode(dc, TRANSPARENT);
    ::SetTextColor(dc, ui::ColourOf(Paint::Text));
    return services_.theme.PageBrush();
}

LRESULT MainWindow::OnMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case ids::kQueryTrayItem: return QueryTrayItem(static_cast<int>(wParam));
    case WM_SHOWWINDOW:
        if (wParam) BuildContents();
        return Window::OnMessage(message, wParam, lParam);
    case WM_DEVICECHANGE:
        OnDeviceChange(wParam, lParam);
        return TRUE;
    case ids::kArrivalTick:
        arrivalTickPending_ = false;
        // Only while the monitor is on, as the timer's ticks are.
        if (services_.state.tray.automaticScan) TickTimeTimer();
        return 0;
    case ids::kTrayMessage:
        if (LOWORD(lParam) == WM_RBUTTONUP || LOWORD(lParam) == WM_CONTEXTMENU) ShowTrayMenu();
        return 0;
    case WM_NCHITTEST: {
        // The ribbon's caption band (transparent to hit tests) drags the window.
        const LRESULT hit = Default(message, wParam, lParam);
        POINT point{static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
        ::ScreenToClient(hwnd(), &point);
        return hit == HTCLIENT && point.y < ui::Ribbon::CaptionHeightAt(ui::WindowDpi(hwnd()))
                   ? HTCAPTION
                   : hit;
    }
    case WM_DISPLAYCHANGE:
        ReloadTrayIcon();
        return Window::OnMessage(message, wParam, lParam);
    case ui::kDpiChanged:
    case WM_SETTINGCHANGE: {
        const LRESULT result = Window::OnMessage(message, wParam, lParam);
        ReloadTrayIcon();
        return result;
    }
    case WM_GETMINMAXINFO: {
        auto* info = reinterpret_cast<MINMAXINFO*>(lParam);
        const int dpi = ui::WindowDpi(hwnd());
        const POINT size{ScaleToDpi(kClientWidth, dpi), ScaleToDpi(kClientHeight, dpi)};
        info->ptMinTrackSize = size;
        info->ptMaxTrackSize = size;
        return 0;
    }
    default:
        if (taskbarCreated_ && message == taskbarCreated_) {
            // Explorer restarted, perhaps at another scale: the icon has
            // to be added again, at the taskbar's size.
            LoadTrayIcon();
            AddTrayIcon();
            return 0;
        }
        return Window::OnMessage(message, wParam, lParam);
    }
}

} // namespace rs::app
