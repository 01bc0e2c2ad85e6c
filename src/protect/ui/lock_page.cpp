#include "protect/ui/lock_page.h"
#include "ui/dpi.h"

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
    Add({.kind = ControlKind::CheckBox, .id = id::kCheckBox2,
         .text = "Lock Linked File In Autorun.inf", .x = 24, .y = 70, .width = 320, .height = 18});
    Add({.kind = ControlKind::CheckBox, .id = id::kCheckBox1,
         .text = "Continue Locking When System Start", .x = 24, .y = 92, .width = 320,
         .height = 18});
    Add({.kind = ControlKind::Button, .id = id::kButton1, .text = "Lock ", .x = 24, .y = 122,
         .width = 110, .height = 28});
    Add({.kind = ControlKind::Button, .id = id::kButton2, .text = "UnLock", .x = 146, .y = 122,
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
    LockCommand(services_.system, services_.state,
                {.lockLinked = ui::IsChecked(Item(id::kCheckBox2)),
                 .continueAtStart = ui::IsChecked(Item(id::kCheckBox1))},
                &events_);
}

void LockPage::Frame51Button2Click() {
    UnlockCommand(services_.system, services_.state, &events_);
    SyncButton();
}

} // namespace rs::protect
