// The program's events in the Windows Event Log: a fixed ID, a level and a
// message text per event, with the paths as insertion strings (%1, %2).
// The same table makes the message file compiled into the exe
// (res/messages.mc) and the table of docs/events.md; a test holds both to
// it.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/state.h"

namespace rs {

// The levels, numbered as ReportEventW's event types.
enum class EventLevel : std::uint16_t { Error = 1, Warning = 2, Information = 4 };

inline constexpr const char* kEventSource = "Rootsentry";

// The IDs.
inline constexpr std::uint32_t kEventFileDeleted = 1000;
inline constexpr std::uint32_t kEventBackupCreated = 1001;
inline constexpr std::uint32_t kEventFileRestored = 1002;
inline constexpr std::uint32_t kEventItemMovedBack = 1003;
inline constexpr std::uint32_t kEventAttributesRestored = 1004;
inline constexpr std::uint32_t kEventDriveProtected = 1005;
inline constexpr std::uint32_t kEventProtectionRemoved = 1006;
inline constexpr std::uint32_t kEventFileLocked = 1007;
inline constexpr std::uint32_t kEventFilesUnlocked = 1008;
inline constexpr std::uint32_t kEventFullRegistryFix = 1009;
inline constexpr std::uint32_t kEventCommandLineScan = 1010;
inline constexpr std::uint32_t kEventSystemFileKept = 2000;
inline constexpr std::uint32_t kEventLinkNotFollowed = 2001;
inline constexpr std::uint32_t kEventReadingCancelled = 2002;
inline constexpr std::uint32_t kEventNotRestored = 2003;
inline constexpr std::uint32_t kEventPolicyValueIgnored = 2004;
inline constexpr std::uint32_t kEventBackupFailed = 3000;

struct EventDefinition {
    std::uint32_t id;
    EventLevel level;
    const char* symbol; // the message file's symbolic name
    const char* text;   // with %1, %2 for the insertion strings
    int insertions;     // how many strings Write is given
};

// Every event, in the order of their IDs.
std::span<const EventDefinition> EventTable();
// The definition of `id`, or null.
const EventDefinition* FindEvent(std::uint32_t id);

// Where the logic writes its events. Writing never fails for the caller:
// an implementation without a registered source passes over what it cannot
// write.
class EventLog {
public:
    virtual ~EventLog() = default;
    virtual void Write(std::uint32_t id, const std::vector<std::string>& strings) = 0;
};

// The event a page's event line stands for: its ID and insertion strings;
// id 0 for a line that is no event.
struct LineEvent {
    std::uint32_t id = 0;
    std::vector<std::string> strings;
};
LineEvent EventOfLine(std::string_view line);

// An event list that passes every line on to `inner` (may be null) and
// writes the event each line stands for to `log` (may be null).
class LoggedEventList : public EventList {
public:
    LoggedEventList(EventList* inner, EventLog* log) : inner_(inner), log_(log) {}
    void Add(const std::string& line) override;

private:
    EventList* inner_;
    EventLog* log_;
};

// The message file of the table, for windmc.
std::string MessageFileText();
// The Markdown table of docs/events.md.
std::string EventsMarkdownTable();
// The level as the Event Viewer names it.
std::string_view LevelName(EventLevel level);

} // namespace rs

namespace rs {

class System;

// The Application log's key of the source, below HKLM.
inline constexpr const char* kEventSourceKeyPath =
    "SYSTEM\\CurrentControlSet\\Services\\EventLog\\Application\\Rootsentry";

// /register-events: the source's key with EventMessageFile (REG_EXPAND_SZ)
// the program file `exePath` and TypesSupported 7 (error, warning,
// information). /unregister-events: the key deleted. Both need an
// administrator; they return the registry's code, kErrSuccess when done
// (a missing key counts as removed).
long InstallEventSource(System& system, const std::string& exePath);
long RemoveEventSource(System& system);

} // namespace rs
