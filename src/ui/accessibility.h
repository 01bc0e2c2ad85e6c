// Keyboard order and names for assistive technology.
#pragma once

#include <windows.h>

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace rs::ui {

// The controls Tab stops at inside `top`, in the order Tab visits them: the
// dialog manager's order (children in creation order, inside every control
// parent, visible and enabled, with WS_TABSTOP; a radio group stops at its
// checked button), with the windows of `last` moved to the end in the
// order given.
std::vector<HWND> TabStops(HWND top, std::span<const HWND> last);
// The stop after (or, `back`, before) the one holding the focus, round the
// window; null when there is none.
HWND NextTabStop(HWND top, HWND focus, bool back, std::span<const HWND> last);
// Moves the focus there as the dialog manager does (an edit's text selected).
void FocusTabStop(HWND stop);

// Makes `label` (a static) the name of the control created right after it
// without showing it: Windows names an edit, list or combo box by the
// static just before it in the Z order, hidden or not. Returns `label`.
HWND HideAsName(HWND label);

// A caption as a label without access keys (SS_NOPREFIX) shows it: each
// "&" that marks an access key dropped, "&&" kept as one "&".
std::string WithoutAccessKey(std::string_view caption);
// The access key of a caption, in upper case; 0 when it has none.
char AccessKeyOf(std::string_view caption);

} // namespace rs::ui
