// The disguised-executable scanner page Tscan_exefile (scan_exefile1 in the
// main window).
#pragma once

#include "ui/page.h"

namespace rs::exepage {
inline constexpr int kLabel1 = 4400;
inline constexpr int kCheckBox3 = 4401;    // "Only Search"
inline constexpr int kCheckBox1 = 4402;    // "Only remove exe file with less than :"
inline constexpr int kLimsz = 4403;        // the spin edit's text, KB
inline constexpr int kLimszSpin = 4404;    // its arrows
inline constexpr int kCheckBox2 = 4405;    // "Unhide folder anfter delete exe file"
inline constexpr int kCheckBox4 = 4406;    // "Make Backup"
inline constexpr int kRadioButton1 = 4407; // "Scan only ROOT directory"
inline constexpr int kRadioButton2 = 4408; // "Scan a selected directory"
inline constexpr int kButton2 = 4409;      // "Select Directory ..."
inline constexpr int kEdit1 = 4410;        // the directory
inline constexpr int kButton1 = 4411;      // "Start Scan"
inline constexpr int kListBox1 = 4412;     // event list
// Hidden labels just before the two fields: what a screen reader calls them.
inline constexpr int kLimszName = 4413;
inline constexpr int kEdit1Name = 4414;
inline constexpr const char* kSizeFieldName = "Largest exe file to remove, in KB";
inline constexpr const char* kDirectoryFieldName = "Selected directory";
} // namespace rs::exepage

namespace rs::exescan {

class ExeScanPage final : public ui::Page {
public:
    using Page::Page;

private:
    void CreateControls() override;
    void OnCommand(int id, int code, HWND control) override;
    void CheckBox3Click();
    void scan_exefile1Button1Click();
    void scan_exefile1Button2Click();
    void KeepLimitInBounds();

    ui::ListBoxEvents events_;
};

} // namespace rs::exescan
