/*
 * Lists the scheduled tasks that ListSuspiciousTasks returns and lets the user disable or remove
 * the selected ones. The list view holds no rows of its own: Reload stores the tasks in tasks_ and
 * sets only the row count, and OnNotify answers each cell's text from tasks_. A button click
 * copies the selected rows through Chosen, passes them to DisableTasks or RemoveTasks with a log
 * that writes to the event list, then reloads. tasks_ must match the list's row count at all
 * times.
 */
#include "repair/ui/startup_page.h"
#include "ui/accessibility.h"
#include "ui/dpi.h"
#include "ui/report_list.h"

#include "events/events.h"

#include <commctrl.h>

#include <iterator>
#include <vector>

#include "core/columns.h"
#include "platform/win32/wide.h"

namespace rs::repair {

using ui::ControlKind;
namespace id = startuppage;

namespace {

// The original path gets the most room, then the copy; together they fill
// what the list leaves (core/columns.h).
constexpr ui::ReportColumn kColumns[] = {
    {"Task", {.weight = 2, .least = 120}},
    {"Starts", {.weight = 3, .least = 150}},
    {"Why", {.width = 120}},
    {"State", {.width = 64}},
};

// Column 1 shows only the first entry of `starts`, or nothing when it is empty; every column past
// 2 shows the state.
std::string CellOf(const ScheduledTask& task, int column) {
    switch (column) {
    case 0: return task.name;
    case 1: return task.starts.empty() ? std::string() : task.starts.front();
    case 2: return task.why;
    default: return task.enabled ? "Enabled" : "Disabled";
    }
}

} // namespace

void StartupPage::CreateControls() {
    ui::SetDesignFont(Add({.kind = ControlKind::Label, .id = id::kLabel1, .text = "Scheduled Tasks",
                        .x = 16, .y = 10, .width = 400, .height = 22}), services_.theme.Title());
    Add({.kind = ControlKind::Label,
         .text = "Tasks that start a script, the command interpreter or a file of a user folder.",
         .x = 24, .y = 40, .width = 672, .height = 14});
    // The sentence above is no name for the list: a hidden label just
    // before it in the Z order is what a screen reader calls it.
    ui::HideAsName(Add({.kind = ControlKind::Label, .id = id::kListView1Name, .text = id::kListName}));
    ui::CreateReportList(hwnd(), id::kListView1, {24, 60, 672, 196}, services_.theme.Font(), kColumns);
    Add({.kind = ControlKind::Button, .id = id::kButton1, .text = "&Disable Selected", .x = 24,
         .y = 264, .width = 140, .height = 28});
    Add({.kind = ControlKind::Button, .id = id::kButton2, .text = "Re&move Selected", .x = 172,
         .y = 264, .width = 140, .height = 28});
    Add({.kind = ControlKind::Label, .text = "Events :", .x = 24, .y = 302, .width = 200,
         .height = 14});
    events_.Attach(Add({.kind = ControlKind::ListBox, .id = id::kListBox1, .x = 24, .y = 318,
                        .width = 672, .height = 100}));
}

void StartupPage::OnShown() { Reload(); }

// A DPI change refits the columns from the same weights and least widths used when the list was
// created.
void StartupPage::OnDpiChanged(int) { ui::FitReportColumns(Item(id::kListView1), kColumns); }

void StartupPage::Reload() {
    LoggedEventList logged(&events_, services_.state.eventLog);
    tasks_ = ListSuspiciousTasks(services_.system, &logged);
    const HWND list = Item(id::kListView1);
    // Rows move when the tasks change: no selection survives a reload.
    LVITEMW none{};
    // With index -1, LVM_SETITEMSTATE applies to every row, so a zero state under the
    // LVIS_SELECTED mask clears all selections.
    none.stateMask = LVIS_SELECTED;
    ::SendMessageW(list, LVM_SETITEMSTATE, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(&none));
    ::SendMessageW(list, LVM_SETITEMCOUNT, tasks_.size(), 0);
    ::InvalidateRect(list, nullptr, TRUE);
    // Each reload writes one line per task to the event list again, so lines pile up across
    // reloads.
    for (const ScheduledTask& task : tasks_) events_.Add(TaskLine(task));
}

LRESULT StartupPage::OnNotify(NMHDR* header) {
    // Notifications from other controls are ignored and answered with 0.
    if (header->idFrom != static_cast<UINT_PTR>(id::kListView1)) return 0;
    ui::AnswerCellText(header, tasks_.size(),
                       [&](std::size_t row, int column) { return CellOf(tasks_[row], column); });
    return 0;
}

void StartupPage::OnCommand(int controlId, int code, HWND) {
    if (code != BN_CLICKED || (controlId != id::kButton1 && controlId != id::kButton2)) return;
    const std::vector<ScheduledTask> chosen = Chosen();
    // With nothing selected, no action runs and nothing is logged.
    if (chosen.empty()) return;
    LoggedEventList logged(&events_, services_.state.eventLog);
    if (controlId == id::kButton1) DisableTasks(services_.system, services_.state, chosen, &logged);
    else RemoveTasks(services_.system, services_.state, chosen, &logged);
    // Reloading shows the tasks' new state and clears the selection.
    Reload();
}

std::vector<ScheduledTask> StartupPage::Chosen() const {
    const HWND list = Item(id::kListView1);
    std::vector<ScheduledTask> chosen;
    int row = -1;
    // Starting at -1 makes the search begin at row 0, and the loop ends when -1 comes back; a row
    // beyond tasks_ is skipped.
    while ((row = static_cast<int>(::SendMessageW(list, LVM_GETNEXTITEM, row, LVNI_SELECTED))) >= 0)
        if (row < static_cast<int>(tasks_.size())) chosen.push_back(tasks_[row]);
    return chosen;
}

} // namespace rs::repair
