#include "autorun/scanner.h"

#include <string>
#include <string_view>

#include "autorun/backup.h"
#include "autorun/reader.h"
#include "protect/protection.h"

namespace rs {
namespace {

struct ScanOptions {
    bool protect;
    bool deleteAutorun;
    bool deleteLinked;
    bool backupAutorun;
    bool backupLinked;
    bool onlySearch;
};

void Add(EventList* events, const std::string& line) {
    if (events != nullptr) events->Add(line);
}

// A step of "..", however written (".. ", "...": Windows drops trailing dots
// and spaces of a step), that would lead out of the LinkedFile folder.
bool LeavesFolder(std::string_view name) {
    std::size_t start = 0;
    while (start <= name.size()) {
        std::size_t end = name.find_first_of("\\/", start);
        if (end == std::string_view::npos) end = name.size();
        const std::string_view step = name.substr(start, end - start);
        if (step.find("..") != std::string_view::npos &&
            step.find_first_not_of(". ") == std::string_view::npos) {
            return true;
        }
        start = end + 1;
    }
    return false;
}

// The scanner's copy of a linked file is named after the name cut from the
// Autorun.inf line, folder part and all, so the line decides where the copy
// goes. A name with a ".." step would put the copy outside the backup tree:
// such a copy is not made, as if it had failed.
bool CopyLinkedFile(System& system, const Path& linked, const std::string& name,
                    const Path& backupName) {
    if (LeavesFolder(name)) return false;
    return CopyToBackup(system, linked, backupName);
}

void HandleLinkedFile(System& system, ProgramState& state, const ScanOptions& options,
                      const Path& root, const Path& linked, EventList* events) {
    if (options.onlySearch) {
        Add(events, "Linked File Found : " + linked);
        return;
    }
    if (options.backupLinked) {
        system.SetAttributes(linked, kAttrNormal);
        const std::string name = linked.substr(root.size());
        const std::int64_t stamp = system.Now();
        const std::int32_t number = DrawBackupNumber(state);
        const Path backupName =
            MakeBackupName(state.backupRoot, BackupKind::ScannerLinkedFile, stamp, number, name);
        system.ShowMessage(backupName);
        if (CopyLinkedFile(system, linked, name, backupName)) {
            Add(events, "BackUp Created : " + linked + "  - Saved : " + backupName);
        }
    }
    if (options.deleteLinked) {
        system.SetAttributes(linked, kAttrNormal);
        if (system.RemoveFile(linked)) Add(events, "File Deleted : " + linked);
    }
}

void HandleAutorunFile(System& system, ProgramState& state, const ScanOptions& options,
                       const Path& autorunPath, EventList* events) {
    if (options.onlySearch) {
        Add(events, "Autorun.inf File Founded : " + autorunPath);
        return;
    }
    if (options.backupAutorun) {
        system.SetAttributes(autorunPath, kAttrNormal);
        const std::int64_t stamp = system.Now();
        const std::int32_t number = DrawBackupNumber(state);
        const Path backupName =
            MakeBackupName(state.backupRoot, BackupKind::ScannerAutorun, stamp, number);
        const bool copied = CopyToBackup(system, autorunPath, backupName);
        // Shown whether or not the copy succeeded.
        system.ShowMessage(backupName);
        if (copied) {
            Add(events, "Autorun.inf Backup Created : " + autorunPath + "  - Saved : " +
                            backupName);
        }
    }
    if (options.deleteAutorun) {
        system.SetAttributes(autorunPath, kAttrNormal);
        if (system.RemoveFile(autorunPath)) {
            Add(events, "Autorun.inf File Deleted : " + autorunPath);
        }
        // Tried whether or not the delete succeeded; the attrib command runs
        // even when the folder could not be made.
        if (options.protect && MakeProtectionFolder(system, autorunPath, true)) {
            Add(events, "File Protected : " + autorunPath);
        }
    }
}

} // namespace

void ScanAutorunFiles(System& system, ProgramState& state, bool protect, bool onlySearch,
                      bool deleteAutorun, bool deleteLinked, bool backupAutorun,
                      bool backupLinked, EventList* events) {
    const ScanOptions options{.protect = protect,
                              .deleteAutorun = deleteAutorun,
                              .deleteLinked = deleteLinked,
                              .backupAutorun = backupAutorun,
                              .backupLinked = backupLinked,
                              .onlySearch = onlySearch};
    for (char letter = 'c'; letter <= 'z'; ++letter) {
        const Path root = std::string(1, letter) + ":\\";
        if (system.DriveType(root) == kDriveCdRom) continue;
        const Path autorunPath = root + "Autorun.inf";
        if (!system.FileExists(autorunPath)) continue; // a protection folder does not count

        FindLinkedFiles(system, root, autorunPath, [&](const Path& linked) {
            HandleLinkedFile(system, state, options, root, linked, events);
        });

        // The reader has closed the file; a visit or a timer tick during a
        // message box may have taken it away.
        if (!system.FileExists(autorunPath)) continue;
        HandleAutorunFile(system, state, options, autorunPath, events);
    }
}

} // namespace rs
