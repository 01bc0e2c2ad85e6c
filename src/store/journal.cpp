/*
 * Writes and reads the backup store's journal. FormatJournalLine builds each line and
 * AppendJournal appends it, putting the mark and header first only when the file does not exist
 * yet. Reading runs ReadJournal, then ParseJournal, then RestorableCopies: the tail of the file is
 * read and its mark stripped or its unmarked lines converted, each line is checked field by field
 * and dropped when it does not fit, and the undoable ones are picked newest first. KindOf tells
 * the four kinds of line apart by their fate alone, and AttributesFate and ParseAttributesFate
 * write and read one fixed-width fate.
 */
#include "store/journal.h"

#include <algorithm>
#include <string>

#include "core/sha256.h"
#include "core/text.h"
#include "core/utf.h"

namespace rs {
namespace {

// Every line is split into an array of this many fields, the last three left empty on an old line.
constexpr std::size_t kFields = 9;
// The lines of earlier versions: the first six fields alone.
constexpr std::size_t kOldFields = 6;
constexpr std::size_t kMostGroupChars = 40;

bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// Applied to each field after the split: a CR left inside a line, or any other byte below 32,
// drops the whole line.
bool HasControl(std::string_view text) {
    return std::any_of(text.begin(), text.end(),
                       [](char c) { return static_cast<unsigned char>(c) < 32; });
}

// At least one character must follow "X:\", so a bare drive root is refused.
bool IsDrivePath(std::string_view path) {
    return path.size() >= 4 && IsLetter(path[0]) && path[1] == ':' && path[2] == '\\';
}

// Refuses the "\\?\" and "\\.\" device forms and a third leading backslash.
bool IsSharePath(std::string_view path) {
    return path.size() >= 5 && path.starts_with("\\\\") && path[2] != '\\' && path[2] != '?' &&
           path[2] != '.';
}

// True for an empty string, which is how an unknown size passes ParseJournal.
bool IsDigits(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// A field as UTF-8: each byte that is not replaced by U+FFFD.
std::string Utf8Field(std::string_view text) {
    if (IsUtf8(text)) return std::string(text);
    return Utf16ToUtf8(Utf8ToUtf16(text));
}

// The text of a journal without the mark: its lines that are not UTF-8
// from the ANSI code page, the others as they are.
std::string FromUnmarked(System& system, std::string_view text) {
    if (IsUtf8(text)) return std::string(text);
    std::string out;
    out.reserve(text.size() + text.size() / 4);
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        // Each line keeps its '\n' (the last may have none), so lines that are already UTF-8 are
        // copied back byte for byte.
        end = end == std::string_view::npos ? text.size() : end + 1;
        const std::string_view line = text.substr(start, end - start);
        if (IsUtf8(line)) out += line;
        else out += system.FromAnsi(line);
        start = end;
    }
    return out;
}

// Replaces byte for byte, so the field's length and every other byte, non-ASCII included, stay as
// they are.
std::string Field(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c == '\t' || c == '\r' || c == '\n') c = ' ';
    return out;
}

// Splits a line at its tabs into exactly kOldFields or kFields fields (the
// missing ones empty); false otherwise.
bool SplitFields(std::string_view line, std::string_view (&fields)[kFields]) {
    // Returns false as soon as a tenth field would start, so a line with more tabs is refused, not
    // cut. "a\tb" gives count 2 and false; five tabs give six fields, fields 6 to 8 empty, and
    // true.
    std::size_t count = 0;
    std::size_t start = 0;
    for (;;) {
        if (count == kFields) return false;
        const std::size_t tab = line.find('\t', start);
        fields[count++] = line.substr(start, tab == std::string_view::npos ? std::string_view::npos
                                                                          : tab - start);
        if (tab == std::string_view::npos) break;
        start = tab + 1;
    }
    for (std::size_t i = count; i < kFields; ++i) fields[i] = {};
    return count == kFields || count == kOldFields;
}

bool IsAntivirusAnswer(std::string_view text) {
    return std::any_of(std::begin(kAntivirusAnswers), std::end(kAntivirusAnswers),
                       [&](std::string_view answer) { return answer == text; });
}

// An empty group passes, as on every line that is not a payload's and on every six-field line.
bool IsGroup(std::string_view text) {
    return text.size() <= kMostGroupChars &&
           std::all_of(text.begin(), text.end(), [](char c) { return (c >= '0' && c <= '9') || c == '-'; });
}

// Only A to F are lowered; the field has already passed IsSha256Hex or is empty.
std::string LowerHex(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'F') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

} // namespace

Path JournalPath(const Path& backupRoot) { return backupRoot + "\\" + std::string(kJournalFileName); }

namespace {

constexpr std::string_view kAttributesPrefix = "attributes ";
constexpr std::string_view kAttributesArrow = " -> ";
constexpr std::size_t kHexDigits = 8;

void AppendHex(std::string& out, std::uint32_t value) {
    // Writes the eight nibbles from the highest down, zero-padded: 0x22 gives "00000022".
    constexpr char kDigits[] = "0123456789abcdef";
    for (int shift = 28; shift >= 0; shift -= 4) out += kDigits[(value >> shift) & 0xfu];
}

// With exactly eight digits, shifting by four per digit never pushes one out of the 32 bits.
bool ReadHex(std::string_view text, std::uint32_t& value) {
    if (text.size() != kHexDigits) return false;
    value = 0;
    for (const char c : text) {
        std::uint32_t digit;
        if (c >= '0' && c <= '9') digit = static_cast<std::uint32_t>(c - '0');
        else if (c >= 'a' && c <= 'f') digit = static_cast<std::uint32_t>(c - 'a' + 10);
        else if (c >= 'A' && c <= 'F') digit = static_cast<std::uint32_t>(c - 'A' + 10);
        else return false;
        value = (value << 4) | digit;
    }
    return true;
}

} // namespace

// before 0x27 and after 0x20 give "attributes 00000027 -> 00000020".
std::string AttributesFate(std::uint32_t before, std::uint32_t after) {
    std::string fate(kAttributesPrefix);
    AppendHex(fate, before);
    fate += kAttributesArrow;
    AppendHex(fate, after);
    return fate;
}

bool ParseAttributesFate(std::string_view fate, std::uint32_t& before, std::uint32_t& after) {
    // The length must be 11 + 8 + 4 + 8 = 31 characters; the arrow must then sit right after the
    // first eight digits.
    if (fate.size() != kAttributesPrefix.size() + 2 * kHexDigits + kAttributesArrow.size() ||
        !fate.starts_with(kAttributesPrefix))
        return false;
    fate.remove_prefix(kAttributesPrefix.size());
    if (fate.substr(kHexDigits, kAttributesArrow.size()) != kAttributesArrow) return false;
    return ReadHex(fate.substr(0, kHexDigits), before) &&
           ReadHex(fate.substr(kHexDigits + kAttributesArrow.size()), after);
}

JournalKind KindOf(const JournalEntry& entry) {
    // Exact fate matches come first; "deleted", "kept, ..." and "restored" all fall through to
    // Copy.
    if (entry.fate == kFateMoved) return JournalKind::Move;
    for (const std::string_view fate :
         {kFateTaskDisabled, kFateTaskEnabled, kFateTaskRemoved, kFateTaskRestored})
        if (entry.fate == fate) return JournalKind::Task;
    std::uint32_t before = 0, after = 0;
    if (ParseAttributesFate(entry.fate, before, after)) return JournalKind::Attributes;
    return JournalKind::Copy;
}

Path TaskFolderOf(const Path& windowsFolder) {
    // Trailing backslashes are trimmed, so "C:\Windows\" and "C:\Windows" give the same folder.
    Path folder = windowsFolder;
    while (!folder.empty() && folder.back() == '\\') folder.pop_back();
    return folder + "\\System32\\Tasks";
}

std::string TaskNameOf(const Path& windowsFolder, const Path& definition) {
    // Without this, an empty folder would make "\System32\Tasks\" the prefix to match.
    if (windowsFolder.empty()) return {};
    const Path folder = TaskFolderOf(windowsFolder) + "\\";
    // The definition must be strictly longer than the folder with its closing "\", so the folder
    // itself gives no name; only the prefix is compared lowered, the rest is kept as written.
    if (definition.size() <= folder.size() || Lowered(definition.substr(0, folder.size())) != Lowered(folder))
        return {};
    const std::string_view rest = std::string_view(definition).substr(folder.size());
    if (rest.find('/') != std::string_view::npos) return {};
    // The loop runs once past the last "\", so a trailing "\" gives an empty step and fails.
    // "Vendor\Check" gives the steps "Vendor" and "Check" and the name "\Vendor\Check".
    std::size_t start = 0;
    while (start <= rest.size()) {
        const std::size_t end = std::min(rest.find('\\', start), rest.size());
        const std::string_view step = rest.substr(start, end - start);
        if (step.empty() || step == "." || step == "..") return {};
        start = end + 1;
    }
    return "\\" + std::string(rest);
}

// "YYYY-MM-DD hh:mm:ss", each field zero-padded to its width (and longer
// where its number is), without the C library's formatted printing: in the
// Windows build that brings in the whole of it, floating point included.
std::string FormatLocalTime(const LocalTime& t) {
    std::string text;
    // Pads after the sign: -5 in a width of 4 gives "-005"; a number wider than its field, like a
    // year 12345, is written whole.
    const auto field = [&text](int value, std::size_t width, const char* after) {
        const std::string digits = std::to_string(value < 0 ? -static_cast<long long>(value) : value);
        if (value < 0) text += '-';
        const std::size_t shown = digits.size() + (value < 0 ? 1 : 0);
        if (shown < width) text.append(width - shown, '0');
        text += digits;
        text += after;
    };
    field(t.year, 4, "-");
    field(t.month, 2, "-");
    field(t.day, 2, " ");
    field(t.hour, 2, ":");
    field(t.minute, 2, ":");
    field(t.second, 2, "");
    return text;
}

std::string FormatJournalLine(const JournalEntry& entry) {
    std::string line;
    line.reserve(entry.original.size() + entry.copy.size() + 64);
    // This order must match kJournalHeader and the indices f[0] to f[8] that ParseJournal checks.
    for (const std::string* field : {&entry.time, &entry.operation, &entry.original, &entry.copy,
                                     &entry.size, &entry.fate, &entry.sha256, &entry.antivirus}) {
        line += Field(*field);
        line += '\t';
    }
    line += Field(entry.group);
    line += "\r\n";
    return line;
}

bool AppendJournal(System& system, const Path& backupRoot, const JournalEntry& entry) {
    const Path path = JournalPath(backupRoot);
    std::string text;
    // The attributes tell whether the file exists; only a missing journal gets the mark and
    // header, written in the same append as its first line.
    if (system.GetAttributes(path) == kInvalidAttributes) {
        text = std::string(kJournalMark) + std::string(kJournalHeader) + "\r\n";
    }
    text += FormatJournalLine(entry);
    return system.AppendText(path, text);
}

std::vector<JournalEntry> ParseJournal(std::string_view text) {
    std::vector<JournalEntry> entries;
    std::size_t start = 0;
    // Splits at '\n' and drops one trailing '\r', so CR LF and bare LF lines both read; a last
    // line without a newline is still taken.
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(start, end - start);
        start = end + 1;
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        std::string_view f[kFields];
        if (!SplitFields(line, f)) continue;
        if (std::any_of(std::begin(f), std::end(f), HasControl)) continue;
        // The header line is caught by its first field; an empty line never gets here, as it
        // splits into one field.
        if (f[0].empty() || f[0] == "time" || f[1].empty()) continue;
        if (!IsDrivePath(f[2])) continue;
        // The copy may lie on a share, but the original must be on a drive.
        if (!f[3].empty() && !IsDrivePath(f[3]) && !IsSharePath(f[3])) continue;
        if (!IsDigits(f[4])) continue;
        if (!f[6].empty() && !IsSha256Hex(f[6])) continue;
        if (!f[7].empty() && !IsAntivirusAnswer(f[7])) continue;
        if (!IsGroup(f[8])) continue;
        // size, antivirus and group were checked to be ASCII only and are copied as they are; the
        // text fields go through Utf8Field.
        entries.push_back({Utf8Field(f[0]), Utf8Field(f[1]), Utf8Field(f[2]), Utf8Field(f[3]),
                           std::string(f[4]), Utf8Field(f[5]), LowerHex(f[6]), std::string(f[7]),
                           std::string(f[8])});
    }
    return entries;
}

std::vector<JournalEntry> RestorableCopies(const std::vector<JournalEntry>& entries) {
    std::vector<JournalEntry> copies;
    // Walking backwards makes the result newest first; restore lines are never offered again.
    for (auto it = entries.rbegin(); it != entries.rend(); ++it) {
        if (it->operation == "restore") continue;
        const JournalKind kind = KindOf(*it);
        // "task enabled" and "task restored" lines are themselves undoings, and a removal without
        // a stored copy has nothing to register again.
        if (kind == JournalKind::Task) {
            if (it->fate == kFateTaskDisabled || (it->fate == kFateTaskRemoved && !it->copy.empty()))
                copies.push_back(*it);
        } else if (kind == JournalKind::Attributes || !it->copy.empty()) {
            copies.push_back(*it);
        }
    }
    return copies;
}

bool ReadJournal(System& system, const Path& journalPath, std::string& text,
                 std::int64_t limit) {
    text.clear();
    const Handle handle = system.OpenForRead(journalPath);
    if (handle == kNoHandle) return false;
    const std::int64_t length = system.FileLength(handle);
    bool ok = length >= 0;
    // Bytes to drop before the last `limit`: a 100-byte file with a limit of 60 drops its first
    // 40.
    std::int64_t skip = ok && length > limit ? length - limit : 0;
    // Reads from the start; the bytes before the limit are read and dropped
    // in pieces, since the seam has no seek. The first bytes are kept aside
    // for the mark.
    std::string piece(1 << 16, '\0');
    std::string head;
    // Starts as '\n' so that a cut falling right after a newline needs no trimming.
    char lastDropped = '\n';
    while (ok) {
        const std::int64_t got = system.ReadBytes(handle, piece.data(),
                                                  static_cast<std::int64_t>(piece.size()));
        if (got < 0) ok = false;
        if (got <= 0) break;
        // The mark is taken from the file's first bytes even when they are dropped, so a cut
        // journal is still known to be marked.
        if (head.size() < kJournalMark.size())
            head.append(piece.data(),
                        std::min<std::size_t>(kJournalMark.size() - head.size(), static_cast<std::size_t>(got)));
        std::int64_t from = 0;
        if (skip > 0) {
            // A read may end inside the dropped part; from is at least 1 here, and lastDropped is
            // the last byte dropped so far.
            from = std::min(skip, got);
            skip -= from;
            lastDropped = piece[static_cast<std::size_t>(from - 1)];
        }
        text.append(piece.data() + from, static_cast<std::size_t>(got - from));
    }
    system.CloseFile(handle);
    // A failed length or read leaves the caller no partial text.
    if (!ok) {
        text.clear();
        return false;
    }
    const bool marked = head == kJournalMark;
    // A cut journal loses everything up to and including its first '\n', or all of it when none
    // follows; a whole marked journal loses only the mark.
    if (length > limit && lastDropped != '\n') {
        // Begins inside a line: start at the next whole one.
        const std::size_t lineEnd = text.find('\n');
        text.erase(0, lineEnd == std::string::npos ? text.size() : lineEnd + 1);
    } else if (length <= limit && marked) {
        text.erase(0, kJournalMark.size());
    }
    // Marked text is kept as read, its stray bytes left for Utf8Field in ParseJournal.
    if (!marked) text = FromUnmarked(system, text);
    return true;
}

} // namespace rs
