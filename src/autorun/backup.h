// The backup store: the BackUp folder tree, the names of the copies and the
// copy itself. The program never reads its copies back nor deletes them.
#pragma once

#include <cstdint>
#include <string>

#include "core/state.h"
#include "platform/system.h"

namespace rs {

// Creates the backup root and its five sub-folders (Registry, Startup,
// ExeFile, Autorun.inf, LinkedFile), in order. They are made below the
// backup root, where every copy is aimed, rather than in the working
// folder: a program started from elsewhere would otherwise find no folder
// for its copies and delete the originals without one. Folders that exist
// or cannot be made are passed over.
void CreateBackupTree(System& system, const Path& backupRoot);

// The folder of the program file (up to and including its last "\")
// followed by "BackUP".
Path BackupRootFor(const Path& programPath);

enum class BackupKind {
    ScannerLinkedFile, // "\LinkedFile\" name "-" time "-" number
    ScannerAutorun,    // "\Autorun.inf\" time "-" number ".inf"
    LinkedFile,        // "\LinkedFile\" time "-" number (monitor, alert window)
    Autorun,           // "\Autorun.inf\" time "-" number (monitor, alert window)
    ExeFile,           // "\ExeFile\" time "-" number
    StartupItem,       // "\Startup\" time "-" name "1"
};

// The absolute name of one copy. `name` is used by the kinds that carry one.
Path MakeBackupName(const Path& backupRoot, BackupKind kind, std::int64_t timeStamp,
                    std::int32_t number, const std::string& name = {});

// Takes the next number from the process-wide counter.
std::int32_t DrawBackupNumber(ProgramState& state);

// Copies `source` to `backupName`, overwriting; creates no folder. True when
// the copy succeeded.
bool CopyToBackup(System& system, const Path& source, const Path& backupName);

} // namespace rs
