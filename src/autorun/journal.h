// The journal of the backup store: journal.tsv in the backup root, one line
// per copy made or failed, appended and flushed line by line and never
// rewritten. Tab-separated, one header line:
//
//   time  operation  original  copy  size  original afterwards
//
// time is local "YYYY-MM-DD HH:MM:SS"; copy is empty when the copy failed;
// size is the original's size in bytes (empty when unknown). A restore adds
// a line of its own (operation "restore", fate "restored").
//
// Once written the journal is outside input (a person may edit it): the
// parser takes what it can read and skips the rest.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/system.h"

namespace rs {

inline constexpr std::string_view kJournalFileName = "journal.tsv";
inline constexpr std::string_view kJournalHeader =
    "time\toperation\toriginal\tcopy\tsize\toriginal afterwards";

struct JournalEntry {
    std::string time;
    std::string operation;
    Path original;
    Path copy;
    std::string size;
    std::string fate;
    bool operator==(const JournalEntry&) const = default;
};

Path JournalPath(const Path& backupRoot);

// "YYYY-MM-DD HH:MM:SS".
std::string FormatLocalTime(const LocalTime& time);

// One line, ending in CR LF. Tabs and line breaks inside a field (which no
// Windows path holds) become spaces, so a line always has six fields.
std::string FormatJournalLine(const JournalEntry& entry);

// Appends the line (with the header first when the journal is new). False
// when the write failed.
bool AppendJournal(System& system, const Path& backupRoot, const JournalEntry& entry);

// The readable lines of a journal's text, in file order. A line is taken
// when it has exactly six fields, its original is a full path on a drive
// ("X:\..."), its copy is empty or a full path (on a drive or a share),
// its size is empty or digits, and no field holds a control character;
// the header and everything else are skipped.
std::vector<JournalEntry> ParseJournal(std::string_view text);

// The copies a restore can bring back: lines with a copy, other than
// restores, newest first.
std::vector<JournalEntry> RestorableCopies(const std::vector<JournalEntry>& entries);

// Reads the journal's text; at most its last `limit` bytes, starting at a
// line. False when it cannot be read (missing, held by another program).
bool ReadJournal(System& system, const Path& journalPath, std::string& text,
                 std::int64_t limit = 64ll << 20);

} // namespace rs
