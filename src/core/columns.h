// Widths of a report list's columns that fill its width exactly: columns
// of a fixed width keep it (scaled by the caller), the others share what is
// left by their weights, none narrower than its least width.
#pragma once

#include <span>
#include <vector>

namespace rs {

struct ColumnSpec {
    int width = 0;  // a fixed width; 0 for a sharing column
    int weight = 0; // a sharing column's share of what is left
    int least = 0;  // a sharing column's smallest width
};

// The sum of the result is `total` unless the least widths do not fit,
// when every sharing column gets its least width.
std::vector<int> FitColumns(int total, std::span<const ColumnSpec> columns);

} // namespace rs
