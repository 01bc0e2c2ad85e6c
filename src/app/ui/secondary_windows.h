// The two windows created after the main window: the alert window TForm4
// and the directory picker TForm3. Both exist from start to end, hidden
// until their features show them.
#pragma once

#include "ui/page.h"
#include "ui/window.h"

namespace rs::app {

class AlertWindow final : public ui::Window {
public:
    explicit AlertWindow(ui::Services& services) : services_(services) {}
    bool CreateAlert();

private:
    bool OnCloseQuery() override;
    HBRUSH OnControlColor(HDC dc, HWND control) override;
    ui::Services& services_;
    win32::UniqueGdi background_;
};

class DirectoryPicker final : public ui::Window {
public:
    explicit DirectoryPicker(ui::Services& services) : services_(services) {}
    bool CreatePicker();

private:
    bool OnCloseQuery() override;
    ui::Services& services_;
};

} // namespace rs::app
