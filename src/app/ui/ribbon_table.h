// The main window's ribbon as data: six tabs, their captioned groups and the
// groups' controls, with positions inside each group.
#pragma once

#include "app/ui/main_ids.h"
#include "ui/ribbon.h"

namespace rs::app {

using K = ui::RibbonItemKind;

// Each item lists its kind, an id, its text and four numbers that place and size it inside its
// group. The optional eighth value is a window style, and only the safe-mode label uses it. Labels
// carry id 0, while the two Value entries carry ids from main_ids and start with the text "0".
inline constexpr ui::RibbonItem kQuickStatus[] = {
    {K::Label, 0, "Count Of All Drive (Without Drive A , B , CD-ROMs ) :", 6, 10, 310, 14},
    {K::Value, ids::kDriveCount, "0", 320, 10, 40, 14},
    {K::Label, 0, "Count Of Autorun.inf File Founded In Root Drive :", 6, 40, 310, 14},
    {K::Value, ids::kArFileCount, "0", 320, 40, 40, 14},
};
// The "&" in the AccelLabel text marks S as the label's access key. The drop-down sits under the
// label at x 6, and the button sits to its right at x 64.
inline constexpr ui::RibbonItem kOpenDrive[] = {
    {K::AccelLabel, 0, "&Select Drive", 6, 6, 120, 14},
    {K::DropDown, ids::kDrvName, "", 6, 26, 52, 21},
    {K::Button, ids::kOpenDriveButton, "Open Drive", 64, 24, 78, 26},
};
inline constexpr ui::RibbonItem kSafeModeWizard[] = {
    {K::Label, 0, "Remove Actived Autorun.inf In Safe-Mode", 6, 4, 194, 28, SS_CENTER},
    {K::Button, ids::kSafeModeButton, "Safe-Mode Fix", 42, 36, 116, 32},
};
// The number after each caption leaves room for the group's widest control. In Quick Status the
// value at x 320, 40 wide, ends at 360 within 364, and the Open Drive button ends at 64 + 78 = 142
// within 148.
inline constexpr ui::RibbonGroup kMainGroups[] = {
    {"Quick Status", 364, kQuickStatus},
    {"Open Drive", 148, kOpenDrive},
    {"Safe-Mode Fix Wizard", 204, kSafeModeWizard},
};

inline constexpr ui::RibbonItem kAutorunScanner[] = {
    {K::Button, ids::kScanAutorunButton, "Scan For Autorun.inf File", 8, 8, 150, 58},
};
// The two buttons sit side by side: the first ends at 8 + 184 = 192, before the second starts at
// 200, and the second ends at 200 + 150 = 350 within the group's 358.
inline constexpr ui::RibbonItem kFolderScanner[] = {
    {K::Button, ids::kScanExeButton, "Scan For Executive File Have Same Name Folders", 8, 8, 184, 58},
    {K::Button, ids::kScanShortcutButton, "Scan For Shortcut Worm", 200, 8, 150, 58},
};
inline constexpr ui::RibbonGroup kScanGroups[] = {
    {"Autorun.inf Scanner", 166, kAutorunScanner},
    {"Folder And File Scanner", 358, kFolderScanner},
};

inline constexpr ui::RibbonItem kRegistryFix[] = {
    {K::Button, ids::kFullRegistryFixButton, "Full Registry Fix", 8, 8, 94, 58},
};
// Two short buttons are stacked at x 8 (y 6 and 40), and the Scheduled Tasks button, 64 high,
// stands beside both at x 120.
inline constexpr ui::RibbonItem kDeleteStartup[] = {
    {K::Button, ids::kRemoveStartupButton, "Remove Start-Up", 8, 6, 106, 30},
    {K::Button, ids::kMsconfigButton, "Run Msconfig", 8, 40, 106, 30},
    {K::Button, ids::kScheduledTasksButton, "Scheduled Tasks", 120, 6, 70, 64},
};
inline constexpr ui::RibbonItem kFileAttribute[] = {
    {K::Button, ids::kFileAttributesButton, "Edit File Attributes", 8, 8, 94, 58},
};
// Six buttons form a three-by-two grid, with columns at x 4, 97 and 185 and rows at y 3 to 4 and
// 34 to 35. The last column ends at 271 within the group's 302.
inline constexpr ui::RibbonItem kQuickRegistryFix[] = {
    {K::Button, ids::kTaskManagerButton, "Task Manager", 4, 4, 86, 30},
    {K::Button, ids::kFolderOptionsButton, "Folder Options", 97, 4, 86, 30},
    {K::Button, ids::kRunBoxButton, "Run", 185, 3, 86, 30},
    {K::Button, ids::kRegistryEditorButton, "Registry Editor", 4, 35, 86, 30},
    {K::Button, ids::kSystemFileButton, "System File", 97, 34, 86, 30},
    {K::Button, ids::kCommandPromptButton, "CMD", 185, 34, 86, 30},
};
inline constexpr ui::RibbonGroup kFixGroups[] = {
    {"Registry Fix", 110, kRegistryFix},
    {"Delete Start-Up", 196, kDeleteStartup},
    {"File Attribute", 110, kFileAttribute},
    {"Quick Regsitry Fix (Click To Enable)", 302, kQuickRegistryFix},
};

// Each Prevent group follows one pattern: two caption lines at y 4 and 19, then the action button
// at y 38.
inline constexpr ui::RibbonItem kLockAutorun[] = {
    {K::Label, 0, "Lock Autorun File", 8, 4, 124, 14},
    {K::Label, 0, "To Prevent Editing It", 8, 19, 124, 14},
    {K::Button, ids::kLockButton, "Lock Autorun.inf ", 8, 38, 120, 32},
};
inline constexpr ui::RibbonItem kProtectDrive[] = {
    {K::Label, 0, "Create \"Autorun.inf\" (and \"con\" sub-folder)", 8, 4, 350, 14},
    {K::Label, 0, "To Prevent Creating Autorun.inf File , (Without This Program)", 8, 19, 350,
     14},
    {K::Button, ids::kProtectButton, "Protect Drive By Creating Unremovable Autorun.inf Folder", 8, 38,
     346, 32},
};
inline constexpr ui::RibbonItem kFillDrive[] = {
    {K::Label, 0, "Fill Up Your Drive Free Space", 8, 4, 204, 14},
    {K::Label, 0, "To Prevent Creating Autorun.inf File", 8, 19, 204, 14},
    {K::Button, ids::kFillButton, "Fill Up Your Drive Free Space", 8, 38, 200, 32},
};
inline constexpr ui::RibbonGroup kPreventGroups[] = {
    {"Lock Autorun File", 136, kLockAutorun},
    {"Protect Drive", 362, kProtectDrive},
    {"Fill Drive Space", 216, kFillDrive},
};

inline constexpr ui::RibbonItem kStartupBackup[] = {
    {K::Label, 0, "Make a backup from startup ( registry only )", 8, 6, 256, 14},
    {K::Button, ids::kStartupBackupButton, "Make A StartUp Registry BackUp", 8, 30, 250, 34},
};
inline constexpr ui::RibbonItem kBackup[] = {
    {K::Button, ids::kBackupFolderButton, "Open backup folder", 8, 8, 132, 58},
};
inline constexpr ui::RibbonItem kRestore[] = {
    {K::Button, ids::kRestoreButton, "Restore Files", 8, 8, 110, 58},
};
inline constexpr ui::RibbonGroup kBackupGroups[] = {
    {"StartUp ( Registry ) BackUp", 268, kStartupBackup},
    {"BackUp", 148, kBackup},
    {"Restore", 126, kRestore},
};

inline constexpr ui::RibbonItem kAbout[] = {
    {K::Label, 0, "Rootsentry       Version 2", 16, 30, 190, 16},
};
// The Link entries have empty text here and carry ids, unlike the labels in front of them.
inline constexpr ui::RibbonItem kWebsite[] = {
    {K::Label, 0, "WebSite : ", 8, 14, 58, 14},
    {K::Link, ids::kLabel18, "", 70, 14, 250, 14},
    {K::Label, 0, "E-Mail :", 8, 42, 58, 14},
    {K::Link, ids::kLabel20, "", 70, 42, 250, 14},
};
inline constexpr ui::RibbonGroup kAboutGroups[] = {
    {"About", 210, kAbout},
    {"Website   -    E-mail", 330, kWebsite},
};

// The tabs appear in the order of this list, each with the group array of its page, and a group's
// controls are placed only relative to that group.
inline constexpr ui::RibbonTab kRibbonTabs[] = {
    {"Main Page", kMainGroups}, {"Scan", kScanGroups},     {"Fix", kFixGroups},
    {"Prevent", kPreventGroups}, {"BackUP", kBackupGroups}, {"About", kAboutGroups},
};

} // namespace rs::app
