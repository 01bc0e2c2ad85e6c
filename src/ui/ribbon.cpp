/*
 * Draws and drives the ribbon: a caption band, a row of tabs and, for the selected tab, rounded
 * groups holding that tab's controls. CreateRibbon builds one hidden control set per tab from
 * tabs_, each placed inside its group through GroupRect, and ShowTab reveals only the selected
 * set. A subclassed tab control keeps its keyboard and notification behaviour while PaintTabs
 * draws it. Clicks, arrow keys and SelectTab all end in ShowTab and onTabChange. Commands from the
 * ribbon's controls are forwarded to the parent window.
 */
#include "ui/ribbon.h"
#include "ui/dpi.h"

#include <commctrl.h>

#include <string>
#include <tuple>

#include "platform/win32/wide.h"
#include "ui/theme.h"

namespace rs::ui {

namespace {

constexpr int kTabTop = Ribbon::kCaptionHeight;
constexpr int kTabHeight = 22;
constexpr int kTabWidth = 86;
// Groups start two units below the tabs, and kGroupHeight takes the rest of the ribbon less a
// three-unit bottom margin. These are designer units; OnPaint scales them with ScaleToDpi.
constexpr int kGroupTop = kTabTop + kTabHeight + 2;
constexpr int kGroupHeight = Ribbon::kHeight - kGroupTop - 3;
constexpr int kGroupCaptionHeight = 16;
constexpr int kGroupGap = 3;
constexpr int kGroupLeft = 4;

// Converts the text to UTF-16 and draws it into a copy of the rectangle, so the caller's rectangle
// is untouched.
void DrawLine(HDC dc, const char* text, RECT rect, UINT format) {
    const std::wstring wide = win32::Wide(text);
    ::DrawTextW(dc, wide.c_str(), static_cast<int>(wide.size()), &rect, format);
}

} // namespace

Ribbon::~Ribbon() = default;

// tabs_ must already hold the tabs, since the loop below builds every control from them. Returns
// false only when the ribbon window itself cannot be created.
bool Ribbon::CreateRibbon(HWND parent, int id, int width, const char* caption, int selected,
                          int minimizeId, int closeId, int tabControlId) {
    caption_ = caption;
    selected_ = selected;
    RegisterClassOnce("TRibbon", BrushOf(Paint::RibbonBand));
    if (!Create({.className = "TRibbon",
                 .caption = caption,
                 .style = WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN,
                 .exStyle = WS_EX_CONTROLPARENT,
                 .x = 0,
                 .y = 0,
                 .width = width,
                 .height = kHeight,
                 .parent = parent,
                 .menuOrId = reinterpret_cast<HMENU>(static_cast<INT_PTR>(id))}))
        return false;

    // The tab control takes the focus like any control, so that the arrow
    // keys switch tabs once Tab has reached it.
    tabControl_ = ::CreateWindowExW(
        0, WC_TABCONTROLW, L"", WS_CHILD | WS_VISIBLE | WS_TABSTOP | TCS_BUTTONS | TCS_FIXEDWIDTH,
        0, 0, 0, 0, hwnd(), reinterpret_cast<HMENU>(static_cast<INT_PTR>(tabControlId)),
        ::GetModuleHandleW(nullptr), nullptr);
    PlaceChild(tabControl_, {kGroupLeft, kTabTop, width - 2 * kGroupLeft, kTabHeight});
    SetDesignFont(tabControl_, theme_.Font());
    // Item sizes go to the tab control in pixels at the window's DPI, with the height two units
    // less than the strip. OnDpiChanged sets them again when the scale changes.
    SizeTabs(WindowDpi(hwnd()));
    ::SendMessageW(tabControl_, TCM_SETPADDING, 0, MAKELPARAM(0, 0));
    // The tab control keeps its behaviour (keyboard, clicks, notifications,
    // what screen readers see); only its painting is the ribbon's.
    ::SetWindowSubclass(tabControl_, &Ribbon::TabPaintProc, 1, reinterpret_cast<DWORD_PTR>(this));

    // One control list per tab, indexed like tabs_, so ShowTab can switch sets by tab index.
    tabControls_.resize(tabs_.size());
    for (size_t t = 0; t < tabs_.size(); ++t) {
        std::wstring caption = win32::Wide(tabs_[t].caption);
        TCITEMW tab{};
        tab.mask = TCIF_TEXT;
        tab.pszText = caption.data();
        ::SendMessageW(tabControl_, TCM_INSERTITEMW, t, reinterpret_cast<LPARAM>(&tab));
        for (size_t g = 0; g < tabs_[t].groups.size(); ++g) {
            // Item coordinates are relative to their group and are offset here by the group's
            // rectangle.
            const RECT area = GroupRect(static_cast<int>(t), static_cast<int>(g));
            for (const RibbonItem& item : tabs_[t].groups[g].items) {
                ControlArgs args{.id = item.id, .text = item.text, .x = area.left + item.x,
                                 .y = area.top + item.y, .width = item.width,
                                 .height = item.height,
                                 .extraStyle = item.extraStyle};
                HFONT font = theme_.Font();
                switch (item.kind) {
                case RibbonItemKind::Label: args.kind = ControlKind::Label; break;
                case RibbonItemKind::AccelLabel: args.kind = ControlKind::AccelLabel; break;
                case RibbonItemKind::Value:
                    args.kind = ControlKind::Label;
                    font = theme_.Bold();
                    break;
                case RibbonItemKind::Button:
                    args.kind = ControlKind::Button;
                    // Ribbon button captions may wrap onto several lines.
                    args.extraStyle |= BS_MULTILINE;
                    break;
                case RibbonItemKind::DropDown: args.kind = ControlKind::DropDownList; break;
                case RibbonItemKind::Link:
                    args.kind = ControlKind::Label;
                    // A link replaces any extra style with SS_NOTIFY, so the static control
                    // reports clicks. It is also listed in links_ for the hand cursor and the link
                    // colour.
                    args.extraStyle = SS_NOTIFY;
                    font = theme_.Underline();
                    break;
                }
                // Every control starts hidden; ShowTab at the end shows the selected tab's set.
                const HWND control = CreateControl(hwnd(), font, args);
                ::ShowWindow(control, SW_HIDE);
                tabControls_[t].push_back(control);
                if (item.kind == RibbonItemKind::Link) links_.push_back(control);
            }
        }
    }
    // The caption band's own buttons, after everything else in the Tab
    // order. Their texts are their names, which screen readers say; they
    // show "_" and "X" (drawn by the ribbon).
    minimizeId_ = minimizeId;
    // The buttons sit 52 and 27 units from the right edge and are 22 wide. That leaves a 3-unit
    // gap between them and puts the close button 5 units from the edge.
    for (const auto& [buttonId, name, x] :
         {std::tuple{minimizeId, kMinimiseName, width - 52}, std::tuple{closeId, kCloseName, width - 27}})
        CreateControl(hwnd(), theme_.Bold(),
                      {.kind = ControlKind::Button, .id = buttonId, .text = name, .x = x, .y = 3,
                       .width = 22, .height = 20, .extraStyle = BS_OWNERDRAW});
    ::SendMessageW(tabControl_, TCM_SETCURSEL, selected_, 0);
    // The arrow keys move on from the focus item, which a selection made in
    // code does not move: keep it on the selected tab.
    ::SendMessageW(tabControl_, TCM_SETCURFOCUS, selected_, 0);
    ShowTab(selected_);
    return true;
}

void Ribbon::SizeTabs(int dpi) {
    ::SendMessageW(tabControl_, TCM_SETITEMSIZE, 0,
                   MAKELPARAM(ScaleToDpi(kTabWidth, dpi), ScaleToDpi(kTabHeight - 2, dpi)));
}

// Only the tab sizes need redoing; both windows are repainted because their drawing scales with
// the DPI.
void Ribbon::OnDpiChanged(int dpi) {
    SizeTabs(dpi);
    ::InvalidateRect(tabControl_, nullptr, TRUE);
    ::InvalidateRect(hwnd(), nullptr, TRUE);
}

// The caption band's height in pixels; the WM_NCHITTEST handling compares the cursor with it.
int Ribbon::CaptionHeightAt(int dpi) { return ScaleToDpi(kCaptionHeight, dpi); }

void Ribbon::SelectNextTab(int step) {
    const int count = static_cast<int>(tabs_.size());
    // Wraps both ways because % keeps the sign of a negative left side. For example, with 4 tabs,
    // selected 0 and step -1, ((-1 % 4) + 4) % 4 gives 3.
    SelectTab(((selected_ + step) % count + count) % count);
}

void Ribbon::SelectTab(int index) {
    // Out-of-range or already-selected indices do nothing. So arrows stop at the first and last
    // tab, and onTabChange fires only on a real change.
    if (index < 0 || index >= static_cast<int>(tabs_.size()) || index == selected_) return;
    ::SendMessageW(tabControl_, TCM_SETCURSEL, index, 0);
    ::SendMessageW(tabControl_, TCM_SETCURFOCUS, index, 0);
    // The control's selection and focus item are moved first, so later arrow keys start from the
    // new tab.
    ShowTab(index);
    ::InvalidateRect(tabControl_, nullptr, TRUE);
    if (onTabChange) onTabChange(index);
}

// Groups run left to right from kGroupLeft with kGroupGap between them. With group widths 100 and
// 80, group 1 spans 107 to 187, in designer units.
RECT Ribbon::GroupRect(int tab, int group) const {
    int left = kGroupLeft;
    for (int g = 0; g < group; ++g) left += tabs_[tab].groups[g].width + kGroupGap;
    return RECT{left, kGroupTop, left + tabs_[tab].groups[group].width, kGroupTop + kGroupHeight};
}

void Ribbon::ShowTab(int index) {
    selected_ = index;
    // Buttons hidden when the mode or the colours last changed follow them as
    // they are shown.
    FollowSystemLook(hwnd());
    // Only the controls of tab `index` are shown; every other tab's stay hidden.
    for (size_t t = 0; t < tabControls_.size(); ++t)
        for (const HWND control : tabControls_[t])
            ::ShowWindow(control, static_cast<int>(t) == index ? SW_SHOW : SW_HIDE);
    ::InvalidateRect(hwnd(), nullptr, TRUE);
}

LRESULT Ribbon::OnMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_SETCURSOR:
        for (const HWND link : links_)
            if (reinterpret_cast<HWND>(wParam) == link) {
                ::SetCursor(::LoadCursorW(nullptr, MAKEINTRESOURCEW(32649))); // IDC_HAND
                // Returning TRUE stops the default handling from putting the arrow cursor back
                // over a link.
                return TRUE;
            }
        break;
    // The signed casts keep negative screen coordinates, as on a monitor left of the primary one.
    // HTTRANSPARENT sends the hit test on to the window underneath in the same thread.
    case WM_NCHITTEST: {
        // The caption band moves the borderless main window.
        POINT point{static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
        ::ScreenToClient(hwnd(), &point);
        if (point.y < CaptionHeightAt(WindowDpi(hwnd()))) return HTTRANSPARENT;
        break;
    }
    case WM_ERASEBKGND: return TRUE; // OnPaint covers everything
    case WM_DRAWITEM: {
        const auto* item = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
        // The only owner-drawn controls here are the two caption buttons; other owner-draw types
        // go to the default handling.
        if (item->CtlType != ODT_BUTTON) break;
        DrawCaptionButton(*item);
        return TRUE;
    }
    default: break;
    }
    return Window::OnMessage(message, wParam, lParam);
}

// Every command from the ribbon's controls goes up to the parent with the control's own id, code
// and handle, so the parent handles them like its own.
void Ribbon::OnCommand(int id, int code, HWND control) {
    ::SendMessageW(::GetParent(hwnd()), WM_COMMAND, MAKEWPARAM(id, code),
                   reinterpret_cast<LPARAM>(control));
}

LRESULT Ribbon::OnNotify(NMHDR* header) {
    if (header->hwndFrom == tabControl_ && header->code == TCN_KEYDOWN) {
        // Buttons-style tabs move only a focus mark with the arrow keys; here
        // the arrows choose the tab, as on a page's tabs.
        const WORD key = reinterpret_cast<NMTCKEYDOWN*>(header)->wVKey;
        if (key == VK_LEFT) SelectTab(selected_ - 1);
        if (key == VK_RIGHT) SelectTab(selected_ + 1);
        return 0;
    }
    // A click has already changed the control's selection, so the ribbon only follows: it shows
    // the new tab's controls and reports the change.
    if (header->hwndFrom == tabControl_ && header->code == TCN_SELCHANGE) {
        const int index = static_cast<int>(::SendMessageW(tabControl_, TCM_GETCURSEL, 0, 0));
        ShowTab(index);
        ::InvalidateRect(tabControl_, nullptr, TRUE);
        if (onTabChange) onTabChange(index);
    }
    return 0;
}

LRESULT CALLBACK Ribbon::TabPaintProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam,
                                     UINT_PTR, DWORD_PTR data) {
    // The ribbon passed itself as reference data, so it must outlive the subclass, which is
    // removed on WM_NCDESTROY.
    auto* self = reinterpret_cast<Ribbon*>(data);
    switch (message) {
    // The erase is skipped because PaintTabs fills the whole client area.
    case WM_ERASEBKGND: return TRUE;
    case WM_PAINT: {
        PAINTSTRUCT ps;
        const HDC dc = ::BeginPaint(hwnd, &ps);
        self->PaintTabs(dc);
        ::EndPaint(hwnd, &ps);
        return 0;
    }
    case WM_NCDESTROY: ::RemoveWindowSubclass(hwnd, &Ribbon::TabPaintProc, 1); break;
    default: break;
    }
    return ::DefSubclassProc(hwnd, message, wParam, lParam);
}

// Fills the strip with the band colour, draws the selected tab as a box in the group colour, and
// centres every caption, bold on the selected tab.
void Ribbon::PaintTabs(HDC dc) {
    const int dpi = WindowDpi(hwnd());
    RECT client;
    ::GetClientRect(tabControl_, &client);
    ::FillRect(dc, &client, BrushOf(Paint::RibbonBand));
    ::SetBkMode(dc, TRANSPARENT);
    ::SetTextColor(dc, ColourOf(Paint::RibbonText));
    const int current = static_cast<int>(::SendMessageW(tabControl_, TCM_GETCURSEL, 0, 0));
    const int count = static_cast<int>(::SendMessageW(tabControl_, TCM_GETITEMCOUNT, 0, 0));
    for (int i = 0; i < count; ++i) {
        RECT rect{};
        ::SendMessageW(tabControl_, TCM_GETITEMRECT, i, reinterpret_cast<LPARAM>(&rect));
        const bool selected = i == current;
        if (selected) {
            const win32::UniqueGdi pen(::CreatePen(PS_SOLID, 1, ColourOf(Paint::RibbonBorder)));
            const HGDIOBJ oldPen = ::SelectObject(dc, pen.get());
            const HGDIOBJ oldBrush = ::SelectObject(dc, BrushOf(Paint::RibbonGroup));
            // Running the box `round` pixels past the strip's bottom pushes its lower corners out
            // of view, so it looks joined to the groups below.
            const int round = ScaleToDpi(6, dpi);
            ::RoundRect(dc, rect.left + 1, rect.top + 1, rect.right - 1, client.bottom + round, round,
                        round);
            ::SelectObject(dc, oldBrush);
            ::SelectObject(dc, oldPen);
        }
        // Tab rectangles come from the control in pixels, so the font is the one scaled to the
        // window's DPI.
        const HGDIOBJ oldFont = ::SelectObject(dc, ScaledFont(selected ? theme_.Bold() : theme_.Font(), dpi));
        DrawLine(dc, tabs_[i].caption, rect,
                 DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
        ::SelectObject(dc, oldFont);
    }
}

// Paints in layers: the whole band, then the caption strip with the title and icon, then the
// content area. Last comes each group of the selected tab as a rounded box with a caption box
// along its bottom.
void Ribbon::OnPaint(HDC dc, const RECT& client) {
    // Everything is drawn in the designer's units scaled to the DPI.
    const int dpi = WindowDpi(hwnd());
    const auto at = [dpi](int value) { return ScaleToDpi(value, dpi); };
    RECT band = client;
    ::FillRect(dc, &band, BrushOf(Paint::RibbonBand));
    RECT captionBand{client.left, client.top, client.right, at(kCaptionHeight)};
    ::FillRect(dc, &captionBand, BrushOf(Paint::RibbonCaption));
    ::SetBkMode(dc, TRANSPARENT);
    ::SetTextColor(dc, ColourOf(Paint::RibbonText));
    // The original font is kept once here and restored at the end, across the later switch to the
    // group caption font.
    HGDIOBJ oldFont = ::SelectObject(dc, ScaledFont(theme_.Bold(), dpi));
    DrawLine(dc, caption_, captionBand, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    // The parent's small class icon, if its class has one, is drawn 16 units square at the band's
    // left.
    if (const HICON icon = reinterpret_cast<HICON>(
            ::GetClassLongPtrW(::GetParent(hwnd()), GCLP_HICONSM)))
        ::DrawIconEx(dc, at(6), at(5), icon, at(16), at(16), 0, nullptr, DI_NORMAL);

    const win32::UniqueGdi pen(::CreatePen(PS_SOLID, 1, ColourOf(Paint::RibbonBorder)));
    const HGDIOBJ oldPen = ::SelectObject(dc, pen.get());
    // The content area starts two units above the groups. It leaves a two-unit margin at each side
    // and one at the bottom.
    RECT content{client.left + at(2), at(kGroupTop - 2), client.right - at(2), client.bottom - at(1)};
    ::FillRect(dc, &content, BrushOf(Paint::RibbonCaption));
    ::SelectObject(dc, ScaledFont(theme_.Font(), dpi));
    const int round = at(5);
    const int captionHeight = at(kGroupCaptionHeight);
    for (size_t g = 0; g < tabs_[selected_].groups.size(); ++g) {
        const RECT design = GroupRect(selected_, static_cast<int>(g));
        // GroupRect works in designer units, so each edge is scaled to pixels separately.
        const RECT area{at(design.left), at(design.top), at(design.right), at(design.bottom)};
        const HGDIOBJ oldBrush = ::SelectObject(dc, BrushOf(Paint::RibbonGroup));
        ::RoundRect(dc, area.left, area.top, area.right, area.bottom, round, round);
        ::SelectObject(dc, BrushOf(Paint::RibbonGroupCaption));
        ::RoundRect(dc, area.left, area.bottom - captionHeight, area.right, area.bottom, round, round);
        ::SelectObject(dc, oldBrush);
        RECT caption{area.left, area.bottom - captionHeight, area.right, area.bottom};
        // Long group captions end in an ellipsis instead of running past the group.
        DrawLine(dc, tabs_[selected_].groups[g].caption, caption,
                 DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX | DT_END_ELLIPSIS);
    }
    ::SelectObject(dc, oldPen);
    ::SelectObject(dc, oldFont);
}

void Ribbon::DrawCaptionButton(const DRAWITEMSTRUCT& item) {
    // A push button's frame in the system's colours, its mark ("_" or "X")
    // in the button text colour; the focus rectangle when it has the focus.
    RECT rect = item.rcItem;
    UINT state = DFCS_BUTTONPUSH;
    // Pressed and disabled states map onto DrawFrameControl flags. A pressed button also moves its
    // mark one pixel down and right.
    if (item.itemState & ODS_SELECTED) state |= DFCS_PUSHED;
    if (item.itemState & ODS_DISABLED) state |= DFCS_INACTIVE;
    ::DrawFrameControl(item.hDC, &rect, DFC_BUTTON, state);
    // Any owner-drawn button other than the minimise one shows X.
    const char* mark = static_cast<int>(item.CtlID) == minimizeId_ ? "_" : "X";
    ::SetBkMode(item.hDC, TRANSPARENT);
    ::SetTextColor(item.hDC, ::GetSysColor(COLOR_BTNTEXT));
    const HGDIOBJ old = ::SelectObject(item.hDC, ScaledFont(theme_.Bold(), WindowDpi(hwnd())));
    if (item.itemState & ODS_SELECTED) ::OffsetRect(&rect, 1, 1);
    DrawLine(item.hDC, mark, rect, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    ::SelectObject(item.hDC, old);
    if (item.itemState & ODS_FOCUS) {
        // The focus rectangle sits 3 pixels inside the button's frame.
        RECT focus = item.rcItem;
        ::InflateRect(&focus, -3, -3);
        ::DrawFocusRect(item.hDC, &focus);
    }
}

// Every control's text draws transparently on the group brush; links change only the text colour.
HBRUSH Ribbon::OnControlColor(HDC dc, HWND control) {
    ::SetBkMode(dc, TRANSPARENT);
    ::SetTextColor(dc, ColourOf(Paint::RibbonText));
    for (const HWND link : links_)
        if (link == control) ::SetTextColor(dc, ColourOf(Paint::Link));
    return BrushOf(Paint::RibbonGroup);
}

} // namespace rs::ui
