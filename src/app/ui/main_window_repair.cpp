// The repair commands of the Fix and BackUP tabs: the full registry fix,
// the start-up cleanup and export, the configuration utility, the backup
// folder and the six quick switches. The registry errors they raise reach
// the window base's error display.
#include "app/ui/main_window.h"

#include "repair/registry_fix.h"
#include "repair/startup_items.h"

namespace rs::app {

namespace {

struct SwitchButton {
    int button;
    QuickSwitch which;
};
constexpr SwitchButton kSwitchButtons[] = {
    {ids::Button(9), QuickSwitch::TaskManager},  {ids::Button(10), QuickSwitch::RegistryEditor},
    {ids::Button(8), QuickSwitch::FolderOptions}, {ids::Button(11), QuickSwitch::Run},
    {ids::Button(12), QuickSwitch::CommandPrompt},
};

} // namespace

bool MainWindow::OnRepairCommand(int id) {
    System& system = services_.system;
    ProgramState& state = services_.state;
    for (const SwitchButton& entry : kSwitchButtons) {
        if (entry.button != id) continue;
        RunQuickSwitch(system, entry.which);
        return true;
    }
    switch (id) {
    case ids::Button(4): ConfirmFullRegistryFix(system, state); return true;
    case ids::Button(5): ConfirmRemoveStartupItems(system, state); return true;
    case ids::Button(6): RunMsconfig(system); return true;
    case ids::Button(13): ShowAllFiles(system); return true;
    case ids::Button(17): ExportStartupKeys(system, state); return true;
    case ids::Button(21): OpenBackupFolder(system, state); return true;
    default: return false;
    }
}

} // namespace rs::app
