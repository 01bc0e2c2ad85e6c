// The autorun lock page TFrame5 (Frame51 in the main window).
#pragma once

#include "ui/page.h"

namespace rs::lockpage {
inline constexpr int kLabel1 = 4300;
inline constexpr int kCheckBox1 = 4301; // "Continue Locking When System Start"
inline constexpr int kCheckBox2 = 4302; // "Lock Linked File In Autorun.inf"
inline constexpr int kButton1 = 4303;   // "Lock "
inline constexpr int kButton2 = 4304;   // "UnLock"
inline constexpr int kListBox1 = 4305;  // event list
} // namespace rs::lockpage

namespace rs::protect {

class LockPage final : public ui::Page {
public:
    using Page::Page;
    // The "Lock " button follows state.lockButtonEnabled.
    void SyncButton();

private:
    void CreateControls() override;
    void OnCommand(int id, int code, HWND control) override;
    void Frame51Button1Click();
    void Frame51Button2Click();

    ui::ListBoxEvents events_;
};

} // namespace rs::protect
