/*
 * Holds the registry repairs as constant tables. Each RegStep names a root, a key, whether to
 * create it, and a span of RegOperation. RunRegistrySteps walks any such table with one Registry
 * accessor. The full fix and the hidden-file display are two of these tables, run as they stand.
 * The quick switches use their own small SwitchRow table and open keys without creating them.
 * RunFullRegistryFix and ConfirmFullRegistryFix both check the policy before anything else, so a
 * forbidden fix touches no key.
 */
#include "repair/registry_fix.h"

#include "events/events.h"
#include "platform/registry.h"
#include "policy/policy.h"

namespace rs {

namespace {

using Op = RegOperation;
// Short aliases so the step tables below read as one row per key.
constexpr RegRoot HKCR = RegRoot::ClassesRoot;
constexpr RegRoot HKLM = RegRoot::LocalMachine;
constexpr RegRoot HKCU = RegRoot::CurrentUser;

// "%1" %* and "%1" /S: a quotation mark, %1, a quotation mark, a space and
// the arguments.
constexpr const char* kOpenCommand = "\"%1\" %*";
// Same shape as kOpenCommand, but a screen saver is passed /S instead of the caller's arguments.
constexpr const char* kScreenSaverCommand = "\"%1\" /S";

// These macros are joined to the key names by adjacent string literals, so RS_FOLDER
// "\\HideFileExt" becomes one constant string at compile time.
#define RS_CV "Software\\Microsoft\\Windows\\CurrentVersion"
#define RS_FOLDER "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Advanced\\Folder"
#define RS_ADVANCED "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Advanced"
#define RS_IFEO "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Image File Execution Options"
#define RS_IE_CONTROL_PANEL "Software\\Policies\\Microsoft\\Internet Explorer\\Control Panel"
#define RS_IE_RESTRICTIONS "Software\\Policies\\Microsoft\\Internet Explorer\\Restrictions"
#define RS_WINLOGON "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Winlogon"
#define RS_NT_WINDOWS "Software\\Microsoft\\Windows NT\\CurrentVersion\\Windows"
#define RS_WINDOWS_SYSTEM_POLICY "Software\\Policies\\Microsoft\\Windows\\System"

// The value lists deleted as a whole.
constexpr const char* kSystemPolicyValues[] = {
    "DisableRegistryTools", "DisableTaskMgr",      "DisableChangePassword",
    "DisableLockWorkStation", "dontdisplaylastusername", "shutdownwithoutlogon",
    "undockwithoutlogon",   "NoDispBackgroundPage", "NoDispCPL",
    "NoDispAppearancePage", "NoDispSettingsPage",  "NoDispScrSavPage",
    "NoVisualStyleChoice",  "NoSizeChoice",        "NoColorChoice",
};
// Deleted both from the user's hive and from the machine's hive; each name is removed from the
// open key in the order listed.
constexpr const char* kExplorerPolicyValues[] = {
    "ClassicShell", "DisableLocalMachineRun", "DisableLocalMachineRunOnce",
    "ForceActiveDesktopOn", "HideClock", "HideRunAsVerb", "NoAddPrinter", "NoChangeStartMenu",
    "NoClose", "NoCommonGroups", "NoControlPanel", "NoDesktop", "NoDrives", "NoDriveTypeAutoRun",
    "NoFavoritesMenu", "NoFileMenu", "NoFind", "NoFolderOptions", "NoGoTo", "NoLogoff",
    "NoNetworkConnections", "NoPropertiesRecycleBin", "NoRecentDocsMenu", "NoRun",
    "NoSaveSettings", "NoSetFolders", "NoSMBalloonTip", "NoSMConfigurePrograms", "NoSMHelp",
    "NoSMMyDocs", "NoSMMyPictures", "NoStartMenuEjectPC", "NoStartMenuMFUprogramsList",
    "NoStartMenuMorePrograms", "NoStartMenuMyMusic", "NoStartMenuNetworkPlaces",
    "NoStartMenuPinnedList", "NoStartMenuSubFolders", "NoThemesTab", "NoToolbarsOnTaskbar",
    "NoTrayContextMenu", "NoTrayItemsDisplay", "NoUserNameInStartMenu", "NoViewContextMenu",
    "NoViewOnDrive", "NoWindowsUpdate", "StartMenuLogOff",
};
// The active desktop restrictions, deleted from the ActiveDesktop policy key of both hives.
constexpr const char* kActiveDesktopPolicyValues[] = {
    "NoChangingWallpaper", "NoComponents",        "NoAddingComponents",
    "NoDeletingComponents", "NoEditingComponents", "NoHTMLWallPaper",
};
// The uninstall page restrictions, deleted from the Uninstall policy key of both hives.
constexpr const char* kUninstallPolicyValues[] = {
    "NoAddRemovePrograms", "NoRemovePage",        "NoAddPage",
    "NoWindowsSetupPage",  "NoChooseProgramsPage", "NoAddFromCDorFloppy",
    "NoAddFromInternet",   "NoAddFromNetwork",    "NoSupportInfo",
};
// Deleted from the browser control panel policy key of the user and of the machine. A second step,
// kDeleteHomepage, clears Homepage under the same key.
constexpr const char* kControlPanelTabValues[] = {
    "SecurityTab", "ContentTab", "ConnectionsTab", "ProgramsTab",
    "PrivacyTab",  "AdvancedTab", "GeneralTab",
};
// Deleted only from the user's Explorer Advanced key; no machine step uses this list.
constexpr const char* kStartMenuValues[] = {
    "CascadeControlPanel", "CascadeMyDocuments", "CascadeMyPictures",
    "CascadeNetworkConnections", "CascadePrinters", "StartMenuScrollPrograms", "IntelliMenus",
    "Start_ShowSearch", "Start_ShowRun", "Start_hidefind", "Start_hiderun",
    "Start_hidesuperhidden", "StartMenuAdminTools", "StartMenuFavorites", "StartMenuRun",
    "StartMenuChange",
};
// Single-name lists, so a lone deletion still goes through the same DeleteValues span as the long
// lists.
constexpr const char* kNoBrowserOptions[] = {"NoBrowserOptions"};
constexpr const char* kEncryptionContextMenu[] = {"EncryptionContextMenu"};
constexpr const char* kHomepage[] = {"Homepage"};
constexpr const char* kLoad[] = {"load"};
constexpr const char* kRun[] = {"run"};
constexpr const char* kDisableCmd[] = {"DisableCMD"};
// Deleted from six Image File Execution Options subkeys in the machine's hive, one step per
// program.
constexpr const char* kDebugger[] = {"Debugger"};

// Builds a WriteString operation; an empty name writes the key's default value.
constexpr Op String(const char* name, const char* text) { return {Op::WriteString, name, text}; }
// Builds a WriteInteger operation; its text stays empty because only the number is written.
constexpr Op Integer(const char* name, std::int32_t number) {
    return {Op::WriteInteger, name, "", number};
}
// Builds a DeleteValues operation over a span of names. The span points at a static array, so it
// never dangles.
constexpr Op Delete(std::span<const char* const> names) { return {Op::DeleteValues, "", "", 0, names}; }

// One-operation arrays. Each step holds a span, and these give it static storage that several
// steps can share.
constexpr Op kDefaultOpen[] = {String("", kOpenCommand)};
constexpr Op kDefaultScreenSaver[] = {String("", kScreenSaverCommand)};
constexpr Op kDefaultExe[] = {String("", "exefile")};
constexpr Op kDefaultScr[] = {String("", "scrfile")};
constexpr Op kDefaultCom[] = {String("", "comfile")};
constexpr Op kDefaultPif[] = {String("", "piffile")};
constexpr Op kDefaultBat[] = {String("", "batfile")};
// The default value of the Directory shell key becomes "none".
constexpr Op kDefaultNone[] = {String("", "none")};
constexpr Op kUnchecked0[] = {Integer("UncheckedValue", 0)};
constexpr Op kUnchecked1[] = {Integer("UncheckedValue", 1)};
constexpr Op kChecked0[] = {Integer("CheckedValue", 0)};
constexpr Op kChecked1[] = {Integer("CheckedValue", 1)};
constexpr Op kShell[] = {String("shell", "explorer.exe")};
constexpr Op kUserinit[] = {String("Userinit", "userinit.exe")};
constexpr Op kTimeFormat[] = {String("sTimeFormat", "h:mm:ss tt")};
constexpr Op kHidden1[] = {Integer("Hidden", 1)};
constexpr Op kSuperHidden1[] = {Integer("SuperHidden", 1)};
constexpr Op kShowSuperHidden1[] = {Integer("ShowSuperHidden", 1)};
constexpr Op kFriendlyTree1[] = {Integer("FriendlyTree", 1)};
constexpr Op kPersistBrowsers0[] = {Integer("PersistBrowsers", 0)};
constexpr Op kDisableThumbnailCache1[] = {Integer("DisableThumbnailCache", 1)};

// Wraps each name list as a single deletion operation, so one step clears the whole list under one
// key.
constexpr Op kDeleteSystemPolicies[] = {Delete(kSystemPolicyValues)};
constexpr Op kDeleteExplorerPolicies[] = {Delete(kExplorerPolicyValues)};
constexpr Op kDeleteActiveDesktopPolicies[] = {Delete(kActiveDesktopPolicyValues)};
constexpr Op kDeleteUninstallPolicies[] = {Delete(kUninstallPolicyValues)};
constexpr Op kDeleteControlPanelTabs[] = {Delete(kControlPanelTabValues)};
constexpr Op kDeleteStartMenuValues[] = {Delete(kStartMenuValues)};
constexpr Op kDeleteNoBrowserOptions[] = {Delete(kNoBrowserOptions)};
constexpr Op kDeleteEncryptionContextMenu[] = {Delete(kEncryptionContextMenu)};
constexpr Op kDeleteHomepage[] = {Delete(kHomepage)};
constexpr Op kDeleteLoad[] = {Delete(kLoad)};
constexpr Op kDeleteRun[] = {Delete(kRun)};
constexpr Op kDeleteDisableCmd[] = {Delete(kDisableCmd)};
constexpr Op kDeleteDebugger[] = {Delete(kDebugger)};

// Write steps have create set to true, so a key that does not exist is made before it is written.
// Every deletion step has create false, so clearing values never creates an empty key. Order
// matters only in that a failing write throws and stops the run, leaving every later step undone.
constexpr RegStep kFullFix[] = {
    // The file-type associations of the classes root.
    {HKCR, "exefile\\shell\\open\\command", true, kDefaultOpen},
    {HKCR, "piffile\\shell\\open\\command", true, kDefaultOpen},
    {HKCR, "comfile\\shell\\open\\command", true, kDefaultOpen},
    {HKCR, "batfile\\shell\\open\\command", true, kDefaultOpen},
    {HKCR, "scrfile\\shell\\open\\command", true, kDefaultScreenSaver},
    {HKCR, ".exe", true, kDefaultExe},
    {HKCR, ".scr", true, kDefaultScr},
    {HKCR, ".com", true, kDefaultCom},
    {HKCR, ".pif", true, kDefaultPif},
    {HKCR, ".bat", true, kDefaultBat},
    {HKCR, "Directory\\shell", true, kDefaultNone},
    // The machine's folder options, classes and shell start-up.
    {HKLM, RS_FOLDER "\\HideFileExt", true, kUnchecked0},
    {HKLM, RS_FOLDER "\\SuperHidden", true, kUnchecked1},
    {HKLM, "Software\\Classes\\exefile\\shell\\open\\command", true, kDefaultOpen},
    {HKLM, "Software\\Classes\\comfile\\shell\\open\\command", true, kDefaultOpen},
    {HKLM, "Software\\Classes\\piffile\\shell\\open\\command", true, kDefaultOpen},
    {HKLM, RS_FOLDER "\\Hidden\\SHOWALL", true, kChecked1},
    {HKLM, RS_WINLOGON, true, kShell},
    {HKLM, RS_WINLOGON, true, kUserinit},
    // The user's classes, time format and Explorer settings.
    {HKCU, "Software\\Classes\\exefile\\shell\\open\\command", true, kDefaultOpen},
    {HKCU, "Software\\Classes\\comfile\\shell\\open\\command", true, kDefaultOpen},
    {HKCU, "Software\\Classes\\piffile\\shell\\open\\command", true, kDefaultOpen},
    {HKCU, "Control Panel\\International", true, kTimeFormat},
    {HKCU, RS_ADVANCED, true, kHidden1},
    {HKCU, RS_ADVANCED, true, kSuperHidden1},
    {HKCU, RS_ADVANCED, true, kShowSuperHidden1},
    {HKCU, RS_ADVANCED, true, kFriendlyTree1},
    {HKCU, RS_ADVANCED, true, kPersistBrowsers0},
    {HKCU, RS_ADVANCED, true, kDisableThumbnailCache1},
    {HKCU, RS_FOLDER "\\SuperHidden", true, kUnchecked1},
    {HKCU, RS_FOLDER "\\SuperHidden", true, kChecked0},
    // The user's policies and legacy start-up values.
    {HKCU, RS_CV "\\Policies\\System", false, kDeleteSystemPolicies},
    {HKCU, RS_CV "\\Policies\\Explorer", false, kDeleteExplorerPolicies},
    {HKCU, RS_CV "\\Policies\\ActiveDesktop", false, kDeleteActiveDesktopPolicies},
    {HKCU, RS_CV "\\Policies\\Uninstall", false, kDeleteUninstallPolicies},
    {HKCU, RS_IE_RESTRICTIONS, false, kDeleteNoBrowserOptions},
    {HKCU, RS_ADVANCED, false, kDeleteEncryptionContextMenu},
    {HKCU, RS_IE_CONTROL_PANEL, false, kDeleteHomepage},
    {HKCU, RS_NT_WINDOWS, false, kDeleteLoad},
    {HKCU, RS_NT_WINDOWS, false, kDeleteRun},
    {HKCU, RS_WINDOWS_SYSTEM_POLICY, false, kDeleteDisableCmd},
    {HKCU, RS_IE_CONTROL_PANEL, false, kDeleteControlPanelTabs},
    {HKCU, RS_ADVANCED, false, kDeleteStartMenuValues},
    // The machine's policies and the debuggers of system tools.
    {HKLM, RS_CV "\\Policies\\System", false, kDeleteSystemPolicies},
    {HKLM, RS_CV "\\Policies\\Explorer", false, kDeleteExplorerPolicies},
    {HKLM, RS_CV "\\Policies\\ActiveDesktop", false, kDeleteActiveDesktopPolicies},
    {HKLM, RS_CV "\\Policies\\Uninstall", false, kDeleteUninstallPolicies},
    {HKLM, RS_IE_RESTRICTIONS, false, kDeleteNoBrowserOptions},
    {HKLM, RS_WINDOWS_SYSTEM_POLICY, false, kDeleteDisableCmd},
    {HKLM, RS_IFEO "\\taskmgr.exe", false, kDeleteDebugger},
    {HKLM, RS_IFEO "\\regedit.exe", false, kDeleteDebugger},
    {HKLM, RS_IFEO "\\mmc.exe", false, kDeleteDebugger},
    {HKLM, RS_IFEO "\\msconfig.exe", false, kDeleteDebugger},
    {HKLM, RS_IFEO "\\cmd.exe", false, kDeleteDebugger},
    {HKLM, RS_IFEO "\\explorer.exe", false, kDeleteDebugger},
    {HKLM, RS_IE_CONTROL_PANEL, false, kDeleteControlPanelTabs},
};
// Keeps the table in step with the count that FullRegistryFixSteps promises its callers. Adding or
// removing a row without updating this fails the build.
static_assert(std::size(kFullFix) == 56);

// The same eight rows as the folder-option and Explorer Advanced writes of kFullFix, in the same
// order, so both repairs leave these values alike.
constexpr RegStep kShowAllFiles[] = {
    {HKLM, RS_FOLDER "\\HideFileExt", true, kUnchecked0},
    {HKLM, RS_FOLDER "\\SuperHidden", true, kUnchecked1},
    {HKLM, RS_FOLDER "\\Hidden\\SHOWALL", true, kChecked1},
    {HKCU, RS_ADVANCED, true, kHidden1},
    {HKCU, RS_ADVANCED, true, kSuperHidden1},
    {HKCU, RS_ADVANCED, true, kShowSuperHidden1},
    {HKCU, RS_FOLDER "\\SuperHidden", true, kUnchecked1},
    {HKCU, RS_FOLDER "\\SuperHidden", true, kChecked0},
};

// The quick switches: the roots in order, the key, the value.
struct SwitchRow {
    QuickSwitch which;
    // False keeps the switch to the user's hive. The command prompt row is the only one with
    // false.
    bool machineToo;
    const char* key;
    const char* value;
};
// RunQuickSwitch scans this table for rows matching the requested switch. A QuickSwitch with no
// row deletes nothing.
constexpr SwitchRow kSwitches[] = {
    {QuickSwitch::TaskManager, true, RS_CV "\\Policies\\System", "DisableTaskMgr"},
    {QuickSwitch::RegistryEditor, true, RS_CV "\\Policies\\System", "DisableRegistryTools"},
    {QuickSwitch::FolderOptions, true, RS_CV "\\Policies\\Explorer", "NoFolderOptions"},
    {QuickSwitch::Run, true, RS_CV "\\Policies\\Explorer", "NoRun"},
    {QuickSwitch::CommandPrompt, false, RS_WINDOWS_SYSTEM_POLICY, "DisableCMD"},
};

} // namespace

// Both spans refer to the static tables, so they stay valid for the program's lifetime.
std::span<const RegStep> FullRegistryFixSteps() { return kFullFix; }
std::span<const RegStep> ShowAllFilesSteps() { return kShowAllFiles; }

// Handles any step table with one accessor. SetRoot is called before each OpenKey, so a step's
// root never leaks into the next step.
void RunRegistrySteps(System& system, std::span<const RegStep> steps) {
    // The starting root does not matter, because every step sets its own root before opening.
    Registry registry(system, RegRoot::CurrentUser);
    for (const RegStep& step : steps) {
        // Roots can alternate within a table (HKCR, then HKLM, then HKCU), so the root is set anew
        // for each row.
        registry.SetRoot(step.root);
        // A key that cannot be opened leaves none open: its deletions do
        // nothing and a write throws the error that names the value.
        registry.OpenKey(step.key, step.create);
        // Operations run in table order on the one open key. For example, the two SuperHidden rows
        // write UncheckedValue=1 and then CheckedValue=0 as separate steps.
        for (const RegOperation& operation : step.operations) {
            switch (operation.kind) {
            case RegOperation::WriteString: registry.WriteString(operation.name, operation.text); break;
            case RegOperation::WriteInteger:
                registry.WriteInteger(operation.name, operation.number);
                break;
            case RegOperation::DeleteValues:
                // Each name is deleted separately, so a name that is not present does not keep the
                // later names from being tried.
                for (const char* name : operation.names) registry.DeleteValue(name);
                break;
            }
        }
        // Closed after every step, so each OpenKey starts from no open key rather than from a
        // subkey of the last one.
        registry.CloseKey();
    }
}

// The policy check throws before RunRegistrySteps, so a refused fix writes nothing.
void RunFullRegistryFix(System& system, const ProgramState& state) {
    if (state.policy.Forbids(PolicyItem::NoFullRegistryFix)) throw PolicyRefusal(kFullRegistryFixTurnedOff);
    // If any step throws, the exception leaves here and the event below is never written. A logged
    // event therefore means all 56 steps ran.
    RunRegistrySteps(system, kFullFix);
    // A null eventLog skips logging; the fix itself has already run.
    if (state.eventLog != nullptr) state.eventLog->Write(kEventFullRegistryFix, {});
}

// Checks the policy before asking, so a forbidden fix shows its message without a question.
// RunFullRegistryFix checks it again.
void ConfirmFullRegistryFix(System& system, const ProgramState& state) {
    if (state.policy.Forbids(PolicyItem::NoFullRegistryFix)) {
        system.ShowMessage(kFullRegistryFixTurnedOff);
        return;
    }
    // Only OK runs the fix. Exceptions from the fix pass through to the caller.
    if (system.AskOkCancel("Run \" Full Registry Fix \" ?", "Fix Registry"))
        RunFullRegistryFix(system, state);
}

// Runs the eight display steps without a question, a policy check or an event.
void ShowAllFiles(System& system) { RunRegistrySteps(system, kShowAllFiles); }

// Deletes one policy value per matching row, machine hive first and then user hive. No key is
// created and the accessor's errors are not caught here.
void RunQuickSwitch(System& system, QuickSwitch which) {
    for (const SwitchRow& row : kSwitches) {
        if (row.which != which) continue;
        // A fresh accessor for each matching row; SetRoot below picks the hive for each pass.
        Registry registry(system, RegRoot::LocalMachine);
        for (const RegRoot root : {RegRoot::LocalMachine, RegRoot::CurrentUser}) {
            // For the command prompt row, machineToo is false, so only the user's hive is touched.
            if (root == RegRoot::LocalMachine && !row.machineToo) continue;
            registry.SetRoot(root);
            // The key is opened without create, so a key that does not exist stays absent and its
            // value is left alone.
            if (registry.OpenKey(row.key, false)) registry.DeleteValue(row.value);
            // Called after every pass, whether or not the open succeeded.
            registry.CloseKey();
        }
    }
}

} // namespace rs
