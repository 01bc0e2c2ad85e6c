// The directory picker TForm3, created after the main window and the alert
// window. It exists from start to end, hidden until its feature shows it.
#pragma once

#include "ui/page.h"
#include "ui/window.h"

namespace rs::app {

class DirectoryPicker final : public ui::Window {
public:
    explicit DirectoryPicker(ui::Services& services) : services_(services) {}
    // Owned by the main window, so it gets no taskbar button of its own.
    bool CreatePicker(HWND owner);

private:
    bool OnCloseQuery() override;
    ui::Services& services_;
};

} // namespace rs::app
