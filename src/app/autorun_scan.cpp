/*
 * Runs one autorun sweep with the caller's options and a PcCopies finder that lives only for that
 * sweep, so each start-up file of this PC is read and hashed at most once however many payloads
 * turn up. Without protection the sweep runs bare; with it, the sweep is handed a callback that
 * makes the protection folder at the Autorun.inf path it is given.
 */
#include "app/autorun_scan.h"

#include "app/pc_copies.h"
#include "autorun/scanner.h"
#include "protect/protection.h"

namespace rs {

void ScanAutorunFiles(System& system, ProgramState& state, bool protect, bool onlySearch,
                      bool deleteAutorun, bool deleteLinked, bool backupAutorun,
                      bool backupLinked, EventList* events) {
    PcCopies pcCopies(system);
    const AutorunScanOptions options{.onlySearch = onlySearch,
                                     .deleteAutorun = deleteAutorun,
                                     .deleteLinked = deleteLinked,
                                     .backupAutorun = backupAutorun,
                                     .backupLinked = backupLinked,
                                     .pcCopies = &pcCopies};
    if (!protect) {
        SweepAutorunFiles(system, state, options, events);
        return;
    }
    SweepAutorunFiles(system, state, options, events, [&](const Path& autorunPath) {
        // The event is added only when the folder was made, and only when the caller passed an
        // event list.
        if (!MakeProtectionFolder(system, autorunPath, true)) return;
        if (events != nullptr) events->Add("File Protected : " + autorunPath);
    });
}

} // namespace rs
