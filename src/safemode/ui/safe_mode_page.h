// The safe-mode fix wizard page TSW_Welcome (Safemodew_p1 in the main
// window): the preparation steps, the exefile script button, the Run value
// box and "START FIX".
#pragma once

#include <string>

#include "platform/win32/handles.h"
#include "ui/page.h"

namespace rs::safemodepage {
// Label1 to Label13: kLabel1 + n - 1.
inline constexpr int kLabel1 = 5200;
inline constexpr int kLabel(int n) { return kLabel1 + n - 1; }
// Item 4 hangs its lines after its number: the number "4 - " is a label of
// its own, Label6 holds the rest of the item's first line.
inline constexpr int kItem4Number = 5213;
inline constexpr int kButton1 = 5220;   // "Build EXEFile Registry Fix Script"
inline constexpr int kCheckBox1 = 5221; // "Automatic Add Rootsentry 2 To Startup"
inline constexpr int kButton2 = 5222;   // "START FIX"
inline constexpr const char* kSaveTitle = "Select script file to save";
} // namespace rs::safemodepage

namespace rs::safemode {

class SafeModePage final : public ui::Page {
public:
    using Page::Page;

private:
    void CreateControls() override;
    void OnCommand(int id, int code, HWND control) override;
    void Safemodew_p1Button1Click();
    void Safemodew_p1Button2Click();

    // The save dialog's file name, kept from one use to the next.
    std::wstring scriptName_;
};

} // namespace rs::safemode
