/*
 * Lays out the drive protection page and sends each of its four buttons to the matching protection
 * command, with a logged event list over the page's list box. The two sweeping buttons choose
 * their drives themselves. The other two pass the combo box's text as it stands, and those
 * commands act only when it is a single letter.
 */
#include "protect/ui/protect_page.h"
#include "ui/dpi.h"

#include "events/events.h"

#include "protect/protection.h"

namespace rs::protect {

using ui::ControlKind;
namespace id = protectpage;

void ProtectPage::CreateControls() {
    ui::SetDesignFont(Add({.kind = ControlKind::Label, .id = id::kLabel1,
                        .text = "Protect Drive  By Creating Unremovable Autorun.inf Folder",
                        .x = 16, .y = 10, .width = 660, .height = 22}), services_.theme.Title());
    Add({.kind = ControlKind::Button, .id = id::kButton1, .text = "Protect All &Removable Drive",
         .x = 24, .y = 48, .width = 210, .height = 30});
    Add({.kind = ControlKind::Button, .id = id::kButton2, .text = "Protect All &Drive", .x = 246,
         .y = 48, .width = 210, .height = 30});
    Add({.kind = ControlKind::Separator, .x = 24, .y = 94, .width = 668, .height = 2});
    // The combo is editable and starts at "C", so its text can be anything the user types.
    // ProtectSelectedDrive and RemoveProtection turn away anything that is not one letter.
    const HWND combo = Add({.kind = ControlKind::DropDownEdit, .id = id::kComboBox1, .x = 24,
                            .y = 110, .width = 60, .height = 21});
    ui::AddComboItems(combo, ui::DriveLetterItems());
    ui::SetText(combo, "C");
    Add({.kind = ControlKind::Button, .id = id::kButton3, .text = "Protect &Select Drive",
         .x = 96, .y = 108, .width = 180, .height = 26});
    Add({.kind = ControlKind::Button, .id = id::kButton4, .text = "Remove Pro&tection",
         .x = 288, .y = 108, .width = 180, .height = 26});
    events_.Attach(Add({.kind = ControlKind::ListBox, .id = id::kListBox1, .x = 24, .y = 150,
                        .width = 668, .height = 288}));
}

void ProtectPage::OnCommand(int controlId, int code, HWND) {
    if (code != BN_CLICKED) return;
    // The lines each command writes go both to the page's list box and to the state's event log.
    LoggedEventList logged(&events_, services_.state.eventLog);
    switch (controlId) {
    case id::kButton1: ProtectRemovableDrives(services_.system, &logged); break;
    case id::kButton2: ProtectAllDrives(services_.system, &logged); break;
    case id::kButton3:
        ProtectSelectedDrive(services_.system, ui::TextOf(Item(id::kComboBox1)), &logged);
        break;
    case id::kButton4:
        RemoveProtection(services_.system, ui::TextOf(Item(id::kComboBox1)), &logged);
        break;
    default: break;
    }
}

} // namespace rs::protect
