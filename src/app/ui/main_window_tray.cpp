// The tray icon and its menu. The menu is built from a table; its check
// marks and enabled states are a view of state.tray, refreshed after every
// change and before every showing.
#include <windows.h>
#include <shellapi.h>

#include <cstdlib>
#include <iterator>
#include <string>

#include "app/tray_actions.h"
#include "monitor/monitor.h"
#include "policy/policy.h"
#include "protect/protection.h"
#include "repair/startup_items.h"
#include "app/ui/main_window.h"

#include "events/events.h"
#include "platform/win32/wide.h"
#include "ui/dpi.h"

namespace rs::app {

namespace {

enum class Row { Item, OpenDriveMenu, AlertMenu };

struct TrayRow {
    Row row;
    int id;
    const char* caption;
};

// The menu, top to bottom. The drive items A:\ to Z:\ are made by one loop,
// the alert submenu's items from kAlertOptions.
constexpr TrayRow kTrayRows[] = {
    {Row::Item, ids::kOpen1, "Open"},
    {Row::Item, ids::kQuickAutoruninfCountReport1, "Quick Autorun.inf Count Report"},
    {Row::Item, ids::kProtectAllRemovableDrive1, "Protect All Removable Drive"},
    {Row::OpenDriveMenu, 0, "Open Drive"},
    {Row::Item, ids::kAutomaticStartup1, "Add To Startup"},
    {Row::AlertMenu, 0, "Settings For \"Alert\""},
    {Row::Item, ids::kShowAlertWindows1, "Show \"Alert\" Windows"},
    {Row::Item, ids::kAutomaticScan1, "Automatic Scan"},
    {Row::Item, ids::kExit1, "Exit"},
};

// The one item beside the alert options that shows an option Group Policy
// can fix.
constexpr int kFixableItem = ids::kShowAlertWindows1;
constexpr const char* kFixableItemSetting = kSettingShowAlertWindows;

const char* CaptionOf(int id) {
    for (const TrayRow& row : kTrayRows)
        if (row.id == id) return row.caption;
    for (const AlertOptionRow& row : kAlertOptions)
        if (row.menuId == id) return row.caption;
    return "";
}

void Append(HMENU menu, UINT flags, UINT_PTR item, const char* caption) {
    ::AppendMenuW(menu, flags, item, win32::Wide(caption).c_str());
}

void SetCheck(HMENU menu, int id, bool checked) {
    ::CheckMenuItem(menu, id, MF_BYCOMMAND | (checked ? MF_CHECKED : MF_UNCHECKED));
}

} // namespace

void MainWindow::CreateTray() {
    // The icon first, the menu it opens after it.
    taskbarCreated_ = ::RegisterWindowMessageW(L"TaskbarCreated");
    trayIcon_.cbSize = sizeof(trayIcon_);
    trayIcon_.hWnd = hwnd();
    trayIcon_.uID = 1;
    trayIcon_.uFlags = NIF_ICON | NIF_TIP | NIF_MESSAGE;
    trayIcon_.uCallbackMessage = ids::kTrayMessage;
    LoadTrayIcon();
    ::lstrcpynW(trayIcon_.szTip, win32::Wide(ui::kAppTitle).c_str(),
                static_cast<int>(std::size(trayIcon_.szTip)));
    AddTrayIcon();

    trayMenu_.reset(::CreatePopupMenu());
    const HMENU menu = trayMenu_.get();
    for (const TrayRow& row : kTrayRows) {
        switch (row.row) {
        case Row::Item: Append(menu, MF_STRING, row.id, row.caption); break;
        case Row::OpenDriveMenu: {
            openDriveMenu_ = ::CreatePopupMenu();
            for (char letter = 'A'; letter <= 'Z'; ++letter) {
                const char caption[] = {letter, ':', '\\', '\0'};
                Append(openDriveMenu_, MF_STRING, ids::kDriveA1 + (letter - 'A'), caption);
            }
            Append(menu, MF_POPUP, reinterpret_cast<UINT_PTR>(openDriveMenu_), row.caption);
            break;
        }
        case Row::AlertMenu:
            alertMenu_ = ::CreatePopupMenu();
            Append(menu, MF_POPUP, reinterpret_cast<UINT_PTR>(alertMenu_), row.caption);
            for (const AlertOptionRow& option : kAlertOptions)
                Append(alertMenu_, MF_STRING, option.menuId, option.caption);
            break;
        }
    }
    ::SetMenuDefaultItem(menu, ids::kOpen1, FALSE);

    SyncTrayMenu();
}

void MainWindow::LoadTrayIcon() {
    // The small-icon size at the taskbar's scale (the system's where the
    // taskbar cannot be asked), drawn from the icon file's own image of
    // that size: it carries 16, 20, 24, 32, 40, 48, 64 and 256 pixels.
    const HWND taskbar = ::FindWindowW(L"Shell_TrayWnd", nullptr);
    const int dpi = taskbar ? ui::WindowDpi(taskbar) : ui::SystemDpi();
    const int size = ui::MetricAt(SM_CXSMICON, dpi);
    if (trayIcon_.hIcon && size == trayIconSize_) return;
    const auto icon = static_cast<HICON>(::LoadImageW(::GetModuleHandleW(nullptr),
                                                      MAKEINTRESOURCEW(1), IMAGE_ICON, size, size,
                                                      LR_DEFAULTCOLOR));
    if (!icon) return;
    if (trayIcon_.hIcon) ::DestroyIcon(trayIcon_.hIcon);
    trayIcon_.hIcon = icon;
    trayIconSize_ = size;
}

void MainWindow::ReloadTrayIcon() {
    const HICON before = trayIcon_.hIcon;
    LoadTrayIcon();
    if (trayIcon_.hWnd && trayIcon_.hIcon != before) ::Shell_NotifyIconW(NIM_MODIFY, &trayIcon_);
}

void MainWindow::AddTrayIcon() { ::Shell_NotifyIconW(NIM_ADD, &trayIcon_); }

void MainWindow::RemoveTrayIcon() {
    if (trayIcon_.hWnd) {
        ::Shell_NotifyIconW(NIM_DELETE, &trayIcon_);
        trayIcon_.hWnd = nullptr;
    }
}

void MainWindow::SyncTrayMenu() {
    const HMENU menu = trayMenu_.get();
    if (!menu) return;
    const TrayOptions& tray = services_.state.tray;
    // A fixed option is greyed, with the words beside its caption (after a
    // tab, the menu's right-hand column); its check mark is the fixed state,
    // which the start-up put into state.tray.
    const auto grey = [&](int id, const char* settingName) {
        if (!services_.state.policy.FixesSetting(settingName)) return;
        const std::string caption = std::string(CaptionOf(id)) + "\t" + kSetByAdministrator;
        ::ModifyMenuW(menu, id, MF_BYCOMMAND | MF_STRING | MF_GRAYED, id, win32::Wide(caption).c_str());
    };
    for (const AlertOptionRow& option : kAlertOptions) grey(option.menuId, option.settingName);
    grey(kFixableItem, kFixableItemSetting);
    for (const AlertOptionRow& option : kAlertOptions)
        SetCheck(menu, option.menuId, tray.*option.checkMark);
    SetCheck(menu, ids::kShowAlertWindows1, tray.showAlertWindows);
    SetCheck(menu, ids::kAutomaticScan1, tray.automaticScan);
    // The alert submenu is the sixth row of the top level.
    ::EnableMenuItem(menu, 5, MF_BYPOSITION | (tray.alertSubmenuEnabled ? MF_ENABLED : MF_GRAYED));
    const wchar_t* caption = ::IsWindowVisible(hwnd()) ? L"Close" : L"Open";
    ::ModifyMenuW(menu, ids::kOpen1, MF_BYCOMMAND | MF_STRING, ids::kOpen1, caption);
    ::SetMenuDefaultItem(menu, ids::kOpen1, FALSE);
}

LRESULT MainWindow::QueryTrayItem(int id) {
    // Not before the start-up has run: while the icon is added, sent
    // messages already get through.
    if (!started_) return -1;
    SyncTrayMenu();
    const HMENU menu = trayMenu_.get();
    const UINT by = id == 0 ? MF_BYPOSITION : MF_BYCOMMAND;
    const UINT item = id == 0 ? 5 : static_cast<UINT>(id);
    const UINT state = ::GetMenuState(menu, item, by);
    if (state == static_cast<UINT>(-1)) return -1;
    wchar_t caption[64] = {};
    const int length = ::GetMenuStringW(menu, item, caption, static_cast<int>(std::size(caption)), by);
    // The captions are ASCII: the first one's low byte is the character.
    return static_cast<LRESULT>((state & 0xFFFF) | ((length & 0xFF) << 16) |
                                ((caption[0] & 0xFF) << 24));
}

void MainWindow::ShowTrayMenu() {
    SyncTrayMenu();
    POINT cursor{};
    ::GetCursorPos(&cursor);
    // The usual foreground dance of tray menus: without it the menu stays
    // open when the user clicks elsewhere.
    ::SetForegroundWindow(hwnd());
    ::TrackPopupMenu(trayMenu_.get(), TPM_RIGHTBUTTON, cursor.x, cursor.y, 0, hwnd(), nullptr);
    ::PostMessageW(hwnd(), WM_NULL, 0, 0);
}

bool MainWindow::OnTrayCommand(int id) {
    ProgramState& state = services_.state;
    System& system = services_.system;
    if (id >= ids::kDriveA1 && id < ids::kDriveA1 + 26) {
        const char root[] = {static_cast<char>('A' + (id - ids::kDriveA1)), ':', '\\', '\0'};
        system.ShellOpen(root, "");
        return true;
    }
    // Auto-check items toggle their own mark before the handler runs; the
    // menu is refreshed even when the handler throws.
    struct Resync {
        MainWindow* self;
        ~Resync() { self->SyncTrayMenu(); }
    };
    // A greyed item cannot be chosen; a fixed one reached all the same (a
    // posted command) changes nothing: the actions keep the fixed state.
    for (const AlertOptionRow& option : kAlertOptions) {
        if (option.menuId != id) continue;
        Resync resync{this};
        SetAlertOption(system, state, option.option, !(state.tray.*option.checkMark));
        return true;
    }
    switch (id) {
    case ids::kOpen1: Open1Click(); return true;
    case ids::kShowAlertWindows1: {
        Resync resync{this};
        SetShowAlertWindows(system, state, !state.tray.showAlertWindows);
        return true;
    }
    case ids::kAutomaticScan1: AutomaticScan1Click(); return true;
    case ids::kProtectAllRemovableDrive1: ProtectAllRemovableDrive1Click(); return true;
    case ids::kExit1: Exit1Click(); return true;
    case ids::kQuickAutoruninfCountReport1: QuickAutoruninfCountReport1Click(); return true;
    case ids::kAutomaticStartup1: ConfirmAddSelfToStartup(system, state); return true;
    default: return false;
    }
}

void MainWindow::Open1Click() {
    if (::IsWindowVisible(hwnd())) {
        ::ShowWindow(hwnd(), SW_HIDE);
    } else {
        // Centred on the screen whenever it is shown.
        RECT window{};
        ::GetWindowRect(hwnd(), &window);
        const POINT origin =
            ui::CentredOrigin(window.right - window.left, window.bottom - window.top);
        ::SetWindowPos(hwnd(), nullptr, origin.x, origin.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
        BuildContents();
        // A minimised window comes back at its size, not as an icon.
        ::ShowWindow(hwnd(), ::IsIconic(hwnd()) ? SW_RESTORE : SW_SHOW);
        ::SetForegroundWindow(hwnd());
    }
    SyncTrayMenu();
}

void MainWindow::AutomaticScan1Click() {
    const AutomaticScanView view = SetAutomaticScan(services_.state, !services_.state.tray.automaticScan);
    if (view.timerEnabled)
        ::SetTimer(hwnd(), ids::kTickTimer, 1000, nullptr);
    else
        ::KillTimer(hwnd(), ids::kTickTimer);
    ShowCountCaption(view.countCaption);
    SyncTrayMenu();
}

void MainWindow::Exit1Click() {
    ReleaseLocksForExit(services_.system, services_.state);
    // The icon would otherwise linger in the notification area until the
    // mouse passes over it.
    RemoveTrayIcon();
    std::exit(0);
}

} // namespace rs::app

namespace rs::app {

void MainWindow::ProtectAllRemovableDrive1Click() {
    // No list of its own: each protected drive goes to the Event Log only.
    LoggedEventList logged(nullptr, services_.state.eventLog);
    ProtectAllRemovableFromTray(services_.system, &logged);
}

void MainWindow::QuickAutoruninfCountReport1Click() {
    services_.system.ShowMessage(QuickCountReport(services_.system));
}

} // namespace rs::app
