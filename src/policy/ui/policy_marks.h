// How a control shows an option that Group Policy fixes: in its fixed
// state, disabled, with "Set by your administrator" in its tip (and, where
// a page has the room, in a label beside it).
#pragma once

#include <windows.h>

namespace rs::ui {

// Disables `control` and gives it the tip kSetByAdministrator. The tip is
// the parent's tool for the control's rectangle: a disabled control gets
// no mouse messages of its own, its parent gets them. The tooltip window is
// owned by the parent's top-level window and goes with it.
void MarkSetByAdministrator(HWND control);

} // namespace rs::ui
