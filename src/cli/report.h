// The report of a run without a window: one record per finding, made from
// the event lines the scanners write, and written as plain lines, CSV
// (RFC 4180, with a header) or JSON Lines, all UTF-8.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "cli/command_line.h"
#include "core/state.h"
#include "platform/system.h"

namespace rs {

enum class FindingKind { Autorun, LinkedFile, Executable, Shortcut, Payload, Item };
enum class FindingAction {
    Found,           // searched only
    Deleted,
    CopyFailed,      // the copy into the store failed: the file was kept
    SystemFileKept,  // in the Windows folder or the program's own folder
    LinkNotFollowed, // a link, or it lies on another drive: nothing touched
    Held,            // another program (a tray instance's lock) holds it open
    TooLarge,        // not smaller than the executable scanner's size limit
    NotRemoved,      // still there: the delete failed
};

// The names the report writes.
std::string_view KindName(FindingKind kind);
std::string_view ActionName(FindingAction action);
// Whether the action leaves the finding where it was found.
bool IsKept(FindingAction action);

struct ReportRecord {
    std::string drive; // "e:"
    FindingKind kind = FindingKind::Item;
    Path path;
    std::string starts; // what it starts: a shortcut's command, an Autorun.inf's linked files
    FindingAction action = FindingAction::Found;
    Path copy; // the copy in the backup store, when one was made
};

// An event list that turns the scanners' lines into records: a "found" line
// adds a record, every later line about the same path (compared without
// ASCII case) sets its action and copy; a line about a path no record has
// (a folder behind a link) adds one of kind Item. Lines of no meaning for
// the report are passed over.
class FindingCollector : public EventList {
public:
    // `first`: where the records of this drive and scanner begin, so that
    // the lines of a fixing pass find the records of its searching pass.
    FindingCollector(std::vector<ReportRecord>& records, std::string drive, std::size_t first)
        : records_(records), drive_(std::move(drive)), first_(first) {}
    void Add(const std::string& line) override;

private:
    std::vector<ReportRecord>& records_;
    std::string drive_;
    std::size_t first_;
};

// After a fixing pass: a record that is still "found" was not removed. It
// is Held when its file exists and cannot be opened, NotRemoved when it is
// still there otherwise, and Deleted when it has gone. A failed copy of a
// file that cannot be opened is Held as well.
void SettleUnremoved(System& system, std::vector<ReportRecord>& records);

// The exit code the records give (kExitNothingFound, kExitFoundAllRemoved
// or kExitFoundSomethingKept).
int ExitCodeOf(const std::vector<ReportRecord>& records);

// The whole report: CSV with its header line, JSON Lines, or plain lines.
// CSV and plain lines end in "\r\n", JSON Lines in "\n".
std::string FormatReport(ReportKind kind, const std::vector<ReportRecord>& records);
std::string CsvField(std::string_view text);
std::string JsonString(std::string_view text);

// Where a report named `out` goes: `out` as the file system resolves it
// when nothing stands there, else the first free "name (2).ext",
// "name (3).ext", ...: an existing file is never replaced. An error line
// for a device name (con, nul, com1, ...), a folder that does not exist or
// a name that cannot be resolved.
struct ReportFile {
    Path path;
    std::string error;
};
ReportFile ChooseReportFile(System& system, const std::string& out);

} // namespace rs
