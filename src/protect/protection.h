// The protection folder: a folder named Autorun.inf in a drive's root, with
// a sub-folder "con" and the hidden and system attributes, so that no file
// of that name can be put there, whether or not the program runs. Plus the
// three commands of the drive protection page and the tray's.
#pragma once

#include <string>

#include "core/state.h"
#include "platform/system.h"

namespace rs {

// Creates the folder `autorunPath`, then its sub-folder through exactly
// autorunPath + "\.\con\" (con is a device name; this path makes a folder of
// it), then starts "attrib +h +s " + autorunPath hidden, without waiting,
// when the folder was new or `alwaysHide` is set. True when the con
// sub-folder was created by this call. `autorunPath` goes into a command
// line unquoted: callers pass only paths they built from a drive letter.
bool MakeProtectionFolder(System& system, const Path& autorunPath, bool alwaysHide);

// Deletes a file root + "Autorun.inf" (attributes left as they are, so a
// read-only one stays; a folder of that name is not touched), then makes the
// protection folder there without forcing the attrib command. Returns
// MakeProtectionFolder's result. `root` is a drive root such as "E:\".
bool ProtectDrive(System& system, const Path& root);

// "Protect All Removable Drive": asks first, then protects every removable
// drive C: to Z: and writes "Drive Protected : " + root for each.
void ProtectRemovableDrives(System& system, EventList* events);

// "Protect All Drive": the same for every drive C: to Z: but CD-ROMs.
void ProtectAllDrives(System& system, EventList* events);

// "Protect Select Drive": asks first, then protects the drive the combo box
// names. Only a single letter A-Z (either case) names a drive; any other
// text acts on nothing and writes nothing. A CD-ROM gets "Can,t Access : "
// + root.
void ProtectSelectedDrive(System& system, const std::string& comboText, EventList* events);

// "Remove Protection": undoes the protection folder of the drive the combo
// box names (a single letter A-Z, as for protecting). Removes the "con"
// sub-folder (through the literal \\?\ form, since con is a device name)
// and the Autorun.inf folder, clearing their attributes first, and writes
// "Protection Removed : " + the folder's path. A folder that holds anything
// but "con" stays: "Protection Not Removed, Folder Not Empty : " + path.
// A CD-ROM gets "Can,t Access : " + root; a drive without the folder
// "No Protection Folder : " + path.
void RemoveProtection(System& system, const std::string& comboText, EventList* events);

// The tray's "Protect All Removable Drive": no question; protects every
// removable drive C: to Z: and, when any was protected, shows
// "Protected Drive : " + the roots joined by " , ".
void ProtectAllRemovableFromTray(System& system, EventList* events = nullptr);

} // namespace rs
