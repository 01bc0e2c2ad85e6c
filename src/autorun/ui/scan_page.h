// The autorun scanner page Tscan_autorun (scan_autorun1 in the main window).
#pragma once

#include "ui/page.h"

namespace rs::scanpage {
inline constexpr int kLabel1 = 4100;
inline constexpr int kCheckBox1 = 4101; // "Delete autorun.inf file"
inline constexpr int kCheckBox2 = 4102; // "Delete exe file , linked on autorun.inf"
inline constexpr int kCheckBox3 = 4103; // "Backup autorun.inf "
inline constexpr int kCheckBox4 = 4104; // "Backup linked exe file"
inline constexpr int kCheckBox5 = 4105; // "Create Unremovable Autorun.inf Folder"
inline constexpr int kCheckBox7 = 4107; // "Only Search"
inline constexpr int kButton1 = 4110;   // "Start scan"
inline constexpr int kListBox1 = 4111;  // event list
} // namespace rs::scanpage

namespace rs::autorun {

class ScanAutorunPage final : public ui::Page {
public:
    using Page::Page;

private:
    void CreateControls() override;
    void OnCommand(int id, int code, HWND control) override;
    void CheckBox7Click();
    void scan_autorun1Button1Click();

    ui::ListBoxEvents events_;
};

} // namespace rs::autorun
