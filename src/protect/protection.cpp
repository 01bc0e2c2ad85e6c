#include "protect/protection.h"

#include <functional>
#include <string_view>

#include "core/drives.h"

namespace rs {
namespace {

constexpr std::string_view kCaption = "Protect Drive";
constexpr std::string_view kConSubFolder = "\\.\\con\\";
constexpr std::string_view kAttribCommand = "attrib +h +s ";
constexpr std::string_view kProtectedLine = "Drive Protected : ";

// Which drives of C: to Z: a sweeping command acts on.
enum class Drives { Removable, AllButCdRom };

// What sets the sweeping commands apart: the question (empty: none) and the
// drives acted on. What each does with a protected root is its own.
struct SweepCommand {
    std::string_view question;
    Drives drives;
};

constexpr SweepCommand kPageRemovable{"Protect Removable Drive ?", Drives::Removable};
constexpr SweepCommand kPageAll{"Protect All Drive ?", Drives::AllButCdRom};
constexpr SweepCommand kTrayRemovable{"", Drives::Removable};
constexpr std::string_view kSelectedQuestion = "Protect Selected Drive ?";

bool ActsOn(Drives drives, int type) {
    return drives == Drives::Removable ? type == kDriveRemovable : type != kDriveCdRom;
}

bool Consents(System& system, std::string_view question) {
    return question.empty() || system.AskOkCancel(std::string(question), std::string(kCaption));
}

void Add(EventList* events, const std::string& line) {
    if (events != nullptr) events->Add(line);
}

// Runs a sweeping command over the upper-case letters C to Z, unless its
// question is answered with anything but OK. A letter the system does not
// list is passed over: both its folder creations would fail.
void Sweep(System& system, const SweepCommand& command,
           const std::function<void(const Path& root)>& onProtected) {
    if (!Consents(system, command.question)) return;
    DriveSweep(system).ForEach([&](char letter) {
        const Path root = RootOf(static_cast<char>(letter - 'a' + 'A'));
        if (!ActsOn(command.drives, system.DriveType(root))) return;
        if (ProtectDrive(system, root)) onProtected(root);
    });
}

bool IsDriveLetter(const std::string& text) {
    if (text.size() != 1) return false;
    const char c = text[0];
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

} // namespace

bool MakeProtectionFolder(System& system, const Path& autorunPath, bool alwaysHide) {
    const bool folderMade = system.CreateDir(autorunPath);
    const bool conMade = system.CreateDir(autorunPath + std::string(kConSubFolder));
    // Started after both folders exist; never waited for.
    if (folderMade || alwaysHide) {
        system.Launch(std::string(kAttribCommand) + autorunPath, kShowHide);
    }
    return conMade;
}

bool ProtectDrive(System& system, const Path& root) {
    system.RemoveFile(root + "Autorun.inf");
    return MakeProtectionFolder(system, root + "Autorun.inf", false);
}

void ProtectRemovableDrives(System& system, EventList* events) {
    Sweep(system, kPageRemovable,
          [events](const Path& root) { Add(events, std::string(kProtectedLine) + root); });
}

void ProtectAllDrives(System& system, EventList* events) {
    Sweep(system, kPageAll,
          [events](const Path& root) { Add(events, std::string(kProtectedLine) + root); });
}

// The combo box is editable, and its text ends up in the attrib command
// line and in the paths deleted and created. So only a single letter is
// taken as a drive; anything else (empty, "E:", a path, several words)
// names no drive and is handled like a drive that is not there: nothing is
// created and no line is written.
void ProtectSelectedDrive(System& system, const std::string& comboText, EventList* events) {
    if (!Consents(system, kSelectedQuestion)) return;
    if (!IsDriveLetter(comboText)) return;
    const Path root = comboText + ":\\";
    if (system.DriveType(root) == kDriveCdRom) {
        Add(events, "Can,t Access : " + root);
        return;
    }
    if (ProtectDrive(system, root)) Add(events, std::string(kProtectedLine) + root);
}

void RemoveProtection(System& system, const std::string& comboText, EventList* events) {
    if (!IsDriveLetter(comboText)) return;
    const Path root = comboText + ":\\";
    const Path folder = root + "Autorun.inf";
    if (system.DriveType(root) == kDriveCdRom) {
        Add(events, "Can,t Access : " + root);
        return;
    }
    if (!system.DirectoryExists(folder)) {
        Add(events, "No Protection Folder : " + folder);
        return;
    }
    const std::string notEmpty = "Protection Not Removed, Folder Not Empty : " + folder;
    bool foreign = false;
    system.ListDirectory(folder + "\\*", [&foreign](const DirEntry& entry) {
        std::string name = entry.name;
        for (char& c : name) c = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
        foreign = name != "." && name != ".." && name != "con";
        return !foreign;
    });
    if (foreign) {
        Add(events, notEmpty);
        return;
    }
    // "con" names the console unless the path is taken literally.
    const Path con = "\\\\?\\" + folder + "\\con";
    const bool hadCon = system.DirectoryExists(con);
    if (hadCon) {
        system.SetAttributes(con, kAttrNormal);
        if (!system.RemoveDir(con)) {
            Add(events, notEmpty);
            return;
        }
    }
    system.SetAttributes(folder, kAttrNormal);
    if (!system.RemoveDir(folder)) {
        // Something the listing does not show (a hidden file) is inside:
        // leave the protection as it was.
        if (hadCon) system.CreateDir(folder + std::string(kConSubFolder));
        Add(events, notEmpty);
        return;
    }
    Add(events, "Protection Removed : " + folder);
}

void ProtectAllRemovableFromTray(System& system, EventList* events) {
    std::string list;
    Sweep(system, kTrayRemovable, [&list, events](const Path& root) {
        if (!list.empty()) list += " , ";
        list += root;
        Add(events, std::string(kProtectedLine) + root);
    });
    if (!list.empty()) system.ShowMessage("Protected Drive : " + list);
}

} // namespace rs
