/*
 * Builds the scanner page's controls and, on Start Scan, reads their states into ExeScanOptions
 * and runs the scan to completion before returning. Every line the scan produces goes through a
 * LoggedEventList to the page's list box and to the state's event log. The size edit is paired
 * with an up-down control bounded to 0..kMaxSizeLimitKb, and KeepLimitInBounds rewrites the edit's
 * text when focus leaves it. Only Search greys the two removal boxes, and Select Directory fills
 * the directory field from the picker service.
 */
#include "exescan/ui/exe_scan_page.h"
#include "ui/accessibility.h"
#include "ui/dpi.h"

#include "events/events.h"

#include <commctrl.h>

#include "exescan/exe_scanner.h"

namespace rs::exescan {

using ui::ControlKind;
namespace id = exepage;

void ExeScanPage::CreateControls() {
    ui::SetDesignFont(Add({.kind = ControlKind::Label, .id = id::kLabel1,
                        .text = "Scan for exe file have same name with folder", .x = 16, .y = 10,
                        .width = 500, .height = 22}), services_.theme.Title());
    Add({.kind = ControlKind::CheckBox, .id = id::kCheckBox3, .text = "&Only Search", .x = 24,
         .y = 44, .width = 200, .height = 18});
    Add({.kind = ControlKind::CheckBox, .id = id::kCheckBox1,
         .text = "Only &remove exe file with less than :", .x = 24, .y = 72, .width = 226,
         .height = 18});
    // The edit and the list are named by the label just before them; a
    // box is no label to a screen reader, so each field has a hidden one.
    ui::HideAsName(Add({.kind = ControlKind::Label, .id = id::kLimszName, .text = id::kSizeFieldName}));
    const HWND limit = Add({.kind = ControlKind::Edit, .id = id::kLimsz, .text = "1000", .x = 254,
                            .y = 70, .width = 64, .height = 21, .extraStyle = ES_NUMBER});
    // UDS_SETBUDDYINT makes the arrows write their position into the edit as text, and
    // UDS_NOTHOUSANDS keeps separators out of it; a comma would make SizeLimitFromText read 0.
    const HWND spin = ::CreateWindowExW(
        0, UPDOWN_CLASSW, L"",
        WS_CHILD | WS_VISIBLE | UDS_SETBUDDYINT | UDS_ALIGNRIGHT | UDS_ARROWKEYS | UDS_NOTHOUSANDS,
        0, 0, 0, 0, hwnd(), reinterpret_cast<HMENU>(static_cast<INT_PTR>(id::kLimszSpin)),
        ::GetModuleHandleW(nullptr), nullptr);
    ::SendMessageW(spin, UDM_SETBUDDY, reinterpret_cast<WPARAM>(limit), 0);
    ::SendMessageW(spin, UDM_SETRANGE32, 0, kMaxSizeLimitKb);
    ::SendMessageW(spin, UDM_SETPOS32, 0, 1000);
    Add({.kind = ControlKind::Label, .text = "KB file size", .x = 326, .y = 73, .width = 100,
         .height = 14});
    Add({.kind = ControlKind::CheckBox, .id = id::kCheckBox2,
         .text = "&Unhide folder anfter delete exe file", .x = 24, .y = 98, .width = 300,
         .height = 18});
    Add({.kind = ControlKind::CheckBox, .id = id::kCheckBox4, .text = "Make &Backup", .x = 24,
         .y = 122, .width = 200, .height = 18});
    Add({.kind = ControlKind::RadioFirst, .id = id::kRadioButton1,
         .text = "Scan only ROO&T directory", .x = 24, .y = 152, .width = 260, .height = 18});
    Add({.kind = ControlKind::Radio, .id = id::kRadioButton2, .text = "Scan a se&lected directory",
         .x = 24, .y = 174, .width = 260, .height = 18});
    Add({.kind = ControlKind::Button, .id = id::kButton2, .text = "Select &Directory ...", .x = 40,
         .y = 198, .width = 140, .height = 24});
    ui::HideAsName(Add({.kind = ControlKind::Label, .id = id::kEdit1Name, .text = id::kDirectoryFieldName}));
    Add({.kind = ControlKind::Edit, .id = id::kEdit1, .x = 188, .y = 200, .width = 508,
         .height = 21});
    Add({.kind = ControlKind::Button, .id = id::kButton1, .text = "Start Sc&an", .x = 24, .y = 234,
         .width = 120, .height = 28});
    Add({.kind = ControlKind::Label, .text = "Events :", .x = 24, .y = 272, .width = 200,
         .height = 14});
    events_.Attach(Add({.kind = ControlKind::ListBox, .id = id::kListBox1, .x = 24, .y = 288,
                        .width = 672, .height = 130}));
    // The initial states mirror the defaults of ExeScanOptions: limit size, unhide folder and
    // roots only checked, Only Search and Make Backup not.
    ui::SetChecked(Item(id::kCheckBox1), true);
    ui::SetChecked(Item(id::kCheckBox2), true);
    ui::SetChecked(Item(id::kRadioButton1), true);
}

void ExeScanPage::OnCommand(int controlId, int code, HWND) {
    // Handled before the BN_CLICKED filter below, which would otherwise drop this edit
    // notification.
    if (controlId == id::kLimsz && code == EN_KILLFOCUS) {
        KeepLimitInBounds();
        return;
    }
    if (code != BN_CLICKED) return;
    switch (controlId) {
    case id::kCheckBox3: CheckBox3Click(); return;
    case id::kButton1: scan_exefile1Button1Click(); return;
    case id::kButton2: scan_exefile1Button2Click(); return;
    default: return;
    }
}

void ExeScanPage::KeepLimitInBounds() {
    // "123456" becomes 99999, "12a" becomes 0, and more than nine digits becomes 0. The text is
    // rewritten only when it differs, so "0100" becomes "100" and "100" is left alone.
    const std::string text = std::to_string(SizeLimitFromText(ui::TextOf(Item(id::kLimsz))));
    if (ui::TextOf(Item(id::kLimsz)) != text) ui::SetText(Item(id::kLimsz), text);
}

void ExeScanPage::CheckBox3Click() {
    // "Only Search" greys the two removal boxes but leaves their states.
    const bool enable = !ui::IsChecked(Item(id::kCheckBox3));
    ::EnableWindow(Item(id::kCheckBox1), enable);
    ::EnableWindow(Item(id::kCheckBox2), enable);
}

void ExeScanPage::scan_exefile1Button1Click() {
    const auto on = [this](int box) { return ui::IsChecked(Item(box)); };
    // The limit goes into bytes: 1000 KB gives 1,024,000, and an executable at least that long is
    // passed over. The directory text is used as typed, and only when the roots radio is off.
    const ExeScanOptions options{
        .onlySearch = on(id::kCheckBox3),
        .makeBackup = on(id::kCheckBox4),
        .limitSize = on(id::kCheckBox1),
        .sizeLimit = SizeLimitFromText(ui::TextOf(Item(id::kLimsz))) * 1024,
        .unhideFolder = on(id::kCheckBox2),
        .rootsOnly = on(id::kRadioButton1),
        .directory = ui::TextOf(Item(id::kEdit1)),
    };
    // The list box gets every line; the log gets them only when the state holds one, and its
    // pointer may be null.
    LoggedEventList logged(&events_, services_.state.eventLog);
    ScanDisguisedExecutables(services_.system, services_.state, options, &logged);
}

void ExeScanPage::scan_exefile1Button2Click() {
    // Closing the picker by its close box counts as OK: the directory it
    // shows always replaces the field's text.
    if (!services_.pickDirectory) return;
    const std::string directory = services_.pickDirectory();
    // Whatever the picker returns replaces the field's text, since it has no cancel.
    ui::SetText(Item(id::kEdit1), directory);
}

} // namespace rs::exescan
