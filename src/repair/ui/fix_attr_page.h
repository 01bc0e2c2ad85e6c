// The file attribute page Tfix_attr (fix_attr1 in the main window): items
// dropped from the shell anywhere on it get normal attributes.
#pragma once

#include <windows.h>
#include <shellapi.h>

#include "platform/win32/handles.h"
#include "ui/page.h"

namespace rs::fixattrpage {
inline constexpr int kLabel1 = 5100; // "Edit file attribute"
inline constexpr int kLabel2 = 5101;
inline constexpr int kButton1 = 5102; // "Show all file"
inline constexpr int kLabel4 = 5103;
inline constexpr int kLabel3 = 5104; // "Drag file Here !"
} // namespace rs::fixattrpage

namespace rs::repair {

class FixAttrPage final : public ui::Page {
public:
    using Page::Page;

private:
    void CreateControls() override;
    void OnCommand(int id, int code, HWND control) override;
    LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
    void FilesDropped(HDROP drop);

};

} // namespace rs::repair
