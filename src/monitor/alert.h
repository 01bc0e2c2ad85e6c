// The alert window's logic: its remove button, and what it tells of the
// Autorun.inf it was raised for.
#pragma once

#include <string>
#include <vector>

#include "core/state.h"
#include "platform/system.h"

namespace rs {

// The alert window's check boxes.
struct AlertChoices {
    bool removeAutorun = true;  // CheckBox3 "Remove Autorun.inf"
    bool removeLinked = true;   // CheckBox4 "Remove Linked File"
    bool makeBackup = false;    // CheckBox1 "Make BackUP"
    bool dontOpenDrive = false; // CheckBox2 "Don,t Open Drive"
};

// "Remove Autorun.inf (And Linked File) And Open Drive" for the drive whose
// root the window shows. Linked files first (when "Remove Linked File" is
// set), then the Autorun.inf (its attributes cleared whatever the boxes
// say), all through the store: a file whose copy failed stays, and so does
// a file of Windows or of the program's folder. The window's own copy
// number starts at 1 on every press; the store moves a taken name on. Then
// the drive is opened unless "Don,t Open Drive" is set (a CD-ROM too).
// Every file goes only where the drive rule allows (store/drive_rule.h): a
// linked file or an Autorun.inf reached through a link stays as it is, and
// "Link Not Followed : " + path goes to `events` when there is a list.
void RemoveFromAlert(System& system, ProgramState& state, const Path& root,
                     const AlertChoices& choices, EventList* events = nullptr);

// The remove button of the shortcut alert: the shortcut repair of the
// drive whose root the window shows (ScanShortcutWorms: shortcuts and
// payloads through the store, a copy first when "Make BackUP" is set, the
// hidden items brought back), when "Remove Linked File" or "Remove
// Autorun.inf" is set; then the drive is opened unless "Don,t Open Drive"
// is set. Only the lines that tell of something kept (a failed copy, a
// file of Windows, a link not followed) reach `events`.
void RemoveShortcutWormsFromAlert(System& system, ProgramState& state, const Path& root,
                                  const AlertChoices& choices, EventList* events = nullptr);

// The programs an Autorun.inf would start, for the alert's "Starts" line:
// at most `limit` distinct ones, in the reader's order, and whether there
// are more.
struct StartedPrograms {
    std::vector<Path> programs;
    bool more = false;
    bool cancelled = false; // the read was stopped part way
};
// Read through `pacer` (null: straight through); a read the person cancels
// gives what was found before it and says so.
StartedPrograms ProgramsStartedBy(System& system, const Path& root, ReadPacer* pacer = nullptr,
                                  std::size_t limit = 3);

// "Starts : a , b", or "Starts no program (icon or label only)", or, for a
// read that was cancelled, "Starts : not known, Reading Cancelled". The
// window adds an ellipsis when there are more.
std::string StartsLine(const StartedPrograms& started);

} // namespace rs
