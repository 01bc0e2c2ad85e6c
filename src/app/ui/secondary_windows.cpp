#include "app/ui/secondary_windows.h"

#include "core/settings.h"
#include "app/ui/main_ids.h"

namespace rs::app {

bool AlertWindow::CreateAlert() {
    background_.reset(::CreateSolidBrush(RGB(255, 0, 0)));
    RegisterClassOnce(ids::kAlertClass, static_cast<HBRUSH>(background_.get()));
    RECT frame{0, 0, 475, 164};
    const DWORD style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME;
    ::AdjustWindowRectEx(&frame, style, FALSE, WS_EX_TOPMOST | WS_EX_DLGMODALFRAME);
    if (!Create({.className = ids::kAlertClass,
                 .caption = "New Autorun.inf File Found",
                 .style = style,
                 .exStyle = WS_EX_TOPMOST | WS_EX_DLGMODALFRAME,
                 .width = frame.right - frame.left,
                 .height = frame.bottom - frame.top}))
        return false;
    // The window's creation reads whether alerts were switched off.
    ReadAlertWindowSetting(services_.system, services_.state);
    return true;
}

bool AlertWindow::OnCloseQuery() {
    ::ShowWindow(hwnd(), SW_HIDE);
    return false;
}

HBRUSH AlertWindow::OnControlColor(HDC dc, HWND) {
    ::SetBkMode(dc, TRANSPARENT);
    return static_cast<HBRUSH>(background_.get());
}

bool DirectoryPicker::CreatePicker() {
    RegisterClassOnce(ids::kPickerClass, services_.theme.PageBrush());
    return Create({.className = ids::kPickerClass,
                   .caption = "Select Directory",
                   .style = WS_POPUP | WS_CAPTION | WS_SYSMENU,
                   .width = 400,
                   .height = 360});
}

bool DirectoryPicker::OnCloseQuery() {
    ::ShowWindow(hwnd(), SW_HIDE);
    return false;
}

} // namespace rs::app
