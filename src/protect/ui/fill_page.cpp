/*
 * Lays out the free-space filler page and turns a click on its button into one FillFreeSpace call,
 * using the selected drive and the typed file name. The click handler reads the drop-down list and
 * the edit back by their ids, so it depends on the controls that CreateControls adds.
 */
#include "protect/ui/fill_page.h"
#include "ui/dpi.h"

#include "protect/filler.h"

namespace rs::protect {

using ui::ControlKind;
namespace id = fillpage;

void FillPage::CreateControls() {
    ui::SetDesignFont(
        Add({.kind = ControlKind::Label, .id = id::kLabel1,
             .text = "Fill up your drive space and prevent creating new file (such as : "
                     "autorun.inf ) ",
             .x = 16, .y = 10, .width = 688, .height = 44}), services_.theme.Title());
    Add({.kind = ControlKind::Label, .text = "Select drive and filename then click fill free space",
         .x = 24, .y = 62, .width = 500, .height = 14});
    Add({.kind = ControlKind::AccelLabel, .text = "Drive &name : ", .x = 24, .y = 94, .width = 80,
         .height = 14});
    ui::AddComboItems(Add({.kind = ControlKind::DropDownList, .id = id::kDrivefillname, .x = 110,
                           .y = 90, .width = 60, .height = 21}),
                      ui::DriveLetterItems());
    Add({.kind = ControlKind::AccelLabel, .text = "&File Name : ", .x = 24, .y = 126, .width = 80,
         .height = 14});
    // The edit starts filled in, so a click without typing uses File_Temporary.tmp as the file
    // name.
    Add({.kind = ControlKind::Edit, .id = id::kEdit1, .text = "File_Temporary.tmp", .x = 110,
         .y = 122, .width = 300, .height = 21});
    Add({.kind = ControlKind::Button, .id = id::kButton1, .text = "Fill free s&pace", .x = 110,
         .y = 158, .width = 140, .height = 28});
}

void FillPage::OnCommand(int controlId, int code, HWND) {
    // Only a click on the fill button does anything; every other control and notification is
    // ignored.
    if (controlId == id::kButton1 && code == BN_CLICKED) prevent_fill1Button1Click();
}

void FillPage::prevent_fill1Button1Click() {
    // The drive as a number: the letter's code minus 64; none selected, 0.
    const std::string letter = ui::TextOf(Item(id::kDrivefillname));
    // "E" (code 69) gives 5, which FillFreeSpace turns back into 'E'. The 0 for an empty selection
    // fails its 1 to 26 check, so nothing is launched.
    const int driveNumber = letter.empty() ? 0 : static_cast<unsigned char>(letter[0]) - 64;
    FillFreeSpace(services_.system, driveNumber, ui::TextOf(Item(id::kEdit1)));
}

} // namespace rs::protect
