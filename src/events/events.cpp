/*
 * Holds the event table and turns event-list lines into event-log writes. FindEvent and EventTable
 * read the table, and MessageFileText and EventsMarkdownTable render it as a message-text file and
 * as a Markdown table. EventOfLine matches a line's prefix against kLineRules and splits the rest
 * into insertion strings. LoggedEventList::Add hands every line to its inner list and the
 * recognised ones to the log. InstallEventSource and RemoveEventSource write and remove the
 * source's key under the local machine root.
 */
#include "events/events.h"

#include <algorithm>

namespace rs {
namespace {

using enum EventLevel;

// The last number of each entry equals the number of %n markers in its text, for example four for
// the command-line scan.
constexpr EventDefinition kEvents[] = {
    {kEventFileDeleted, Information, "MSG_FILE_DELETED", "Rootsentry deleted %1.", 1},
    {kEventBackupCreated, Information, "MSG_BACKUP_CREATED",
     "Rootsentry copied %1 into its backup store as %2.", 2},
    {kEventFileRestored, Information, "MSG_FILE_RESTORED", "Rootsentry restored %1 from its backup store.", 1},
    {kEventItemMovedBack, Information, "MSG_ITEM_MOVED_BACK", "Rootsentry moved %1 back where it was.", 1},
    {kEventAttributesRestored, Information, "MSG_ATTRIBUTES_RESTORED",
     "Rootsentry restored the attributes of %1.", 1},
    {kEventDriveProtected, Information, "MSG_DRIVE_PROTECTED",
     "Rootsentry protected %1 against a new Autorun.inf.", 1},
    {kEventProtectionRemoved, Information, "MSG_PROTECTION_REMOVED",
     "Rootsentry removed the protection folder %1.", 1},
    {kEventFileLocked, Information, "MSG_FILE_LOCKED", "Rootsentry locked %1.", 1},
    {kEventFilesUnlocked, Information, "MSG_FILES_UNLOCKED", "Rootsentry released every file its lock held.", 0},
    {kEventFullRegistryFix, Information, "MSG_FULL_REGISTRY_FIX", "Rootsentry ran the full registry fix.", 0},
    {kEventCommandLineScan, Information, "MSG_COMMAND_LINE_SCAN",
     "Rootsentry's command-line scan of %1 ended with exit code %2: %3 found, %4 kept.", 4},
    {kEventSystemFileKept, Warning, "MSG_SYSTEM_FILE_KEPT",
     "Rootsentry kept %1: it lies in the Windows folder or in the program's own folder.", 1},
    {kEventLinkNotFollowed, Warning, "MSG_LINK_NOT_FOLLOWED",
     "Rootsentry did not follow %1: it is a link or lies on another drive, and nothing was changed.", 1},
    {kEventReadingCancelled, Warning, "MSG_READING_CANCELLED",
     "Rootsentry's reading of %1 was cancelled; the file was kept.", 1},
    {kEventNotRestored, Warning, "MSG_NOT_RESTORED", "Rootsentry did not restore %1: %2.", 2},
    {kEventPolicyValueIgnored, Warning, "MSG_POLICY_VALUE_IGNORED",
     "Rootsentry ignored the policy value %1: it is not a REG_DWORD of 0 or 1.", 1},
    {kEventBackupFailed, Error, "MSG_BACKUP_FAILED",
     "Rootsentry could not copy %1 into its backup store; the file was kept.", 1},
};

// How a line's rest becomes the insertion strings.
enum class Split {
    Path,       // the rest is the path
    PathSaved,  // path "  - Saved : " copy
    ReasonPath, // reason " : " path (after "Not Restored, ")
    None,       // the line is the whole event
};

struct LineRule {
    std::string_view prefix;
    std::uint32_t id;
    Split split;
};

// The first rule whose prefix starts the line wins, and no prefix here starts another. Several
// wordings share one ID; five kinds of deletion all map to kEventFileDeleted.
constexpr LineRule kLineRules[] = {
    {"File Deleted : ", kEventFileDeleted, Split::Path},
    {"Autorun.inf File Deleted : ", kEventFileDeleted, Split::Path},
    {"Executive File Deleted : ", kEventFileDeleted, Split::Path},
    {"Shortcut Deleted : ", kEventFileDeleted, Split::Path},
    {"Payload Deleted : ", kEventFileDeleted, Split::Path},
    {"BackUp Created : ", kEventBackupCreated, Split::PathSaved},
    {"Autorun.inf Backup Created : ", kEventBackupCreated, Split::PathSaved},
    {"Executive File Backup Created : ", kEventBackupCreated, Split::PathSaved},
    {"File Restored : ", kEventFileRestored, Split::Path},
    {"Item Moved Back : ", kEventItemMovedBack, Split::Path},
    {"Attributes Restored : ", kEventAttributesRestored, Split::Path},
    {"File Protected : ", kEventDriveProtected, Split::Path},
    {"Drive Protected : ", kEventDriveProtected, Split::Path},
    {"Protection Removed : ", kEventProtectionRemoved, Split::Path},
    {"File Locked : ", kEventFileLocked, Split::Path},
    {"Linked File Locked : ", kEventFileLocked, Split::Path},
    {"Files Unlocked .", kEventFilesUnlocked, Split::None},
    {"System File Kept : ", kEventSystemFileKept, Split::Path},
    {"Link Not Followed : ", kEventLinkNotFollowed, Split::Path},
    {"Reading Cancelled, File Kept : ", kEventReadingCancelled, Split::Path},
    {"Not Restored, ", kEventNotRestored, Split::ReasonPath},
    {"BackUp Failed, File Kept : ", kEventBackupFailed, Split::Path},
};

constexpr std::string_view kSavedMark = "  - Saved : ";
constexpr std::string_view kAntivirusMark = "  - Antivirus : ";
constexpr std::string_view kReasonMark = " : ";

} // namespace

std::span<const EventDefinition> EventTable() { return kEvents; }

// A linear search; the pointer into the static table stays valid for the program's life, and an
// unknown ID gives null.
const EventDefinition* FindEvent(std::uint32_t id) {
    const auto found = std::find_if(std::begin(kEvents), std::end(kEvents),
                                    [id](const EventDefinition& event) { return event.id == id; });
    return found == std::end(kEvents) ? nullptr : &*found;
}

LineEvent EventOfLine(std::string_view line) {
    for (const LineRule& rule : kLineRules) {
        if (!line.starts_with(rule.prefix)) continue;
        // A payload's words (the antivirus's answer and the digest) end a
        // line; the events' messages have no place for them.
        std::string_view rest = line.substr(rule.prefix.size());
        // Without the mark, find gives npos and substr keeps the whole rest; 'Payload Deleted :
        // e:\x.exe  - Antivirus : ...' leaves 'e:\x.exe'.
        rest = rest.substr(0, rest.find(kAntivirusMark));
        switch (rule.split) {
        case Split::Path: return {rule.id, {std::string(rest)}};
        case Split::None: return {rule.id, {}};
        case Split::PathSaved: {
            // A path holds no ":" but the drive's: the first mark ends it.
            const std::size_t at = rest.find(kSavedMark);
            // When no copy is named, %2 gets an empty string rather than going missing.
            if (at == std::string_view::npos) return {rule.id, {std::string(rest), {}}};
            // 'BackUp Created : e:\autorun.inf  - Saved : d:\store\1.inf' gives %1
            // 'e:\autorun.inf' and %2 'd:\store\1.inf'.
            return {rule.id, {std::string(rest.substr(0, at)), std::string(rest.substr(at + kSavedMark.size()))}};
        }
        case Split::ReasonPath: {
            // The first ' : ' ends the reason; a path's 'e:' has no spaces round its colon, so it
            // does not match.
            const std::size_t at = rest.find(kReasonMark);
            if (at == std::string_view::npos) return {rule.id, {std::string(rest), {}}};
            // The reason comes first in the line but second among the strings, to fit the message
            // 'did not restore %1: %2'.
            return {rule.id, {std::string(rest.substr(at + kReasonMark.size())), std::string(rest.substr(0, at))}};
        }
        }
    }
    // No rule matched; Add writes to the log only for a non-zero id.
    return {};
}

void LoggedEventList::Add(const std::string& line) {
    // The page's own list gets every line, recognised or not, and either target may be null.
    if (inner_ != nullptr) inner_->Add(line);
    if (log_ == nullptr) return;
    const LineEvent event = EventOfLine(line);
    if (event.id != 0) log_->Write(event.id, event.strings);
}

std::string_view LevelName(EventLevel level) {
    switch (level) {
    case EventLevel::Error: return "Error";
    case EventLevel::Warning: return "Warning";
    case EventLevel::Information: return "Information";
    }
    // A value outside the three enumerators falls through the switch and is named Information.
    return "Information";
}

std::string MessageFileText() {
    // Every message has severity Success and no facility, so that its
    // message ID is the event ID itself; the level is the event type each
    // event is written with.
    std::string text =
        "; The message table of the event source \"Rootsentry\", one message per\r\n"
        "; event ID. Generated from the event table (src/events/events.cpp); the\r\n"
        "; unit tests hold this file to it.\r\n"
        "MessageIdTypedef=DWORD\r\n"
        "LanguageNames=(English=0x409:MSG00409)\r\n";
    // Each message's text ends at a line holding only '.', and every line ends in CRLF.
    for (const EventDefinition& event : kEvents) {
        text += "\r\nMessageId=" + std::to_string(event.id) +
                "\r\nSeverity=Success\r\nSymbolicName=" + event.symbol +
                "\r\nLanguage=English\r\n" + event.text + "\r\n.\r\n";
    }
    return text;
}

std::string EventsMarkdownTable() {
    // '---:' right-aligns the ID column; the rows follow table order.
    std::string table = "| ID | Level | Symbol | Message |\n|---:|---|---|---|\n";
    for (const EventDefinition& event : kEvents)
        table += "| " + std::to_string(event.id) + " | " + std::string(LevelName(event.level)) + " | `" +
                 event.symbol + "` | " + event.text + " |\n";
    return table;
}

} // namespace rs

#include "platform/system.h"

namespace rs {

long InstallEventSource(System& system, const std::string& exePath) {
    RegKey key = kNoKey;
    // The key is opened with create set; if that fails, its code is returned and nothing is
    // written.
    long code = system.RegOpen(RegRoot::LocalMachine, kEventSourceKeyPath, true, key);
    if (code != kErrSuccess) return code;
    // The appended '\0' makes the stored bytes end with the string's terminating NUL.
    code = system.RegSet(key, "EventMessageFile", kRegExpandSz, exePath + std::string(1, '\0'));
    // Written only after EventMessageFile succeeded, as a four-byte REG_DWORD. The key closes
    // either way, and the first failing code is returned.
    if (code == kErrSuccess) code = system.RegSet(key, "TypesSupported", kRegDword, std::string("\x07\0\0\0", 4));
    system.RegClose(key);
    return code;
}

long RemoveEventSource(System& system) {
    const long code = system.RegRemoveTree(RegRoot::LocalMachine, kEventSourceKeyPath);
    // A key that is already gone counts as removed, so removing twice, or before any install,
    // succeeds.
    return code == kErrFileNotFound ? kErrSuccess : code;
}

} // namespace rs
