/*
 * Keeps windows sharp at each monitor's scale. DesignFont and ScaledFont cache fonts per spec and
 * per DPI in one process-wide table; a Layout, reached through a property of its top-level window,
 * records each child's designer rectangle and font as PlaceChild and SetDesignFont set them, and
 * RelayoutTree replays those records at a new DPI and sends kDpiRelaid to every descendant.
 * WindowDpi prefers the DPI SetWindowDpi recorded, then the system's per-window answer, then the
 * start-up DPI. A child placed before its top-level window's Layout is attached is not remembered.
 */
#include "ui/dpi.h"

#include <map>
#include <string>
#include <tuple>

#include "platform/win32/wide.h"

namespace rs::ui {

namespace {

// Per-monitor DPI functions, where the system has them (Windows 10 1607 and
// later, and Wine); looked up once.
using GetDpiForWindowFn = UINT(WINAPI*)(HWND);
using GetSystemMetricsForDpiFn = int(WINAPI*)(int, UINT);

// Looked up by name at run time, so the program still starts where user32 lacks them; each pointer
// then stays null and callers fall back.
struct DpiFunctions {
    GetDpiForWindowFn forWindow = nullptr;
    GetSystemMetricsForDpiFn metrics = nullptr;
    DpiFunctions() {
        if (const HMODULE user = ::GetModuleHandleW(L"user32.dll")) {
            forWindow = reinterpret_cast<GetDpiForWindowFn>(
                reinterpret_cast<void*>(::GetProcAddress(user, "GetDpiForWindow")));
            metrics = reinterpret_cast<GetSystemMetricsForDpiFn>(
                reinterpret_cast<void*>(::GetProcAddress(user, "GetSystemMetricsForDpi")));
        }
    }
};
const DpiFunctions& Functions() {
    // A function-local static: built once, on first use.
    static const DpiFunctions functions;
    return functions;
}

// The one property of a top-level window: its Layout.
constexpr const wchar_t* kLayoutProp = L"rs.layout";

using SpecKey = std::tuple<int, int, bool, bool, std::string>;
// The face is keyed by its characters rather than its pointer, and a null face by the empty
// string.
SpecKey KeyOf(const FontSpec& spec) {
    return {spec.pixels, spec.weight, spec.italic, spec.underline, spec.face ? spec.face : ""};
}

// The fonts of the process: designer fonts with their specs, and the real
// fonts made from them per DPI. Touched on the user-interface thread only.
struct FontCache {
    // designs maps spec to designer font; specs maps back, so ScaledFont can make a designer font
    // at another DPI; scaled holds one real font per designer font and DPI.
    std::map<SpecKey, HFONT> designs;
    std::map<HFONT, FontSpec> specs;
    std::map<std::pair<HFONT, int>, HFONT> scaled;
};
FontCache& Cache() {
    static FontCache cache;
    return cache;
}

HFONT MakeTahoma(const FontSpec& spec, int dpi) {
    // A negative height selects by character height in pixels; a 16-pixel spec at 144 DPI asks for
    // 24.
    return ::CreateFontW(-ScaleToDpi(spec.pixels, dpi), 0, 0, 0, spec.weight, spec.italic,
                         spec.underline, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                         CLIP_DEFAULT_PRECIS, CLEARTYPE_QUALITY, DEFAULT_PITCH | FF_SWISS,
                         win32::Wide(spec.face ? spec.face : "Tahoma").c_str());
}

void Place(HWND child, const DesignRect& rect, int dpi) {
    // SWP_NOZORDER keeps the creation order, on which the Tab order and label naming depend.
    const DesignRect r = ScaleRect(rect, dpi);
    ::SetWindowPos(child, nullptr, r.x, r.y, r.width, r.height,
                   SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOOWNERZORDER);
}

} // namespace

void Layout::Attach(HWND top) {
    Detach();
    // Detaching first keeps one Layout on one window; if SetPropW fails, top_ stays null and the
    // window has no layout.
    if (top && ::SetPropW(top, kLayoutProp, this)) top_ = top;
}

void Layout::Detach() {
    // The property is removed only while it still points here, so a Layout attached since by
    // another object is left alone.
    if (top_ && ::GetPropW(top_, kLayoutProp) == this) ::RemovePropW(top_, kLayoutProp);
    top_ = nullptr;
    dpi_ = 0;
    children_.clear();
}

Layout* Layout::Of(HWND window) {
    // GA_ROOT gives the top-level window, so every descendant finds the same Layout.
    const HWND root = window ? ::GetAncestor(window, GA_ROOT) : nullptr;
    return root ? static_cast<Layout*>(::GetPropW(root, kLayoutProp)) : nullptr;
}

Layout::Child& Layout::Entry(HWND window) {
    for (Child& child : children_)
        if (child.window == window) return child;
    // A window seen for the first time gets an entry with nothing placed and no font.
    return children_.emplace_back(Child{.window = window});
}

const Layout::Child* Layout::Find(HWND window) const {
    for (const Child& child : children_)
        if (child.window == window) return &child;
    return nullptr;
}

int SystemDpi() {
    // Read once; a later change of the primary monitor's scale is not seen here, and a value of 0
    // or less falls back to kDesignDpi.
    static const int dpi = [] {
        const HDC screen = ::GetDC(nullptr);
        const int value = ::GetDeviceCaps(screen, LOGPIXELSY);
        ::ReleaseDC(nullptr, screen);
        return value > 0 ? value : kDesignDpi;
    }();
    return dpi;
}

int WindowDpi(HWND window) {
    // A top-level window that was told of a change of scale keeps it, so
    // that everything it lays out or draws agrees with its controls.
    if (const Layout* layout = Layout::Of(window); layout && layout->Dpi() > 0) return layout->Dpi();
    // A null window, or an answer of 0 from GetDpiForWindow, falls through to the system DPI.
    if (window && Functions().forWindow) {
        const UINT dpi = Functions().forWindow(window);
        if (dpi > 0) return static_cast<int>(dpi);
    }
    return SystemDpi();
}

int MetricAt(int metric, int dpi) {
    if (Functions().metrics) return Functions().metrics(metric, static_cast<UINT>(dpi));
    // Without GetSystemMetricsForDpi the metric is scaled linearly: 20 at a system DPI of 96,
    // asked at 144, gives 30.
    return ::MulDiv(::GetSystemMetrics(metric), dpi, SystemDpi());
}

HFONT DesignFont(const FontSpec& spec) {
    FontCache& cache = Cache();
    const auto found = cache.designs.find(KeyOf(spec));
    if (found != cache.designs.end()) return found->second;
    // Made at kDesignDpi, so text measured in it comes out in designer units; the reverse entry
    // lets ScaledFont rebuild it later.
    const HFONT font = MakeTahoma(spec, kDesignDpi);
    cache.designs[KeyOf(spec)] = font;
    cache.specs[font] = spec;
    return font;
}

HFONT ScaledFont(HFONT design, int dpi) {
    FontCache& cache = Cache();
    const auto spec = cache.specs.find(design);
    // A font DesignFont did not make, or a request at the design DPI, returns the font itself.
    if (spec == cache.specs.end() || dpi == kDesignDpi) return design;
    const auto key = std::make_pair(design, dpi);
    const auto found = cache.scaled.find(key);
    if (found != cache.scaled.end()) return found->second;
    const HFONT font = MakeTahoma(spec->second, dpi);
    cache.scaled[key] = font;
    return font;
}

void Layout::RememberPlace(HWND child, const DesignRect& rect) {
    Child& entry = Entry(child);
    entry.placed = true;
    entry.rect = rect;
}

void Layout::RememberFont(HWND control, HFONT design) { Entry(control).design = design; }

void Layout::Relayout(HWND top, int dpi) {
    // Entries of destroyed windows are dropped first, so the table does not keep them.
    std::erase_if(children_, [](const Child& child) { return !::IsWindow(child.window); });
    struct Walk {
        const Layout* layout;
        int dpi;
    } walk{this, dpi};
    ::EnumChildWindows(
        top,
        [](HWND child, LPARAM data) -> BOOL {
            // EnumChildWindows visits every descendant, nested ones too, and returns before
            // Relayout does, so the Walk on this frame outlives it.
            const Walk& w = *reinterpret_cast<const Walk*>(data);
            w.layout->RelayoutOne(child, w.dpi);
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&walk));
}

void Layout::RelayoutOne(HWND child, int dpi) const {
    // A copy: what the child does when it is moved may add to the table.
    if (const Child* found = Find(child)) {
        const Child entry = *found;
        if (entry.placed) Place(child, entry.rect, dpi);
        // TRUE asks the control to redraw in its new font, unlike the FALSE at creation.
        if (entry.design)
            ::SendMessageW(child, WM_SETFONT, reinterpret_cast<WPARAM>(ScaledFont(entry.design, dpi)), TRUE);
    }
    ::SendMessageW(child, kDpiRelaid, static_cast<WPARAM>(dpi), 0);
}

void SetDesignFont(HWND control, HFONT design) {
    if (!control || !design) return;
    // Only a control under a top-level window with a Layout is remembered; the font is set either
    // way.
    if (Layout* layout = Layout::Of(control)) layout->RememberFont(control, design);
    ::SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(ScaledFont(design, WindowDpi(control))), FALSE);
}

void PlaceChild(HWND child, const DesignRect& rect) {
    if (!child) return;
    if (Layout* layout = Layout::Of(child)) layout->RememberPlace(child, rect);
    // WindowDpi may be the DPI recorded for the top-level window, so a child made after a change
    // of scale is placed at the new scale.
    Place(child, rect, WindowDpi(child));
}

void SetWindowDpi(HWND top, int dpi) {
    // Without a Layout nothing is recorded, and WindowDpi keeps asking the system.
    if (Layout* layout = Layout::Of(top)) layout->SetDpi(dpi);
}

void RelayoutTree(HWND top, int dpi) {
    if (Layout* layout = Layout::Of(top)) {
        // Relayout also sends kDpiRelaid to each descendant, remembered or not.
        layout->Relayout(top, dpi);
        return;
    }
    // Nothing remembered: each descendant still hears of the new scale.
    ::EnumChildWindows(
        top,
        [](HWND child, LPARAM data) -> BOOL {
            ::SendMessageW(child, kDpiRelaid, static_cast<WPARAM>(data), 0);
            return TRUE;
        },
        static_cast<LPARAM>(dpi));
}

} // namespace rs::ui
