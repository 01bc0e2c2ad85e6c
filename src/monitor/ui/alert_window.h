// The alert window TForm4: red, stay-on-top and modal, raised by the drive
// monitor for a drive with a root Autorun.inf. Made when the first alert is
// raised (a run without one never carries it), owned by the main window,
// and reused for every later alert; its check boxes, its button caption and
// its height keep their states between alerts.
#pragma once

#include <string>

#include "platform/win32/handles.h"
#include "ui/read_progress.h"
#include "ui/page.h"
#include "ui/window.h"

namespace rs::alertwindow {
inline constexpr const char* kAlertClass = "TForm4";

inline constexpr int kLabel1 = 4800;    // "New Autorun.inf Found !"
inline constexpr int kLabel2 = 4801;    // "Drive Name :"
inline constexpr int kLabel3 = 4802;    // the drive's root
inline constexpr int kStarts = 4803;    // what the Autorun.inf would start
inline constexpr int kLabel4 = 4804;    // "Action :"
inline constexpr int kCheckBox2 = 4805; // "Don,t Open Drive"
inline constexpr int kButton1 = 4806;   // the remove action
inline constexpr int kLabel5 = 4807;    // "Options >>>"
inline constexpr int kCheckBox3 = 4808; // "Remove Autorun.inf"
inline constexpr int kCheckBox4 = 4809; // "Remove Linked File"
inline constexpr int kCheckBox1 = 4810; // "Make BackUP"
inline constexpr int kButton2 = 4811;   // "Don,t Show Alert"
} // namespace rs::alertwindow

namespace rs::monitor {

class AlertWindow final : public ui::Window {
public:
    explicit AlertWindow(ui::Services& services) : services_(services) {}
    // At start: takes the owner the window will have and reads whether
    // alerts were switched off, as the window's creation did when it was
    // made at start. The window itself waits for the first alert.
    void Prepare(HWND owner);
    // Shows the alert for `root` ("e:\") and returns once it has closed,
    // making the window first if it does not exist yet. Runs its own
    // message loop; timers keep firing in it.
    void ShowModal(const std::string& root);
    // Shows the alert for the worm shortcuts on `root`, `line` in place of
    // the Starts line; its remove button runs the drive's shortcut repair.
    void ShowShortcutModal(const std::string& root, const std::string& line);
    // The pacer's window stands over the alert while the alert reads.
    void UseReadProgress(ui::ReadProgress* progress) { progress_ = progress; }

private:
    bool CreateAlert(); // hidden, owned by owner_
    void OnCreate() override;
    void OnCommand(int id, int code, HWND control) override;
    bool OnCloseQuery() override;
    LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
    void OnDpiChanged(int dpi) override;
    HBRUSH OnControlColor(HDC dc, HWND control) override;
    void OnPaint(HDC dc, const RECT& client) override;
    void Label5Click();
    void CheckBox2Click();
    void Button1Click();
    void Button2Click();
    void Close();
    void FillStarts();
    HWND Item(int id) const { return ::GetDlgItem(hwnd(), id); }

    ui::Services& services_;
    HWND owner_ = nullptr;
    bool expanded_ = false; // the option row is shown
    bool focusGiven_ = false; // the remove button had the focus since shown
    bool open_ = false;
    bool startsPending_ = false; // the Starts line waits for its read
    bool shortcutAlert_ = false; // raised for worm shortcuts, not an Autorun.inf
    ui::ReadProgress* progress_ = nullptr;
};

} // namespace rs::monitor
