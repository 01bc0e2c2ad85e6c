// The drive protection page TFrame6 (Frame61 in the main window).
#pragma once

#include "ui/page.h"

namespace rs::protectpage {
inline constexpr int kLabel1 = 4200;
inline constexpr int kButton1 = 4201;   // "Protect All Removable Drive"
inline constexpr int kButton2 = 4202;   // "Protect All Drive"
inline constexpr int kButton3 = 4203;   // "Protect Select Drive"
inline constexpr int kComboBox1 = 4204; // the drive letter for Button3
inline constexpr int kListBox1 = 4205;  // event list
inline constexpr int kButton4 = 4206;   // "Remove Protection"
} // namespace rs::protectpage

namespace rs::protect {

class ProtectPage final : public ui::Page {
public:
    using Page::Page;

private:
    void CreateControls() override;
    void OnCommand(int id, int code, HWND control) override;

    ui::ListBoxEvents events_;
};

} // namespace rs::protect
