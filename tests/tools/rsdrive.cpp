// rsdrive: sends a running Rootsentry the commands a person would give it,
// for scripts/run's screenshots.
//   rsdrive open            the tray's "Open"
//   rsdrive tab N           selects ribbon tab N (0-5) as a click would
//   rsdrive click ID        clicks a control of the main window or its pages
//   rsdrive command ID      sends a menu or ribbon command
//   rsdrive tray            right-clicks the tray icon (its menu opens)
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app/ui/main_ids.h"

namespace {

HWND FindDescendant(HWND parent, int id) {
    if (const HWND direct = ::GetDlgItem(parent, id)) return direct;
    for (HWND child = ::GetWindow(parent, GW_CHILD); child;
         child = ::GetWindow(child, GW_HWNDNEXT))
        if (const HWND found = FindDescendant(child, id)) return found;
    return nullptr;
}

} // namespace

int main(int argc, char** argv) {
    HWND main = nullptr;
    for (int i = 0; i < 100 && !main; ++i) {
        main = ::FindWindowA(rs::ids::kMainClass, nullptr);
        if (!main) ::Sleep(100);
    }
    if (!main || argc < 2) {
        std::fprintf(stderr, "rsdrive: no Rootsentry window, or no command\n");
        return 1;
    }
    const char* verb = argv[1];
    const int value = argc > 2 ? std::atoi(argv[2]) : 0;
    if (std::strcmp(verb, "open") == 0) {
        ::PostMessageA(main, WM_COMMAND, rs::ids::kOpen1, 0);
    } else if (std::strcmp(verb, "tab") == 0) {
        const HWND tabs = FindDescendant(main, rs::ids::kRibbonTabs);
        RECT rect{};
        ::GetClientRect(tabs, &rect);
        // Tabs are of fixed width (86 at 96 DPI); click the middle of tab N.
        using GetDpiFn = UINT(WINAPI*)(HWND);
        const auto getDpi = reinterpret_cast<GetDpiFn>(reinterpret_cast<void*>(
            ::GetProcAddress(::GetModuleHandleA("user32.dll"), "GetDpiForWindow")));
        const int dpi = getDpi && getDpi(tabs) ? static_cast<int>(getDpi(tabs)) : 96;
        const int x = ::MulDiv(4 + value * 86 + 43, dpi, 96), y = (rect.bottom - rect.top) / 2;
        ::PostMessageA(tabs, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x, y));
        ::PostMessageA(tabs, WM_LBUTTONUP, 0, MAKELPARAM(x, y));
    } else if (std::strcmp(verb, "click") == 0) {
        ::PostMessageA(FindDescendant(main, value), BM_CLICK, 0, 0);
    } else if (std::strcmp(verb, "tray") == 0) {
        ::PostMessageA(main, rs::ids::kTrayMessage, 1, WM_RBUTTONUP);
    } else if (std::strcmp(verb, "command") == 0) {
        ::PostMessageA(main, WM_COMMAND, value, 0);
    } else {
        std::fprintf(stderr, "rsdrive: unknown command %s\n", verb);
        return 1;
    }
    return 0;
}
