/*
 * Empties the start-up registry keys and start-up folders, reads what they hold, writes the
 * program's own Run value, and builds the command lines the tool tabs launch. RemoveStartupItems
 * re-creates the Run keys through one Registry object whose root is switched for each call, then
 * reads the two folder paths from Shell Folders and passes each to CleanStartupFolder.
 * CleanStartupFolder copies each file to the store, asks MayDelete, deletes only when that is
 * allowed, and journals the outcome. The export commands pick free file names so that hidden "reg
 * export" processes never stop to ask.
 */
#include "repair/startup_items.h"

#include "store/backup.h"
#include "platform/registry.h"
#include "policy/policy.h"

namespace rs {

namespace {

constexpr const char* kCurrentVersion = "Software\\Microsoft\\Windows\\CurrentVersion";
constexpr const char* kRunKey = "Software\\Microsoft\\Windows\\CurrentVersion\\Run";
constexpr const char* kShellFolders =
    "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders";

// The export targets, in order: the key as "reg" names it and the file.
struct ExportRow {
    const char* key;
    const char* file; // without ".reg"
};
// The row order fixes the order of the export commands and their file numbers 1 to 5. RunOnceEx is
// exported here although StartupCommands does not read it.
constexpr ExportRow kExports[] = {
    {"HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Run", "Startup1"},
    {"HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\RunOnce", "Startup2"},
    {"HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Run", "Startup3"},
    {"HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\RunOnce", "Startup4"},
    {"HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\RunOnceEx", "Startup5"},
};

std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

// Empties the keys below CurrentVersion of one root.
void RecreateKeys(Registry& registry, RegRoot root, std::initializer_list<const char*> keys) {
    // SetRoot comes first because the caller's Registry keeps the root of the previous call;
    // without it, the LocalMachine call would work in the user's hive.
    registry.SetRoot(root);
    registry.OpenKey(kCurrentVersion, false);
    for (const char* key : keys) {
        // Deleting and then creating leaves each key present and empty. Its values are gone, and
        // no copy is kept.
        registry.DeleteSubKey(key);
        registry.CreateSubKey(key);
    }
    registry.CloseKey();
}

// A start-up folder as the registry names it; "" when the key cannot be
// opened or the value is missing, empty or not a string.
Path StartupFolderOf(Registry& registry, RegRoot root, const char* value) {
    registry.SetRoot(root);
    Path folder;
    if (registry.OpenKey(kShellFolders, false)) {
        // A missing or unreadable value surfaces as RegistryError and gives an empty path, so the
        // caller skips that folder.
        try {
            folder = registry.ReadString(value);
        } catch (const RegistryError&) {
            folder.clear();
        }
    }
    // The key is closed whether or not the open succeeded, so the next helper starts with no key
    // open.
    registry.CloseKey();
    return folder;
}

// The first of name.reg, name~2.reg, ... at which nothing stands: "reg
// export" would otherwise stop, hidden, to ask whether to replace it.
Path FreeExportName(System& system, const Path& folder, const char* name) {
    // n starts at 1 and has no bound. With Startup1.reg and Startup1~2.reg present, the loop
    // returns Startup1~3.reg. The caller's folder already ends in "\".
    for (int n = 1;; ++n) {
        const Path candidate =
            folder + name + (n == 1 ? std::string() : "~" + std::to_string(n)) + ".reg";
        if (system.GetAttributes(candidate) == kInvalidAttributes) return candidate;
    }
}

} // namespace

void RemoveStartupItems(System& system, ProgramState& state) {
    // The policy check comes before any registry change, so a refusal leaves the keys and folders
    // untouched.
    if (state.policy.Forbids(PolicyItem::NoRemoveStartup)) throw PolicyRefusal(kRemoveStartupTurnedOff);
    Path common, own;
    {
        // The block is scoped so the Registry object is destroyed before the folders are cleaned.
        Registry registry(system, RegRoot::CurrentUser);
        RecreateKeys(registry, RegRoot::CurrentUser, {"Run", "RunOnce"});
        RecreateKeys(registry, RegRoot::LocalMachine, {"Run", "RunOnce", "RunOnceEx"});
        // The folder paths are read only after both roots are re-created. An exception from
        // RecreateKeys skips this step, and the folders are never cleaned.
        common = StartupFolderOf(registry, RegRoot::LocalMachine, "Common Startup");
        own = StartupFolderOf(registry, RegRoot::CurrentUser, "Startup");
    }
    // Without a folder path there is nothing to empty; an empty path must
    // not become the current folder or a drive root.
    if (!common.empty()) CleanStartupFolder(system, state, common);
    if (!own.empty()) CleanStartupFolder(system, state, own);
}

std::vector<std::string> StartupCommands(System& system) {
    constexpr struct {
        RegRoot root;
        const char* key;
    } kKeys[] = {
        {RegRoot::CurrentUser, "Software\\Microsoft\\Windows\\CurrentVersion\\Run"},
        {RegRoot::CurrentUser, "Software\\Microsoft\\Windows\\CurrentVersion\\RunOnce"},
        {RegRoot::LocalMachine, "Software\\Microsoft\\Windows\\CurrentVersion\\Run"},
        {RegRoot::LocalMachine, "Software\\Microsoft\\Windows\\CurrentVersion\\RunOnce"},
    };
    std::vector<std::string> commands;
    for (const auto& row : kKeys) {
        RegKey key = kNoKey;
        // A key that cannot be opened is skipped, so a missing RunOnce adds nothing instead of
        // failing.
        if (system.RegOpen(row.root, row.key, false, key) != kErrSuccess) continue;
        std::vector<std::string> names;
        if (system.RegValueNames(key, names) == kErrSuccess) {
            for (const std::string& name : names) {
                std::uint32_t type = 0;
                std::string data;
                if (system.RegQuery(key, name, type, data) != kErrSuccess) continue;
                if (type != kRegSz && type != kRegExpandSz) continue;
                // Stored data may end in a NUL. Cutting at the first one turns "a.exe\0" into
                // "a.exe", and a value that is empty after the cut is dropped.
                const std::size_t zero = data.find('\0');
                if (zero != std::string::npos) data.resize(zero);
                if (!data.empty()) commands.push_back(data);
            }
        }
        system.RegClose(key);
    }
    return commands;
}

std::vector<Path> StartupFolders(System& system) {
    std::vector<Path> folders;
    Registry registry(system, RegRoot::CurrentUser);
    // The machine folder comes first, then the user's, the same order RemoveStartupItems cleans
    // them in.
    for (const Path& folder : {StartupFolderOf(registry, RegRoot::LocalMachine, "Common Startup"),
                               StartupFolderOf(registry, RegRoot::CurrentUser, "Startup")})
        if (!folder.empty()) folders.push_back(folder);
    return folders;
}

void ConfirmRemoveStartupItems(System& system, ProgramState& state) {
    if (state.policy.Forbids(PolicyItem::NoRemoveStartup)) {
        system.ShowMessage(kRemoveStartupTurnedOff);
        return;
    }
    if (system.AskOkCancel("Run \" Remove All StartUp Item \" ? ( No BackUp From Registry ! - You Can "
                           "Take It Manually Using  BackUp > Make A StartUp BackUP )",
                           "Remove All StartUp Item"))
        RemoveStartupItems(system, state);
}

void CleanStartupFolder(System& system, ProgramState& state, const Path& folder) {
    std::vector<std::string> names;
    // Names are gathered first and acted on after the listing ends, so deletions do not disturb
    // the directory walk.
    system.ListDirectory(folder + "\\*", [&](const DirEntry& entry) {
        // A sub-folder cannot be copied or deleted as a file: it stays.
        if (!(entry.attributes & kAttrDirectory)) names.push_back(entry.name);
        return true;
    });
    for (const std::string& name : names) {
        const Path source = folder + "\\" + name;
        // The copy is made before any verdict. Its name is built from the current time and the
        // file's name, with 0 as the fourth argument.
        const BackupCopy copy = CopyToBackup(
            system, source,
            MakeBackupName(state.backupRoot, BackupKind::StartupItem, system.Now(), 0, name));
        // This initial value is always replaced, because each case of the switch assigns the fate.
        OriginalFate fate = OriginalFate::KeptCopyFailed;
        switch (MayDelete(system, state, source, &copy)) {
        case DeleteVerdict::KeptFolder: fate = OriginalFate::KeptFolder; break;
        case DeleteVerdict::CopyFailed: fate = OriginalFate::KeptCopyFailed; break;
        case DeleteVerdict::Allowed:
            // The result of the delete sets the journal fate: success gives Deleted; failure gives
            // KeptDeleteFailed, and the copy stays in the store.
            fate = system.RemoveFile(source) ? OriginalFate::Deleted : OriginalFate::KeptDeleteFailed;
            break;
        }
        // Every file is journaled, whether kept or deleted, together with the copy made for it.
        JournalCopy(system, state, BackupOperation::StartupCleanup, source, copy, fate);
    }
}

void AddSelfToStartup(System& system, const ProgramState& state) {
    Registry registry(system, RegRoot::CurrentUser);
    // The key is opened without creating it (false), so the Run key must already exist for the
    // write to succeed.
    registry.OpenKey(kRunKey, false);
    // Quoted: a path with spaces would otherwise let Windows start
    // C:\Program.exe in the program's place.
    registry.WriteString(kSelfRunValue, Quoted(state.programPath));
}

void ConfirmAddSelfToStartup(System& system, const ProgramState& state) {
    if (system.AskOkCancel("Add To Startup : " + state.programPath, "Add To Startup"))
        AddSelfToStartup(system, state);
}

std::vector<std::string> StartupExportCommands(System& system, const ProgramState& state) {
    // The trailing backslash lets FreeExportName append the bare file name.
    const Path folder = state.backupRoot + "\\Registry\\";
    std::vector<std::string> commands;
    for (const ExportRow& row : kExports)
        commands.push_back(std::string("REG EXPORT ") + row.key + "\\ " +
                           Quoted(FreeExportName(system, folder, row.file)));
    return commands;
}

void ExportStartupKeys(System& system, const ProgramState& state) {
    // The exports are launched hidden and not waited for, so the message below can appear before
    // the files are written.
    for (const std::string& command : StartupExportCommands(system, state))
        system.Launch(command, kShowHide);
    system.ShowMessage("Backup saved in BackUP folder");
}

void OpenBackupFolder(System& system, const ProgramState& state) {
    // The path is quoted so that a store path with spaces reaches Explorer as one argument.
    system.Launch("Explorer.exe " + Quoted(state.backupRoot), kShowNormal);
}

void RunMsconfig(System& system) { system.ShellOpen("msconfig", "-6"); }

} // namespace rs
