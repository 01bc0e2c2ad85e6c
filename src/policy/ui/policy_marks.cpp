/*
 * Marks a control whose option the policy fixes: the control is disabled, and a tooltip reading
 * kSetByAdministrator is attached to the control's area in its parent.
 */
#include "policy/ui/policy_marks.h"

#include <commctrl.h>

#include <string>

#include "platform/win32/wide.h"
#include "policy/policy.h"

namespace rs::ui {

void MarkSetByAdministrator(HWND control) {
    // A null control is skipped. With no parent, the control is only disabled and gets no tip.
    if (!control) return;
    ::EnableWindow(control, FALSE);
    const HWND parent = ::GetParent(control);
    if (!parent) return;
    // The tooltip is owned by the root window of the parent. If it cannot be created, the control
    // stays disabled with no tip.
    const HWND tip = ::CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr,
                                       WS_POPUP | TTS_ALWAYSTIP | TTS_NOPREFIX, CW_USEDEFAULT,
                                       CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT,
                                       ::GetAncestor(parent, GA_ROOT), nullptr,
                                       ::GetModuleHandleW(nullptr), nullptr);
    if (!tip) return;
    RECT area{};
    ::GetWindowRect(control, &area);
    ::MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&area), 2);
    std::wstring text = win32::Wide(kSetByAdministrator);
    TTTOOLINFOW tool{};
    tool.cbSize = sizeof(tool);
    tool.uFlags = TTF_SUBCLASS;
    tool.hwnd = parent;
    // TTF_IDISHWND is not set, so uId is just the control's ID and the tip area comes from
    // tool.rect.
    tool.uId = static_cast<UINT_PTR>(::GetDlgCtrlID(control));
    tool.rect = area;
    tool.lpszText = text.data();
    ::SendMessageW(tip, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
}

} // namespace rs::ui
