#include "core/dpi_scale.h"

#include <gtest/gtest.h>

namespace rs {
namespace {

struct ScaleCase {
    int dpi;
    DesignRect design;
    DesignRect expected;
};

// Designer rectangles of the main window, a page, the alert's remove button
// and two neighbours, at the scales laptops ship with and two the program
// has never seen.
const ScaleCase kCases[] = {
    {96, {0, 0, 733, 610}, {0, 0, 733, 610}},
    {120, {0, 0, 733, 610}, {0, 0, 916, 763}},
    {144, {0, 0, 733, 610}, {0, 0, 1100, 915}},
    {192, {0, 0, 733, 610}, {0, 0, 1466, 1220}},
    {144, {5, 149, 720, 430}, {8, 224, 1080, 645}},
    {120, {16, 106, 443, 30}, {20, 133, 554, 37}},
    {192, {16, 106, 443, 30}, {32, 212, 886, 60}},
    {72, {16, 106, 443, 30}, {12, 80, 332, 22}},
    {288, {16, 106, 443, 30}, {48, 318, 1329, 90}},
    {120, {3, 3, 7, 7}, {4, 4, 9, 9}},
};

TEST(DpiScale, DesignerRectanglesScaleByTheirEdges) {
    for (const ScaleCase& c : kCases) {
        SCOPED_TRACE(c.dpi);
        EXPECT_EQ(ScaleRect(c.design, c.dpi), c.expected);
        // The right and bottom edges are the scaled edges, never a scaled
        // size added to a scaled origin.
        const DesignRect r = ScaleRect(c.design, c.dpi);
        EXPECT_EQ(r.x + r.width, ScaleToDpi(c.design.x + c.design.width, c.dpi));
        EXPECT_EQ(r.y + r.height, ScaleToDpi(c.design.y + c.design.height, c.dpi));
    }
}

TEST(DpiScale, NeighboursStillTouchAndFontHeightsKeepTheirSign) {
    for (int dpi : {72, 96, 110, 120, 144, 168, 192, 288}) {
        const DesignRect left = ScaleRect({97, 34, 88, 30}, dpi);
        const DesignRect right = ScaleRect({185, 34, 88, 30}, dpi);
        EXPECT_EQ(left.x + left.width, right.x) << dpi;
        EXPECT_EQ(ScaleToDpi(-11, dpi), -ScaleToDpi(11, dpi)) << dpi;
    }
    EXPECT_EQ(ScaleToDpi(29, 144), 44);
    EXPECT_EQ(ScaleToDpi(-29, 144), -44);
    EXPECT_EQ(ScaleToDpi(16, 120), 20);
}

} // namespace
} // namespace rs
