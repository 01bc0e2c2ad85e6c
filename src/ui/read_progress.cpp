#include "ui/read_progress.h"

#include <commctrl.h>

#include "ui/dpi.h"

namespace rs::ui {

namespace {

// A read that has lasted this long shows the window.
constexpr ULONGLONG kShowAfterMs = 250;
// Between two looks at the messages, at most this much of the read's work.
constexpr ULONGLONG kLookEveryMs = 40;
constexpr int kBarRange = 1000;

constexpr int kClientWidth = 400;
constexpr int kClientHeight = 96;
// No caption and no modal frame: Wine hands such windows (and activated
// ones) to the window manager, and with none there, hiding one stalls the
// thread for two seconds, after every long read.
constexpr DWORD kStyle = WS_POPUP | WS_DLGFRAME;
constexpr DWORD kExStyle = WS_EX_TOPMOST | WS_EX_CONTROLPARENT;

// Handles the messages sent to the program by other threads and processes
// (a query, the tray's own notifications) and nothing posted: no input
// reaches a window before the modal window has disabled it.
void AnswerSentMessages() {
    MSG message;
    ::PeekMessageW(&message, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
}

} // namespace

class ReadProgress::ProgressWindow final : public Window {
public:
    ProgressWindow(const Theme& theme, bool& cancelled) : theme_(theme), cancelled_(cancelled) {}

    bool Make() {
        INITCOMMONCONTROLSEX controls{};
        controls.dwSize = sizeof(controls);
        controls.dwICC = ICC_PROGRESS_CLASS;
        ::InitCommonControlsEx(&controls);
        RegisterClassOnce(readprogress::kClass, ::GetSysColorBrush(COLOR_BTNFACE));
        const RECT frame = CentredFrame(kClientWidth, kClientHeight, kStyle, kExStyle);
        return Create({.className = readprogress::kClass,
                       .caption = kAppTitle,
                       .style = kStyle,
                       .exStyle = kExStyle,
                       .x = frame.left,
                       .y = frame.top,
                       .width = frame.right - frame.left,
                       .height = frame.bottom - frame.top});
    }

    void Start(HWND owner, const Path& path) {
        // The owner is fixed at creation; a popup takes the one it is given
        // here for the time it is shown.
        ::SetWindowLongPtrW(hwnd(), GWLP_HWNDPARENT, reinterpret_cast<LONG_PTR>(owner));
        SetText(::GetDlgItem(hwnd(), readprogress::kLabel), "Reading " + path);
        ::SendMessageW(::GetDlgItem(hwnd(), readprogress::kProgressBar), PBM_SETPOS, 0, 0);
        // It may come up from a timer tick while the person types in another
        // program: like the alert, it takes no keyboard until it is clicked
        // (then Esc is Cancel too). Hiding it then moves no activation.
        const RECT frame = CentredFrame(kClientWidth, kClientHeight, kStyle, kExStyle);
        ::SetWindowPos(hwnd(), HWND_TOPMOST, frame.left, frame.top, 0, 0,
                       SWP_NOSIZE | SWP_NOACTIVATE | SWP_SHOWWINDOW);
        ::UpdateWindow(hwnd());
    }

    void Progress(std::int64_t done, std::int64_t total) {
        if (total <= 0) return;
        const auto position =
            static_cast<WPARAM>(done >= total ? kBarRange : done / (total / kBarRange + 1));
        ::SendMessageW(::GetDlgItem(hwnd(), readprogress::kProgressBar), PBM_SETPOS, position, 0);
    }

private:
    void OnCreate() override {
        const auto add = [&](const ControlArgs& args) { return CreateControl(hwnd(), theme_.Font(), args); };
        add({.kind = ControlKind::Label, .id = readprogress::kLabel, .text = "Reading ", .x = 12,
             .y = 12, .width = 376, .height = 15, .extraStyle = SS_PATHELLIPSIS});
        const HWND bar = ::CreateWindowExW(
            0, PROGRESS_CLASSW, L"", WS_CHILD | WS_VISIBLE, 0, 0, 0, 0, hwnd(),
            reinterpret_cast<HMENU>(static_cast<INT_PTR>(readprogress::kProgressBar)),
            ::GetModuleHandleW(nullptr), nullptr);
        if (bar) {
            PlaceChild(bar, {12, 36, 376, 16});
            ::SendMessageW(bar, PBM_SETRANGE32, 0, kBarRange);
        }
        add({.kind = ControlKind::Button, .id = readprogress::kCancel, .text = "Cancel", .x = 162,
             .y = 62, .width = 76, .height = 24, .extraStyle = BS_DEFPUSHBUTTON});
    }
    void OnCommand(int id, int code, HWND) override {
        // Esc comes as IDCANCEL too; Enter presses the focused button.
        if (id == readprogress::kCancel && code == BN_CLICKED) cancelled_ = true;
        if (id == IDOK) PressFocusedButton(hwnd());
    }
    bool OnCloseQuery() override {
        cancelled_ = true;
        return false;
    }

    const Theme& theme_;
    bool& cancelled_;
};

ReadProgress::~ReadProgress() {
    Hide();
    delete window_;
}

void ReadProgress::Begin(const Path& path, std::int64_t total) {
    const ULONGLONG now = ::GetTickCount64();
    if (!shown_) cancelled_ = false;
    reads_.push_back({.path = path, .total = total, .started = now, .lastLook = now,
                      .nested = shown_});
}

bool ReadProgress::Continue(std::int64_t done) {
    if (reads_.empty()) return true;
    Read& read = reads_.back();
    const ULONGLONG now = ::GetTickCount64();
    if (now - read.lastLook < kLookEveryMs) return read.nested || !cancelled_;
    read.lastLook = now;
    if (read.nested) {
        // Only the outer read has a window; one of its own per tick would
        // pile up without end.
        if (now - read.started >= kShowAfterMs) return false;
        AnswerSentMessages();
        return true;
    }
    if (!shown_) {
        if (now - read.started < kShowAfterMs) {
            AnswerSentMessages();
            return true;
        }
        Show(read);
    }
    if (window_) window_->Progress(done, read.total);
    Pump();
    return !cancelled_;
}

void ReadProgress::End() {
    if (reads_.empty()) return;
    const bool outer = !reads_.back().nested;
    reads_.pop_back();
    if (outer) Hide();
}

void ReadProgress::Show(const Read& read) {
    if (!window_) {
        window_ = new ProgressWindow(theme_, cancelled_);
        if (!window_->Make()) {
            delete window_;
            window_ = nullptr;
        }
    }
    shown_ = true;
    const HWND root = owner_ ? ::GetAncestor(owner_, GA_ROOT) : nullptr;
    if (root && ::IsWindowEnabled(root)) {
        ::EnableWindow(root, FALSE);
        disabledRoot_ = root;
    }
    if (window_) window_->Start(root, read.path);
}

void ReadProgress::Hide() {
    if (!shown_) return;
    shown_ = false;
    // The owner first, so that the focus goes back to it.
    if (disabledRoot_) ::EnableWindow(disabledRoot_, TRUE);
    disabledRoot_ = nullptr;
    if (window_ && window_->hwnd()) ::ShowWindow(window_->hwnd(), SW_HIDE);
}

void ReadProgress::Pump() {
    MSG message;
    while (!cancelled_ && ::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        if (message.message == WM_QUIT) {
            // For the program's own loop; the read ends here.
            ::PostQuitMessage(static_cast<int>(message.wParam));
            cancelled_ = true;
            return;
        }
        if (window_ && window_->hwnd() && ::IsDialogMessageW(window_->hwnd(), &message)) continue;
        ::TranslateMessage(&message);
        ::DispatchMessageW(&message);
    }
}

} // namespace rs::ui
