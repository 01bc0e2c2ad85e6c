// rsdrive: sends a running Rootsentry the commands a person would give it,
// for scripts/run's screenshots.
//   rsdrive open            the tray's "Open"
//   rsdrive tab N           selects ribbon tab N (0-5) as a click would
//   rsdrive click ID        clicks a control of the main window or its pages
//   rsdrive command ID      sends a menu or ribbon command
//   rsdrive tray            right-clicks the tray icon (its menu opens)
//   rsdrive answer          presses OK in the program's message box, if one is up
//   rsdrive point X Y       moves the mouse pointer to X, Y (a tooltip shows there)
//   rsdrive highcontrast    the program sees high contrast switched on
//   rsdrive wait            waits until the start-up has run and the tray icon is up
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "app/ui/main_ids.h"
#include "e2e/high_contrast.h"

namespace {

HWND FindDescendant(HWND parent, int id) {
    if (const HWND direct = ::GetDlgItem(parent, id)) return direct;
    for (HWND child = ::GetWindow(parent, GW_CHILD); child;
         child = ::GetWindow(child, GW_HWNDNEXT))
        if (const HWND found = FindDescendant(child, id)) return found;
    return nullptr;
}

// A message box of the process that owns `main`, or null.
HWND MessageBoxOf(HWND main) {
    DWORD program = 0;
    ::GetWindowThreadProcessId(main, &program);
    for (HWND box = ::FindWindowW(L"#32770", nullptr); box;
         box = ::FindWindowExW(nullptr, box, L"#32770", nullptr)) {
        DWORD owner = 0;
        ::GetWindowThreadProcessId(box, &owner);
        if (owner == program && ::IsWindowVisible(box)) return box;
    }
    return nullptr;
}

} // namespace

int main(int argc, char** argv) {
    // The class name is ASCII: each character is its own UTF-16 unit.
    const std::string className = rs::ids::kMainClass;
    const std::wstring mainClass(className.begin(), className.end());
    HWND main = nullptr;
    for (int i = 0; i < 100 && !main; ++i) {
        main = ::FindWindowW(mainClass.c_str(), nullptr);
        if (!main) ::Sleep(100);
    }
    if (!main || argc < 2) {
        std::fprintf(stderr, "rsdrive: no Rootsentry window, or no command\n");
        return 1;
    }
    const char* verb = argv[1];
    const int value = argc > 2 ? std::atoi(argv[2]) : 0;
    if (std::strcmp(verb, "open") == 0) {
        ::PostMessageW(main, WM_COMMAND, rs::ids::kOpen1, 0);
    } else if (std::strcmp(verb, "highcontrast") == 0) {
        // The program sees Windows' high-contrast mode switched on
        // (tests/e2e/high_contrast.h).
        DWORD pid = 0;
        ::GetWindowThreadProcessId(main, &pid);
        const HANDLE process = ::OpenProcess(PROCESS_ALL_ACCESS, FALSE, pid);
        const bool on = process && rs::e2e::SwitchHighContrastOn(process, main);
        if (process) ::CloseHandle(process);
        if (!on) {
            std::fprintf(stderr, "rsdrive: high contrast could not be switched on\n");
            return 1;
        }
    } else if (std::strcmp(verb, "wait") == 0) {
        // Until the start-up has run and the tray icon is up: the window
        // answers the tray query only from then on.
        for (int i = 0; i < 150; ++i) {
            DWORD_PTR answer = 0;
            if (::SendMessageTimeoutW(main, rs::ids::kQueryTrayItem, rs::ids::kOpen1, 0,
                                      SMTO_NORMAL, 2000, &answer) &&
                static_cast<LONG_PTR>(answer) != -1)
                return 0;
            ::Sleep(100);
        }
        std::fprintf(stderr, "rsdrive: the tray icon did not come up\n");
        return 1;
    } else if (std::strcmp(verb, "tab") == 0) {
        const HWND tabs = FindDescendant(main, rs::ids::kRibbonTabs);
        RECT rect{};
        ::GetClientRect(tabs, &rect);
        // Tabs are of fixed width (86 at 96 DPI); click the middle of tab N.
        using GetDpiFn = UINT(WINAPI*)(HWND);
        const auto getDpi = reinterpret_cast<GetDpiFn>(reinterpret_cast<void*>(
            ::GetProcAddress(::GetModuleHandleW(L"user32.dll"), "GetDpiForWindow")));
        const int dpi = getDpi && getDpi(tabs) ? static_cast<int>(getDpi(tabs)) : 96;
        const int x = ::MulDiv(4 + value * 86 + 43, dpi, 96), y = (rect.bottom - rect.top) / 2;
        ::PostMessageW(tabs, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x, y));
        ::PostMessageW(tabs, WM_LBUTTONUP, 0, MAKELPARAM(x, y));
    } else if (std::strcmp(verb, "click") == 0) {
        ::PostMessageW(FindDescendant(main, value), BM_CLICK, 0, 0);
    } else if (std::strcmp(verb, "tray") == 0) {
        ::PostMessageW(main, rs::ids::kTrayMessage, 1, WM_RBUTTONUP);
    } else if (std::strcmp(verb, "point") == 0) {
        ::SetCursorPos(value, argc > 3 ? std::atoi(argv[3]) : 0);
    } else if (std::strcmp(verb, "answer") == 0) {
        if (const HWND box = MessageBoxOf(main)) ::PostMessageW(box, WM_COMMAND, IDOK, 0);
    } else if (std::strcmp(verb, "command") == 0) {
        ::PostMessageW(main, WM_COMMAND, value, 0);
    } else {
        std::fprintf(stderr, "rsdrive: unknown command %s\n", verb);
        return 1;
    }
    return 0;
}
