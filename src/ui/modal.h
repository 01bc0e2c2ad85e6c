// The classic modal loop for the program's own windows (the alert and the
// picker), on the user-interface thread.
#pragma once

#include <windows.h>

namespace rs::ui {

// Disables the window's owner, shows the window with the focus on `focus`
// and runs messages (timers included, so the monitor ticks on) until
// `open` turns false or WM_QUIT arrives, which is posted again for the
// program's own loop. The owner is enabled again before the window hides,
// so the focus goes back to it. The window's close handling sets `open`
// to false and posts any message to wake the loop.
// With `activate` false the window comes up on top without taking the
// keyboard from the window the user is typing in, and no focus is set.
void RunModal(HWND window, HWND focus, const bool& open, bool activate = true);

} // namespace rs::ui
