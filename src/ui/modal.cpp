/*
 * Runs a nested message loop for one window until the caller's flag drops. The owner stays
 * disabled for that time and is enabled again before the window hides.
 */
#include "ui/modal.h"

namespace rs::ui {

void RunModal(HWND window, HWND focus, const bool& open, bool activate) {
    const HWND owner = ::GetWindow(window, GW_OWNER);
    const bool ownerWasEnabled = owner && ::IsWindowEnabled(owner);
    if (ownerWasEnabled) ::EnableWindow(owner, FALSE);
    if (activate) {
        ::ShowWindow(window, SW_SHOW);
        if (focus) ::SetFocus(focus);
    } else {
        ::ShowWindow(window, SW_SHOWNOACTIVATE);
        ::SetWindowPos(window, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    }
    MSG message;
    while (open) {
        const BOOL got = ::GetMessageW(&message, nullptr, 0, 0);
        if (got <= 0) {
            // A zero return means WM_QUIT was taken off the queue. Posting it again with the same
            // exit code lets the outer loop end too. A negative return is an error and just ends
            // this loop.
            if (got == 0) ::PostQuitMessage(static_cast<int>(message.wParam));
            break;
        }
        if (::IsDialogMessageW(window, &message)) continue;
        ::TranslateMessage(&message);
        ::DispatchMessageW(&message);
    }
    if (ownerWasEnabled) ::EnableWindow(owner, TRUE);
    ::ShowWindow(window, SW_HIDE);
}

} // namespace rs::ui
