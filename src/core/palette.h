// The colours the program paints, and the rule that keeps every text
// readable: a contrast of at least 4.5 to 1 against what is behind it
// (relative luminance as in sRGB, ratio (L1 + 0.05) / (L2 + 0.05)).
//
// In its own look the program keeps its designer colours wherever they
// read and replaces a text colour only where it does not; under a
// high-contrast scheme every colour is one of the system's.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>

namespace rs {

struct Rgb {
    std::uint8_t r = 0, g = 0, b = 0;
    bool operator==(const Rgb&) const = default;
};

inline constexpr double kMinTextContrast = 4.5;

double RelativeLuminance(Rgb colour);
double ContrastRatio(Rgb a, Rgb b);
// The first candidate that reads on `background`; when none does, the one
// that contrasts most with it.
Rgb ReadableOn(Rgb background, std::initializer_list<Rgb> candidates);

// The system colours the program takes under high contrast (GetSysColor).
struct SystemColours {
    Rgb window{255, 255, 255}, windowText{0, 0, 0};
    Rgb buttonFace{212, 208, 200}, buttonText{0, 0, 0};
    Rgb grayText{128, 128, 128};
    Rgb highlight{10, 36, 106}, highlightText{255, 255, 255};
    Rgb hotLight{0, 0, 255};
};

enum class Paint : std::size_t {
    Page,           // pages and the main window
    Text,           // labels, check boxes and radio buttons on a page
    DisabledText,   // the same, disabled
    Link,           // the About tab's addresses
    RibbonBand,     // the ribbon's background, its tab strip
    RibbonCaption,  // the caption band and the groups' ground
    RibbonGroup,    // a group, and the selected tab
    RibbonGroupCaption,
    RibbonBorder,
    RibbonText,
    AlertBack,      // the alert's ground: red in the program's own look
    AlertText,
    AlertLink,      // "Options >>>"
    AlertHeadBack,  // behind the alert's headline
    AlertHeadText,
    AlertBorder,    // a frame round the alert's client area
    Count
};

struct Palette {
    bool highContrast = false;
    std::array<Rgb, static_cast<std::size_t>(Paint::Count)> colours{};
    Rgb operator[](Paint paint) const { return colours[static_cast<std::size_t>(paint)]; }
    Rgb& operator[](Paint paint) { return colours[static_cast<std::size_t>(paint)]; }
    bool operator==(const Palette&) const = default;
};

// The program's own look, or, under high contrast, the system's colours:
// the alert's meaning is carried by the system's highlight pair (its
// headline and frame), not by red.
Palette ChoosePalette(bool highContrast, const SystemColours& system);

} // namespace rs
