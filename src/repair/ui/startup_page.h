// The start-up page Tstartup (startup1 in the main window): the scheduled
// tasks that start what worms start (repair/scheduled_tasks.h), read again
// each time the page is shown, and the buttons that disable or remove the
// chosen ones after the user's OK.
#pragma once

#include <vector>

#include "repair/scheduled_tasks.h"
#include "ui/page.h"

namespace rs::startuppage {
inline constexpr int kLabel1 = 5400;
inline constexpr int kListView1 = 5401; // task, starts, why, state
inline constexpr int kButton1 = 5402;   // "Disable Selected"
inline constexpr int kButton2 = 5403;   // "Remove Selected"
inline constexpr int kListBox1 = 5404;  // event list
// A hidden label just before the list: what a screen reader calls it.
inline constexpr int kListView1Name = 5405;
inline constexpr const char* kListName = "Scheduled tasks that start what worms start";
} // namespace rs::startuppage

namespace rs::repair {

class StartupPage final : public ui::Page {
public:
    using Page::Page;
    void OnShown() override;

private:
    void CreateControls() override;
    void OnCommand(int id, int code, HWND control) override;
    LRESULT OnNotify(NMHDR* header) override;
    void Reload();
    void OnDpiChanged(int dpi) override;
    std::vector<ScheduledTask> Chosen() const;

    std::vector<ScheduledTask> tasks_;
    ui::ListBoxEvents events_;
};

} // namespace rs::repair
