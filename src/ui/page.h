// A page of the main window: a child window of its own class in the page
// colour, hidden until its ribbon button shows it.
#pragma once

#include <windows.h>

#include <functional>
#include <string>

#include "core/state.h"
#include "platform/system.h"
#include "ui/controls.h"
#include "ui/window.h"

namespace rs::ui {

// What pages and windows work with: the system, the program state and the
// shared look. Owned by the application.
struct Services {
    System& system;
    ProgramState& state;
    const Theme& theme;
    // Shows the directory picker modally and gives the directory it shows
    // when closed; set once the picker exists.
    std::function<std::string()> pickDirectory;
};

struct PagePlacement {
    const char* className;
    int x, y, width, height;
};

class Page : public Window {
public:
    explicit Page(Services& services) : services_(services) {}
    // Creates the page hidden, as a child of `parent` with control id `id`.
    bool CreatePage(HWND parent, int id, const PagePlacement& placement);
    void Show(bool visible);
    // Called each time a ribbon button shows the page.
    virtual void OnShown() {}

protected:
    // Creates the page's controls; called once the page window exists.
    virtual void CreateControls() {}
    HWND Add(const ControlArgs& args) { return CreateControl(hwnd(), services_.theme.Font(), args); }
    HWND Item(int id) const { return ::GetDlgItem(hwnd(), id); }
    HBRUSH OnControlColor(HDC dc, HWND control) override;
    void OnCreate() override { CreateControls(); }

    Services& services_;
};

} // namespace rs::ui
