// Placing and fonts at a window's DPI on the real API: what a move to a
// monitor of another scale does to the controls and their fonts.
#include <gtest/gtest.h>
#include <windows.h>

#include "core/dpi_scale.h"
#include "ui/dpi.h"

namespace rs::ui {
namespace {

int FontHeight(HWND control) {
    const auto font = reinterpret_cast<HFONT>(::SendMessageA(control, WM_GETFONT, 0, 0));
    LOGFONTA log{};
    ::GetObjectA(font, sizeof(log), &log);
    return log.lfHeight;
}

RECT InParent(HWND control) {
    RECT rect{};
    ::GetWindowRect(control, &rect);
    ::MapWindowPoints(nullptr, ::GetParent(control), reinterpret_cast<POINT*>(&rect), 2);
    return rect;
}

class ScaledWindow : public ::testing::Test {
protected:
    void SetUp() override {
        top = ::CreateWindowExA(0, "STATIC", "", WS_POPUP, 0, 0, 800, 600, nullptr, nullptr,
                                ::GetModuleHandleA(nullptr), nullptr);
        ASSERT_NE(top, nullptr);
        layout.Attach(top);
        SetWindowDpi(top, 96);
        label = ::CreateWindowExA(0, "STATIC", "Drive Name :", WS_CHILD | WS_VISIBLE, 0, 0, 0, 0, top,
                                  nullptr, ::GetModuleHandleA(nullptr), nullptr);
        PlaceChild(label, {16, 44, 76, 15});
        SetDesignFont(label, DesignFont({.pixels = 29}));
    }
    void TearDown() override { ::DestroyWindow(top); }
    HWND top = nullptr;
    HWND label = nullptr;
    Layout layout; // what ui::Window keeps for each top-level window it makes
};

TEST_F(ScaledWindow, AChangeOfScalePlacesEveryControlAndItsFontAgain) {
    EXPECT_EQ(FontHeight(label), -29);
    RECT rect = InParent(label);
    EXPECT_EQ(rect.left, 16);
    EXPECT_EQ(rect.bottom - rect.top, 15);

    for (const int dpi : {120, 144, 192, 288, 72, 96}) {
        SCOPED_TRACE(dpi);
        SetWindowDpi(top, dpi);
        RelayoutTree(top, dpi);
        EXPECT_EQ(WindowDpi(label), dpi);
        EXPECT_EQ(FontHeight(label), -ScaleToDpi(29, dpi));
        const DesignRect expected = ScaleRect({16, 44, 76, 15}, dpi);
        rect = InParent(label);
        EXPECT_EQ(rect.left, expected.x);
        EXPECT_EQ(rect.top, expected.y);
        EXPECT_EQ(rect.right - rect.left, expected.width);
        EXPECT_EQ(rect.bottom - rect.top, expected.height);
    }
    // One designer font stands for one spec; each scale has its own font.
    EXPECT_EQ(DesignFont({.pixels = 29}), DesignFont({.pixels = 29}));
    EXPECT_NE(ScaledFont(DesignFont({.pixels = 29}), 144), DesignFont({.pixels = 29}));
    EXPECT_EQ(ScaledFont(DesignFont({.pixels = 29}), 144), ScaledFont(DesignFont({.pixels = 29}), 144));
}

int PropertyCount(HWND window) {
    int count = 0;
    ::EnumPropsExW(
        window, [](HWND, LPWSTR, HANDLE, ULONG_PTR data) -> BOOL {
            ++*reinterpret_cast<int*>(data);
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&count));
    return count;
}

// The system may keep properties of its own on a top-level window.
TEST_F(ScaledWindow, TheLayoutKeepsOnePropertyOnTheTopWindowAndTakesItAwayWhenDetached) {
    EXPECT_EQ(PropertyCount(label), 0);
    const int attached = PropertyCount(top);
    EXPECT_EQ(Layout::Of(label), &layout);
    layout.Detach();
    EXPECT_EQ(PropertyCount(top), attached - 1);
    EXPECT_EQ(Layout::Of(label), nullptr);
    // Nothing is remembered any more: a change of scale leaves the label.
    RelayoutTree(top, 192);
    EXPECT_EQ(InParent(label).left, 16);
    EXPECT_EQ(FontHeight(label), -29);
}

TEST(MissingFont, AFaceTheMachineLacksStillGivesAFontThatMeasuresText) {
    const HFONT font = DesignFont({.pixels = 11, .face = "No Such Face At All"});
    ASSERT_NE(font, nullptr);
    const HFONT scaled = ScaledFont(font, 144);
    ASSERT_NE(scaled, nullptr);
    const HDC screen = ::GetDC(nullptr);
    const HGDIOBJ old = ::SelectObject(screen, scaled);
    SIZE size{};
    ::GetTextExtentPoint32A(screen, "Safe-Mode fix and clean wizard", 30, &size);
    TEXTMETRICA metrics{};
    ::GetTextMetricsA(screen, &metrics);
    ::SelectObject(screen, old);
    ::ReleaseDC(nullptr, screen);
    EXPECT_GT(size.cx, 0);
    // A negative height asks for the characters' height, without the leading.
    EXPECT_EQ(metrics.tmHeight - metrics.tmInternalLeading, ScaleToDpi(11, 144));
}

} // namespace
} // namespace rs::ui
