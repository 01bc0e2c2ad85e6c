/*
 * Builds the autorun scanner page and turns its clicks into one call of the scan function the page
 * was given. CreateControls lays out a title, the Only Search box, three captioned groups of
 * action boxes, the Start scan button and the list box that events_ is attached to. OnCommand
 * sends button clicks to the two handlers, and the scan handler reads every box at the moment of
 * the click.
 */
#include "autorun/ui/scan_page.h"
#include "ui/dpi.h"

#include "events/events.h"

namespace rs::autorun {

using ui::ControlKind;
namespace id = scanpage;

void ScanAutorunPage::CreateControls() {
    ui::SetDesignFont(Add({.kind = ControlKind::Label, .id = id::kLabel1,
                        .text = "Scan for autorun.inf file", .x = 16, .y = 10, .width = 400,
                        .height = 22}), services_.theme.Title());
    Add({.kind = ControlKind::CheckBox, .id = id::kCheckBox7, .text = "&Only Search", .x = 24,
         .y = 44, .width = 240, .height = 18});
    const auto caption = [this](const char* text, int y) {
        ui::SetDesignFont(Add({.kind = ControlKind::Label, .text = text, .x = 24, .y = y,
                            .width = 200, .height = 14}), services_.theme.Bold());
    };
    const auto box = [this](int boxId, const char* text, int y) {
        Add({.kind = ControlKind::CheckBox, .id = boxId, .text = text, .x = 40, .y = y,
             .width = 320, .height = 18});
    };
    caption("Delete :", 72);
    box(id::kCheckBox1, "Delete &autorun.inf file", 90);
    box(id::kCheckBox2, "Delete &exe file , linked on autorun.inf", 110);
    caption("Backup :", 138);
    box(id::kCheckBox3, "Backup a&utorun.inf ", 156);
    box(id::kCheckBox4, "Backup &linked exe file", 176);
    caption("Prevent :", 204);
    box(id::kCheckBox5, "&Create Unremovable Autorun.inf Folder", 222);
    Add({.kind = ControlKind::Button, .id = id::kButton1, .text = "Start &scan", .x = 24, .y = 252,
         .width = 120, .height = 28});
    Add({.kind = ControlKind::Label, .text = "Events :", .x = 24, .y = 292, .width = 200,
         .height = 14});
    events_.Attach(Add({.kind = ControlKind::ListBox, .id = id::kListBox1, .x = 24, .y = 308,
                        .width = 672, .height = 110}));
}

void ScanAutorunPage::OnCommand(int controlId, int code, HWND) {
    // Only clicks are acted on; other notifications from the same controls fall through.
    if (code != BN_CLICKED) return;
    if (controlId == id::kCheckBox7) CheckBox7Click();
    if (controlId == id::kButton1) scan_autorun1Button1Click();
}

void ScanAutorunPage::CheckBox7Click() {
    // "Only Search" greys the action boxes but leaves their states alone.
    const bool enable = !ui::IsChecked(Item(id::kCheckBox7));
    // The Prevent box is greyed along with the four action boxes, and a greyed box keeps its
    // check, so its state still reaches the scan.
    for (const int box : {id::kCheckBox1, id::kCheckBox2, id::kCheckBox3, id::kCheckBox4,
                          id::kCheckBox5})
        ::EnableWindow(Item(box), enable);
}

void ScanAutorunPage::scan_autorun1Button1Click() {
    const auto on = [this](int box) { return ui::IsChecked(Item(box)); };
    // Lines reach both the page's list and state.eventLog through this wrapper, a local that ends
    // with this one scan.
    LoggedEventList logged(&events_, services_.state.eventLog);
    // The order must match AutorunScan: the folder box as protect, then Only Search, then boxes 1
    // to 4 as delete Autorun.inf, delete linked, back up Autorun.inf and back up linked.
    scan_(services_.system, services_.state, on(id::kCheckBox5), on(id::kCheckBox7),
          on(id::kCheckBox1), on(id::kCheckBox2), on(id::kCheckBox3), on(id::kCheckBox4), &logged);
}

} // namespace rs::autorun
