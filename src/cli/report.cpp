/*
 * Turns the scanners' event lines into report records and writes them out. FindingCollector::Add
 * matches each line to kLineRules by prefix, splits the path from any trailing mark, and creates
 * or updates one record per path. SettleUnremoved then probes the disk to replace a leftover Found
 * or CopyFailed with a kept or deleted action. ExitCodeOf and FormatReport read the settled
 * records, and ChooseReportFile picks a new file for the report. Kind names, action names and the
 * kept flag come from two small tables, with a fallback for values missing from them.
 */
#include "cli/report.h"

#include <cstdio>

#include "core/text.h"

namespace rs {
namespace {

// How a matched line changes its record: Found only creates it, Copied fills copy, and every other
// effect sets action.
enum class LineEffect { Found, Deleted, Copied, CopyFailed, SystemFileKept, LinkNotFollowed, TooLarge };

// The scanners' lines the report reads: its prefix, what it says, and for a
// "found" line the kind of the finding. After the path a line may carry
// "  - Saved : " + the copy (Copied), "  - Starts : " + a command (a
// shortcut) or "  - File Size : " + a size; a path holds no ":" but the
// drive's, so the first of these marks ends it.
struct LineRule {
    std::string_view prefix;
    LineEffect effect;
    FindingKind kind;
};
// Lines whose prefix is not listed here, such as "Also On This PC : ", are dropped by Add.
constexpr LineRule kLineRules[] = {
    {"Autorun.inf File Founded : ", LineEffect::Found, FindingKind::Autorun},
    {"Linked File Found : ", LineEffect::Found, FindingKind::LinkedFile},
    {"Executive File Found : ", LineEffect::Found, FindingKind::Executable},
    {"Shortcut Worm Found : ", LineEffect::Found, FindingKind::Shortcut},
    {"Payload Found : ", LineEffect::Found, FindingKind::Payload},
    {"Autorun.inf File Deleted : ", LineEffect::Deleted, FindingKind::Autorun},
    {"File Deleted : ", LineEffect::Deleted, FindingKind::LinkedFile},
    {"Executive File Deleted : ", LineEffect::Deleted, FindingKind::Executable},
    {"Shortcut Deleted : ", LineEffect::Deleted, FindingKind::Shortcut},
    {"Payload Deleted : ", LineEffect::Deleted, FindingKind::Payload},
    {"Autorun.inf Backup Created : ", LineEffect::Copied, FindingKind::Autorun},
    {"BackUp Created : ", LineEffect::Copied, FindingKind::LinkedFile},
    {"Executive File Backup Created : ", LineEffect::Copied, FindingKind::Executable},
    {"BackUp Failed, File Kept : ", LineEffect::CopyFailed, FindingKind::Item},
    {"System File Kept : ", LineEffect::SystemFileKept, FindingKind::Item},
    {"Link Not Followed : ", LineEffect::LinkNotFollowed, FindingKind::Item},
    {"File Size Is Higher Than Selected Size > ", LineEffect::TooLarge, FindingKind::Executable},
};

constexpr std::string_view kSavedMark = "  - Saved : ";
constexpr std::string_view kStartsMark = "  - Starts : ";
constexpr std::string_view kSizeMark = "  - File Size : ";
// A payload's words (store/payload.h) end its line; the report has no
// field for them.
constexpr std::string_view kAntivirusMark = "  - Antivirus : ";

struct Names {
    FindingKind kind;
    std::string_view name;
};
constexpr Names kKindNames[] = {
    {FindingKind::Autorun, "autorun"},   {FindingKind::LinkedFile, "linked"},
    {FindingKind::Executable, "exe"},    {FindingKind::Shortcut, "shortcut"},
    {FindingKind::Payload, "payload"},   {FindingKind::Item, "item"},
};

struct ActionInfo {
    FindingAction action;
    std::string_view name;
    bool kept;
};
// kept is what ExitCodeOf counts; found and deleted are the only actions here that are not kept.
constexpr ActionInfo kActions[] = {
    {FindingAction::Found, "found", false},
    {FindingAction::Deleted, "deleted", false},
    {FindingAction::CopyFailed, "kept: copy failed", true},
    {FindingAction::SystemFileKept, "kept: system file", true},
    {FindingAction::LinkNotFollowed, "kept: link not followed", true},
    {FindingAction::Held, "kept: held open", true},
    {FindingAction::TooLarge, "kept: too large", true},
    {FindingAction::NotRemoved, "kept: not removed", true},
};

const ActionInfo& InfoOf(FindingAction action) {
    for (const ActionInfo& info : kActions)
        if (info.action == action) return info;
    // An action missing from the table reads as "found" and not kept.
    return kActions[0];
}

// Paths compare without case, byte by byte through LowerChar; different lengths never match.
bool SamePath(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (LowerChar(a[i]) != LowerChar(b[i])) return false;
    return true;
}

// The path of a line's rest, and what follows its mark.
void SplitRest(std::string_view rest, std::string_view& path, std::string_view& saved,
               std::string_view& starts) {
    // The payload's words are cut off first, so they never end up inside a path, a copy or a
    // command.
    rest = rest.substr(0, rest.find(kAntivirusMark));
    std::size_t end = rest.size();
    for (const std::string_view mark : {kSavedMark, kStartsMark, kSizeMark}) {
        const std::size_t at = rest.find(mark);
        // Keeps the earliest mark: a later one is skipped, an earlier one replaces what saved and
        // starts held. E.g. "e:\a.exe  - Saved : c:\s\b" gives path "e:\a.exe" and saved "c:\s\b".
        if (at == std::string_view::npos || at > end) continue;
        end = at;
        saved = mark == kSavedMark ? rest.substr(at + mark.size()) : std::string_view{};
        starts = mark == kStartsMark ? rest.substr(at + mark.size()) : std::string_view{};
    }
    path = rest.substr(0, end);
}

// Reads as drive, kind, action, " : ", path, then the command and the copy when present.
std::string PlainLine(const ReportRecord& record) {
    std::string line = record.drive + " " + std::string(KindName(record.kind)) + " " +
                       std::string(ActionName(record.action)) + " : " + record.path;
    if (!record.starts.empty()) line += "  - Starts : " + record.starts;
    if (!record.copy.empty()) line += "  - Saved : " + record.copy;
    // One record, one line: a line break inside a name stays visible.
    for (char& c : line)
        if (c == '\r' || c == '\n') c = ' ';
    return line + "\r\n";
}

// Device names Windows reads in any folder, with or without an extension.
bool IsDeviceName(std::string_view name) {
    // The stem is the name up to its first dot, with trailing spaces and dots stripped, so
    // "CON.txt", "nul " and "Com1.log" all count.
    std::string stem = Lowered(name.substr(0, name.find('.')));
    while (!stem.empty() && (stem.back() == ' ' || stem.back() == '.')) stem.pop_back();
    for (const std::string_view device : {"con", "prn", "aux", "nul", "conin$", "conout$", "clock$"})
        if (stem == device) return true;
    // Exactly one digit after com or lpt: "com1" matches and "com10" does not.
    return stem.size() == 4 && (stem.starts_with("com") || stem.starts_with("lpt")) && stem[3] >= '0' &&
           stem[3] <= '9';
}

} // namespace

std::string_view KindName(FindingKind kind) {
    for (const Names& names : kKindNames)
        if (names.kind == kind) return names.name;
    return "item";
}

std::string_view ActionName(FindingAction action) { return InfoOf(action).name; }
bool IsKept(FindingAction action) { return InfoOf(action).kept; }

void FindingCollector::Add(const std::string& line) {
    const LineRule* rule = nullptr;
    // The first rule whose prefix starts the line wins; a line that matches no rule adds nothing.
    for (const LineRule& candidate : kLineRules)
        if (std::string_view(line).starts_with(candidate.prefix)) {
            rule = &candidate;
            break;
        }
    if (rule == nullptr) return;
    std::string_view path, saved, starts;
    SplitRest(std::string_view(line).substr(rule->prefix.size()), path, saved, starts);

    ReportRecord* record = nullptr;
    // Only records from first_ on are searched, and of several with the same path the last one is
    // updated.
    for (std::size_t i = first_; i < records_.size(); ++i)
        if (SamePath(records_[i].path, path)) record = &records_[i];
    if (record == nullptr) {
        ReportRecord fresh;
        fresh.drive = drive_;
        fresh.kind = rule->kind;
        fresh.path = std::string(path);
        if (rule->kind == FindingKind::Autorun && rule->effect == LineEffect::Found) {
            // What it starts: the linked files found on its drive before it.
            for (std::size_t i = first_; i < records_.size(); ++i)
                if (records_[i].kind == FindingKind::LinkedFile)
                    fresh.starts += (fresh.starts.empty() ? "" : "; ") + records_[i].path;
        }
        // A shortcut's "  - Starts : " command is appended after any linked files listed for an
        // Autorun.inf.
        fresh.starts += std::string(starts);
        records_.push_back(std::move(fresh));
        record = &records_.back();
    }
    switch (rule->effect) {
    case LineEffect::Found: break;
    // Later lines overwrite action, so the last effect seen for a path is what the record keeps; a
    // Copied line leaves action as it was.
    case LineEffect::Deleted: record->action = FindingAction::Deleted; break;
    case LineEffect::Copied: record->copy = std::string(saved); break;
    case LineEffect::CopyFailed: record->action = FindingAction::CopyFailed; break;
    case LineEffect::SystemFileKept: record->action = FindingAction::SystemFileKept; break;
    case LineEffect::LinkNotFollowed: record->action = FindingAction::LinkNotFollowed; break;
    case LineEffect::TooLarge: record->action = FindingAction::TooLarge; break;
    }
}

void SettleUnremoved(System& system, std::vector<ReportRecord>& records) {
    for (ReportRecord& record : records) {
        // A copy fails too when another program holds the file: it says why.
        if (record.action == FindingAction::CopyFailed && system.FileExists(record.path)) {
            const Handle handle = system.OpenForRead(record.path);
            if (handle == kNoHandle) record.action = FindingAction::Held;
            system.CloseFile(handle);
        }
        // Only records still Found go on: no line said what became of them, so the disk decides.
        if (record.action != FindingAction::Found) continue;
        if (system.FileExists(record.path)) {
            const Handle handle = system.OpenForRead(record.path);
            // Present but not openable is Held; openable means the file was left in place.
            record.action = handle == kNoHandle ? FindingAction::Held : FindingAction::NotRemoved;
            system.CloseFile(handle);
        } else if (system.GetAttributes(record.path) != kInvalidAttributes) {
            record.action = FindingAction::NotRemoved; // a folder stands there
        } else {
            // Neither a file nor anything else stands at the path, so it counts as removed.
            record.action = FindingAction::Deleted;
        }
    }
}

int ExitCodeOf(const std::vector<ReportRecord>& records) {
    // 0 with no records, 2 as soon as one action is kept, 1 otherwise, which includes records
    // still marked Found.
    if (records.empty()) return kExitNothingFound;
    for (const ReportRecord& record : records)
        if (IsKept(record.action)) return kExitFoundSomethingKept;
    return kExitFoundAllRemoved;
}

std::string CsvField(std::string_view text) {
    // Quotes only when needed, doubling inner quotes: a"b,c becomes "a""b,c".
    if (text.find_first_of(",\"\r\n") == std::string_view::npos) return std::string(text);
    std::string field = "\"";
    for (const char c : text) {
        if (c == '"') field += '"';
        field += c;
    }
    return field + "\"";
}

std::string JsonString(std::string_view text) {
    std::string json = "\"";
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        char escaped[8];
        if (byte == '"' || byte == '\\') {
            json += '\\';
            json += static_cast<char>(byte);
        } else if (byte == '\n') {
            json += "\\n";
        } else if (byte == '\r') {
            json += "\\r";
        } else if (byte == '\t') {
            json += "\\t";
        } else if (byte < 0x20 || byte == 0x7F) {
            std::snprintf(escaped, sizeof(escaped), "\\u%04x", byte);
            json += escaped;
        } else if (byte == 0xED && i + 2 < text.size() &&
                   (static_cast<unsigned char>(text[i + 1]) & 0xE0) == 0xA0) {
            // A lone surrogate of a Windows name (kept as its three-byte
            // form): valid UTF-8 has none, JSON writes it as an escape.
            const unsigned unit = 0xD000u | (static_cast<unsigned char>(text[i + 1]) & 0x3Fu) << 6 |
                                  (static_cast<unsigned char>(text[i + 2]) & 0x3Fu);
            std::snprintf(escaped, sizeof(escaped), "\\u%04x", unit);
            json += escaped;
            i += 2;
        } else {
            json += static_cast<char>(byte);
        }
    }
    return json + "\"";
}

std::string FormatReport(ReportKind kind, const std::vector<ReportRecord>& records) {
    std::string report;
    // CSV gets one header row; text and JSON records have none.
    if (kind == ReportKind::Csv) report = "drive,kind,path,starts,action,copy\r\n";
    for (const ReportRecord& record : records) {
        const std::string_view fields[] = {record.drive, KindName(record.kind), record.path,
                                           record.starts, ActionName(record.action), record.copy};
        constexpr std::string_view kNames[] = {"drive", "kind", "path", "starts", "action", "copy"};
        switch (kind) {
        case ReportKind::Text: report += PlainLine(record); break;
        case ReportKind::Csv:
            // Six fields, in the order of the header row.
            for (std::size_t i = 0; i < 6; ++i) report += (i ? "," : "") + CsvField(fields[i]);
            report += "\r\n";
            break;
        case ReportKind::Json:
            for (std::size_t i = 0; i < 6; ++i)
                report += std::string(i ? "," : "{") + "\"" + std::string(kNames[i]) + "\":" +
                          JsonString(fields[i]);
            // JSON records end in a bare "\n", one object per line, while text and CSV lines end
            // in "\r\n".
            report += "}\n";
            break;
        }
    }
    return report;
}

ReportFile ChooseReportFile(System& system, const std::string& out) {
    const std::size_t slash = out.find_last_of("\\/");
    const std::string name = slash == std::string::npos ? out : out.substr(slash + 1);
    if (IsDeviceName(name) || out.starts_with("\\\\.\\") || out.starts_with("//./"))
        return {{}, "The report cannot go to the device " + name + "; give a file name."};
    const Path full = system.FullPathOf(out);
    const std::size_t cut = full.find_last_of('\\');
    // A full path ending in a backslash names a folder, not a file.
    if (full.empty() || cut == std::string::npos || cut + 1 == full.size())
        return {{}, "The report file name " + out + " cannot be used."};
    const Path folder = full.substr(0, cut + 1);
    if (!system.DirectoryExists(folder))
        return {{}, "The folder of the report, " + folder + ", does not exist."};
    const std::string leaf = full.substr(cut + 1);
    const std::size_t dot = leaf.find_last_of('.');
    // A leading dot belongs to the stem, so ".csv" has no ending, while "r.csv" splits into "r"
    // and ".csv".
    const std::string stem = dot == std::string::npos || dot == 0 ? leaf : leaf.substr(0, dot);
    const std::string ending = stem.size() == leaf.size() ? "" : leaf.substr(stem.size());
    constexpr int kMostTries = 9999;
    for (int n = 1; n <= kMostTries; ++n) {
        // The given name is tried first, then "r (2).csv", "r (3).csv" and so on; a name is free
        // when nothing at all, file or folder, stands there.
        const Path candidate = n == 1 ? full : folder + stem + " (" + std::to_string(n) + ")" + ending;
        if (system.GetAttributes(candidate) == kInvalidAttributes) return {candidate, {}};
    }
    // Reached only after all 9999 names are taken.
    return {{}, "No free name for the report next to " + full + "."};
}

} // namespace rs
