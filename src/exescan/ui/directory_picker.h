// The directory picker TForm3: a drive chooser, the directory list and OK.
// Made when it is first asked for, owned by the main window, and reused: it
// keeps the directory it last showed (at first, the working folder at
// start) and its place.
#pragma once

#include <string>

#include "exescan/directory_tree.h"
#include "ui/page.h"
#include "ui/window.h"

namespace rs::pickerwindow {
inline constexpr const char* kPickerClass = "TForm3";

inline constexpr int kDriveComboBox1 = 4600; // the drives
inline constexpr int kDlst = 4601;           // the directory list
inline constexpr int kButton1 = 4602;        // "OK"
} // namespace rs::pickerwindow

namespace rs::exescan {

class DirectoryPicker final : public ui::Window {
public:
    explicit DirectoryPicker(ui::Services& services) : services_(services) {}
    // At start: takes the owner the window will have and the working folder
    // it shows first. The window itself waits for the first ShowModal.
    void Prepare(HWND owner);
    // Shows the picker modally, making it first if it does not exist yet,
    // and returns the directory it shows when it is closed, by OK or by its
    // close box alike: there is no cancel.
    std::string ShowModal();

private:
    bool CreatePicker(); // hidden, owned by owner_
    void OnCreate() override;
    void OnCommand(int id, int code, HWND control) override;
    bool OnCloseQuery() override;
    void OnDpiChanged(int dpi) override;
    void Show(const Path& directory);
    void FillDrives();
    void Close();
    HWND Item(int id) const { return ::GetDlgItem(hwnd(), id); }

    ui::Services& services_;
    HWND owner_ = nullptr;
    DirectoryTree tree_;
    Path current_;
    bool open_ = false;
};

} // namespace rs::exescan
