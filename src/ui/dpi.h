// Sharp at every scale. Windows are laid out in the designer's units (96
// DPI) and placed at the DPI of the monitor they stand on: the layout of a
// top-level window, which that window owns, keeps each child's designer
// rectangle and designer font, so that a move to a monitor of another
// scale places and sizes everything again (RelayoutTree).
//
// Fonts are named by designer fonts: an HFONT made by DesignFont stands for
// its height and weight at 96 DPI; ScaledFont gives the real font for a
// DPI. Both are cached for the life of the process and never freed.
#pragma once

#include <windows.h>

#include <vector>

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
    // The face; where a machine lacks it, the system gives the nearest it
    // has, and layouts that measure text measure that one.
    const char* face = "Tahoma";
};
// The designer font for a spec (Tahoma); the same spec gives the same font.
HFONT DesignFont(const FontSpec& spec);
// The real font for a designer font at `dpi`. A font DesignFont did not
// make is returned as it is.
HFONT ScaledFont(HFONT design, int dpi);
// Sets a control's font from a designer font, at the control's DPI, and
// remembers the designer font for a later change of scale.
void SetDesignFont(HWND control, HFONT design);

// The designer layout of one top-level window: the DPI it was last told of
// and, for each descendant placed or given a designer font, that rectangle
// and font. Owned by the window's object (ui::Window attaches its own to
// each top-level window it makes, from WM_NCCREATE to WM_NCDESTROY); the
// window reaches it through one property, which Detach removes. The free
// functions below find a window's layout through its top-level window; a
// window with none is placed and given its font at its DPI, and nothing is
// remembered. User-interface thread only.
class Layout {
public:
    Layout() = default;
    ~Layout() { Detach(); }
    Layout(const Layout&) = delete;
    Layout& operator=(const Layout&) = delete;

    void Attach(HWND top);
    void Detach();
    // The layout of `window`'s top-level window, or null.
    static Layout* Of(HWND window);

    void RememberPlace(HWND child, const DesignRect& rect);
    void RememberFont(HWND control, HFONT design);
    int Dpi() const { return dpi_; }
    void SetDpi(int dpi) { dpi_ = dpi; }
    // Places and gives its font again, at `dpi`, each descendant of `top`
    // it remembers, forgetting those destroyed since.
    void Relayout(HWND top, int dpi);

private:
    struct Child {
        HWND window = nullptr;
        bool placed = false;
        DesignRect rect{};
        HFONT design = nullptr;
    };
    Child& Entry(HWND window);
    const Child* Find(HWND window) const;
    void RelayoutOne(HWND child, int dpi) const;

    HWND top_ = nullptr;
    int dpi_ = 0; // 0 until a change of scale is recorded
    std::vector<Child> children_;
};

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
