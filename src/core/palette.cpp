/*
 * Computes contrast the sRGB way and builds a Palette with it. Linear turns an 8-bit channel into
 * linear light, RelativeLuminance weights the channels, and ContrastRatio orders the two
 * luminances so that the order of its arguments does not matter. ReadableOn runs a candidate list
 * through ContrastRatio. ChoosePalette calls ReadableOn wherever a text colour might not read: on
 * the system's colours under high contrast, and on the fixed page and red alert otherwise.
 */
#include "core/palette.h"

#include <cmath>

namespace rs {

namespace {

// Channel 255 gives 1.0; channels up to 10 (10/255 ≈ 0.039) fall on the straight segment.
double Linear(std::uint8_t channel) {
    const double c = channel / 255.0;
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

} // namespace

double RelativeLuminance(Rgb colour) {
    return 0.2126 * Linear(colour.r) + 0.7152 * Linear(colour.g) + 0.0722 * Linear(colour.b);
}

// Black on white gives (1 + 0.05) / (0 + 0.05) = 21, the largest ratio; two equal colours give 1.
double ContrastRatio(Rgb a, Rgb b) {
    double la = RelativeLuminance(a), lb = RelativeLuminance(b);
    if (la < lb) std::swap(la, lb);
    return (la + 0.05) / (lb + 0.05);
}

Rgb ReadableOn(Rgb background, std::initializer_list<Rgb> candidates) {
    // Any ratio is at least 1, so the first candidate always beats -1; an empty list returns
    // black.
    Rgb best{};
    double bestRatio = -1;
    for (const Rgb candidate : candidates) {
        const double ratio = ContrastRatio(candidate, background);
        if (ratio >= kMinTextContrast) return candidate;
        if (ratio > bestRatio) {
            bestRatio = ratio;
            best = candidate;
        }
    }
    return best;
}

Palette ChoosePalette(bool highContrast, const SystemColours& system) {
    Palette p;
    p.highContrast = highContrast;
    if (highContrast) {
        // Window and window text behind and in every text; a disabled text
        // in the grey text colour only where the scheme's grey reads.
        p[Paint::Page] = system.window;
        p[Paint::Text] = system.windowText;
        p[Paint::DisabledText] = ReadableOn(system.window, {system.grayText, system.windowText});
        p[Paint::Link] = ReadableOn(system.window, {system.hotLight, system.windowText});
        p[Paint::RibbonBand] = system.buttonFace;
        p[Paint::RibbonCaption] = system.buttonFace;
        p[Paint::RibbonGroup] = system.window;
        p[Paint::RibbonGroupCaption] = system.buttonFace;
        p[Paint::RibbonBorder] = system.windowText;
        p[Paint::RibbonText] = ReadableOn(system.buttonFace, {system.buttonText, system.windowText});
        p[Paint::AlertBack] = system.window;
        p[Paint::AlertText] = system.windowText;
        p[Paint::AlertLink] = ReadableOn(system.window, {system.hotLight, system.windowText});
        p[Paint::AlertHeadBack] = system.highlight;
        p[Paint::AlertHeadText] = system.highlightText;
        p[Paint::AlertBorder] = system.highlight;
        return p;
    }
    constexpr Rgb kPage{169, 190, 226};
    constexpr Rgb kBlack{0, 0, 0};
    constexpr Rgb kWhite{255, 255, 255};
    constexpr Rgb kRed{255, 0, 0};
    p[Paint::Page] = kPage;
    p[Paint::Text] = kBlack;
    // Dark enough to read on the page, lighter than the enabled text.
    p[Paint::DisabledText] = ReadableOn(kPage, {Rgb{96, 96, 96}, Rgb{72, 72, 72}, Rgb{56, 56, 56}});
    p[Paint::RibbonBand] = Rgb{191, 219, 255};
    p[Paint::RibbonCaption] = Rgb{214, 232, 255};
    p[Paint::RibbonGroup] = Rgb{223, 236, 252};
    p[Paint::RibbonGroupCaption] = Rgb{193, 216, 242};
    p[Paint::RibbonBorder] = Rgb{141, 178, 227};
    p[Paint::RibbonText] = Rgb{21, 66, 139};
    p[Paint::Link] = ReadableOn(p[Paint::RibbonGroup], {Rgb{0, 0, 204}, kBlack});
    p[Paint::AlertBack] = kRed;
    // Red's luminance is 0.2126, so black gives 0.2626 / 0.05 ≈ 5.25 and white is never tried.
    p[Paint::AlertText] = ReadableOn(kRed, {kBlack, kWhite});
    // "Options >>>" is drawn in the highlight colour where it reads on red;
    // the system's usual blue does not, and black does.
    p[Paint::AlertLink] = ReadableOn(kRed, {system.highlight, kBlack});
    p[Paint::AlertHeadBack] = kRed;
    // The headline sits on the same red as the body text.
    p[Paint::AlertHeadText] = p[Paint::AlertText];
    p[Paint::AlertBorder] = kRed;
    return p;
}

} // namespace rs
