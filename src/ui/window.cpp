/*
 * One window procedure serves every class registered through RegisterClassOnce. Create passes the
 * Window object as the create parameter, and Procedure binds it to the handle at WM_NCCREATE
 * through GWLP_USERDATA. It also attaches a top-level window's layout and records the window in
 * the theme's list of own windows. Later messages go through the virtual OnMessage to the typed
 * handlers. WM_NCDESTROY, or the destructor when it comes first, clears the pointer and undoes
 * both records, so no message reaches a dead object. The theme hooks in at WM_SHOWWINDOW,
 * WM_SYSCOLORCHANGE, WM_SETTINGCHANGE and NM_CUSTOMDRAW.
 */
#include "ui/window.h"

#include <commctrl.h>

#include <exception>

#include "platform/win32/wide.h"
#include "ui/dpi.h"
#include "ui/theme.h"

namespace rs::ui {

const char* const kAppTitle = "Rootsentry 2";

// Both the message and the title are converted from UTF-8 to UTF-16. With no owner, MB_TASKMODAL
// disables the thread's top-level windows until the box is closed.
void ShowUnhandledError(const std::string& message) {
    ::MessageBoxW(nullptr, win32::Wide(message).c_str(), win32::Wide(kAppTitle).c_str(),
                  MB_OK | MB_ICONERROR | MB_TASKMODAL);
}

// By now the derived parts are destroyed, so the user data is cleared first: the messages that
// DestroyWindow sends then find no object and go to DefWindowProc. That also skips Procedure's
// WM_NCDESTROY branch, which is why the layout and the own-window list are undone here.
Window::~Window() {
    if (hwnd_) {
        ::SetWindowLongPtrW(hwnd_, GWLP_USERDATA, 0);
        layout_.Detach();
        OwnWindowGone(hwnd_);
        ::DestroyWindow(hwnd_);
    }
}

// Classes are looked up in this module. An existing class keeps the background, icon and style of
// its first registration. A background taken from BrushOf can later be moved to a new palette's
// brush by the theme; any other brush is left as it is.
void Window::RegisterClassOnce(const char* className, HBRUSH background, HICON icon, UINT style) {
    const std::wstring name = win32::Wide(className);
    WNDCLASSEXW existing{};
    existing.cbSize = sizeof(existing);
    if (::GetClassInfoExW(::GetModuleHandleW(nullptr), name.c_str(), &existing)) return;
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof(wc);
    wc.style = style;
    wc.lpfnWndProc = &Window::Procedure;
    wc.hInstance = ::GetModuleHandleW(nullptr);
    wc.hIcon = icon;
    wc.hIconSm = icon;
    wc.hCursor = ::LoadCursorW(nullptr, MAKEINTRESOURCEW(32512)); // IDC_ARROW
    wc.hbrBackground = background;
    wc.lpszClassName = name.c_str();
    ::RegisterClassExW(&wc);
}

// Messages sent during creation, WM_CREATE and so OnCreate among them, reach the object before
// CreateWindowExW returns, so the derived object must be fully built before this is called.
// Returns false when creation fails.
bool Window::Create(const WindowArgs& args) {
    // A child window is placed in designer units at its parent's DPI; a
    // top-level window is given in real pixels by its maker.
    const bool child = (args.style & WS_CHILD) != 0;
    // `this` travels as lpCreateParams, which Procedure reads at WM_NCCREATE. A child is made at
    // 0,0 with zero size and placed only afterwards.
    const HWND created = ::CreateWindowExW(
        args.exStyle, win32::Wide(args.className).c_str(), win32::Wide(args.caption).c_str(),
        args.style, child ? 0 : args.x,
        child ? 0 : args.y, child ? 0 : args.width, child ? 0 : args.height, args.parent,
        args.menuOrId, ::GetModuleHandleW(nullptr), this);
    if (created && child) PlaceChild(created, {args.x, args.y, args.width, args.height});
    return created != nullptr;
}

LRESULT Window::Default(UINT message, WPARAM wParam, LPARAM lParam) {
    return ::DefWindowProcW(hwnd_, message, wParam, lParam);
}

// Each typed handler's message returns 0 once handled. Everything without a handler, and the cases
// that fall through, goes to DefWindowProc.
LRESULT Window::OnMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_CREATE:
        OnCreate();
        return 0;
    case WM_COMMAND:
        OnCommand(LOWORD(wParam), HIWORD(wParam), reinterpret_cast<HWND>(lParam));
        return 0;
    case WM_NOTIFY: {
        auto* header = reinterpret_cast<NMHDR*>(lParam);
        if (header->code == NM_CUSTOMDRAW) {
            // A disabled button in colours that read (ui/theme.h).
            const auto& draw = *reinterpret_cast<const NMCUSTOMDRAW*>(header);
            // The DC exists only so that OnControlColor can be asked for the parent's ground
            // brush. Whatever it sets on the DC is dropped with the release, and a null brush
            // makes CustomDrawButton use the page brush.
            const HDC probe = ::GetDC(header->hwndFrom);
            const HBRUSH ground = OnControlColor(probe, header->hwndFrom);
            ::ReleaseDC(header->hwndFrom, probe);
            LRESULT result = 0;
            if (CustomDrawButton(draw, ground, result)) return result;
        }
        return OnNotify(header);
    }
    case WM_SHOWWINDOW:
        // Only a top-level window being shown (nonzero wParam) follows here. Children follow
        // through their top-level window or the show code of their page or tab.
        if (wParam && !(::GetWindowLongW(hwnd_, GWL_STYLE) & WS_CHILD)) FollowSystemLook(hwnd_);
        return Default(message, wParam, lParam);
    case WM_SYSCOLORCHANGE:
    case WM_SETTINGCHANGE:
        // Colours or high contrast switched: the window follows at once,
        // as every other top-level window of the program does on its own
        // message (ui/theme.h).
        if (!(::GetWindowLongW(hwnd_, GWL_STYLE) & WS_CHILD))
            OnSystemColoursChanged(hwnd_, message == WM_SYSCOLORCHANGE);
        // The flag is true only for WM_SYSCOLORCHANGE. Child windows are skipped, so each
        // top-level window handles its own copy exactly once.
        return Default(message, wParam, lParam);
    case WM_TIMER:
        OnTimer(wParam);
        return 0;
    case WM_PAINT: {
        PAINTSTRUCT ps;
        const HDC dc = ::BeginPaint(hwnd_, &ps);
        RECT client;
        ::GetClientRect(hwnd_, &client);
        OnPaint(dc, client);
        ::EndPaint(hwnd_, &ps);
        return 0;
    }
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLORBTN: {
        if (const HBRUSH brush =
                OnControlColor(reinterpret_cast<HDC>(wParam), reinterpret_cast<HWND>(lParam)))
            return reinterpret_cast<LRESULT>(brush);
        return Default(message, wParam, lParam);
    }
    case WM_CLOSE:
        // A false OnCloseQuery keeps the window open. DefWindowProc is not called, so no other
        // destroy happens.
        if (OnCloseQuery()) ::DestroyWindow(hwnd_);
        return 0;
    case WM_DESTROY:
        OnDestroy();
        return 0;
    case kDpiChanged: {
        // Moved to a monitor of another scale: take the rectangle Windows
        // suggests, then place every control and font again for the new DPI.
        const auto* suggested = reinterpret_cast<const RECT*>(lParam);
        // HIWORD holds the vertical DPI. It is stored before the resize and the relayout so that
        // both read the new scale. OnDpiChanged runs last, once the controls are placed.
        const int dpi = HIWORD(wParam);
        SetWindowDpi(hwnd_, dpi);
        ::SetWindowPos(hwnd_, nullptr, suggested->left, suggested->top,
                       suggested->right - suggested->left, suggested->bottom - suggested->top,
                       SWP_NOZORDER | SWP_NOACTIVATE);
        RelayoutTree(hwnd_, dpi);
        OnDpiChanged(dpi);
        ::InvalidateRect(hwnd_, nullptr, TRUE);
        return 0;
    }
    case kDpiRelaid:
        // Only the DPI comes in wParam. The window is neither moved nor relaid; only OnDpiChanged
        // runs.
        OnDpiChanged(static_cast<int>(wParam));
        return 0;
    case WM_NEXTDLGCTL: {
        // The dialog keys ask the window for the next control (a mnemonic
        // of a label moves on to the control after it); plain windows leave
        // that to dialogs, so it is done here.
        const HWND next = LOWORD(lParam)
                              ? reinterpret_cast<HWND>(wParam)
                              : ::GetNextDlgTabItem(hwnd_, ::GetFocus(), wParam != 0);
        // A nonzero LOWORD(lParam) means wParam is the control itself. Otherwise a nonzero wParam
        // asks for the previous tab stop.
        if (next) ::SetFocus(next);
        return 0;
    }
    default:
        return Default(message, wParam, lParam);
    }
}

// Messages before WM_NCCREATE, and any message after the pointer is cleared, have no object and go
// straight to DefWindowProc.
LRESULT CALLBACK Window::Procedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    Window* self = nullptr;
    if (message == WM_NCCREATE) {
        const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lParam);
        self = static_cast<Window*>(create->lpCreateParams);
        if (self) {
            self->hwnd_ = hwnd;
            ::SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
            // Only top-level windows keep a layout; a child's is unused.
            if (!(create->style & WS_CHILD)) self->layout_.Attach(hwnd);
            OwnWindowMade(hwnd);
        }
    } else {
        self = reinterpret_cast<Window*>(::GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    }
    if (!self) return ::DefWindowProcW(hwnd, message, wParam, lParam);
    if (message == WM_NCDESTROY) {
        ::SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
        self->layout_.Detach();
        OwnWindowGone(hwnd);
        // Clearing hwnd_ keeps the destructor from destroying the window a second time.
        self->hwnd_ = nullptr;
        return ::DefWindowProcW(hwnd, message, wParam, lParam);
    }
    try {
        return self->OnMessage(message, wParam, lParam);
    } catch (const std::exception& error) {
        ShowUnhandledError(error.what());
    } catch (...) {
        ShowUnhandledError("");
    }
    // After an exception the message is answered with 0, whatever its meaning.
    return 0;
}

} // namespace rs::ui
