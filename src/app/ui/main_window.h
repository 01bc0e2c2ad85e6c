// The main window Tmainpage: the ribbon, the eight pages, the tray icon
// with its menu, and the monitor timer. Hidden at start; shown and hidden
// from the tray menu. Lives on the user-interface thread for the whole run.
// The tray icon is made with the window; the ribbon and the pages only when
// the window is first shown (or sent one of their commands), so what they
// show until then lives in the program state.
#pragma once

#include <windows.h>
#include <shellapi.h>

#include <array>
#include <memory>

#include "app/ui/main_ids.h"
#include "platform/win32/handles.h"
#include "ui/page.h"
#include "ui/read_progress.h"
#include "ui/ribbon.h"
#include "ui/window.h"

namespace rs::monitor {
class AlertWindow;
}

namespace rs::app {

class MainWindow final : public ui::Window {
public:
    explicit MainWindow(ui::Services& services);
    ~MainWindow() override;

    // Creates the window hidden. The creation handler runs inside.
    bool CreateMain();

    // The lock page's "Lock " button follows state.lockButtonEnabled.
    void SyncLockButton();

    // Keys the main window takes before the dialog keys: Ctrl+Tab and
    // Ctrl+Shift+Tab switch the ribbon's tabs, Enter presses the focused
    // button. True when the key was used.
    bool PreTranslate(const MSG& message);

    // The window the monitor raises; set once it exists.
    void SetAlertWindow(monitor::AlertWindow* alert) { alert_ = alert; }

private:
    LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
    void OnCreate() override;
    void OnCommand(int id, int code, HWND) override;
    void OnTimer(UINT_PTR id) override;
    bool OnCloseQuery() override;
    void OnDestroy() override;
    HBRUSH OnControlColor(HDC dc, HWND control) override;

    void FormCreate();
    void BuildContents(); // the ribbon and the pages, once
    void CreatePages();
    void ShowPage(int index); // index < 0 hides all
    void ShowCounts();
    // Both count labels show `caption` until the next ShowCounts.
    void ShowCountCaption(const char* caption);
    void Button1Click();
    void TickTimeTimer();
    void OnDeviceChange(WPARAM event, LPARAM data);

    // The Fix and BackUP tabs' repair commands (main_window_repair.cpp);
    // false for any other id.
    bool OnRepairCommand(int id);

    // The tray (main_window_tray.cpp).
    void CreateTray();
    void AddTrayIcon();
    // The tray icon at the taskbar's scale; ReloadTrayIcon shows a new one.
    void LoadTrayIcon();
    void ReloadTrayIcon();
    void RemoveTrayIcon();
    void ShowTrayMenu();
    void SyncTrayMenu();
    bool OnTrayCommand(int id);
    LRESULT QueryTrayItem(int id);
    void Open1Click();
    void AutomaticScan1Click();
    void Exit1Click();
    void ProtectAllRemovableDrive1Click();
    void QuickAutoruninfCountReport1Click();

    ui::Services& services_;
    // The pacer of every read of a drive's file, installed in the program
    // state while the window exists.
    ui::ReadProgress readProgress_;
    ui::Ribbon ribbon_;
    std::array<std::unique_ptr<ui::Page>, ids::kPageCount> pages_;
    win32::UniqueMenu trayMenu_;
    HMENU openDriveMenu_ = nullptr;
    HMENU alertMenu_ = nullptr;
    NOTIFYICONDATAW trayIcon_{};
    UINT taskbarCreated_ = 0;
    int trayIconSize_ = 0;
    HICON icon_ = nullptr;
    monitor::AlertWindow* alert_ = nullptr;
    bool arrivalTickPending_ = false;
    bool started_ = false;               // the creation's start-up has run
    bool built_ = false;                 // the ribbon and the pages exist
    const char* countCaption_ = nullptr; // shown instead of the counts, if set
};

} // namespace rs::app
