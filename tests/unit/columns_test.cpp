/*
 * Tests FitColumns, which divides a total width among fixed-width columns and weighted sharing
 * columns that have least widths. When there is room, the widths must add up exactly to the total.
 */
#include "core/columns.h"

#include <gtest/gtest.h>

#include <numeric>

namespace rs {
namespace {

int Sum(const std::vector<int>& widths) { return std::accumulate(widths.begin(), widths.end(), 0); }

TEST(FitColumns, FillsTheWidthExactlyWithTheSharingColumnsByWeight) {
    const ColumnSpec columns[] = {{.width = 110}, {.weight = 3, .least = 120}, {.width = 80},
                                  {.weight = 2, .least = 80}, {.width = 60}};
    // The odd totals make sure that rounding the weighted shares still lands on the exact sum.
    for (const int total : {650, 651, 813, 977, 1300}) {
        const auto widths = FitColumns(total, columns);
        ASSERT_EQ(widths.size(), 5u);
        EXPECT_EQ(Sum(widths), total) << total;
        EXPECT_EQ(widths[0], 110);
        EXPECT_EQ(widths[2], 80);
        EXPECT_EQ(widths[4], 60);
        EXPECT_GT(widths[1], widths[3]) << "the heavier column gets the most room";
    }
}

// At 250 the fixed 100 plus the least widths 200 and 10 need 310, so the result is exactly those
// widths and its sum goes past the total. With no columns the result is empty.
TEST(FitColumns, LeastWidthsHoldAndTooLittleRoomGivesThem) {
    const ColumnSpec columns[] = {{.width = 100}, {.weight = 1, .least = 200}, {.weight = 9, .least = 10}};
    const auto roomy = FitColumns(400, columns);
    EXPECT_EQ(Sum(roomy), 400);
    EXPECT_GE(roomy[1], 200);
    EXPECT_GE(roomy[2], 10);
    const auto tight = FitColumns(250, columns);
    EXPECT_EQ(tight, (std::vector<int>{100, 200, 10}));
    EXPECT_TRUE(FitColumns(100, {}).empty());
}

} // namespace
} // namespace rs
