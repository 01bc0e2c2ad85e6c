// Control, command and timer ids of the main window (class Tmainpage), its
// ribbon and its tray menu. The end-to-end tests include this header.
#pragma once

namespace rs::ids {

inline constexpr const char* kMainClass = "Tmainpage";
inline constexpr const char* kMainCaption = "Rootsentry";

// The ribbon and its caption band.
inline constexpr int kRibbon = 100;
inline constexpr int kRibbonTabs = 101;
inline constexpr int kMinimize = 102;
inline constexpr int kCloseButton = 103;

// Ribbon buttons Button1 to Button23 (the designer's names): kButton + n.
inline constexpr int kButton = 1000;
inline constexpr int Button(int n) { return kButton + n; }
inline constexpr int kOpenDriveButton = Button(1);        // "Open Drive"
inline constexpr int kScanAutorunButton = Button(2);      // "Scan For Autorun.inf File"
inline constexpr int kScanExeButton = Button(3);          // "Scan For Executive File Have Same Name Folders"
inline constexpr int kFullRegistryFixButton = Button(4);  // "Full Registry Fix"
inline constexpr int kRemoveStartupButton = Button(5);    // "Remove Start-Up"
inline constexpr int kMsconfigButton = Button(6);         // "Run Msconfig"
inline constexpr int kFileAttributesButton = Button(7);   // "Edit File Attributes"
inline constexpr int kFolderOptionsButton = Button(8);    // "Folder Options"
inline constexpr int kTaskManagerButton = Button(9);      // "Task Manager"
inline constexpr int kRegistryEditorButton = Button(10);  // "Registry Editor"
inline constexpr int kRunBoxButton = Button(11);          // "Run"
inline constexpr int kCommandPromptButton = Button(12);   // "CMD"
inline constexpr int kSystemFileButton = Button(13);      // "System File"
inline constexpr int kLockButton = Button(14);            // "Lock Autorun.inf "
inline constexpr int kFillButton = Button(15);            // "Fill Up Your Drive Free Space"
inline constexpr int kProtectButton = Button(16);         // "Protect Drive By Creating Unremovable Autorun.inf Folder"
inline constexpr int kStartupBackupButton = Button(17);   // "Make A StartUp Registry BackUp"
inline constexpr int kSafeModeButton = Button(20);        // "Safe-Mode Fix"
inline constexpr int kBackupFolderButton = Button(21);    // "Open backup folder"
inline constexpr int kRestoreButton = Button(22);         // "Restore Files"
inline constexpr int kScanShortcutButton = Button(23);    // "Scan For Shortcut Worm"
inline constexpr int kScheduledTasksButton = Button(24);  // "Scheduled Tasks"
inline constexpr int kDriveCount = 1101; // drivecount
inline constexpr int kArFileCount = 1102; // ArFileCount
inline constexpr int kDrvName = 1103;    // DrvName
inline constexpr int kLabel18 = 1118;    // web address
inline constexpr int kLabel20 = 1120;    // mail address

// Ribbon tabs, in order.
enum Tab { kTabMain, kTabScan, kTabFix, kTabPrevent, kTabBackup, kTabAbout, kTabCount };

// Pages, in the order of the page table; ids kPage + index.
enum PageIndex {
    kPageScanAutorun, // scan_autorun1: Tscan_autorun
    kPageScanExe,     // scan_exefile1: Tscan_exefile
    kPageFixAttr,     // fix_attr1: Tfix_attr
    kPageFill,        // prevent_fill1: Tprevent_fill
    kPageProtect,     // Frame61: TFrame6
    kPageLock,        // Frame51: TFrame5
    kPageSafeMode,    // Safemodew_p1: TSW_Welcome
    kPageRestore,     // restore1: Trestore
    kPageScanShortcut, // scan_shortcut1: Tscan_shortcut
    kPageStartup,      // startup1: Tstartup
    kPageCount
};
inline constexpr int kPage = 2000;

// Tray menu items.
inline constexpr int kOpen1 = 3001;
inline constexpr int kQuickAutoruninfCountReport1 = 3002;
inline constexpr int kProtectAllRemovableDrive1 = 3003;
inline constexpr int kDriveA1 = 3010; // A1 to Z1: kDriveA1 + letter - 'A'
inline constexpr int kAutomaticStartup1 = 3040;
inline constexpr int kAutomaticRemoveAutorun1 = 3041;
inline constexpr int kAutomaticDeleteLinkedFile1 = 3042;
inline constexpr int kShowABallonTip1 = 3043;
inline constexpr int kMakeABackUp1 = 3044;
inline constexpr int kShowAlertWindows1 = 3045;
inline constexpr int kAutomaticScan1 = 3046;
inline constexpr int kExit1 = 3047;

// The monitor timer TickTime and the tray icon's callback message.
inline constexpr unsigned kTickTimer = 1;
inline constexpr unsigned kTrayMessage = 0x8000 + 1; // WM_APP + 1

// For UI automation and the end-to-end tests, since another process cannot
// read a menu: wParam is a tray item's id (0 for the "Settings For "Alert""
// submenu). The answer packs the item's GetMenuState flags (low 16 bits),
// the length of its caption (bits 16-23) and the caption's first character
// (bits 24-31); -1 for an unknown item.
inline constexpr unsigned kQueryTrayItem = 0x8000 + 2; // WM_APP + 2
// Posted to itself when Windows announces a new volume: runs one tick at
// once. At most one is waiting at a time, so a burst of arrivals runs one.
inline constexpr unsigned kArrivalTick = 0x8000 + 3; // WM_APP + 3

inline constexpr unsigned TrayFlags(long answer) { return static_cast<unsigned>(answer) & 0xFFFF; }
inline constexpr int TrayCaptionLength(long answer) { return (answer >> 16) & 0xFF; }
inline constexpr char TrayCaptionStart(long answer) { return static_cast<char>((answer >> 24) & 0xFF); }

} // namespace rs::ids
