#include "ui/theme.h"

#include <initializer_list>
#include <cwchar>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include <uxtheme.h>

#include "ui/dpi.h"

namespace rs::ui {

namespace {

Rgb FromColorRef(COLORREF colour) {
    return {GetRValue(colour), GetGValue(colour), GetBValue(colour)};
}

COLORREF ToColorRef(Rgb colour) { return RGB(colour.r, colour.g, colour.b); }

Rgb System(int index) { return FromColorRef(::GetSysColor(index)); }

bool HighContrastOn() {
    HIGHCONTRASTW contrast{};
    contrast.cbSize = sizeof(contrast);
    return ::SystemParametersInfoW(SPI_GETHIGHCONTRAST, sizeof(contrast), &contrast, 0) &&
           (contrast.dwFlags & HCF_HIGHCONTRASTON) != 0;
}

Palette ReadPalette() {
    SystemColours system;
    system.window = System(COLOR_WINDOW);
    system.windowText = System(COLOR_WINDOWTEXT);
    system.buttonFace = System(COLOR_BTNFACE);
    system.buttonText = System(COLOR_BTNTEXT);
    system.grayText = System(COLOR_GRAYTEXT);
    system.highlight = System(COLOR_HIGHLIGHT);
    system.highlightText = System(COLOR_HIGHLIGHTTEXT);
    system.hotLight = System(COLOR_HOTLIGHT);
    return ChoosePalette(HighContrastOn(), system);
}

struct State {
    bool read = false;
    Palette palette;
    // How many times the palette has changed in this run.
    std::size_t generation = 0;
    // (paint, colour) -> brush; never freed before the end of the run.
    std::map<std::pair<std::size_t, COLORREF>, HBRUSH> brushes;
    // The program's own windows, whose classes carry the palette's brushes.
    std::vector<HWND> own;
    // How many times a window of the program has heard WM_SYSCOLORCHANGE.
    std::size_t colourRound = 0;
};

State& TheState() {
    static State state;
    if (!state.read) {
        state.read = true;
        state.palette = ReadPalette();
    }
    return state;
}

HBRUSH BrushFor(State& state, Paint paint, COLORREF colour) {
    const auto key = std::pair{static_cast<std::size_t>(paint), colour};
    const auto found = state.brushes.find(key);
    if (found != state.brushes.end()) return found->second;
    const HBRUSH brush = ::CreateSolidBrush(colour);
    state.brushes.emplace(key, brush);
    return brush;
}

BOOL CALLBACK CollectWindow(HWND window, LPARAM list) {
    reinterpret_cast<std::vector<HWND>*>(list)->push_back(window);
    return TRUE;
}

// The windows of `parent`'s tree in sight, and the children of each (a
// hidden control of a page in sight among them); what lies below a hidden
// window follows as it is shown. Nothing is sent while the list is made.
void CollectInSight(HWND parent, std::vector<HWND>& out) {
    for (HWND child = ::GetWindow(parent, GW_CHILD); child; child = ::GetWindow(child, GW_HWNDNEXT)) {
        out.push_back(child);
        if (::IsWindowVisible(child)) CollectInSight(child, out);
    }
}

constexpr const wchar_t* kUnstyled = L"RsUnstyled";
// The colour round (State::colourRound) a common control last heard of.
constexpr const wchar_t* kHeardRound = L"RsHeardRound";
// The generation of the palette a top-level window last repainted in
// (none: the first, which it was made in).
constexpr const wchar_t* kPaintedIn = L"RsPaintedIn";

bool OfClass(HWND window, std::initializer_list<const wchar_t*> names) {
    wchar_t name[32] = {};
    if (!::GetClassNameW(window, name, 32)) return false;
    for (const wchar_t* one : names)
        if (::lstrcmpiW(name, one) == 0) return true;
    return false;
}

// The common controls keep colours of their own and must be told of the
// system's new ones by their parent (by their classes' names: "Sys...",
// "msctls_...", and the few others of comctl32); the plain controls and
// the program's own windows read them as they paint.
bool HearsOfColours(HWND window) {
    wchar_t name[32] = {};
    if (!::GetClassNameW(window, name, 32)) return false;
    return ::wcsncmp(name, L"Sys", 3) == 0 || ::wcsncmp(name, L"msctls_", 7) == 0 ||
           OfClass(window, {L"tooltips_class32", L"ToolbarWindow32", L"ReBarWindow32", L"ComboBoxEx32"});
}

// The controls that draw with a visual style: the plain controls but
// labels, and the common controls; not the program's own windows, which
// draw in the palette.
bool Styled(HWND window) {
    return HearsOfColours(window) ||
           OfClass(window, {L"Button", L"Edit", L"ComboBox", L"ListBox", L"ScrollBar"});
}

void FollowOne(HWND window, bool on) {
    const bool unstyled = ::GetPropW(window, kUnstyled) != nullptr;
    if (on && !unstyled) {
        ::SetWindowTheme(window, L" ", L" ");
        ::SetPropW(window, kUnstyled, reinterpret_cast<HANDLE>(1));
    } else if (!on && unstyled) {
        ::SetWindowTheme(window, nullptr, nullptr);
        ::RemovePropW(window, kUnstyled);
    }
}

// The top-level window `top` and the styled controls of its tree follow
// the mode; the top-level window only records it.
void Follow(HWND top, const std::vector<HWND>& tree, bool on) {
    if (on) ::SetPropW(top, kUnstyled, reinterpret_cast<HANDLE>(1));
    else ::RemovePropW(top, kUnstyled);
    for (const HWND child : tree)
        if (Styled(child)) FollowOne(child, on);
}

// Tells a common control of the system's new colours and marks the round.
void TellColours(State& state, HWND control) {
    ::SendMessageW(control, WM_SYSCOLORCHANGE, 0, 0);
    ::SetPropW(control, kHeardRound, reinterpret_cast<HANDLE>(state.colourRound));
}

// Each class whose background is a brush of a paint takes that paint's
// brush of the new palette. Only the program's own classes carry one, so
// their windows are all there is to look at, the hidden ones too.
void MoveClassBackgrounds(State& state) {
    std::map<HBRUSH, Paint> paintOf;
    for (const auto& [key, brush] : state.brushes) paintOf[brush] = static_cast<Paint>(key.first);
    for (const HWND window : state.own) {
        const auto background = reinterpret_cast<HBRUSH>(::GetClassLongPtrW(window, GCLP_HBRBACKGROUND));
        const auto found = paintOf.find(background);
        if (found == paintOf.end()) continue;
        const auto colour = ToColorRef(state.palette[found->second]);
        const HBRUSH next = BrushFor(state, found->second, colour);
        if (next != background)
            ::SetClassLongPtrW(window, GCLP_HBRBACKGROUND, reinterpret_cast<LONG_PTR>(next));
    }
}

} // namespace

void OwnWindowMade(HWND window) { TheState().own.push_back(window); }

void OwnWindowGone(HWND window) { std::erase(TheState().own, window); }

void FollowSystemLook(HWND top) {
    State& state = TheState();
    std::vector<HWND> tree;
    ::EnumChildWindows(top, &CollectWindow, reinterpret_cast<LPARAM>(&tree));
    Follow(top, tree, state.palette.highContrast);
    if (state.colourRound == 0) return;
    for (const HWND child : tree)
        if (HearsOfColours(child) &&
            reinterpret_cast<std::size_t>(::GetPropW(child, kHeardRound)) != state.colourRound)
            TellColours(state, child);
}

const Palette& CurrentPalette() { return TheState().palette; }

COLORREF ColourOf(Paint paint) { return ToColorRef(CurrentPalette()[paint]); }

HBRUSH BrushOf(Paint paint) {
    State& state = TheState();
    return BrushFor(state, paint, ToColorRef(state.palette[paint]));
}

bool RefreshPalette() {
    State& state = TheState();
    const Palette next = ReadPalette();
    if (next == state.palette) return false;
    state.palette = next;
    return true;
}

void OnSystemColoursChanged(HWND top, bool colours) {
    State& state = TheState();
    const bool changed = RefreshPalette();
    if (changed) ++state.generation;
    const bool highContrast = state.palette.highContrast;
    const bool restyle = (::GetPropW(top, kUnstyled) != nullptr) != highContrast;
    const auto paintedIn = reinterpret_cast<std::size_t>(::GetPropW(top, kPaintedIn));
    if (colours) ++state.colourRound;
    if (!colours && !restyle && paintedIn == state.generation) return;
    if (changed) MoveClassBackgrounds(state);
    // What is in sight follows now, from one walk of it; what is hidden
    // follows as it is shown (a page, a tab of the ribbon, a top-level
    // window: FollowSystemLook).
    std::vector<HWND> tree;
    if (colours || restyle) CollectInSight(top, tree);
    if (colours)
        for (const HWND child : tree)
            if (HearsOfColours(child)) TellColours(state, child);
    if (restyle) {
        std::vector<HWND> shown;
        for (const HWND child : tree)
            if (::IsWindowVisible(child)) shown.push_back(child);
        Follow(top, shown, highContrast);
    }
    ::SetPropW(top, kPaintedIn, reinterpret_cast<HANDLE>(state.generation));
    ::RedrawWindow(top, nullptr, nullptr,
                   RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN | RDW_UPDATENOW);
}

bool CustomDrawButton(const NMCUSTOMDRAW& draw, HBRUSH ground, LRESULT& result) {
    const HWND button = draw.hdr.hwndFrom;
    wchar_t className[16] = {};
    if (!::GetClassNameW(button, className, 16) || ::lstrcmpiW(className, L"Button") != 0)
        return false;
    if (::IsWindowEnabled(button)) return false;
    const LONG style = ::GetWindowLongW(button, GWL_STYLE);
    const LONG kind = style & BS_TYPEMASK;
    const bool push = kind == BS_PUSHBUTTON || kind == BS_DEFPUSHBUTTON;
    const bool check = kind == BS_CHECKBOX || kind == BS_AUTOCHECKBOX || kind == BS_3STATE ||
                       kind == BS_AUTO3STATE;
    const bool radio = kind == BS_RADIOBUTTON || kind == BS_AUTORADIOBUTTON;
    if (!push && !check && !radio) return false;
    // The control erases as it always does (a skip there skips its whole
    // paint under Wine); the drawing replaces its own at the paint stage.
    if (draw.dwDrawStage != CDDS_PREPAINT) return false;

    const HDC dc = draw.hdc;
    RECT rect = draw.rc;
    const int dpi = WindowDpi(button);
    Rgb groundColour = CurrentPalette()[Paint::Page];
    if (push) {
        ::DrawFrameControl(dc, &rect, DFC_BUTTON, DFCS_BUTTONPUSH | DFCS_INACTIVE);
        groundColour = FromColorRef(::GetSysColor(COLOR_BTNFACE));
        ::InflateRect(&rect, -ScaleToDpi(3, dpi), -ScaleToDpi(2, dpi));
    } else {
        LOGBRUSH brush{};
        if (ground && ::GetObjectW(ground, sizeof(brush), &brush) == sizeof(brush) &&
            brush.lbStyle == BS_SOLID)
            groundColour = FromColorRef(brush.lbColor);
        ::FillRect(dc, &rect, ground ? ground : BrushOf(Paint::Page));
        const int box = ScaleToDpi(13, dpi);
        RECT mark{rect.left, rect.top + (rect.bottom - rect.top - box) / 2, rect.left + box, 0};
        mark.bottom = mark.top + box;
        const LRESULT state = ::SendMessageW(button, BM_GETCHECK, 0, 0);
        UINT kindFlags = radio ? DFCS_BUTTONRADIO : DFCS_BUTTONCHECK;
        if (state != BST_UNCHECKED) kindFlags |= DFCS_CHECKED;
        ::DrawFrameControl(dc, &mark, DFC_BUTTON, kindFlags | DFCS_INACTIVE);
        rect.left = mark.right + ScaleToDpi(4, dpi);
    }
    const Palette& palette = CurrentPalette();
    const Rgb text = ReadableOn(groundColour, {palette[Paint::DisabledText], Rgb{72, 72, 72},
                                               Rgb{56, 56, 56}, palette[Paint::Text],
                                               Rgb{0, 0, 0}, Rgb{255, 255, 255}});
    const int length = ::GetWindowTextLengthW(button);
    std::wstring caption(static_cast<std::size_t>(length > 0 ? length : 0) + 1, L'\0');
    const int got = ::GetWindowTextW(button, caption.data(), length + 1);
    caption.resize(static_cast<std::size_t>(got > 0 ? got : 0));
    ::SetBkMode(dc, TRANSPARENT);
    ::SetTextColor(dc, ToColorRef(text));
    const auto font = reinterpret_cast<HFONT>(::SendMessageW(button, WM_GETFONT, 0, 0));
    const HGDIOBJ old = font ? ::SelectObject(dc, font) : nullptr;
    UINT format = (style & BS_MULTILINE) ? DT_WORDBREAK : DT_SINGLELINE | DT_VCENTER;
    if (push) format |= DT_CENTER;
    if (style & BS_MULTILINE) {
        // The lines centred as a whole, as the control centres them.
        RECT measure = rect;
        ::DrawTextW(dc, caption.c_str(), static_cast<int>(caption.size()), &measure,
                    format | DT_CALCRECT);
        rect.top += (rect.bottom - rect.top - (measure.bottom - measure.top)) / 2;
    }
    ::DrawTextW(dc, caption.c_str(), static_cast<int>(caption.size()), &rect, format);
    if (old) ::SelectObject(dc, old);
    result = CDRF_SKIPDEFAULT;
    return true;
}

} // namespace rs::ui
