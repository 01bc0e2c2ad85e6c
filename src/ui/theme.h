// The colours of every window of the program, from core/palette.h: the
// program's own look, or the system's colours while high contrast is on
// (SPI_GETHIGHCONTRAST). The palette is read at start and again on
// WM_SYSCOLORCHANGE and WM_SETTINGCHANGE, after which every window of the
// program repaints in the new colours.
#pragma once

#include <windows.h>
#include <commctrl.h>

#include "core/palette.h"

namespace rs::ui {

const Palette& CurrentPalette();
COLORREF ColourOf(Paint paint);
// One solid brush per paint and colour, kept for the whole run, so that a
// window class's background can be told by its brush and moved on to the
// next palette's.
HBRUSH BrushOf(Paint paint);

// Reads the high-contrast flag and the system colours; true when the
// palette is another than before.
bool RefreshPalette();
// The top-level window `top` got WM_SYSCOLORCHANGE or WM_SETTINGCHANGE:
// the palette is read again and, where it changed, the class background of
// every window of the program moves on. Windows tells every top-level
// window, so each repaints itself alone, at once and whole (its frame and
// every child), before the message returns: once for each new palette, and
// on each change of the system colours (`colours`), which its controls draw
// in and which its common controls in sight are told of first. Its
// controls in sight drop or take back their visual style only when the mode
// changed since it last followed. What is hidden follows as it is shown
// (FollowSystemLook).
void OnSystemColoursChanged(HWND top, bool colours);

// Called for a window as it is shown (a top-level window, a page, a tab of
// the ribbon): under high contrast the controls below `top` that draw with
// a visual style (all but labels and the program's own windows) drop it,
// as Windows' own high contrast does, so that they draw in the system
// colours, and when it ends they take it back; a control already following
// the mode is left alone. A common control below it that has not heard of
// the system's latest colours is told of them.
void FollowSystemLook(HWND top);

// The program's own windows (ui::Window), told as they are made and
// destroyed: their classes are the ones whose backgrounds are the palette's
// brushes, so a new palette looks at them alone.
void OwnWindowMade(HWND window);
void OwnWindowGone(HWND window);

// A disabled push button, check box or radio button is drawn here rather
// than in the system's grey, which does not read on the page colour: its
// ground is the parent's control colour (`ground`), its text a disabled
// colour that reads there. Answers NM_CUSTOMDRAW; false leaves the control
// to draw itself.
bool CustomDrawButton(const NMCUSTOMDRAW& draw, HBRUSH ground, LRESULT& result);

} // namespace rs::ui
