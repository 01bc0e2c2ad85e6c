// Layout at any screen scale: the designer gave every position, size and
// font height at 96 DPI; the program multiplies them by dpi / 96.
#pragma once

namespace rs {

inline constexpr int kDesignDpi = 96;

// A length at 96 DPI as it stands at `dpi`, rounded to the nearest pixel
// (halves away from zero, so negative font heights scale like positive ones).
constexpr int ScaleToDpi(int value, int dpi) {
    const long long product = static_cast<long long>(value) * dpi;
    return static_cast<int>(product >= 0 ? (product + kDesignDpi / 2) / kDesignDpi
                                         : -((-product + kDesignDpi / 2) / kDesignDpi));
}

struct DesignRect {
    int x = 0, y = 0, width = 0, height = 0;
    bool operator==(const DesignRect&) const = default;
};

// The rectangle at `dpi`. Its edges are scaled, not its size, so that
// rectangles that touch or line up at 96 DPI still do at every scale.
constexpr DesignRect ScaleRect(const DesignRect& r, int dpi) {
    const int left = ScaleToDpi(r.x, dpi);
    const int top = ScaleToDpi(r.y, dpi);
    return {left, top, ScaleToDpi(r.x + r.width, dpi) - left, ScaleToDpi(r.y + r.height, dpi) - top};
}

} // namespace rs
