// The journal of the backup store: journal.tsv in the backup root, one line
// per copy made or failed, appended and flushed line by line and never
// rewritten. Tab-separated, one header line:
//
//   time  operation  original  copy  size  original afterwards
//   sha256  antivirus  group
//
// time is local "YYYY-MM-DD HH:MM:SS"; copy is empty when the copy failed;
// size is the original's size in bytes (empty when unknown). A restore adds
// a line of its own (operation "restore", fate "restored").
//
// The last three fields are a payload's (a program or script a worm starts;
// empty on every other line): sha256 its content's digest as 64 lower-case
// hex digits, antivirus what the installed antivirus said of it ("Known
// Threat", "Not Known", "No Answer"), and group a name the lines share that
// were taken out together as one finding (a payload of a drive and its
// copies on this PC), which the restore page puts back together. Journals
// of earlier versions have six fields on every line, and lines of nine are
// appended to them: a line of either length is read.
//
// Two more kinds of line record what the shortcut scanner's unhiding did, in
// the same six fields so that every reader of the journal takes them:
//
//   a move:       original = where the item was, copy = where it went,
//                 size empty, fate "moved";
//   an attribute: original = the item, copy and size empty,
//                 fate "attributes BBBBBBBB -> AAAAAAAA" (the attributes
//                 before and after, eight lower-case hex digits each).
//
// A scheduled task the start-up page or the safe-mode fix changed is one
// more kind, in the same six fields:
//
//   a task:       original = the task's definition file below
//                 <Windows folder>\System32\Tasks (the task's name is its
//                 path from there), size empty, fate "task disabled",
//                 "task enabled" (undone), "task removed" (copy = the
//                 definition's copy in the store, made before) or "task
//                 restored" (registered again from that copy).
//
// No copy line ever carries these fates (a copy's fate is "deleted",
// "kept, ..." or "restored"), so the fate alone tells the kinds apart. A
// move or attribute change undone from the restore page is journaled as a
// line of the same kind with operation "restore", from the new state back
// to the old one.
//
// Text: UTF-8, marked as Windows tools mark UTF-8 text: a journal begins
// with the UTF-8 byte-order mark (EF BB BF) right before its header line.
// A journal without the mark was written by an earlier version of the
// program, in the system's ANSI code page, and may have lines of this one
// appended since (the journal is never rewritten, so the mark is never
// added later): in such a journal a line that is UTF-8 throughout is taken
// as UTF-8 (ASCII is both), any other line as ANSI. A path of ANSI bytes
// that happen to form UTF-8 is therefore misread; no code page spells a
// name's non-ASCII characters so by chance often.
//
// Once written the journal is outside input (a person may edit it): the
// parser takes what it can read and skips the rest. Bytes that are not
// UTF-8 in a marked journal are not dropped: each becomes U+FFFD, and the
// line is taken if it is otherwise readable (a restore then finds no copy
// under that name and says so).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/system.h"

namespace rs {

inline constexpr std::string_view kJournalFileName = "journal.tsv";
inline constexpr std::string_view kJournalHeader =
    "time\toperation\toriginal\tcopy\tsize\toriginal afterwards\tsha256\tantivirus\tgroup";
// The UTF-8 byte-order mark a journal begins with.
inline constexpr std::string_view kJournalMark = "\xEF\xBB\xBF";

struct JournalEntry {
    std::string time;
    std::string operation;
    Path original;
    Path copy;
    std::string size;
    std::string fate;
    std::string sha256{};    // lower case; empty but for a payload
    std::string antivirus{}; // one of kAntivirusAnswers; empty but for a payload
    std::string group{};     // shared by the lines of one finding; empty when alone
    bool operator==(const JournalEntry&) const = default;
};

Path JournalPath(const Path& backupRoot);

inline constexpr std::string_view kFateMoved = "moved";

inline constexpr std::string_view kFateTaskDisabled = "task disabled";
inline constexpr std::string_view kFateTaskEnabled = "task enabled";
inline constexpr std::string_view kFateTaskRemoved = "task removed";
inline constexpr std::string_view kFateTaskRestored = "task restored";

enum class JournalKind { Copy, Move, Attributes, Task };

// What a line records, told by its fate. A line whose fate begins like an
// attribute change but does not parse as one counts as a copy line.
JournalKind KindOf(const JournalEntry& entry);

// "attributes BBBBBBBB -> AAAAAAAA".
std::string AttributesFate(std::uint32_t before, std::uint32_t after);

// The two values of an attribute line's fate; false when it is not one
// (exactly eight hex digits each, either case).
bool ParseAttributesFate(std::string_view fate, std::uint32_t& before, std::uint32_t& after);

// The folder of the task definitions: `windowsFolder` + "\System32\Tasks".
Path TaskFolderOf(const Path& windowsFolder);
// The task's name ("\Vendor\Check") of a definition path strictly below
// that folder (compared without ASCII case); "" when it is none: another
// folder, an empty name, a "." or ".." step, a "/".
std::string TaskNameOf(const Path& windowsFolder, const Path& definition);

// "YYYY-MM-DD HH:MM:SS".
std::string FormatLocalTime(const LocalTime& time);

// The antivirus field's values.
inline constexpr std::string_view kAntivirusAnswers[] = {"Known Threat", "Not Known", "No Answer"};

// One line, ending in CR LF. Tabs and line breaks inside a field (which no
// Windows path holds) become spaces, so a line always has nine fields.
std::string FormatJournalLine(const JournalEntry& entry);

// Appends the line (with the mark and the header first when the journal is
// new). False when the write failed.
bool AppendJournal(System& system, const Path& backupRoot, const JournalEntry& entry);

// The readable lines of a journal's text, in file order. A line is taken
// when it has exactly six or exactly nine fields, its original is a full
// path on a drive ("X:\..."), its copy is empty or a full path (on a drive
// or a share), its size is empty or digits, its sha256 empty or 64 hex
// digits (kept lower case), its antivirus empty or one of
// kAntivirusAnswers, its group empty or at most 40 digits and "-", and no
// field holds a control character;
// the header and everything else are skipped. `text` is UTF-8 (as
// ReadJournal gives it); a field that is not has each stray byte replaced
// by U+FFFD.
std::vector<JournalEntry> ParseJournal(std::string_view text);

// The lines a restore can undo, newest first: copy lines with a copy,
// move lines with both places, attribute lines, and task lines that
// disabled a task or removed it with a copy, other than restores.
std::vector<JournalEntry> RestorableCopies(const std::vector<JournalEntry>& entries);

// Reads the journal's text as UTF-8, without its mark; at most its last
// `limit` bytes, starting at a line. The lines of a journal without the
// mark that are not UTF-8 are converted from the system's ANSI code page
// (see above). False when it cannot be read (missing, held by another
// program).
bool ReadJournal(System& system, const Path& journalPath, std::string& text,
                 std::int64_t limit = 64ll << 20);

} // namespace rs
