// The baseline of the tray icon's start-up, memory and idle budgets: the
// least a tray program with Rootsentry's manifest and icon does. It links the
// common controls as any program with a tab control must
// (InitCommonControlsEx with Rootsentry's classes), makes one hidden window
// and adds its icon. Given "tick", its timer makes once a second the least
// set of calls of the monitor's quiet tick: the list of drives, then per
// listed letter c to z the drive type and the two existence tests.
#include <windows.h>
#include <commctrl.h>
#include <shellapi.h>

#include <cstring>

namespace {

NOTIFYICONDATAA icon{};

void QuietTick() {
    const DWORD listed = ::GetLogicalDrives();
    char root[] = "c:\\";
    char autorun[] = "c:\\Autorun.inf";
    for (char letter = 'c'; letter <= 'z'; ++letter) {
        if (!(listed & (1u << (letter - 'a')))) continue;
        root[0] = autorun[0] = letter;
        if (::GetDriveTypeA(root) == DRIVE_CDROM) continue;
        if (::GetFileAttributesA(root) == INVALID_FILE_ATTRIBUTES) continue;
        ::GetFileAttributesA(autorun);
    }
}

LRESULT CALLBACK Procedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_TIMER: QuietTick(); return 0;
    case WM_DESTROY:
        ::Shell_NotifyIconA(NIM_DELETE, &icon);
        ::PostQuitMessage(0);
        return 0;
    default: return ::DefWindowProcA(hwnd, message, wParam, lParam);
    }
}

} // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR commandLine, int) {
    INITCOMMONCONTROLSEX controls{};
    controls.dwSize = sizeof(controls);
    controls.dwICC = ICC_TAB_CLASSES | ICC_STANDARD_CLASSES | ICC_LISTVIEW_CLASSES | ICC_UPDOWN_CLASS;
    ::InitCommonControlsEx(&controls);

    WNDCLASSEXA wc{};
    wc.cbSize = sizeof(wc);
    wc.lpfnWndProc = &Procedure;
    wc.hInstance = instance;
    wc.lpszClassName = "RsTrayBaseline";
    ::RegisterClassExA(&wc);
    const HWND window = ::CreateWindowExA(0, "RsTrayBaseline", "Tray", WS_POPUP, 0, 0, 10, 10,
                                          nullptr, nullptr, instance, nullptr);
    icon.cbSize = sizeof(icon);
    icon.hWnd = window;
    icon.uID = 1;
    icon.uFlags = NIF_ICON | NIF_TIP | NIF_MESSAGE;
    icon.uCallbackMessage = WM_APP;
    icon.hIcon = static_cast<HICON>(
        ::LoadImageA(instance, MAKEINTRESOURCEA(1), IMAGE_ICON, 16, 16, LR_SHARED));
    std::strcpy(icon.szTip, "Tray");
    ::Shell_NotifyIconA(NIM_ADD, &icon);
    if (std::strstr(commandLine, "tick")) ::SetTimer(window, 1, 1000, nullptr);

    MSG message;
    while (::GetMessageA(&message, nullptr, 0, 0) > 0) ::DispatchMessageA(&message);
    return 0;
}
