#include "monitor/alert.h"

#include <algorithm>

#include "autorun/backup.h"
#include "autorun/reader.h"

namespace rs {

void RemoveFromAlert(System& system, ProgramState& state, const Path& root,
                     const AlertChoices& choices) {
    std::int32_t number = 1;
    if (system.DriveType(root) != kDriveCdRom) {
        const Path autorun = root + "Autorun.inf";
        if (choices.removeLinked && system.FileExists(autorun)) {
            FindLinkedFiles(system, root, autorun, [&](const Path& linked) {
                TakeOut(system, state, linked,
                        {.operation = BackupOperation::Alert,
                         .kind = BackupKind::LinkedFile,
                         .number = number,
                         .backup = choices.makeBackup,
                         .remove = true});
                if (choices.makeBackup) ++number;
            });
        }
        if (system.FileExists(autorun)) {
            system.SetAttributes(autorun, kAttrNormal);
            const bool backup = choices.makeBackup && choices.removeAutorun;
            TakeOut(system, state, autorun,
                    {.operation = BackupOperation::Alert,
                     .kind = BackupKind::Autorun,
                     .number = number,
                     .backup = backup,
                     .remove = choices.removeAutorun});
            if (backup) ++number;
        }
    }
    if (!choices.dontOpenDrive) system.ShellOpen(root, "");
}

StartedPrograms ProgramsStartedBy(System& system, const Path& root, std::size_t limit) {
    StartedPrograms started;
    FindLinkedFiles(system, root, root + "Autorun.inf", [&](const Path& linked) {
        if (std::find(started.programs.begin(), started.programs.end(), linked) !=
            started.programs.end())
            return;
        if (started.programs.size() < limit)
            started.programs.push_back(linked);
        else
            started.more = true;
    });
    return started;
}

std::string StartsLine(const StartedPrograms& started) {
    if (started.programs.empty()) return "Starts no program (icon or label only)";
    std::string line = "Starts : ";
    for (std::size_t i = 0; i < started.programs.size(); ++i) {
        if (i > 0) line += " , ";
        line += started.programs[i];
    }
    return line;
}

} // namespace rs
