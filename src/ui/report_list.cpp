/*
 * Builds owner-data report list views, sizes their columns to the client width at the list's DPI,
 * and fills cells on demand from a callback. CreateReportList inserts every column at zero width
 * and lets FitReportColumns set the real widths. AnswerCellText takes the notification header the
 * parent receives.
 */
#include "ui/report_list.h"

#include <commctrl.h>

#include <string>
#include <vector>

#include "platform/win32/wide.h"
#include "ui/dpi.h"

namespace rs::ui {

HWND CreateReportList(HWND parent, int id, const DesignRect& rect, HFONT designFont,
                      std::span<const ReportColumn> columns) {
    const HWND list = ::CreateWindowExW(
        WS_EX_CLIENTEDGE, WC_LISTVIEWW, L"",
        WS_CHILD | WS_VISIBLE | WS_TABSTOP | LVS_REPORT | LVS_OWNERDATA | LVS_SHOWSELALWAYS, 0, 0, 0, 0,
        parent, reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), ::GetModuleHandleW(nullptr), nullptr);
    PlaceChild(list, rect);
    SetDesignFont(list, designFont);
    ::SendMessageW(list, LVM_SETEXTENDEDLISTVIEWSTYLE, LVS_EX_FULLROWSELECT, LVS_EX_FULLROWSELECT);
    for (std::size_t i = 0; i < columns.size(); ++i) {
        std::wstring caption = win32::Wide(columns[i].caption);
        LVCOLUMNW column{};
        column.mask = LVCF_TEXT | LVCF_WIDTH;
        column.pszText = caption.data();
        // Zero for now: FitReportColumns below sets each width once all the columns exist.
        column.cx = 0;
        ::SendMessageW(list, LVM_INSERTCOLUMNW, i, reinterpret_cast<LPARAM>(&column));
    }
    FitReportColumns(list, columns);
    return list;
}

void FitReportColumns(HWND list, std::span<const ReportColumn> columns) {
    const int dpi = WindowDpi(list);
    RECT client{};
    ::GetClientRect(list, &client);
    const bool scrolls = (::GetWindowLongW(list, GWL_STYLE) & WS_VSCROLL) != 0;
    // With no vertical scroll bar showing, its width is kept free in advance, so rows added later
    // never force a horizontal bar. When the bar does show, the client area already excludes it.
    const int total = client.right - (scrolls ? 0 : MetricAt(SM_CXVSCROLL, dpi));
    std::vector<ColumnSpec> specs;
    for (const ReportColumn& column : columns)
        specs.push_back({.width = ScaleToDpi(column.spec.width, dpi),
                         .weight = column.spec.weight,
                         .least = ScaleToDpi(column.spec.least, dpi)});
    const std::vector<int> widths = FitColumns(total, specs);
    for (std::size_t i = 0; i < widths.size(); ++i)
        ::SendMessageW(list, LVM_SETCOLUMNWIDTH, i, MAKELPARAM(widths[i], 0));
}

void AnswerCellText(NMHDR* header, std::size_t rows,
                    const std::function<std::string(std::size_t row, int column)>& cell) {
    if (header->code != LVN_GETDISPINFOW) return;
    auto* info = reinterpret_cast<NMLVDISPINFOW*>(header);
    const int row = info->item.iItem;
    if (!(info->item.mask & LVIF_TEXT) || row < 0 || static_cast<std::size_t>(row) >= rows ||
        !info->item.pszText || info->item.cchTextMax <= 0)
        return;
    const std::wstring text = win32::Wide(cell(static_cast<std::size_t>(row), info->item.iSubItem));
    std::size_t length = text.size();
    // Overflowing text is cut to cchTextMax - 1 units, leaving room for the terminator. A trailing
    // high surrogate is dropped too. For example, a 10-unit buffer with a pair at units 8 and 9
    // cuts to 9, then to 8.
    if (length > static_cast<std::size_t>(info->item.cchTextMax - 1)) {
        length = static_cast<std::size_t>(info->item.cchTextMax - 1);
        if (length > 0 && text[length - 1] >= 0xD800 && text[length - 1] <= 0xDBFF) --length;
    }
    text.copy(info->item.pszText, length);
    info->item.pszText[length] = L'\0';
}

} // namespace rs::ui
