/*
 * Builds the main window's page table: each row gives a page's class name and placement, the
 * ribbon button that shows it, and the function that makes it. MainWindow::CreatePages walks the
 * rows in order, making each page and creating it under id ids::kPage plus its row index.
 * OnCommand shows the page whose row's button matches the command id.
 */
#include "app/ui/pages.h"

#include "app/autorun_scan.h"
#include "app/ui/main_ids.h"
#include "autorun/ui/scan_page.h"
#include "exescan/ui/exe_scan_page.h"
#include "protect/ui/fill_page.h"
#include "protect/ui/lock_page.h"
#include "protect/ui/protect_page.h"
#include "repair/ui/fix_attr_page.h"
#include "repair/ui/startup_page.h"
#include "safemode/ui/safe_mode_page.h"
#include "shortcut/ui/shortcut_page.h"
#include "store/ui/restore_page.h"

namespace rs::app {
namespace {

template <class P>
std::unique_ptr<ui::Page> Make(ui::Services& services) {
    return std::make_unique<P>(services);
}

// The autorun scan page is given the scan with the protection after it.
std::unique_ptr<ui::Page> MakeScanAutorun(ui::Services& services) {
    return std::make_unique<autorun::ScanAutorunPage>(services, &ScanAutorunFiles);
}

// A row's position is its page index, so moving a row changes which page ids::kPageLock (cast to
// LockPage) and ids::kPageFixAttr pick out.
constexpr PageRow kPages[] = {
    {{"Tscan_autorun", 5, 149, 720, 430}, ids::kScanAutorunButton, &MakeScanAutorun},
    {{"Tscan_exefile", 5, 149, 720, 430}, ids::kScanExeButton, &Make<exescan::ExeScanPage>},
    {{"Tfix_attr", 8, 149, 729, 441}, ids::kFileAttributesButton, &Make<repair::FixAttrPage>},
    {{"Tprevent_fill", 5, 149, 720, 480}, ids::kFillButton, &Make<protect::FillPage>},
    {{"TFrame6", 8, 149, 717, 453}, ids::kProtectButton, &Make<protect::ProtectPage>},
    {{"TFrame5", 5, 153, 720, 430}, ids::kLockButton, &Make<protect::LockPage>},
    {{"TSW_Welcome", 4, 153, 721, 433}, ids::kSafeModeButton, &Make<safemode::SafeModePage>},
    {{"Trestore", 5, 149, 720, 430}, ids::kRestoreButton, &Make<store::RestorePage>},
    {{"Tscan_shortcut", 5, 149, 720, 430}, ids::kScanShortcutButton,
     &Make<shortcut::ShortcutScanPage>},
    {{"Tstartup", 5, 149, 720, 430}, ids::kScheduledTasksButton, &Make<repair::StartupPage>},
};
// Keeps the loops over ids::kPageCount from indexing past this table.
static_assert(std::size(kPages) == ids::kPageCount, "one row for each PageIndex");

} // namespace

// The span views the static array, so it stays valid for the whole run.
std::span<const PageRow> PageTable() { return kPages; }

} // namespace rs::app
