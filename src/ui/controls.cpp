/*
 * Builds the program's standard controls and the helpers around them. CreateControl maps a
 * ControlKind to a window class and styles, widens a one-line button caption to fit its font,
 * creates the window at zero size and then leaves its rectangle to PlaceChild and its font to
 * SetDesignFont, which record both in the top-level window's Layout so a change of scale can redo
 * them. The rest measures text, sizes and centres top-level windows, carries window text between
 * UTF-8 and UTF-16, and appends lines to a list box as an event log.
 */
#include "ui/controls.h"

#include <commctrl.h>

#include <iterator>
#include <string_view>

#include "platform/win32/wide.h"
#include "ui/accessibility.h"
#include "ui/dpi.h"
#include "ui/theme.h"

namespace rs::ui {

// A designer font from the process-wide cache: the same arguments give the same HFONT.
HFONT PixelFont(int pixels, int weight) { return DesignFont({.pixels = pixels, .weight = weight}); }

// Measured on the screen DC with the font as given; a designer font is made at 96 DPI, so the size
// is in designer units whatever the screen's scale.
SIZE TextExtent(HFONT font, const char* text) {
    const std::wstring wide = win32::Wide(text);
    const HDC screen = ::GetDC(nullptr);
    // The old font is put back before the DC is released, so the shared screen DC is left as it
    // was.
    const HGDIOBJ old = ::SelectObject(screen, font);
    SIZE size{};
    ::GetTextExtentPoint32W(screen, wide.c_str(), static_cast<int>(wide.size()), &size);
    ::SelectObject(screen, old);
    ::ReleaseDC(nullptr, screen);
    return size;
}

int WrappedHeight(HFONT font, const char* text, int width) {
    const std::wstring wide = win32::Wide(text);
    const HDC screen = ::GetDC(nullptr);
    const HGDIOBJ old = ::SelectObject(screen, font);
    // The width is fixed and the height starts at 0; DT_CALCRECT grows the bottom to fit the
    // wrapped lines without drawing, and DT_NOPREFIX measures '&' as typed.
    RECT rect{0, 0, width, 0};
    ::DrawTextW(screen, wide.c_str(), static_cast<int>(wide.size()), &rect,
                DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX);
    ::SelectObject(screen, old);
    ::ReleaseDC(nullptr, screen);
    return rect.bottom - rect.top;
}

Theme Theme::Create() {
    // Tahoma 8 and 12 points are 11 and 16 pixels at 96 DPI.
    Theme theme;
    theme.font = DesignFont({.pixels = 11});
    theme.boldFont = DesignFont({.pixels = 11, .weight = FW_BOLD});
    theme.titleFont = DesignFont({.pixels = 16, .weight = FW_BOLD});
    theme.underlineFont = DesignFont({.pixels = 11, .underline = true});
    return theme;
}

HBRUSH Theme::PageBrush() const { return BrushOf(Paint::Page); }

HWND CreateControl(HWND parent, HFONT font, const ControlArgs& args) {
    const wchar_t* className = L"STATIC";
    DWORD style = WS_CHILD | WS_VISIBLE;
    DWORD exStyle = 0;
    switch (args.kind) {
    // A plain label shows '&' as typed; AccelLabel keeps prefix processing so its access key is
    // underlined.
    case ControlKind::Label: style |= SS_NOPREFIX; break;
    case ControlKind::AccelLabel: break;
    case ControlKind::Button: className = L"BUTTON"; style |= BS_PUSHBUTTON | WS_TABSTOP; break;
    case ControlKind::CheckBox:
        className = L"BUTTON";
        style |= BS_AUTOCHECKBOX | WS_TABSTOP;
        break;
    case ControlKind::RadioFirst:
        className = L"BUTTON";
        // Only the first radio of a group carries WS_GROUP and WS_TABSTOP; the following Radio
        // buttons carry neither, so the group ends at the next WS_GROUP and is one Tab stop.
        style |= BS_AUTORADIOBUTTON | WS_TABSTOP | WS_GROUP;
        break;
    case ControlKind::Radio: className = L"BUTTON"; style |= BS_AUTORADIOBUTTON; break;
    case ControlKind::ListBox:
        className = L"LISTBOX";
        // LBS_NOINTEGRALHEIGHT keeps the designer's height rather than rounding it to whole rows;
        // WS_HSCROLL lets ListBoxEvents scroll to long lines.
        style |= LBS_NOTIFY | LBS_NOINTEGRALHEIGHT | WS_VSCROLL | WS_HSCROLL | WS_TABSTOP;
        exStyle = WS_EX_CLIENTEDGE;
        break;
    case ControlKind::DropDownList:
        className = L"COMBOBOX";
        style |= CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP;
        break;
    case ControlKind::DropDownEdit:
        className = L"COMBOBOX";
        style |= CBS_DROPDOWN | CBS_AUTOHSCROLL | WS_VSCROLL | WS_TABSTOP;
        break;
    case ControlKind::Edit:
        className = L"EDIT";
        style |= ES_AUTOHSCROLL | WS_TABSTOP;
        exStyle = WS_EX_CLIENTEDGE;
        break;
    case ControlKind::Separator: style |= SS_ETCHEDHORZ; break;
    }
    // The extra style is ORed in after the kind's, so it can add styles but not remove them.
    style |= args.extraStyle;
    // A one-line caption of a button, check box or radio button gets the
    // room it needs in the font it gets, where the designer gave less.
    int width = args.width;
    // An owner-drawn button shows what its owner draws, not its text.
    if (className == std::wstring_view(L"BUTTON") && !(style & BS_MULTILINE) &&
        (style & BS_TYPEMASK) != BS_OWNERDRAW && font) {
        const bool push = args.kind == ControlKind::Button;
        // In designer units, since the font is a designer font: a check box given 50 with a
        // caption measuring 60 becomes 77 wide.
        const int chrome = push ? 8 : 17; // the frame's inner edges; the box and its gap
        const std::string shown = WithoutAccessKey(args.text);
        const int need = static_cast<int>(TextExtent(font, shown.c_str()).cx) + chrome;
        // A box the designer made as narrow as its mark shows no caption.
        if (need > width && width > chrome) width = need;
    }
    // A drop-down's height is that of its open list.
    const int height = (args.kind == ControlKind::DropDownList ||
                        args.kind == ControlKind::DropDownEdit)
                           ? 300
                           : args.height;
    // Created at zero size: PlaceChild sets the real rectangle at the control's DPI and records
    // it, and SetDesignFont does the same for the font, so a later change of scale can place both
    // again.
    const HWND control = ::CreateWindowExW(
        exStyle, className, win32::Wide(args.text).c_str(), style, 0, 0, 0, 0, parent,
        reinterpret_cast<HMENU>(static_cast<INT_PTR>(args.id)), ::GetModuleHandleW(nullptr),
        nullptr);
    // On failure nothing is placed and the caller gets null.
    if (!control) return nullptr;
    PlaceChild(control, {args.x, args.y, width, height});
    SetDesignFont(control, font);
    return control;
}

// SPI_GETWORKAREA gives the primary monitor's work area without the taskbar; a window larger than
// it starts before its left or top edge.
POINT CentredOrigin(int width, int height) {
    RECT work{};
    ::SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    return {work.left + (work.right - work.left - width) / 2,
            work.top + (work.bottom - work.top - height) / 2};
}

RECT CentredFrame(int clientWidth, int clientHeight, DWORD style, DWORD exStyle) {
    const int dpi = SystemDpi();
    // The client size is scaled to the system DPI before the frame is added, so the frame comes
    // from the current metrics.
    RECT frame{0, 0, ScaleToDpi(clientWidth, dpi), ScaleToDpi(clientHeight, dpi)};
    ::AdjustWindowRectEx(&frame, style, FALSE, exStyle);
    const int width = frame.right - frame.left, height = frame.bottom - frame.top;
    const POINT origin = CentredOrigin(width, height);
    return {origin.x, origin.y, origin.x + width, origin.y + height};
}

void SizeClientTo(HWND top, int clientWidth, int clientHeight, int dpi) {
    RECT frame{}, client{};
    ::GetWindowRect(top, &frame);
    ::GetClientRect(top, &client);
    // The frame's thickness is the outer size less the client size as they are now: designer 400
    // at 144 DPI gives 600, and a frame of 16 makes the window 616 wide.
    const int width = ScaleToDpi(clientWidth, dpi) + (frame.right - frame.left) - client.right;
    const int height = ScaleToDpi(clientHeight, dpi) + (frame.bottom - frame.top) - client.bottom;
    ::SetWindowPos(top, nullptr, 0, 0, width, height, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void PressFocusedButton(HWND top) {
    const HWND focus = ::GetFocus();
    // Enter with the focus outside `top` presses nothing.
    if (!focus || !::IsChild(top, focus)) return;
    wchar_t name[16] = {};
    if (!::GetClassNameW(focus, name, static_cast<int>(std::size(name))) ||
        ::lstrcmpiW(name, L"Button") != 0)
        return;
    const LONG kind = ::GetWindowLongW(focus, GWL_STYLE) & BS_TYPEMASK;
    // Only push buttons are clicked; a focused check box or radio button ignores Enter.
    if (kind == BS_PUSHBUTTON || kind == BS_DEFPUSHBUTTON) ::SendMessageW(focus, BM_CLICK, 0, 0);
}

void AddComboItems(HWND combo, const std::vector<std::string>& items) {
    // The wide string lives until the end of the statement, while CB_ADDSTRING runs.
    for (const auto& item : items)
        ::SendMessageW(combo, CB_ADDSTRING, 0,
                       reinterpret_cast<LPARAM>(win32::Wide(item).c_str()));
}

std::vector<std::string> DriveLetterItems() {
    std::vector<std::string> letters;
    // emplace_back(1, letter) makes a string of one character.
    for (char letter = 'A'; letter <= 'Z'; ++letter) letters.emplace_back(1, letter);
    return letters;
}

void SetText(HWND window, const std::string& utf8) {
    ::SetWindowTextW(window, win32::Wide(utf8).c_str());
}

std::string TextOf(HWND window) {
    // The length may be larger than the text (the system allows it); the
    // copy says how much there is.
    const int length = ::GetWindowTextLengthW(window);
    // A length of 0 or a failed query gives an empty string without a copy.
    if (length <= 0) return {};
    std::wstring text(static_cast<size_t>(length) + 1, L'\0');
    // The buffer holds length characters and the terminator; got is the count actually copied, and
    // resize cuts the rest.
    const int got = ::GetWindowTextW(window, text.data(), length + 1);
    text.resize(static_cast<size_t>(got > 0 ? got : 0));
    return win32::Narrow(text);
}

bool IsChecked(HWND button) {
    return ::SendMessageW(button, BM_GETCHECK, 0, 0) == BST_CHECKED;
}

void SetChecked(HWND button, bool checked) {
    ::SendMessageW(button, BM_SETCHECK, checked ? BST_CHECKED : BST_UNCHECKED, 0);
}

void ListBoxEvents::Add(const std::string& line) {
    // Not attached: the line is dropped.
    if (!listBox_) return;
    const std::wstring wide = win32::Wide(line);
    ::SendMessageW(listBox_, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(wide.c_str()));
    const HDC dc = ::GetDC(listBox_);
    const auto font = reinterpret_cast<HFONT>(::SendMessageW(listBox_, WM_GETFONT, 0, 0));
    const HGDIOBJ old = ::SelectObject(dc, font);
    SIZE size{};
    ::GetTextExtentPoint32W(dc, wide.c_str(), static_cast<int>(wide.size()), &size);
    ::SelectObject(dc, old);
    ::ReleaseDC(listBox_, dc);
    // 8 more than the text leaves a margin; the extent only grows, so a short line never narrows
    // the scroll range that earlier long lines need.
    if (size.cx + 8 > extent_) {
        extent_ = size.cx + 8;
        ::SendMessageW(listBox_, LB_SETHORIZONTALEXTENT, extent_, 0);
    }
    // Keep the newest line in view.
    const LRESULT count = ::SendMessageW(listBox_, LB_GETCOUNT, 0, 0);
    // The last index is made the top row so the list scrolls to its end; an empty list is left
    // alone.
    if (count > 0) ::SendMessageW(listBox_, LB_SETTOPINDEX, count - 1, 0);
}

} // namespace rs::ui
