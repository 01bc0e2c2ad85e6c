// The main window's nine pages as one table, in PageIndex order: each
// page's class and place, the ribbon button that shows it, and how it is
// made.
#pragma once

#include <memory>
#include <span>

#include "ui/page.h"

namespace rs::app {

struct PageRow {
    ui::PagePlacement placement;
    int button; // the ribbon button that shows the page
    std::unique_ptr<ui::Page> (*make)(ui::Services& services);
};

// The rows, indexed by PageIndex (app/ui/main_ids.h).
std::span<const PageRow> PageTable();

} // namespace rs::app
