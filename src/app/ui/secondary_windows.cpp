/*
 * Creates the directory picker as a captioned popup owned by the given window, and hides it rather
 * than letting it close.
 */
#include "app/ui/secondary_windows.h"

#include "app/ui/main_ids.h"

namespace rs::app {

bool DirectoryPicker::CreatePicker(HWND owner) {
    RegisterClassOnce(ids::kPickerClass, services_.theme.PageBrush());
    return Create({.className = ids::kPickerClass,
                   .caption = "Select Directory",
                   .style = WS_POPUP | WS_CAPTION | WS_SYSMENU,
                   .width = 400,
                   .height = 360,
                   .parent = owner});
}

bool DirectoryPicker::OnCloseQuery() {
    ::ShowWindow(hwnd(), SW_HIDE);
    // Returning false keeps the window alive, hidden, for its next showing.
    return false;
}

} // namespace rs::app
