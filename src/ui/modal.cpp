#include "ui/modal.h"

namespace rs::ui {

void RunModal(HWND window, HWND focus, const bool& open) {
    const HWND owner = ::GetWindow(window, GW_OWNER);
    const bool ownerWasEnabled = owner && ::IsWindowEnabled(owner);
    if (ownerWasEnabled) ::EnableWindow(owner, FALSE);
    ::ShowWindow(window, SW_SHOW);
    if (focus) ::SetFocus(focus);
    MSG message;
    while (open) {
        const BOOL got = ::GetMessageA(&message, nullptr, 0, 0);
        if (got <= 0) {
            if (got == 0) ::PostQuitMessage(static_cast<int>(message.wParam));
            break;
        }
        if (::IsDialogMessageA(window, &message)) continue;
        ::TranslateMessage(&message);
        ::DispatchMessageA(&message);
    }
    if (ownerWasEnabled) ::EnableWindow(owner, TRUE);
    ::ShowWindow(window, SW_HIDE);
}

} // namespace rs::ui
