#include "monitor/ui/alert_window.h"
#include "ui/dpi.h"

#include <algorithm>
#include <vector>

#include "policy/ui/policy_marks.h"
#include "core/settings.h"
#include "events/events.h"
#include "monitor/alert.h"
#include "policy/policy.h"
#include "ui/modal.h"
#include "ui/theme.h"

namespace rs::monitor {

using ui::ControlKind;
namespace id = alertwindow;

namespace {

constexpr int kClientWidth = 475;
constexpr int kClientHeight = 164;
// The option row stands below the designed client area; "Options >>>"
// grows the window by this much to show it.
constexpr int kOptionsHeight = 30;
constexpr DWORD kStyle = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME;
constexpr DWORD kExStyle = WS_EX_TOPMOST | WS_EX_DLGMODALFRAME | WS_EX_CONTROLPARENT;
constexpr const char* kRemoveAndOpen = "&Remove Autorun.inf (And Linked File) And Open Drive";
constexpr const char* kRemoveOnly = "&Remove Autorun.inf (And Linked File)";
// U+2026, the horizontal ellipsis, in UTF-8.
constexpr const char* kEllipsis = "\xE2\x80\xA6";
// Posted to the window as it comes up: the Starts line is read then.
constexpr UINT kFillStarts = WM_APP + 50;

// The lines the remove action writes (a file kept, a read cancelled),
// shown on the alert in place of the Starts line.
class AlertLines final : public EventList {
public:
    void Add(const std::string& line) override {
        if (!text.empty()) text += " ; ";
        text += line;
    }
    std::string text;
};

} // namespace

void AlertWindow::Prepare(HWND owner) {
    owner_ = owner;
    // A value the policy fixes is not read from the user's key at all.
    if (!services_.state.policy.FixesSetting(kSettingShowAlertWindows))
        ReadAlertWindowSetting(services_.system, services_.state);
    ApplyAlertWindowPolicy(services_.state.policy, services_.state);
}

bool AlertWindow::CreateAlert() {
    // Redrawn whole on a change of size: its frame follows the edges.
    RegisterClassOnce(id::kAlertClass, ui::BrushOf(Paint::AlertBack), nullptr,
                      CS_HREDRAW | CS_VREDRAW);
    const RECT frame = ui::CentredFrame(kClientWidth, kClientHeight, kStyle, kExStyle);
    if (!Create({.className = id::kAlertClass,
                 .caption = "New Autorun.inf File Found",
                 .style = kStyle,
                 .exStyle = kExStyle,
                 .x = frame.left,
                 .y = frame.top,
                 .width = frame.right - frame.left,
                 .height = frame.bottom - frame.top,
                 .parent = owner_}))
        return false;
    return true;
}

void AlertWindow::OnCreate() {
    const HFONT font = services_.theme.Font();
    const auto add = [&](const ui::ControlArgs& args) { return ui::CreateControl(hwnd(), font, args); };
    // The small button as wide as its caption needs in the font it gets
    // (a wider Tahoma cuts it at 96), the headline beside it.
    const int dontShowWidth =
        std::max(96, static_cast<int>(ui::TextExtent(font, "Don,t Show Alert").cx) + 10);
    add({.kind = ControlKind::Button, .id = id::kButton2, .text = "Don,t Show &Alert", .x = 4,
         .y = 4, .width = dontShowWidth, .height = 18});
    const int headline = std::max(108, 4 + dontShowWidth + 6);
    ui::SetDesignFont(add({.kind = ControlKind::Label, .id = id::kLabel1,
                        .text = "New Autorun.inf Found !", .x = headline, .y = 2,
                        .width = kClientWidth - headline, .height = 36}),
                      ui::DesignFont({.pixels = 29}));
    add({.kind = ControlKind::Label, .id = id::kLabel2, .text = "Drive Name :", .x = 16, .y = 44,
         .width = 76, .height = 15});
    ui::SetDesignFont(add({.kind = ControlKind::Label, .id = id::kLabel3, .x = 96, .y = 44,
                        .width = 370, .height = 15}), services_.theme.Bold());
    add({.kind = ControlKind::Label, .id = id::kStarts, .x = 16, .y = 62, .width = 450,
         .height = 15, .extraStyle = SS_PATHELLIPSIS});
    add({.kind = ControlKind::Label, .id = id::kLabel4, .text = "Action :", .x = 16, .y = 84,
         .width = 56, .height = 15});
    add({.kind = ControlKind::CheckBox, .id = id::kCheckBox2, .text = "Don,t &Open Drive", .x = 76,
         .y = 82, .width = 160, .height = 18});
    add({.kind = ControlKind::Button, .id = id::kButton1, .text = kRemoveAndOpen, .x = 16,
         .y = 106, .width = 443, .height = 30, .extraStyle = BS_DEFPUSHBUTTON});
    ui::SetDesignFont(add({.kind = ControlKind::Label, .id = id::kLabel5, .text = "Options >>>",
                        .x = 16, .y = 142, .width = 100, .height = 16, .extraStyle = SS_NOTIFY}), ui::DesignFont({.pixels = 11, .weight = FW_BOLD, .italic = true}));
    add({.kind = ControlKind::CheckBox, .id = id::kCheckBox3, .text = "Remove Autorun.&inf",
         .x = 16, .y = 166, .width = 140, .height = 18});
    add({.kind = ControlKind::CheckBox, .id = id::kCheckBox4, .text = "Remove &Linked File",
         .x = 170, .y = 166, .width = 140, .height = 18});
    add({.kind = ControlKind::CheckBox, .id = id::kCheckBox1, .text = "Make &BackUP", .x = 324,
         .y = 166, .width = 130, .height = 18});
    ui::SetChecked(Item(id::kCheckBox3), true);
    ui::SetChecked(Item(id::kCheckBox4), true);
    // "Don,t Show Alert" is the ShowAlertWindows option; fixed by Group
    // Policy, it cannot be pressed.
    if (services_.state.policy.Fixes(PolicyItem::ShowAlertWindows))
        ui::MarkSetByAdministrator(Item(id::kButton2));
}

void AlertWindow::ShowShortcutModal(const std::string& root, const std::string& line) {
    if (!hwnd() && !CreateAlert()) return;
    shortcutAlert_ = true;
    startsPending_ = false;
    ui::SetText(Item(id::kLabel3), root);
    ui::SetText(Item(id::kStarts), line);
    open_ = true;
    focusGiven_ = false;
    ui::RunModal(hwnd(), Item(id::kButton1), open_, /*activate=*/false);
    open_ = false;
    shortcutAlert_ = false;
}

void AlertWindow::ShowModal(const std::string& root) {
    if (!hwnd() && !CreateAlert()) return;
    shortcutAlert_ = false;
    ui::SetText(Item(id::kLabel3), root);
    // Read once the alert is up, so that no file, however large, holds it
    // back: a harmless file (an icon, a label) still raises it, but says so.
    ui::SetText(Item(id::kStarts), std::string("Starts : ") + kEllipsis);
    startsPending_ = ::PostMessageW(hwnd(), kFillStarts, 0, 0) != 0;

    // Over another program the user may be typing in, it takes no
    // keyboard, so a stray Enter or space removes nothing; the remove button
    // gets the focus once the user clicks the alert or switches to it. Over
    // the program's own window, which it disables, it takes the keyboard
    // with the remove button focused, or the keys would go nowhere.
    const HWND foreground = ::GetForegroundWindow();
    const bool overOurs = foreground && (foreground == owner_ ||
                                         ::GetAncestor(foreground, GA_ROOTOWNER) == owner_);
    open_ = true;
    focusGiven_ = overOurs;
    ui::RunModal(hwnd(), Item(id::kButton1), open_, /*activate=*/overOurs);
    open_ = false;
}

void AlertWindow::FillStarts() {
    if (!startsPending_ || !open_) return;
    startsPending_ = false;
    const std::string root = ui::TextOf(Item(id::kLabel3));
    const ui::ReadProgress::OwnedBy owner(progress_, hwnd());
    const StartedPrograms started =
        ProgramsStartedBy(services_.system, root, services_.state.readPacer);
    std::string starts = StartsLine(started);
    if (started.more) starts += std::string(" , ") + kEllipsis;
    ui::SetText(Item(id::kStarts), starts);
}

void AlertWindow::Close() {
    if (!open_) {
        ::ShowWindow(hwnd(), SW_HIDE);
        return;
    }
    open_ = false;
    // Wakes the loop, which then hides the window.
    ::PostMessageW(hwnd(), WM_NULL, 0, 0);
}

void AlertWindow::OnCommand(int controlId, int code, HWND) {
    switch (controlId) {
    case id::kLabel5:
        if (code == STN_CLICKED) Label5Click();
        return;
    case id::kCheckBox2:
        if (code == BN_CLICKED) CheckBox2Click();
        return;
    case id::kButton1:
        if (code == BN_CLICKED) Button1Click();
        return;
    case id::kButton2:
        if (code == BN_CLICKED) Button2Click();
        return;
    case IDCANCEL: // Esc: as the close box, nothing removed
        Close();
        return;
    case IDOK: ui::PressFocusedButton(hwnd()); return;
    default: return;
    }
}

void AlertWindow::Label5Click() {
    expanded_ = !expanded_;
    ui::SizeClientTo(hwnd(), kClientWidth, kClientHeight + (expanded_ ? kOptionsHeight : 0),
                     ui::WindowDpi(hwnd()));
    ui::SetText(Item(id::kLabel5), expanded_ ? "Options <<<" : "Options >>>");
}

void AlertWindow::OnDpiChanged(int dpi) {
    // Exactly the alert's size at the new scale, the option row as it was.
    ui::SizeClientTo(hwnd(), kClientWidth, kClientHeight + (expanded_ ? kOptionsHeight : 0), dpi);
}

void AlertWindow::CheckBox2Click() {
    ui::SetText(Item(id::kButton1), ui::IsChecked(Item(id::kCheckBox2)) ? kRemoveOnly : kRemoveAndOpen);
}

void AlertWindow::Button1Click() {
    const AlertChoices choices{.removeAutorun = ui::IsChecked(Item(id::kCheckBox3)),
                               .removeLinked = ui::IsChecked(Item(id::kCheckBox4)),
                               .makeBackup = ui::IsChecked(Item(id::kCheckBox1)),
                               .dontOpenDrive = ui::IsChecked(Item(id::kCheckBox2))};
    // Closed even when the removal throws, as the window always closes at
    // the end of the press; a press that kept a file for a reason of its
    // own (a read the person cancelled) leaves the window up with the reason
    // in the Starts line, and the next press or the close box goes on.
    struct Closer {
        AlertWindow* self;
        bool close = true;
        ~Closer() {
            if (close) self->Close();
        }
    } closer{this};
    AlertLines lines;
    {
        const ui::ReadProgress::OwnedBy owner(progress_, hwnd());
        LoggedEventList logged(&lines, services_.state.eventLog);
        if (shortcutAlert_)
            RemoveShortcutWormsFromAlert(services_.system, services_.state, ui::TextOf(Item(id::kLabel3)),
                                         choices, &logged);
        else
            RemoveFromAlert(services_.system, services_.state, ui::TextOf(Item(id::kLabel3)), choices,
                            &logged);
    }
    if (!lines.text.empty() && open_) {
        closer.close = false;
        ui::SetText(Item(id::kStarts), lines.text);
    }
}

void AlertWindow::Button2Click() {
    if (services_.state.policy.Fixes(PolicyItem::ShowAlertWindows)) return;
    services_.state.alertSuppressed = !services_.state.alertSuppressed;
    Close();
}

LRESULT AlertWindow::OnMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == kFillStarts) {
        FillStarts();
        return 0;
    }
    if (message == WM_ACTIVATE && LOWORD(wParam) != WA_INACTIVE && open_ && !focusGiven_) {
        focusGiven_ = true;
        const LRESULT result = Window::OnMessage(message, wParam, lParam);
        ::SetFocus(Item(id::kButton1));
        return result;
    }
    return Window::OnMessage(message, wParam, lParam);
}

bool AlertWindow::OnCloseQuery() {
    // The close box removes nothing and leaves "Don,t Show Alert" as it is.
    Close();
    return false;
}

HBRUSH AlertWindow::OnControlColor(HDC dc, HWND control) {
    ::SetBkMode(dc, TRANSPARENT);
    switch (::GetDlgCtrlID(control)) {
    case id::kLabel1:
        // The headline on the warning ground: red, or under high contrast
        // the system's highlight.
        ::SetTextColor(dc, ui::ColourOf(Paint::AlertHeadText));
        return ui::BrushOf(Paint::AlertHeadBack);
    case id::kLabel5: ::SetTextColor(dc, ui::ColourOf(Paint::AlertLink)); break;
    default: ::SetTextColor(dc, ui::ColourOf(Paint::AlertText)); break;
    }
    return ui::BrushOf(Paint::AlertBack);
}

void AlertWindow::OnPaint(HDC dc, const RECT& client) {
    // A frame in the warning colour round the client area.
    const int width = ScaleToDpi(3, ui::WindowDpi(hwnd()));
    const HBRUSH border = ui::BrushOf(Paint::AlertBorder);
    const RECT edges[] = {{client.left, client.top, client.right, client.top + width},
                          {client.left, client.bottom - width, client.right, client.bottom},
                          {client.left, client.top, client.left + width, client.bottom},
                          {client.right - width, client.top, client.right, client.bottom}};
    for (const RECT& edge : edges) ::FillRect(dc, &edge, border);
}

} // namespace rs::monitor
