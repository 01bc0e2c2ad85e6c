// The free-space filler page Tprevent_fill (prevent_fill1 in the main window).
#pragma once

#include "ui/page.h"

namespace rs::fillpage {
inline constexpr int kLabel1 = 4500;
inline constexpr int kDrivefillname = 4501; // drop-down list, "A" to "Z", nothing selected
inline constexpr int kEdit1 = 4502;         // the file name
inline constexpr int kButton1 = 4503;       // "Fill free space"
} // namespace rs::fillpage

namespace rs::protect {

class FillPage final : public ui::Page {
public:
    using Page::Page;

private:
    void CreateControls() override;
    void OnCommand(int id, int code, HWND control) override;
    void prevent_fill1Button1Click();
};

} // namespace rs::protect
