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
    static const DpiFunctions functions;
    return functions;
}

constexpr const wchar_t* kPropX = L"rs.x";
constexpr const wchar_t* kPropY = L"rs.y";
constexpr const wchar_t* kPropW = L"rs.w";
constexpr const wchar_t* kPropH = L"rs.h";
constexpr const wchar_t* kPropPlaced = L"rs.placed";
constexpr const wchar_t* kPropFont = L"rs.font";
constexpr const wchar_t* kPropDpi = L"rs.dpi";

using SpecKey = std::tuple<int, int, bool, bool, std::string>;
SpecKey KeyOf(const FontSpec& spec) {
    return {spec.pixels, spec.weight, spec.italic, spec.underline, spec.face ? spec.face : ""};
}

// The fonts of the process: designer fonts with their specs, and the real
// fonts made from them per DPI. Touched on the user-interface thread only.
struct FontCache {
    std::map<SpecKey, HFONT> designs;
    std::map<HFONT, FontSpec> specs;
    std::map<std::pair<HFONT, int>, HFONT> scaled;
};
FontCache& Cache() {
    static FontCache cache;
    return cache;
}

HFONT MakeTahoma(const FontSpec& spec, int dpi) {
    return ::CreateFontW(-ScaleToDpi(spec.pixels, dpi), 0, 0, 0, spec.weight, spec.italic,
                         spec.underline, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                         CLIP_DEFAULT_PRECIS, CLEARTYPE_QUALITY, DEFAULT_PITCH | FF_SWISS,
                         win32::Wide(spec.face ? spec.face : "Tahoma").c_str());
}

void SetIntProp(HWND window, const wchar_t* name, int value) {
    ::SetPropW(window, name, reinterpret_cast<HANDLE>(static_cast<INT_PTR>(value)));
}
int IntProp(HWND window, const wchar_t* name) {
    return static_cast<int>(reinterpret_cast<INT_PTR>(::GetPropW(window, name)));
}

void Place(HWND child, int dpi) {
    const DesignRect r = ScaleRect({IntProp(child, kPropX), IntProp(child, kPropY),
                                    IntProp(child, kPropW), IntProp(child, kPropH)},
                                   dpi);
    ::SetWindowPos(child, nullptr, r.x, r.y, r.width, r.height,
                   SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOOWNERZORDER);
}

BOOL CALLBACK RelayoutChild(HWND child, LPARAM data) {
    const int dpi = static_cast<int>(data);
    if (::GetPropW(child, kPropPlaced)) Place(child, dpi);
    if (const HANDLE design = ::GetPropW(child, kPropFont))
        ::SendMessageW(child, WM_SETFONT, reinterpret_cast<WPARAM>(ScaledFont(static_cast<HFONT>(design), dpi)),
                       TRUE);
    ::SendMessageW(child, kDpiRelaid, static_cast<WPARAM>(dpi), 0);
    return TRUE;
}

} // namespace

int SystemDpi() {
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
    if (window)
        if (const HWND root = ::GetAncestor(window, GA_ROOT))
            if (const int told = IntProp(root, kPropDpi); told > 0) return told;
    if (window && Functions().forWindow) {
        const UINT dpi = Functions().forWindow(window);
        if (dpi > 0) return static_cast<int>(dpi);
    }
    return SystemDpi();
}

int MetricAt(int metric, int dpi) {
    if (Functions().metrics) return Functions().metrics(metric, static_cast<UINT>(dpi));
    return ::MulDiv(::GetSystemMetrics(metric), dpi, SystemDpi());
}

HFONT DesignFont(const FontSpec& spec) {
    FontCache& cache = Cache();
    const auto found = cache.designs.find(KeyOf(spec));
    if (found != cache.designs.end()) return found->second;
    const HFONT font = MakeTahoma(spec, kDesignDpi);
    cache.designs[KeyOf(spec)] = font;
    cache.specs[font] = spec;
    return font;
}

HFONT ScaledFont(HFONT design, int dpi) {
    FontCache& cache = Cache();
    const auto spec = cache.specs.find(design);
    if (spec == cache.specs.end() || dpi == kDesignDpi) return design;
    const auto key = std::make_pair(design, dpi);
    const auto found = cache.scaled.find(key);
    if (found != cache.scaled.end()) return found->second;
    const HFONT font = MakeTahoma(spec->second, dpi);
    cache.scaled[key] = font;
    return font;
}

void SetDesignFont(HWND control, HFONT design) {
    if (!control || !design) return;
    ::SetPropW(control, kPropFont, design);
    ::SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(ScaledFont(design, WindowDpi(control))), FALSE);
}

void PlaceChild(HWND child, const DesignRect& rect) {
    if (!child) return;
    SetIntProp(child, kPropX, rect.x);
    SetIntProp(child, kPropY, rect.y);
    SetIntProp(child, kPropW, rect.width);
    SetIntProp(child, kPropH, rect.height);
    SetIntProp(child, kPropPlaced, 1);
    Place(child, WindowDpi(child));
}

void SetWindowDpi(HWND top, int dpi) { SetIntProp(top, kPropDpi, dpi); }

void RelayoutTree(HWND top, int dpi) {
    ::EnumChildWindows(top, &RelayoutChild, static_cast<LPARAM>(dpi));
}

} // namespace rs::ui
