// A list view in report view for pages that list rows of their own: owner
// data (the page answers for each cell), whole rows selected, the
// selection shown while the list has no focus, and columns that share the
// list's width as core/columns.h fits them.
#pragma once

#include <windows.h>

#include <span>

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

} // namespace rs::ui
