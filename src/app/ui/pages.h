// Makes the main window's nine pages, in page-table order.
#pragma once

#include <memory>

#include "ui/page.h"

namespace rs::app {

std::unique_ptr<ui::Page> MakePage(int index, ui::Services& services);

} // namespace rs::app
