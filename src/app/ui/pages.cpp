#include "app/ui/pages.h"

#include "app/autorun_scan.h"
#include "app/ui/main_ids.h"
#include "store/ui/restore_page.h"
#include "autorun/ui/scan_page.h"
#include "exescan/ui/exe_scan_page.h"
#include "protect/ui/fill_page.h"
#include "protect/ui/lock_page.h"
#include "protect/ui/protect_page.h"
#include "repair/ui/fix_attr_page.h"
#include "safemode/ui/safe_mode_page.h"
#include "shortcut/ui/shortcut_page.h"

namespace rs::app {

std::unique_ptr<ui::Page> MakePage(int index, ui::Services& services) {
    switch (index) {
    case ids::kPageScanAutorun: return std::make_unique<autorun::ScanAutorunPage>(services, &ScanAutorunFiles);
    case ids::kPageScanExe: return std::make_unique<exescan::ExeScanPage>(services);
    case ids::kPageFill: return std::make_unique<protect::FillPage>(services);
    case ids::kPageProtect: return std::make_unique<protect::ProtectPage>(services);
    case ids::kPageLock: return std::make_unique<protect::LockPage>(services);
    case ids::kPageRestore: return std::make_unique<autorun::RestorePage>(services);
    case ids::kPageFixAttr: return std::make_unique<repair::FixAttrPage>(services);
    case ids::kPageSafeMode: return std::make_unique<safemode::SafeModePage>(services);
    case ids::kPageScanShortcut: return std::make_unique<shortcut::ShortcutScanPage>(services);
    default: return std::make_unique<ui::Page>(services);
    }
}

} // namespace rs::app
