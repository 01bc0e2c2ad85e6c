// The process-wide state of Rootsentry. The entry owns one ProgramState and
// passes it by reference; there are no mutable globals, so every test
// builds a fresh one. Everything here is touched on the user-interface
// thread only.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "core/pacer.h"
#include "platform/system.h"
#include "policy/policy_state.h"

namespace rs {

// One entry of the autorun lock's table.
struct LockEntry {
    Handle handle = kNoHandle; // the open handle holding the file, or none
    Path path;                 // the file the entry refers to; may be empty
};

inline constexpr int kLockEntries = 52;
inline constexpr int kFirstLinkedEntry = 26; // 0..23: c: to z:, 26..51: linked files
inline constexpr int kLastLinkedEntry = 51;

// The check marks of the tray menu that the logic reads and writes. The
// menu shows these; they are the truth, the menu is the view.
struct TrayOptions {
    bool makeBackUp = false;          // "Make A BackUp"
    bool openDriveAfterRemove = false; // "Open Drive After Remove"
    bool autoRemoveLinked = false;    // "Automatic Delete Linked File"
    bool autoRemoveAutorun = false;   // "Automatic Remove Autorun"
    bool showAlertWindows = true;     // "Show "Alert" Windows"
    bool alertSubmenuEnabled = false; // "Settings For "Alert"" submenu
    bool automaticScan = true;        // "Automatic Scan" (the monitor timer)
};

class EventLog;

struct ProgramState {
    bool showAlert = true; // alerts on; false lets the monitor remove on its own
    bool alertIdle = true; // false exactly while the monitor shows the alert
    std::int32_t backupCounter = 1; // next number of a backup copy's name
    std::array<LockEntry, kLockEntries> lockTable{};
    // Handles a lock entry held when a new lock was stored over it; kept so
    // that "UnLock" and "Exit" release them too.
    std::vector<Handle> extraHeld;
    Path programPath;
    Path backupRoot;
    TrayOptions tray;
    bool alertSuppressed = false;  // the alert window's hidden "Don,t Show Alert" box
    bool lockButtonEnabled = true; // the lock page's "Lock " button
    // Removable drives (bit 0: c:) whose root and first level the monitor
    // has judged for worm shortcuts since they arrived; a drive's bit goes
    // when it goes or arrives again.
    std::uint32_t shortcutJudged = 0;
    int driveCount = 0;            // shown as drivecount
    int autorunCount = 0;          // shown as ArFileCount
    // Paces the reads of files on drives; null reads straight through (the
    // logic's tests). The user interface installs one that keeps the
    // windows answering and can cancel. Not owned.
    ReadPacer* readPacer = nullptr;
    // What Group Policy fixes, read at the main window's creation; the tray,
    // the pages and every settings write consult it.
    Policy policy;
    // Where events go (events/events.h); null writes none. The entry owns
    // it; not owned.
    EventLog* eventLog = nullptr;
};

// A page's event list. Operations append one line per event; nothing ever
// clears it. Operations take an EventList* and write nothing for nullptr.
class EventList {
public:
    virtual ~EventList() = default;
    virtual void Add(const std::string& line) = 0;
};

} // namespace rs
