#include "store/ui/restore_page.h"
#include "ui/accessibility.h"
#include "ui/dpi.h"
#include "ui/report_list.h"

#include "events/events.h"

#include <commctrl.h>

#include <iterator>
#include <vector>

#include "core/columns.h"
#include "store/restore.h"
#include "platform/win32/wide.h"

namespace rs::store {

using ui::ControlKind;
namespace id = restorepage;

namespace {

// The original path gets the most room, then the copy; together they fill
// what the list leaves (core/columns.h).
constexpr ui::ReportColumn kColumns[] = {
    {"Time", {.width = 112}},
    {"Original Path", {.weight = 3, .least = 150}},
    {"Operation", {.width = 88}},
    {"Copy", {.weight = 2, .least = 100}},
    {"Size", {.width = 64}},
    {"Afterwards", {.width = 104}},
};

const std::string& CellOf(const JournalEntry& row, int column) {
    switch (column) {
    case 0: return row.time;
    case 1: return row.original;
    case 2: return row.operation;
    case 3: return row.copy;
    case 4: return row.size;
    default: return row.fate;
    }
}

} // namespace

void RestorePage::CreateControls() {
    ui::SetDesignFont(Add({.kind = ControlKind::Label, .id = id::kLabel1, .text = "Restore Files",
                        .x = 16, .y = 10, .width = 400, .height = 22}), services_.theme.Title());
    Add({.kind = ControlKind::Label,
         .text = "Newest first. A restored file goes back where it was taken from; its copy "
                 "stays in the store.",
         .x = 24, .y = 40, .width = 672, .height = 14});
    // The sentence above is no name for the list: a hidden label just
    // before it in the Z order is what a screen reader calls it.
    ui::HideAsName(Add({.kind = ControlKind::Label, .id = id::kListView1Name, .text = id::kListName}));
    ui::CreateReportList(hwnd(), id::kListView1, {24, 60, 672, 196}, services_.theme.Font(), kColumns);
    Add({.kind = ControlKind::Button, .id = id::kButton1, .text = "&Restore Selected", .x = 24,
         .y = 264, .width = 140, .height = 28});
    Add({.kind = ControlKind::Label, .text = "Events :", .x = 24, .y = 302, .width = 200,
         .height = 14});
    events_.Attach(Add({.kind = ControlKind::ListBox, .id = id::kListBox1, .x = 24, .y = 318,
                        .width = 672, .height = 100}));
}

void RestorePage::OnShown() { Reload(); }

void RestorePage::OnDpiChanged(int) { ui::FitReportColumns(Item(id::kListView1), kColumns); }

void RestorePage::Reload() {
    if (!ReadRestoreRows(services_.system, services_.state, rows_)) {
        // No journal yet means no copies; one that is there but cannot be
        // read is said so.
        const Path journal = JournalPath(services_.state.backupRoot);
        if (services_.system.FileExists(journal)) events_.Add("Journal Not Readable : " + journal);
    }
    const HWND list = Item(id::kListView1);
    // Rows move when the journal grows: no selection survives a reload.
    LVITEMW none{};
    none.stateMask = LVIS_SELECTED;
    ::SendMessageW(list, LVM_SETITEMSTATE, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(&none));
    ::SendMessageW(list, LVM_SETITEMCOUNT, rows_.size(), 0);
    ::InvalidateRect(list, nullptr, TRUE);
}

LRESULT RestorePage::OnNotify(NMHDR* header) {
    if (header->idFrom != static_cast<UINT_PTR>(id::kListView1)) return 0;
    ui::AnswerCellText(header, rows_.size(),
                       [&](std::size_t row, int column) { return CellOf(rows_[row], column); });
    return 0;
}

void RestorePage::OnCommand(int controlId, int code, HWND) {
    if (controlId == id::kButton1 && code == BN_CLICKED) RestoreSelected();
}

void RestorePage::RestoreSelected() {
    const HWND list = Item(id::kListView1);
    std::vector<std::size_t> selected;
    int row = -1;
    while ((row = static_cast<int>(::SendMessageW(list, LVM_GETNEXTITEM, row, LVNI_SELECTED))) >= 0)
        selected.push_back(static_cast<std::size_t>(row));
    // One row of a finding brings back the whole finding.
    const std::vector<JournalEntry> chosen = WithTheirGroups(rows_, selected);
    if (chosen.empty()) return;
    LoggedEventList logged(&events_, services_.state.eventLog);
    RestoreFiles(services_.system, services_.state, chosen, &logged);
    Reload();
}

} // namespace rs::store
