#include "exescan/exe_scanner.h"

#include <unordered_set>
#include <vector>

#include "store/backup.h"
#include "core/drives.h"
#include "core/text.h"
#include "store/drive_rule.h"

namespace rs {
namespace {

void Add(EventList* events, const std::string& line) {
    if (events != nullptr) events->Add(line);
}

// The length of `path`, opened for reading without sharing; -1 when it
// cannot be opened (held by another program, access denied).
std::int64_t LengthOf(System& system, const Path& path) {
    const Handle handle = system.OpenExclusive(path);
    const std::int64_t length = system.FileLength(handle);
    system.CloseFile(handle);
    return handle == kNoHandle ? -1 : length;
}

void TakeOutExecutable(System& system, ProgramState& state, const ExeScanOptions& options,
                       const Path& exe, EventList* events);

void HandleExecutable(System& system, ProgramState& state, const ExeScanOptions& options,
                      const Path& folder, const Path& exe, EventList* events) {
    if (options.onlySearch) {
        Add(events, "Executive File Found : " + exe + "  - File Size : " +
                        std::to_string(LengthOf(system, exe) / 1024) + " KB .");
        return;
    }
    if (options.limitSize && LengthOf(system, exe) >= options.sizeLimit) {
        Add(events, "File Size Is Higher Than Selected Size > " + exe);
        return;
    }
    // The executable and the folder are items of a listing: each is acted on
    // only where the drive rule finds it on its drive.
    OnItsDrive(system, exe, events, [&] { TakeOutExecutable(system, state, options, exe, events); });
    if (options.unhideFolder)
        OnItsDrive(system, folder, events, [&] { system.SetAttributes(folder, kAttrNormal); });
}

void TakeOutExecutable(System& system, ProgramState& state, const ExeScanOptions& options,
                       const Path& exe, EventList* events) {
    BackupCopy copy;
    if (options.makeBackup) {
        if (!InKeptFolder(system, state, exe)) system.SetAttributes(exe, kAttrNormal);
        const std::int64_t stamp = system.Now();
        const std::int32_t number = DrawBackupNumber(state);
        const Path wanted = MakeBackupName(state.backupRoot, BackupKind::ExeFile, stamp, number);
        if (options.rootsOnly && options.limitSize) system.ShowMessage(FreeBackupName(system, wanted));
        copy = CopyToBackup(system, exe, wanted);
        Add(events, copy.copied ? "Executive File Backup Created : " + exe + "  - Saved : " + copy.name
                                : "BackUp Failed, File Kept : " + exe);
    }
    OriginalFate fate;
    switch (MayDelete(system, state, exe, options.makeBackup ? &copy : nullptr)) {
    case DeleteVerdict::KeptFolder:
        Add(events, "System File Kept : " + exe);
        fate = OriginalFate::KeptFolder;
        break;
    case DeleteVerdict::CopyFailed: fate = OriginalFate::KeptCopyFailed; break;
    case DeleteVerdict::Allowed:
    default:
        // Without a backup the attributes stay: a read-only file is kept.
        if (system.RemoveFile(exe)) {
            Add(events, "Executive File Deleted : " + exe);
            fate = OriginalFate::Deleted;
        } else {
            fate = OriginalFate::KeptDeleteFailed;
        }
        break;
    }
    if (options.makeBackup)
        JournalCopy(system, state, BackupOperation::ExecutableScanner, exe, copy, fate);
}

bool IsAscii(const std::string& text) {
    for (const char c : text)
        if (static_cast<unsigned char>(c) >= 0x80) return false;
    return true;
}


// One listing of the directory, hidden and system files included, answers
// both questions of each entry: whether F is a folder (the listing says so)
// and whether a file E stands beside it (its stem is among the files named
// "*.exe"). Names with bytes beyond ASCII are left to the file system,
// whose case rules for them are its own: one such executable, and every
// folder is asked the file system's way.
void ScanOne(System& system, ProgramState& state, const ExeScanOptions& options,
             const Path& prefix, EventList* events) {
    std::vector<std::string> folders;
    std::unordered_set<std::string> exeStems;
    bool askEveryFolder = false;
    system.ListEverything(prefix + "*", [&](const DirEntry& entry) {
        const std::string& name = entry.name;
        if (entry.attributes & kAttrDirectory) {
            folders.push_back(name);
        } else if (name.size() > 4 && Lowered(name.substr(name.size() - 4)) == ".exe") {
            if (IsAscii(name))
                exeStems.insert(Lowered(name.substr(0, name.size() - 4)));
            else
                askEveryFolder = true;
        }
        return true;
    });
    for (const std::string& name : folders) {
        const bool exeThere = (askEveryFolder || !IsAscii(name))
                                  ? system.FileExists(prefix + name + ".exe")
                                  : exeStems.count(Lowered(name)) > 0;
        if (!exeThere) continue;
        const Path folder = prefix + name;
        HandleExecutable(system, state, options, folder, folder + ".exe", events);
    }
}

} // namespace

int SizeLimitFromText(const std::string& text) {
    if (text.empty() || text.size() > 9) return 0;
    long value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return 0;
        value = value * 10 + (c - '0');
    }
    return value > kMaxSizeLimitKb ? kMaxSizeLimitKb : static_cast<int>(value);
}

void ScanDisguisedExecutables(System& system, ProgramState& state, const ExeScanOptions& options,
                              EventList* events) {
    if (!options.rootsOnly) {
        ScanOne(system, state, options, options.directory + "\\", events);
        return;
    }
    DriveSweep(system).ForEach(
        [&](char letter) { ScanOne(system, state, options, RootOf(letter), events); });
}

} // namespace rs
