#include "safemode/safe_mode.h"

#include <utility>

#include "autorun/scanner.h"
#include "events/events.h"
#include "policy/policy.h"
#include "repair/registry_fix.h"
#include "repair/scheduled_tasks.h"
#include "repair/startup_items.h"

namespace rs {

void RunSafeModeFix(System& system, ProgramState& state, bool addSelf) {
    // A repair the policy forbids turns off the whole sequence, before it
    // asks or sweeps anything.
    for (const auto& [item, message] : {std::pair{PolicyItem::NoFullRegistryFix, kFullRegistryFixTurnedOff},
                                        std::pair{PolicyItem::NoRemoveStartup, kRemoveStartupTurnedOff}})
        if (state.policy.Forbids(item)) {
            system.ShowMessage(message);
            return;
        }
    if (!system.AskOkCancel("Run \"Safe-Mode Fix\" ?", "Safe-Mode Fix")) return;
    // It shows no lines; what it deletes goes to the event log alone.
    LoggedEventList logged(nullptr, state.eventLog);
    SweepAutorunFiles(system, state, {.deleteAutorun = true, .deleteLinked = true}, &logged);
    RunFullRegistryFix(system, state);
    RemoveStartupItems(system, state);
    if (addSelf) AddSelfToStartup(system, state);
    // Last, the scheduled tasks that start what worms start: disabled and
    // journaled, so the restore page can enable each again.
    DisableSuspiciousTasks(system, state, &logged);
    system.ShowMessage("Fix Complete !");
}

std::string ExefileRepairScript() {
    const std::string q = "\"";
    return "var Rsentryreg = new ActiveXObject(" + q + "Wscript.shell" + q +
           ");Rsentryreg.RegWrite(" + q + "HKCR\\\\exefile\\\\shell\\\\open\\\\command\\\\" + q +
           " , " + q + "\\" + q + "%1\\" + q + " %*" + q + " , " + q + "REG_SZ" + q +
           ");Rsentryreg.RegWrite(" + q + "HKCR\\\\.exe\\\\" + q + " , " + q + "exefile" + q +
           " , " + q + "REG_SZ" + q + ");WScript.Echo(" + q + "Now Run Rootsentry" + q + ");";
}

void WriteExefileRepairScript(System& system, const Path& fileName) {
    if (fileName.empty()) {
        system.ShowMessage("Please enter a file name to save script file");
        return;
    }
    system.WriteWholeFile(fileName, ExefileRepairScript());
}

} // namespace rs
