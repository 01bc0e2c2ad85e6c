/*
 * Builds the shortcut-worm page and turns its controls into ShortcutScanOptions for
 * ScanShortcutWorms. The page has three check boxes, a drive combo, a start button and an event
 * list. CreateControls ticks Only Search and Make Backup, sets whether the Unhide box is enabled,
 * and fills the combo through OnShown. OnShown refills the combo from PresentDrives each time it
 * runs and keeps the earlier choice when that drive is still listed. Button1Click reads every
 * control at click time, so each scan uses the choices showing then.
 */
#include "shortcut/ui/shortcut_page.h"
#include "app/pc_copies.h"
#include "ui/dpi.h"

#include "events/events.h"

#include <string>
#include <vector>

#include "platform/win32/wide.h"
#include "shortcut/shortcut_scanner.h"

namespace rs::shortcut {

using ui::ControlKind;
namespace id = shortcutpage;

namespace {

// "E:\" for 'e': the combo's item of a drive.
std::string DriveItem(char letter) {
    // Upper-cases by offset and adds ":\": 'e' gives "E:\". PresentDrives yields lower-case c to
    // z, so the result stays within A to Z.
    return std::string{static_cast<char>(letter - 'a' + 'A'), ':', '\\'};
}

} // namespace

void ShortcutScanPage::CreateControls() {
    ui::SetDesignFont(Add({.kind = ControlKind::Label, .id = id::kLabel1,
                        .text = "Scan for shortcuts standing in for hidden files and folders",
                        .x = 16, .y = 10, .width = 660, .height = 22}), services_.theme.Title());
    Add({.kind = ControlKind::CheckBox, .id = id::kCheckBox1, .text = "&Only Search", .x = 24,
         .y = 44, .width = 200, .height = 18});
    Add({.kind = ControlKind::CheckBox, .id = id::kCheckBox2, .text = "Make &Backup", .x = 24,
         .y = 70, .width = 200, .height = 18});
    Add({.kind = ControlKind::CheckBox, .id = id::kCheckBox3, .text = "&Unhide The Hidden Items",
         .x = 24, .y = 96, .width = 260, .height = 18});
    Add({.kind = ControlKind::AccelLabel, .text = "&Drive :", .x = 24, .y = 131, .width = 44,
         .height = 14});
    Add({.kind = ControlKind::DropDownList, .id = id::kComboBox1, .x = 72, .y = 127,
         .width = 170, .height = 200});
    Add({.kind = ControlKind::Button, .id = id::kButton1, .text = "Start &Scan", .x = 24, .y = 162,
         .width = 120, .height = 28});
    Add({.kind = ControlKind::Label, .text = "Events :", .x = 24, .y = 202, .width = 200,
         .height = 14});
    events_.Attach(Add({.kind = ControlKind::ListBox, .id = id::kListBox1, .x = 24, .y = 218,
                        .width = 672, .height = 200}));
    ui::SetChecked(Item(id::kCheckBox1), true);
    ui::SetChecked(Item(id::kCheckBox2), true);
    // Runs after the ticks so the Unhide box starts disabled, as Only Search is ticked.
    CheckBox1Click();
    // The first fill of the drive combo; later showings refill it the same way.
    OnShown();
}

void ShortcutScanPage::OnShown() {
    const HWND combo = Item(id::kComboBox1);
    // Read before CB_RESETCONTENT empties the list, so the same entry can be selected again
    // afterwards.
    const std::string chosen = ui::TextOf(combo);
    ::SendMessageW(combo, CB_RESETCONTENT, 0, 0);
    // The all-drives entry is always item 0, which makes it the fallback selection below.
    std::vector<std::string> items{id::kAllRemovableDrives};
    for (const char letter : PresentDrives(services_.system)) items.push_back(DriveItem(letter));
    ui::AddComboItems(combo, items);
    // WPARAM -1 searches the whole list. On the first show, or when the chosen drive is gone,
    // CB_ERR comes back and item 0, all removable drives, is selected.
    const LRESULT found = ::SendMessageW(combo, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                                         reinterpret_cast<LPARAM>(win32::Wide(chosen).c_str()));
    ::SendMessageW(combo, CB_SETCURSEL, found == CB_ERR ? 0 : static_cast<WPARAM>(found), 0);
}

void ShortcutScanPage::OnCommand(int controlId, int code, HWND) {
    // Only clicks matter here. The Backup and Unhide boxes need no handler because the scan reads
    // them when it starts.
    if (code != BN_CLICKED) return;
    switch (controlId) {
    case id::kCheckBox1: CheckBox1Click(); return;
    case id::kButton1: Button1Click(); return;
    default: return;
    }
}

void ShortcutScanPage::CheckBox1Click() {
    // "Only Search" changes nothing, so unhiding has no say; its tick stays.
    ::EnableWindow(Item(id::kCheckBox3), !ui::IsChecked(Item(id::kCheckBox1)));
}

void ShortcutScanPage::Button1Click() {
    const auto on = [this](int box) { return ui::IsChecked(Item(box)); };
    const std::string drive = ui::TextOf(Item(id::kComboBox1));
    // A drive entry is three characters with a colon second, like "E:\", so the letter is passed
    // upper case. The all-drives entry fails this test and leaves drive at 0, which scans every
    // removable drive.
    const bool oneDrive = drive.size() == 3 && drive[1] == ':';
    // A payload's copies among what this PC starts are one finding with it.
    PcCopies pcCopies(services_.system);
    // options holds a pointer to the local pcCopies, so it is valid only until this method
    // returns, after ScanShortcutWorms.
    const ShortcutScanOptions options{
        .onlySearch = on(id::kCheckBox1),
        .makeBackup = on(id::kCheckBox2),
        .unhideItems = on(id::kCheckBox3),
        .drive = oneDrive ? drive[0] : '\0',
        .pcCopies = &pcCopies,
    };
    // Ties the page's list box to the program state's event log for the length of this scan.
    LoggedEventList logged(&events_, services_.state.eventLog);
    ScanShortcutWorms(services_.system, services_.state, options, &logged);
}

} // namespace rs::shortcut
