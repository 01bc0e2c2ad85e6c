#include "autorun/backup.h"

#include <array>
#include <string_view>

namespace rs {
namespace {

// The tree below the backup root in the order it is made; the root itself
// comes first.
constexpr std::array<std::string_view, 6> kBackupTree = {
    "", "\\Registry", "\\Startup", "\\ExeFile", "\\Autorun.inf", "\\LinkedFile",
};

// How one kind of copy is named: BackupRoot + folder, then the name when it
// leads, the time stamp, "-", the number or the name, and a suffix.
struct NameLayout {
    BackupKind kind;
    std::string_view folder;
    bool nameLeads;       // name "-" before the time stamp
    bool nameAfterStamp;  // the name takes the number's place
    std::string_view suffix;
};

constexpr std::array<NameLayout, 6> kNameLayouts = {{
    {BackupKind::ScannerLinkedFile, "\\LinkedFile\\", true, false, ""},
    {BackupKind::ScannerAutorun, "\\Autorun.inf\\", false, false, ".inf"},
    {BackupKind::LinkedFile, "\\LinkedFile\\", false, false, ""},
    {BackupKind::Autorun, "\\Autorun.inf\\", false, false, ""},
    {BackupKind::ExeFile, "\\ExeFile\\", false, false, ""},
    {BackupKind::StartupItem, "\\Startup\\", false, true, "1"},
}};

} // namespace

void CreateBackupTree(System& system, const Path& backupRoot) {
    for (const std::string_view folder : kBackupTree) system.CreateDir(backupRoot + Path(folder));
}

Path BackupRootFor(const Path& programPath) {
    const std::size_t slash = programPath.rfind('\\');
    const Path folder = slash == Path::npos ? Path() : programPath.substr(0, slash + 1);
    return folder + "BackUP";
}

Path MakeBackupName(const Path& backupRoot, BackupKind kind, std::int64_t timeStamp,
                    std::int32_t number, const std::string& name) {
    for (const NameLayout& layout : kNameLayouts) {
        if (layout.kind != kind) continue;
        Path result = backupRoot;
        result += layout.folder;
        if (layout.nameLeads) result += name + "-";
        result += std::to_string(timeStamp) + "-";
        result += layout.nameAfterStamp ? name : std::to_string(number);
        result += layout.suffix;
        return result;
    }
    return backupRoot;
}

std::int32_t DrawBackupNumber(ProgramState& state) {
    const std::int32_t number = state.backupCounter;
    // Wraps like the 32-bit counter it is instead of overflowing.
    state.backupCounter = static_cast<std::int32_t>(static_cast<std::uint32_t>(number) + 1u);
    return number;
}

bool CopyToBackup(System& system, const Path& source, const Path& backupName) {
    return system.CopyFileTo(source, backupName);
}

} // namespace rs
