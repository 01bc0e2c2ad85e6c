// A list view in report view for pages that list rows of their own: owner
// data (the page answers for each cell), whole rows selected, the
// selection shown while the list has no focus, and columns that share the
// list's width as core/columns.h fits them.
#pragma once

#include <windows.h>

#include <commctrl.h>

#include <cstddef>
#include <functional>
#include <span>
#include <string>

#include "core/columns.h"
#include "core/dpi_scale.h"

namespace rs::ui {

struct ReportColumn {
    const char* caption;
    ColumnSpec spec; // fixed widths in designer units
};

// Creates the list at `rect` (designer units) with its columns, fitted.
HWND CreateReportList(HWND parent, int id, const DesignRect& rect, HFONT designFont,
                      std::span<const ReportColumn> columns);

// Fits the columns to the list's width less a vertical scroll bar's, so
// that a list of any length has no horizontal one; again after a change of
// scale.
void FitReportColumns(HWND list, std::span<const ReportColumn> columns);

// Answers the list's request for a cell's text (LVN_GETDISPINFOW: the page
// is a Unicode window, so the list asks in UTF-16) with `cell(row, column)`
// when the row is one of the `rows` the page holds; the text is cut where
// the list's buffer ends, never inside a surrogate pair.
void AnswerCellText(NMHDR* header, std::size_t rows,
                    const std::function<std::string(std::size_t row, int column)>& cell);

} // namespace rs::ui
