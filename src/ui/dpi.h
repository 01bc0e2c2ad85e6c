// Sharp at every scale. Windows are laid out in the designer's units (96
// DPI) and placed at the DPI of the monitor they stand on: each child
// control keeps its designer rectangle (in window properties) and its
// designer font, so that a move to a monitor of another scale places and
// sizes everything again (RelayoutTree).
//
// Fonts are named by designer fonts: an HFONT made by DesignFont stands for
// its height and weight at 96 DPI; ScaledFont gives the real font for a
// DPI. Both are cached for the life of the process and never freed.
#pragma once

#include <windows.h>

#include "core/dpi_scale.h"

namespace rs::ui {

// The DPI of the monitor a window stands on (its top-level window's), or
// the system's where the system cannot tell per window.
int WindowDpi(HWND window);
// The DPI of the primary monitor at start-up.
int SystemDpi();
// A metric of the system (GetSystemMetrics) at `dpi`.
int MetricAt(int metric, int dpi);

struct FontSpec {
    int pixels = 11; // the cell height at 96 DPI
    int weight = FW_NORMAL;
    bool italic = false;
    bool underline = false;
};
// The designer font for a spec (Tahoma); the same spec gives the same font.
HFONT DesignFont(const FontSpec& spec);
// The real font for a designer font at `dpi`. A font DesignFont did not
// make is returned as it is.
HFONT ScaledFont(HFONT design, int dpi);
// Sets a control's font from a designer font, at the control's DPI, and
// remembers the designer font for a later change of scale.
void SetDesignFont(HWND control, HFONT design);

// Places a child window at its designer rectangle, scaled to its DPI, and
// remembers the rectangle.
void PlaceChild(HWND child, const DesignRect& rect);

// After a change of scale: every descendant with a designer rectangle or
// font is placed and given its font again at `dpi`, and each is sent
// kDpiRelaid so that windows that draw themselves can follow.
inline constexpr UINT kDpiRelaid = 0x8000 + 40; // WM_APP + 40; wParam: the DPI
// Records the DPI a top-level window was told of (WM_DPICHANGED); WindowDpi
// answers it for the window and everything in it from then on.
void SetWindowDpi(HWND top, int dpi);
void RelayoutTree(HWND top, int dpi);

} // namespace rs::ui
