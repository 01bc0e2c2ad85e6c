/*
 * Splits a total width among columns: fixed columns take their width, sharing columns split the
 * rest by weight, and a second step makes the sum come out exactly.
 */
#include "core/columns.h"

namespace rs {

std::vector<int> FitColumns(int total, std::span<const ColumnSpec> columns) {
    std::vector<int> widths(columns.size(), 0);
    int rest = total, weights = 0, least = 0;
    for (const ColumnSpec& column : columns) {
        if (column.weight > 0) {
            weights += column.weight;
            least += column.least;
        } else {
            rest -= column.width;
        }
    }
    // When the least widths do not fit, no adjustment runs and the sum may differ from total.
    const bool fits = rest >= least;
    int given = 0, last = -1;
    for (std::size_t i = 0; i < columns.size(); ++i) {
        const ColumnSpec& column = columns[i];
        if (column.weight <= 0) {
            widths[i] = column.width;
            continue;
        }
        widths[i] = fits ? rest * column.weight / weights : column.least;
        if (widths[i] < column.least) widths[i] = column.least;
        given += widths[i];
        last = static_cast<int>(i);
    }
    // What division left over goes to the last sharing column; a least
    // width raised above its share is taken back from the widest.
    if (fits && last >= 0 && given != rest) {
        int widest = last;
        for (std::size_t i = 0; i < columns.size(); ++i)
            if (columns[i].weight > 0 && widths[i] - columns[i].least > widths[widest] - columns[widest].least)
                widest = static_cast<int>(i);
        // With total 100, one fixed column of 20 and weights 1 and 2 (least 10), rest is 80:
        // shares 26 and 53 give 79, so the last gets 54.
        widths[given < rest ? last : widest] += rest - given;
    }
    return widths;
}

} // namespace rs
