/*
 * A modal directory picker: Prepare records the owner and the starting folder, and ShowModal
 * creates the window on first use. Each ShowModal refills the drive list and the directory list
 * from current_, then runs a modal loop until Close clears open_. current_ follows the list's
 * selection, so the line selected when the window closes is what ShowModal returns, normalised by
 * PickerDirectory. A drive choice or a double click rebuilds the list through Show, which changes
 * nothing when the tree comes back empty.
 */
#include "exescan/ui/directory_picker.h"

#include "platform/win32/wide.h"
#include "ui/modal.h"

namespace rs::exescan {

using ui::ControlKind;
namespace id = pickerwindow;

namespace {

// The client size given to CentredFrame on creation and to SizeClientTo whenever the DPI changes.
constexpr int kClientWidth = 316;
constexpr int kClientHeight = 358;
constexpr DWORD kStyle = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME;
constexpr DWORD kExStyle = WS_EX_DLGMODALFRAME | WS_EX_CONTROLPARENT;

} // namespace

void DirectoryPicker::Prepare(HWND owner) {
    owner_ = owner;
    // The working folder, at whatever length it has.
    std::wstring folder(::GetCurrentDirectoryW(0, nullptr), L'\0');
    const DWORD length =
        folder.empty() ? 0
                       : ::GetCurrentDirectoryW(static_cast<DWORD>(folder.size()), folder.data());
    // A length below the buffer size trims off the terminator; zero (failure) or a larger length
    // (the folder grew between the calls) empties the string.
    folder.resize(length < folder.size() ? length : 0);
    // With no working folder the picker starts at "c:\".
    current_ = !folder.empty() ? PickerDirectory(win32::Narrow(folder)) : "c:\\";
}

bool DirectoryPicker::CreatePicker() {
    RegisterClassOnce(id::kPickerClass, ::GetSysColorBrush(COLOR_BTNFACE));
    const RECT frame = ui::CentredFrame(kClientWidth, kClientHeight, kStyle, kExStyle);
    return Create({.className = id::kPickerClass,
                   .caption = "Select Directory :",
                   .style = kStyle,
                   .exStyle = kExStyle,
                   .x = frame.left,
                   .y = frame.top,
                   .width = frame.right - frame.left,
                   .height = frame.bottom - frame.top,
                   .parent = owner_});
}

void DirectoryPicker::OnCreate() {
    const HFONT font = services_.theme.Font();
    const auto add = [&](const ui::ControlArgs& args) { return ui::CreateControl(hwnd(), font, args); };
    add({.kind = ControlKind::DropDownList, .id = id::kDriveComboBox1, .x = 8, .y = 8,
         .width = 300, .height = 21});
    add({.kind = ControlKind::ListBox, .id = id::kDlst, .x = 8, .y = 36, .width = 300,
         .height = 281});
    add({.kind = ControlKind::Button, .id = id::kButton1, .text = "OK", .x = 118, .y = 324,
         .width = 80, .height = 26, .extraStyle = BS_DEFPUSHBUTTON});
}

void DirectoryPicker::OnDpiChanged(int dpi) {
    ui::SizeClientTo(hwnd(), kClientWidth, kClientHeight, dpi);
}

void DirectoryPicker::FillDrives() {
    const HWND combo = Item(id::kDriveComboBox1);
    ::SendMessageW(combo, CB_RESETCONTENT, 0, 0);
    const std::uint32_t listed = services_.system.LogicalDrives();
    int selected = -1;
    for (char letter = 'a'; letter <= 'z'; ++letter) {
        // Bit 0 of the drive mask is A, so bit 2 lists "c:".
        if (!(listed & (1u << (letter - 'a')))) continue;
        const wchar_t text[] = {static_cast<wchar_t>(letter), L':', L'\0'};
        const LRESULT index = ::SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
        // OR-ing 0x20 lowers an ASCII capital, so "C:\Tools" selects the "c:" entry; if its drive
        // is not listed, selected stays -1 and the combo shows nothing.
        if (!current_.empty() && (current_[0] | 0x20) == letter) selected = static_cast<int>(index);
    }
    ::SendMessageW(combo, CB_SETCURSEL, selected, 0);
}

void DirectoryPicker::Show(const Path& directory) {
    DirectoryTree tree = BuildDirectoryTree(services_.system, directory);
    // Checked before tree_ is replaced, so an empty tree leaves the list, tree_ and current_ as
    // they were.
    if (tree.items.empty()) return; // nothing there: the list stays as it was
    tree_ = std::move(tree);
    current_ = tree_.items[tree_.current].path;
    const HWND list = Item(id::kDlst);
    ::SendMessageW(list, WM_SETREDRAW, FALSE, 0);
    ::SendMessageW(list, LB_RESETCONTENT, 0, 0);
    for (const DirectoryItem& item : tree_.items) {
        // Three spaces per level stand in for the tree's indentation.
        const std::wstring line =
            std::wstring(static_cast<std::size_t>(item.depth) * 3, L' ') + win32::Wide(item.text);
        ::SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(line.c_str()));
    }
    ::SendMessageW(list, LB_SETCURSEL, tree_.current, 0);
    ::SendMessageW(list, WM_SETREDRAW, TRUE, 0);
    ::InvalidateRect(list, nullptr, TRUE);
}

std::string DirectoryPicker::ShowModal() {
    // If the window cannot be made, the current directory is returned without anything being
    // shown.
    if (!hwnd() && !CreatePicker()) return PickerDirectory(current_);
    FillDrives();
    Show(current_);
    // RunModal is given open_ by reference; Close clearing it is what ends the loop.
    open_ = true;
    ui::RunModal(hwnd(), Item(id::kDlst), open_);
    open_ = false;
    return PickerDirectory(current_);
}

void DirectoryPicker::Close() {
    // Outside the modal loop there is nothing to end, so the window is only hidden.
    if (!open_) {
        ::ShowWindow(hwnd(), SW_HIDE);
        return;
    }
    open_ = false;
    ::PostMessageW(hwnd(), WM_NULL, 0, 0);
}

void DirectoryPicker::OnCommand(int controlId, int code, HWND control) {
    switch (controlId) {
    case id::kButton1:
        if (code == BN_CLICKED) Close();
        return;
    case IDOK:
    case IDCANCEL: // Enter and Esc: as OK and the close box, both keep the directory
        Close();
        return;
    case id::kDriveComboBox1:
        if (code == CBN_SELCHANGE) {
            const std::string drive = ui::TextOf(control);
            // The entry text "c:" becomes the root "c:\".
            if (!drive.empty()) Show(drive.substr(0, 2) + "\\");
        }
        return;
    case id::kDlst: {
        const LRESULT index = ::SendMessageW(control, LB_GETCURSEL, 0, 0);
        // LB_GETCURSEL gives a negative value when nothing is selected; both that and an index
        // past tree_ are ignored.
        if (index < 0 || index >= static_cast<LRESULT>(tree_.items.size())) return;
        // The selection is the current directory; a double click opens it.
        if (code == LBN_SELCHANGE) current_ = tree_.items[index].path;
        if (code == LBN_DBLCLK) Show(tree_.items[index].path);
        return;
    }
    default: return;
    }
}

// The close box ends the picker like OK, and false is returned so the window is kept for the next
// ShowModal.
bool DirectoryPicker::OnCloseQuery() {
    Close();
    return false;
}

} // namespace rs::exescan
