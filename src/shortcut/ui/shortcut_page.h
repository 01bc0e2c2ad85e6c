// The shortcut-worm scanner page Tscan_shortcut (scan_shortcut1 in the
// main window).
#pragma once

#include "ui/page.h"

namespace rs::shortcutpage {
inline constexpr int kLabel1 = 4900;
inline constexpr int kCheckBox1 = 4901; // "Only Search"
inline constexpr int kCheckBox2 = 4902; // "Make Backup"
inline constexpr int kCheckBox3 = 4903; // "Unhide The Hidden Items"
inline constexpr int kComboBox1 = 4904; // the drive, or "All Removable Drives"
inline constexpr int kButton1 = 4905;   // "Start Scan"
inline constexpr int kListBox1 = 4906;  // event list
inline constexpr const char* kAllRemovableDrives = "All Removable Drives";
} // namespace rs::shortcutpage

namespace rs::shortcut {

class ShortcutScanPage final : public ui::Page {
public:
    using Page::Page;
    // Fills the drive combo with the drives present now, keeping the choice
    // when its drive is still there.
    void OnShown() override;

private:
    void CreateControls() override;
    void OnCommand(int id, int code, HWND control) override;
    void CheckBox1Click();
    void Button1Click();

    ui::ListBoxEvents events_;
};

} // namespace rs::shortcut
