#include "ui/controls.h"

#include <commctrl.h>

#include "ui/dpi.h"

namespace rs::ui {

HFONT PixelFont(int pixels, int weight) { return DesignFont({.pixels = pixels, .weight = weight}); }

SIZE TextExtent(HFONT font, const char* text) {
    const HDC screen = ::GetDC(nullptr);
    const HGDIOBJ old = ::SelectObject(screen, font);
    SIZE size{};
    ::GetTextExtentPoint32A(screen, text, lstrlenA(text), &size);
    ::SelectObject(screen, old);
    ::ReleaseDC(nullptr, screen);
    return size;
}

int WrappedHeight(HFONT font, const char* text, int width) {
    const HDC screen = ::GetDC(nullptr);
    const HGDIOBJ old = ::SelectObject(screen, font);
    RECT rect{0, 0, width, 0};
    ::DrawTextA(screen, text, -1, &rect, DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX);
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
    theme.pageBrush.reset(::CreateSolidBrush(kPageColor));
    return theme;
}

HWND CreateControl(HWND parent, HFONT font, const ControlArgs& args) {
    const char* className = "STATIC";
    DWORD style = WS_CHILD | WS_VISIBLE;
    DWORD exStyle = 0;
    switch (args.kind) {
    case ControlKind::Label: style |= SS_NOPREFIX; break;
    case ControlKind::AccelLabel: break;
    case ControlKind::Button: className = "BUTTON"; style |= BS_PUSHBUTTON | WS_TABSTOP; break;
    case ControlKind::CheckBox:
        className = "BUTTON";
        style |= BS_AUTOCHECKBOX | WS_TABSTOP;
        break;
    case ControlKind::RadioFirst:
        className = "BUTTON";
        style |= BS_AUTORADIOBUTTON | WS_TABSTOP | WS_GROUP;
        break;
    case ControlKind::Radio: className = "BUTTON"; style |= BS_AUTORADIOBUTTON; break;
    case ControlKind::ListBox:
        className = "LISTBOX";
        style |= LBS_NOTIFY | LBS_NOINTEGRALHEIGHT | WS_VSCROLL | WS_HSCROLL | WS_TABSTOP;
        exStyle = WS_EX_CLIENTEDGE;
        break;
    case ControlKind::DropDownList:
        className = "COMBOBOX";
        style |= CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP;
        break;
    case ControlKind::DropDownEdit:
        className = "COMBOBOX";
        style |= CBS_DROPDOWN | CBS_AUTOHSCROLL | WS_VSCROLL | WS_TABSTOP;
        break;
    case ControlKind::Edit:
        className = "EDIT";
        style |= ES_AUTOHSCROLL | WS_TABSTOP;
        exStyle = WS_EX_CLIENTEDGE;
        break;
    case ControlKind::Separator: style |= SS_ETCHEDHORZ; break;
    }
    style |= args.extraStyle;
    // A drop-down's height is that of its open list.
    const int height = (args.kind == ControlKind::DropDownList ||
                        args.kind == ControlKind::DropDownEdit)
                           ? 300
                           : args.height;
    const HWND control = ::CreateWindowExA(
        exStyle, className, args.text, style, 0, 0, 0, 0, parent,
        reinterpret_cast<HMENU>(static_cast<INT_PTR>(args.id)), ::GetModuleHandleA(nullptr),
        nullptr);
    if (!control) return nullptr;
    PlaceChild(control, {args.x, args.y, args.width, height});
    SetDesignFont(control, font);
    return control;
}

POINT CentredOrigin(int width, int height) {
    RECT work{};
    ::SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0);
    return {work.left + (work.right - work.left - width) / 2,
            work.top + (work.bottom - work.top - height) / 2};
}

RECT CentredFrame(int clientWidth, int clientHeight, DWORD style, DWORD exStyle) {
    const int dpi = SystemDpi();
    RECT frame{0, 0, ScaleToDpi(clientWidth, dpi), ScaleToDpi(clientHeight, dpi)};
    ::AdjustWindowRectEx(&frame, style, FALSE, exStyle);
    const int width = frame.right - frame.left, height = frame.bottom - frame.top;
    const POINT origin = CentredOrigin(width, height);
    return {origin.x, origin.y, origin.x + width, origin.y + height};
}

void PressFocusedButton(HWND top) {
    const HWND focus = ::GetFocus();
    char name[16] = {};
    if (!focus || !::IsChild(top, focus) || !::GetClassNameA(focus, name, sizeof(name)) ||
        lstrcmpiA(name, "Button") != 0)
        return;
    const LONG kind = ::GetWindowLongA(focus, GWL_STYLE) & BS_TYPEMASK;
    if (kind == BS_PUSHBUTTON || kind == BS_DEFPUSHBUTTON) ::SendMessageA(focus, BM_CLICK, 0, 0);
}

void AddComboItems(HWND combo, const std::vector<std::string>& items) {
    for (const auto& item : items)
        ::SendMessageA(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(item.c_str()));
}

std::vector<std::string> DriveLetterItems() {
    std::vector<std::string> letters;
    for (char letter = 'A'; letter <= 'Z'; ++letter) letters.emplace_back(1, letter);
    return letters;
}

std::string WindowTextOf(HWND hwnd) {
    const int length = ::GetWindowTextLengthA(hwnd);
    std::string text(static_cast<size_t>(length) + 1, '\0');
    const int got = ::GetWindowTextA(hwnd, text.data(), length + 1);
    text.resize(static_cast<size_t>(got > 0 ? got : 0));
    return text;
}

bool IsChecked(HWND button) {
    return ::SendMessageA(button, BM_GETCHECK, 0, 0) == BST_CHECKED;
}

void SetChecked(HWND button, bool checked) {
    ::SendMessageA(button, BM_SETCHECK, checked ? BST_CHECKED : BST_UNCHECKED, 0);
}

void ListBoxEvents::Add(const std::string& line) {
    if (!listBox_) return;
    ::SendMessageA(listBox_, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(line.c_str()));
    const HDC dc = ::GetDC(listBox_);
    const auto font = reinterpret_cast<HFONT>(::SendMessageA(listBox_, WM_GETFONT, 0, 0));
    const HGDIOBJ old = ::SelectObject(dc, font);
    SIZE size{};
    ::GetTextExtentPoint32A(dc, line.c_str(), static_cast<int>(line.size()), &size);
    ::SelectObject(dc, old);
    ::ReleaseDC(listBox_, dc);
    if (size.cx + 8 > extent_) {
        extent_ = size.cx + 8;
        ::SendMessageA(listBox_, LB_SETHORIZONTALEXTENT, extent_, 0);
    }
    // Keep the newest line in view.
    const LRESULT count = ::SendMessageA(listBox_, LB_GETCOUNT, 0, 0);
    if (count > 0) ::SendMessageA(listBox_, LB_SETTOPINDEX, count - 1, 0);
}

} // namespace rs::ui
