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

// What "Start scan" runs with the page's boxes: protect (the folder box),
// only search, delete Autorun.inf, delete linked files, back up Autorun.inf,
// back up linked files. The application gives the sweep with the
// protection after it (app/autorun_scan.h), which this folder does not
// know.
using AutorunScan = void (*)(System& system, ProgramState& state, bool protect, bool onlySearch,
                             bool deleteAutorun, bool deleteLinked, bool backupAutorun,
                             bool backupLinked, EventList* events);

class ScanAutorunPage final : public ui::Page {
public:
    ScanAutorunPage(ui::Services& services, AutorunScan scan) : Page(services), scan_(scan) {}

private:
    void CreateControls() override;
    void OnCommand(int id, int code, HWND control) override;
    void CheckBox7Click();
    void scan_autorun1Button1Click();

    AutorunScan scan_;
    ui::ListBoxEvents events_;
};

} // namespace rs::autorun
