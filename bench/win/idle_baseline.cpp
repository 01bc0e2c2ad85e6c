// The baseline of the idle budget: a hidden window whose timer makes, once
// a second, the least set of calls that can tell whether any drive holds a
// root Autorun.inf: the list of drives, then per listed letter c to z the
// drive type and the two existence tests.
#include <windows.h>

namespace {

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
    case WM_DESTROY: ::PostQuitMessage(0); return 0;
    default: return ::DefWindowProcA(hwnd, message, wParam, lParam);
    }
}

} // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
    WNDCLASSEXA wc{};
    wc.cbSize = sizeof(wc);
    wc.lpfnWndProc = &Procedure;
    wc.hInstance = instance;
    wc.lpszClassName = "RsIdleBaseline";
    ::RegisterClassExA(&wc);
    const HWND window = ::CreateWindowExA(0, "RsIdleBaseline", "Idle", WS_POPUP, 0, 0, 10, 10,
                                          nullptr, nullptr, instance, nullptr);
    ::SetTimer(window, 1, 1000, nullptr);
    MSG message;
    while (::GetMessageA(&message, nullptr, 0, 0) > 0) ::DispatchMessageA(&message);
    return 0;
}
