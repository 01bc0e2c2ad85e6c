#include "protect/ui/lock_page.h"

#include <optional>
#include <string>

#include "ui/accessibility.h"
#include "ui/dpi.h"

#include "policy/ui/policy_marks.h"
#include "core/settings.h"
#include "events/events.h"
#include "policy/policy.h"
#include "protect/lock.h"

namespace rs::protect {

using ui::ControlKind;
namespace id = lockpage;

void LockPage::CreateControls() {
    ui::SetDesignFont(
        Add({.kind = ControlKind::Label, .id = id::kLabel1,
             .text = "Lock Autorun.inf File ( And 1 Linked File ) For Prevent Editing Them",
             .x = 16, .y = 10, .width = 680, .height = 22}), services_.theme.Title());
    Add({.kind = ControlKind::Label, .text = "It Will Delete Existing Autorun.inf And Linked File",
         .x = 24, .y = 42, .width = 500, .height = 14});
    // A box whose option Group Policy fixes shows the fixed state, disabled,
    // with the words in its tip. Its caption stands beside it in a label of
    // the page's own colour, with the words after it: a disabled box draws
    // its caption in the grey text colour, which is hard to read on the
    // page's background.
    const struct {
        int box;
        const char* caption;
        const char* setting;
        int y;
    } boxes[] = {{id::kCheckBox2, "Lock Lin&ked File In Autorun.inf", kSettingLockLinked, 70},
                 {id::kCheckBox1, "&Continue Locking When System Start", kSettingLock, 92}};
    for (const auto& row : boxes) {
        const std::optional<bool> fixed = FixedValue(services_.state.policy, row.setting);
        const HWND box = Add({.kind = ControlKind::CheckBox, .id = row.box, .text = row.caption,
                              .x = 24, .y = row.y, .width = fixed ? 16 : 320, .height = 18});
        if (!fixed) continue;
        ui::SetChecked(box, *fixed);
        ui::MarkSetByAdministrator(box);
        const std::string beside = ui::WithoutAccessKey(row.caption) + "   (" + kSetByAdministrator + ")";
        Add({.kind = ControlKind::Label, .text = beside.c_str(), .x = 42, .y = row.y + 2, .width = 600, .height = 14});
    }
    Add({.kind = ControlKind::Button, .id = id::kButton1, .text = "&Lock ", .x = 24, .y = 122,
         .width = 110, .height = 28});
    Add({.kind = ControlKind::Button, .id = id::kButton2, .text = "&UnLock", .x = 146, .y = 122,
         .width = 110, .height = 28});
    Add({.kind = ControlKind::Label, .text = "Actions :", .x = 24, .y = 164, .width = 200,
         .height = 14});
    events_.Attach(Add({.kind = ControlKind::ListBox, .id = id::kListBox1, .x = 24, .y = 180,
                        .width = 672, .height = 238}));
}

void LockPage::SyncButton() { ::EnableWindow(Item(id::kButton1), services_.state.lockButtonEnabled); }

void LockPage::OnCommand(int controlId, int code, HWND) {
    if (code != BN_CLICKED) return;
    if (controlId == id::kButton1) Frame51Button1Click();
    if (controlId == id::kButton2) Frame51Button2Click();
}

void LockPage::Frame51Button1Click() {
    struct Resync { // the button follows the state even when the settings write throws
        LockPage* self;
        ~Resync() { self->SyncButton(); }
    } resync{this};
    LoggedEventList events(&events_, services_.state.eventLog);
    LockCommand(services_.system, services_.state,
                {.lockLinked = ui::IsChecked(Item(id::kCheckBox2)),
                 .continueAtStart = ui::IsChecked(Item(id::kCheckBox1))},
                &events);
}

void LockPage::Frame51Button2Click() {
    LoggedEventList events(&events_, services_.state.eventLog);
    UnlockCommand(services_.system, services_.state, &events);
    SyncButton();
}

} // namespace rs::protect
