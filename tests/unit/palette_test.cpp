#include "core/palette.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <utility>
#include <vector>

namespace rs {
namespace {

TEST(Contrast, RatioOfKnownPairs) {
    EXPECT_NEAR(ContrastRatio({0, 0, 0}, {255, 255, 255}), 21.0, 1e-9);
    EXPECT_NEAR(ContrastRatio({255, 255, 255}, {0, 0, 0}), 21.0, 1e-9);
    EXPECT_NEAR(ContrastRatio({119, 119, 119}, {255, 255, 255}), 4.48, 0.01);
    // The disabled check box as it was: grey on the page colour.
    EXPECT_LT(ContrastRatio({189, 189, 189}, {169, 190, 226}), 1.1);
    // "Options >>>" as it was: the highlight blue on red.
    EXPECT_LT(ContrastRatio({49, 106, 197}, {255, 0, 0}), 1.5);
    EXPECT_NEAR(ContrastRatio({255, 0, 0}, {255, 0, 0}), 1.0, 1e-9);
}

TEST(Contrast, ReadableOnTakesTheFirstThatReadsElseTheBest) {
    const Rgb red{255, 0, 0}, blue{49, 106, 197}, black{}, white{255, 255, 255};
    EXPECT_EQ(ReadableOn(red, {blue, black}), black);
    EXPECT_EQ(ReadableOn(white, {blue, black}), blue);
    // None reaches 4.5 on mid grey: the one that contrasts most.
    EXPECT_EQ(ReadableOn({128, 128, 128}, {Rgb{100, 100, 100}, Rgb{180, 180, 180}, Rgb{150, 150, 150}}),
              (Rgb{180, 180, 180}));
}

// Every text colour of a palette against every ground it is drawn on.
std::vector<std::pair<Paint, Paint>> TextOnGround() {
    return {{Paint::Text, Paint::Page},
            {Paint::DisabledText, Paint::Page},
            {Paint::Link, Paint::RibbonGroup},
            {Paint::RibbonText, Paint::RibbonBand},
            {Paint::RibbonText, Paint::RibbonCaption},
            {Paint::RibbonText, Paint::RibbonGroup},
            {Paint::RibbonText, Paint::RibbonGroupCaption},
            {Paint::AlertText, Paint::AlertBack},
            {Paint::AlertLink, Paint::AlertBack},
            {Paint::AlertHeadText, Paint::AlertHeadBack}};
}

void ExpectReadable(const Palette& palette, const char* scheme) {
    for (const auto& [text, ground] : TextOnGround())
        EXPECT_GE(ContrastRatio(palette[text], palette[ground]), kMinTextContrast)
            << scheme << ": text " << static_cast<int>(text) << " on " << static_cast<int>(ground);
}

TEST(Palette, OwnLookReadsAndKeepsItsColours) {
    const SystemColours system;
    const Palette own = ChoosePalette(false, system);
    ExpectReadable(own, "own look");
    EXPECT_FALSE(own.highContrast);
    EXPECT_EQ(own[Paint::Page], (Rgb{169, 190, 226}));
    EXPECT_EQ(own[Paint::AlertBack], (Rgb{255, 0, 0}));
    EXPECT_EQ(own[Paint::Text], (Rgb{0, 0, 0}));
    // Disabled stays told apart from enabled.
    EXPECT_NE(own[Paint::DisabledText], own[Paint::Text]);
    // A highlight colour that reads on red is kept for "Options >>>".
    SystemColours darkHighlight;
    darkHighlight.highlight = {20, 0, 40};
    EXPECT_EQ(ChoosePalette(false, darkHighlight)[Paint::AlertLink], (Rgb{20, 0, 40}));
}

TEST(Palette, HighContrastTakesEveryColourFromTheSystem) {
    // Windows' "High Contrast Black" and "High Contrast White".
    SystemColours black;
    black.window = {0, 0, 0};
    black.windowText = {255, 255, 255};
    black.buttonFace = {0, 0, 0};
    black.buttonText = {255, 255, 255};
    black.grayText = {63, 242, 63};
    black.highlight = {26, 235, 255};
    black.highlightText = {0, 0, 0};
    black.hotLight = {255, 255, 0};
    SystemColours white;
    white.window = {255, 255, 255};
    white.windowText = {0, 0, 0};
    white.buttonFace = {255, 255, 255};
    white.buttonText = {0, 0, 0};
    white.grayText = {96, 0, 0};
    white.highlight = {55, 0, 110};
    white.highlightText = {255, 255, 255};
    white.hotLight = {0, 0, 159};
    for (const auto& [system, name] : {std::pair{black, "black"}, std::pair{white, "white"}}) {
        const Palette hc = ChoosePalette(true, system);
        EXPECT_TRUE(hc.highContrast);
        ExpectReadable(hc, name);
        const std::vector<Rgb> allowed{system.window,   system.windowText, system.buttonFace,
                                       system.buttonText, system.grayText, system.highlight,
                                       system.highlightText, system.hotLight};
        for (const Rgb colour : hc.colours)
            EXPECT_NE(std::find(allowed.begin(), allowed.end(), colour), allowed.end())
                << name << ": a colour of the program's own";
        EXPECT_NE(hc[Paint::AlertBack], (Rgb{255, 0, 0}));
        EXPECT_EQ(hc[Paint::AlertHeadBack], system.highlight);
        EXPECT_EQ(hc[Paint::AlertBorder], system.highlight);
    }
    // A scheme whose grey text does not read on its window: the window text.
    SystemColours dim = black;
    dim.grayText = {40, 40, 40};
    EXPECT_EQ(ChoosePalette(true, dim)[Paint::DisabledText], dim.windowText);
}

} // namespace
} // namespace rs
