// The restore page Trestore (restore1 in the main window): the lines of the
// journal a restore can undo (the copies of the backup store, the moves
// and attribute changes of the unhiding, the scheduled tasks disabled or
// removed), newest first, and the button that undoes the chosen ones.
#pragma once

#include <vector>

#include "store/journal.h"
#include "ui/page.h"

namespace rs::restorepage {
inline constexpr int kLabel1 = 4700;
inline constexpr int kListView1 = 4701; // time, original path, operation, copy, afterwards
inline constexpr int kButton1 = 4702;   // "Restore Selected"
inline constexpr int kListBox1 = 4703;  // event list
// A hidden label just before the list: what a screen reader calls it.
inline constexpr int kListView1Name = 4704;
inline constexpr const char* kListName = "Backup copies and changes to restore";
} // namespace rs::restorepage

namespace rs::store {

class RestorePage final : public ui::Page {
public:
    using Page::Page;
    // Reads the journal again each time the page is shown.
    void OnShown() override;

private:
    void CreateControls() override;
    void OnCommand(int id, int code, HWND control) override;
    LRESULT OnNotify(NMHDR* header) override;
    void Reload();
    void OnDpiChanged(int dpi) override;
    void RestoreSelected();

    // The list is virtual: it asks for the text of the rows it shows, so a
    // journal of many thousand lines costs no more than its parsing.
    std::vector<JournalEntry> rows_;
    ui::ListBoxEvents events_;
};

} // namespace rs::store
