#include "repair/ui/fix_attr_page.h"
#include "ui/dpi.h"

#include <shellapi.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/win32/wide.h"
#include "repair/file_attributes.h"
#include "repair/registry_fix.h"

namespace rs::repair {

using ui::ControlKind;
namespace id = fixattrpage;

void FixAttrPage::CreateControls() {
    ui::SetDesignFont(Add({.kind = ControlKind::Label, .id = id::kLabel1, .text = "Edit file attribute",
                        .x = 16, .y = 3, .width = 400, .height = 22}), services_.theme.Title());
    // The step's label ends where the button begins, or further right when
    // the font is wider; the button follows it.
    const char* step1 = "1 - Click Show all file";
    const int step1Width = std::max<int>(116, ui::TextExtent(services_.theme.Font(), step1).cx + 4);
    Add({.kind = ControlKind::Label, .id = id::kLabel2, .text = step1, .x = 40, .y = 37,
         .width = step1Width, .height = 14});
    Add({.kind = ControlKind::Button, .id = id::kButton1, .text = "Show &all file", .x = std::max(160, 40 + step1Width + 4),
         .y = 32, .width = 121, .height = 25});
    Add({.kind = ControlKind::Label, .id = id::kLabel4,
         .text = "2 - Drag file here to remove \"system\" and \"hidden\" attributes", .x = 40, .y = 72,
         .width = 600, .height = 14});
    // The mark is 96 pixels high where it fits on one line of its 653
    // pixels; where the font is wider it is made smaller rather than cut.
    const char* mark = "Drag file Here !";
    const int room = 653;
    HFONT markFont = nullptr;
    for (int pixels = 96; pixels >= 24; pixels -= 4) {
        markFont = ui::PixelFont(pixels, FW_NORMAL);
        if (ui::TextExtent(markFont, mark).cx <= room) break;
    }
    ui::SetDesignFont(Add({.kind = ControlKind::Label, .id = id::kLabel3, .text = mark, .x = 40,
                        .y = 176, .width = room, .height = 116}), markFont);
}

void FixAttrPage::OnCommand(int controlId, int code, HWND) {
    if (controlId == id::kButton1 && code == BN_CLICKED) ShowAllFiles(services_.system);
}

LRESULT FixAttrPage::OnMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_DROPFILES) {
        FilesDropped(reinterpret_cast<HDROP>(wParam));
        return 0;
    }
    return Page::OnMessage(message, wParam, lParam);
}

void FixAttrPage::FilesDropped(HDROP drop) {
    // Each path is read whole, at the length the drop gives for it: a
    // fixed buffer would cut a long path to one that names another item.
    std::vector<Path> paths;
    const UINT count = ::DragQueryFileW(drop, 0xFFFFFFFF, nullptr, 0);
    for (UINT i = 0; i < count; ++i) {
        const UINT length = ::DragQueryFileW(drop, i, nullptr, 0);
        std::wstring path(length + 1, L'\0');
        const UINT got = ::DragQueryFileW(drop, i, path.data(), length + 1);
        path.resize(got < path.size() ? got : 0);
        if (!path.empty()) paths.push_back(win32::Narrow(path));
    }
    ::DragFinish(drop);
    rs::FilesDropped(services_.system, paths);
}

} // namespace rs::repair
