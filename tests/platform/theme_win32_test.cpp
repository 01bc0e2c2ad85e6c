// The system's new colours reach every common control of a window of the
// program on the real API: those in sight at once, when the window hears
// WM_SYSCOLORCHANGE, and those on a hidden page when the page is shown.
#include <gtest/gtest.h>
#include <windows.h>
#include <commctrl.h>

#include "ui/theme.h"
#include "ui/window.h"

namespace rs::ui {
namespace {

class TopWindow : public Window {
public:
    bool Make() {
        RegisterClassOnce("RsColourRoundTop", BrushOf(Paint::Page));
        return Create({.className = "RsColourRoundTop",
                       .caption = "Colours",
                       .style = WS_POPUP | WS_VISIBLE,
                       .x = 0,
                       .y = 0,
                       .width = 400,
                       .height = 300});
    }
};

HWND Child(const char* className, HWND parent, bool visible) {
    return ::CreateWindowExA(0, className, "", WS_CHILD | (visible ? WS_VISIBLE : 0), 0, 0, 200, 100,
                             parent, nullptr, ::GetModuleHandleA(nullptr), nullptr);
}

// Counts the WM_SYSCOLORCHANGE a control hears.
LRESULT CALLBACK CountColourChanges(HWND window, UINT message, WPARAM wParam, LPARAM lParam,
                                    UINT_PTR, DWORD_PTR count) {
    if (message == WM_SYSCOLORCHANGE) ++*reinterpret_cast<int*>(count);
    return ::DefSubclassProc(window, message, wParam, lParam);
}

class ColourRound : public ::testing::Test {
protected:
    void SetUp() override {
        const INITCOMMONCONTROLSEX init{sizeof(init), ICC_LISTVIEW_CLASSES};
        ::InitCommonControlsEx(&init);
        before = ::GetSysColor(COLOR_WINDOW);
        ASSERT_TRUE(top.Make());
        shownPage = Child("STATIC", top.hwnd(), true);
        hiddenPage = Child("STATIC", top.hwnd(), false);
        const HWND lists[] = {Child(WC_LISTVIEWA, shownPage, true), Child(WC_LISTVIEWA, shownPage, false),
                              Child(WC_LISTVIEWA, hiddenPage, true)};
        for (int i = 0; i < 3; ++i) {
            ASSERT_TRUE(lists[i]);
            ::SetWindowSubclass(lists[i], &CountColourChanges, 1, reinterpret_cast<DWORD_PTR>(&heard[i]));
        }
    }
    void TearDown() override {
        // The colour is the session's: it is put back for every other test.
        const int index = COLOR_WINDOW;
        ::SetSysColors(1, &index, &before);
    }
    // As Windows does: the colour set, then every top-level window told.
    void ChangeWindowColour(COLORREF colour) {
        const int index = COLOR_WINDOW;
        ASSERT_TRUE(::SetSysColors(1, &index, &colour));
        for (int& count : heard) count = 0;
        ::SendMessageW(top.hwnd(), WM_SYSCOLORCHANGE, 0, 0);
    }
    void ShowHiddenPage() {
        FollowSystemLook(hiddenPage);
        ::ShowWindow(hiddenPage, SW_SHOW);
    }
    COLORREF before = 0;
    TopWindow top;
    HWND shownPage = nullptr, hiddenPage = nullptr;
    // How often the list in sight, a hidden list of the page in sight and
    // the list of the hidden page heard of new colours.
    int heard[3] = {};
};

TEST_F(ColourRound, ControlsInSightHearAtOnceAndAHiddenPagesWhenItIsShownOnce) {
    const COLORREF next = before == RGB(250, 240, 200) ? RGB(200, 240, 250) : RGB(250, 240, 200);
    ChangeWindowColour(next);
    // A hidden control of a page in sight may be shown by itself: it hears
    // at once too.
    EXPECT_GE(heard[0], 1);
    EXPECT_GE(heard[1], 1);
    ShowHiddenPage();
    EXPECT_EQ(heard[2], 1) << "the page shown did not hear of the new colours";
    // Shown again with nothing new: not told again.
    ::ShowWindow(hiddenPage, SW_HIDE);
    ShowHiddenPage();
    EXPECT_EQ(heard[2], 1);

    // A second change reaches the page hidden again.
    ::ShowWindow(hiddenPage, SW_HIDE);
    ChangeWindowColour(before);
    EXPECT_GE(heard[0], 1);
    ShowHiddenPage();
    EXPECT_EQ(heard[2], 1);
}

} // namespace
} // namespace rs::ui
