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
    {ids::kTaskManagerButton, QuickSwitch::TaskManager},
    {ids::kRegistryEditorButton, QuickSwitch::RegistryEditor},
    {ids::kFolderOptionsButton, QuickSwitch::FolderOptions},
    {ids::kRunBoxButton, QuickSwitch::Run},
    {ids::kCommandPromptButton, QuickSwitch::CommandPrompt},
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
    case ids::kFullRegistryFixButton: ConfirmFullRegistryFix(system, state); return true;
    case ids::kRemoveStartupButton: ConfirmRemoveStartupItems(system, state); return true;
    case ids::kMsconfigButton: RunMsconfig(system); return true;
    case ids::kSystemFileButton: ShowAllFiles(system); return true;
    case ids::kStartupBackupButton: ExportStartupKeys(system, state); return true;
    case ids::kBackupFolderButton: OpenBackupFolder(system, state); return true;
    default: return false;
    }
}

} // namespace rs::app
