// The window base: one window procedure for every window of the program,
// with a creation thunk and the default error display.
//
// `this` comes from the create parameters at WM_NCCREATE (messages that
// arrive before it find no object and go to DefWindowProc) and is cleared
// at WM_NCDESTROY. The owner of a Window object (the application) keeps it
// alive for as long as its window exists.
//
// Every message, timer tick and command of every window passes through the
// one procedure, so an exception escaping any handler is caught there and
// shown by the default error display; the program then goes on.
#pragma once

#include <windows.h>

#include <string>

#include "ui/dpi.h"

namespace rs::ui {

// Shows an unhandled error's message in the program's error box. An empty
// message gives an empty box, as the program has always done for errors
// that carry no text.
void ShowUnhandledError(const std::string& message);

// The caption of the program's own message boxes ("Rootsentry 2").
extern const char* const kAppTitle;

// WM_DPICHANGED, which older headers lack.
inline constexpr UINT kDpiChanged = 0x02E0;

// Class names and captions in UTF-8, as every text of the program; the base
// creates and registers through the wide functions, so every window of the
// program is a Unicode window and its procedure gets UTF-16 messages.
struct WindowArgs {
    const char* className = nullptr;
    const char* caption = "";
    DWORD style = 0;
    DWORD exStyle = 0;
    int x = CW_USEDEFAULT, y = CW_USEDEFAULT, width = CW_USEDEFAULT, height = CW_USEDEFAULT;
    HWND parent = nullptr;
    HMENU menuOrId = nullptr;
};

class Window {
public:
    Window() = default;
    virtual ~Window();
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    HWND hwnd() const { return hwnd_; }

    // Registers a window class served by the common procedure; repeated
    // calls for one name do nothing.
    static void RegisterClassOnce(const char* className, HBRUSH background, HICON icon = nullptr,
                                  UINT style = 0);

protected:
    bool Create(const WindowArgs& args);

    // The typed handlers. OnMessage dispatches to them; override OnMessage
    // only for messages without a typed handler, and end with Default().
    virtual LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam);
    virtual void OnCreate() {}
    virtual void OnCommand(int /*id*/, int /*code*/, HWND /*control*/) {}
    virtual LRESULT OnNotify(NMHDR* /*header*/) { return 0; }
    virtual void OnTimer(UINT_PTR /*id*/) {}
    virtual void OnPaint(HDC /*dc*/, const RECT& /*client*/) {}
    // A close request: return true to let the window be destroyed.
    virtual bool OnCloseQuery() { return true; }
    virtual void OnDestroy() {}
    // After a change of scale, once the controls stand at their new places:
    // for what a window draws or sizes itself.
    virtual void OnDpiChanged(int /*dpi*/) {}
    // Colours for static controls and check boxes; null for the default.
    virtual HBRUSH OnControlColor(HDC /*dc*/, HWND /*control*/) { return nullptr; }

    LRESULT Default(UINT message, WPARAM wParam, LPARAM lParam);

private:
    static LRESULT CALLBACK Procedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
    HWND hwnd_ = nullptr;
    // A top-level window's designer layout, attached from WM_NCCREATE to
    // WM_NCDESTROY; unused by child windows, whose top-level window keeps
    // theirs.
    Layout layout_;
};

} // namespace rs::ui
