/*
 * Creates a page window painted with the theme's page brush and shows or hides it. Before it
 * shows, it follows the system look, and its controls are painted on that same brush.
 */
#include "ui/page.h"

#include "ui/theme.h"

namespace rs::ui {

bool Page::CreatePage(HWND parent, int id, const PagePlacement& placement) {
    RegisterClassOnce(placement.className, services_.theme.PageBrush());
    return Create({.className = placement.className,
                   .caption = "",
                   .style = WS_CHILD | WS_CLIPSIBLINGS | WS_TABSTOP,
                   .exStyle = WS_EX_CONTROLPARENT,
                   .x = placement.x,
                   .y = placement.y,
                   .width = placement.width,
                   .height = placement.height,
                   .parent = parent,
                   .menuOrId = reinterpret_cast<HMENU>(static_cast<INT_PTR>(id))});
}

void Page::Show(bool visible) {
    if (visible) FollowSystemLook(hwnd());
    ::ShowWindow(hwnd(), visible ? SW_SHOW : SW_HIDE);
}

// Returning the page brush paints controls in the page colour. Transparent mode keeps their text
// from drawing a background box of its own.
HBRUSH Page::OnControlColor(HDC dc, HWND) {
    ::SetBkMode(dc, TRANSPARENT);
    ::SetTextColor(dc, ColourOf(Paint::Text));
    return services_.theme.PageBrush();
}

} // namespace rs::ui
