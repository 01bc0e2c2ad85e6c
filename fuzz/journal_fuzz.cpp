// Fuzzes the journal: the input is the text of a journal.tsv.
//
//   - Every entry the parser takes follows the rules of a readable line, and
//     comes back unchanged when written with FormatJournalLine and parsed
//     again, alone or with all the others below a header.
//   - The restorable lines are the copy and move lines with a copy, the
//     attribute lines and the task lines that disabled a task or removed one
//     with its copy, restores left out, newest first; an attribute line's
//     fate reads back as the two values it was written from.
//   - Restoring every restorable line (as the restore page would, the
//     journal being one a worm may have written) never writes into the
//     Windows folder (the task service's own folder of definitions aside,
//     which only the service writes) or the program's folder nor outside
//     the drives the lines name, and leaves nothing held.
//   - The input split at its tabs is also taken as one entry to write: the
//     written line always has nine fields and one CR LF, and an entry shaped
//     like the ones the program writes is read back as written (a digest in
//     lower case).
//   - Every field the parser gives is UTF-8, whatever bytes the line held.
//   - Read back from the drive with a limit, the journal is a tail of the
//     file that starts at a line and fits the limit (less the UTF-8 mark
//     when read whole), the same however the reads are cut; without the
//     mark, its lines that are not UTF-8 come from code page 1252 and the
//     text is UTF-8 throughout; a failing read gives nothing; the file is
//     closed.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "store/journal.h"
#include "store/restore.h"
#include "core/sha256.h"
#include "core/text.h"
#include "core/utf.h"
#include "fake_system.h"
#include "short_reads.h"

namespace rs::fuzz {
namespace {

const Path kJournal = "c:\\tools\\BackUP\\journal.tsv";

[[noreturn]] void Fail(const char* what) {
    std::fprintf(stderr, "journal_fuzz: %s\n", what);
    std::abort();
}

void Check(bool ok, const char* what) {
    if (!ok) Fail(what);
}

bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

bool HasControl(std::string_view text) {
    return std::any_of(text.begin(), text.end(),
                       [](char c) { return static_cast<unsigned char>(c) < 32; });
}

bool OnDrive(std::string_view path) {
    return path.size() >= 4 && IsLetter(path[0]) && path[1] == ':' && path[2] == '\\';
}

bool AllDigits(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::vector<const std::string*> FieldsOf(const JournalEntry& e) {
    return {&e.time, &e.operation, &e.original, &e.copy, &e.size, &e.fate, &e.sha256, &e.antivirus, &e.group};
}

// What the header promises of every entry taken.
void CheckReadable(const JournalEntry& e) {
    for (const std::string* field : FieldsOf(e))
        Check(!HasControl(*field), "an entry holds a control character");
    Check(OnDrive(e.original), "an entry's original is no full path on a drive");
    Check(e.copy.empty() || OnDrive(e.copy) || e.copy.starts_with("\\\\"),
          "an entry's copy is no full path");
    Check(AllDigits(e.size), "an entry's size is not digits");
    Check(e.sha256.empty() || (e.sha256.size() == 64 && Lowered(e.sha256) == e.sha256 &&
                               std::all_of(e.sha256.begin(), e.sha256.end(),
                                           [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); })),
          "an entry's digest is not 64 lower-case hex digits");
    Check(e.antivirus.empty() || std::find(std::begin(kAntivirusAnswers), std::end(kAntivirusAnswers),
                                           e.antivirus) != std::end(kAntivirusAnswers),
          "an entry's antivirus answer is none of the three");
    Check(e.group.size() <= 40 && std::all_of(e.group.begin(), e.group.end(),
                                              [](char c) { return (c >= '0' && c <= '9') || c == '-'; }),
          "an entry's group is not digits and dashes");
}

void CheckRoundTrip(const std::vector<JournalEntry>& entries) {
    std::string rewritten = std::string(kJournalHeader) + "\r\n";
    for (const JournalEntry& e : entries) {
        CheckReadable(e);
        const std::string line = FormatJournalLine(e);
        const std::vector<JournalEntry> again = ParseJournal(line);
        Check(again.size() == 1 && again[0] == e, "an entry does not survive a rewrite");
        rewritten += line;
    }
    Check(ParseJournal(rewritten) == entries, "the rewritten journal reads differently");
}

void CheckRestorable(const std::vector<JournalEntry>& entries) {
    const std::vector<JournalEntry> copies = RestorableCopies(entries);
    std::vector<JournalEntry> expected;
    for (auto it = entries.rbegin(); it != entries.rend(); ++it) {
        std::uint32_t before = 0, after = 0;
        const bool attributes = ParseAttributesFate(it->fate, before, after);
        if (attributes) {
            Check(AttributesFate(before, after) == Lowered(it->fate),
                  "an attribute fate does not read back as written");
        }
        const bool task = it->fate == "task disabled" || it->fate == "task enabled" ||
                          it->fate == "task removed" || it->fate == "task restored";
        const bool undoable = task ? it->fate == "task disabled" || (it->fate == "task removed" && !it->copy.empty())
                                   : attributes || !it->copy.empty();
        if (undoable && it->operation != "restore") expected.push_back(*it);
    }
    for (const JournalEntry& e : copies) {
        Check(!e.copy.empty() || KindOf(e) == JournalKind::Attributes || e.fate == "task disabled",
              "a restorable copy or move without its second path");
        Check(e.operation != "restore", "a restore offered for restoring");
    }
    Check(copies == expected, "the restorable lines are not the lines newest first");
}

// The restore over a machine with a store, a Windows folder and a stick.
void CheckRestoreConfined(const std::vector<JournalEntry>& entries) {
    std::vector<JournalEntry> rows = RestorableCopies(entries);
    if (rows.size() > 64) rows.resize(64);
    test::FakeSystem system;
    system.AddDrive('e', kDriveRemovable);
    system.AddFolder("C:\\Windows\\System32");
    system.AddFile("C:\\Windows\\win.ini", "w");
    system.AddFile("c:\\tools\\BackUP\\LinkedFile\\x", "copy");
    system.AddFile("c:\\tools\\BackUP\\Startup\\x", "copy");
    system.AddFile("e:\\x", "stick");
    system.AddFile("e:\\\xC2\xA0\\y", "blank");
    system.AddLink("e:\\l", "C:\\Windows", /*shown=*/false);
    system.defaultAnswer = true;
    ProgramState state;
    state.programPath = system.programPath;
    state.backupRoot = "c:\\tools\\BackUP";
    // The task service writes its own folder of definitions; nothing else
    // of Windows may change.
    const auto windowsTree = [&] {
        std::vector<std::string> tree = system.Tree("C:\\Windows");
        std::erase_if(tree, [](const std::string& item) {
            return Lowered(item).starts_with("c:\\windows\\system32\\tasks");
        });
        return tree;
    };
    const std::vector<std::string> windows = windowsTree();
    std::map<std::string, std::uint32_t> attributes;
    for (const std::string& item : windows) attributes[item] = system.AttributesOf(item);
    const auto toolsWithoutJournal = [&] {
        std::vector<std::string> tree = system.Tree("c:\\tools");
        std::erase(tree, "c:\\tools\\BackUP\\journal.tsv");
        return tree;
    };
    const std::vector<std::string> tools = toolsWithoutJournal();
    RestoreFiles(system, state, rows, nullptr);
    Check(windowsTree() == windows, "a restore changed the Windows folder");
    for (const std::string& item : windows)
        Check(system.AttributesOf(item) == attributes[item], "a restore changed a Windows item's attributes");
    Check(toolsWithoutJournal() == tools, "a restore changed the program's folder");
    Check(system.HoldCount() == 0 && system.OpenHandleCount() == 0, "a restore left something held");
}

// The input cut at its first eight tabs; the last field keeps the rest.
JournalEntry SplitAtTabs(std::string_view text) {
    std::string fields[9];
    for (int i = 0; i < 8; ++i) {
        const std::size_t tab = text.find('\t');
        fields[i] = std::string(text.substr(0, tab));
        text = tab == std::string_view::npos ? std::string_view() : text.substr(tab + 1);
    }
    fields[8] = std::string(text);
    return {fields[0], fields[1], fields[2], fields[3], fields[4],
            fields[5], fields[6], fields[7], fields[8]};
}

// The entry as FormatJournalLine writes it: tabs and breaks made spaces.
JournalEntry Blanked(JournalEntry e) {
    for (std::string* field :
         {&e.time, &e.operation, &e.original, &e.copy, &e.size, &e.fate, &e.sha256, &e.antivirus, &e.group})
        for (char& c : *field)
            if (c == '\t' || c == '\r' || c == '\n') c = ' ';
    return e;
}

// An entry as the parser gives it back: each field's bytes that are not
// UTF-8 as U+FFFD (the program's own strings are UTF-8 throughout).
JournalEntry AsUtf8(JournalEntry entry) {
    for (std::string* field : {&entry.time, &entry.operation, &entry.original, &entry.copy, &entry.size,
                               &entry.fate, &entry.sha256, &entry.antivirus, &entry.group})
        if (!IsUtf8(*field)) *field = Utf16ToUtf8(Utf8ToUtf16(*field));
    entry.sha256 = Lowered(entry.sha256); // the parser keeps a digest in lower case
    return entry;
}

void CheckWritten(const JournalEntry& raw, std::uint32_t hash) {
    // Any entry: nine fields, one line break, and at most that entry read back.
    const std::string line = FormatJournalLine(raw);
    Check(std::count(line.begin(), line.end(), '\t') == 8, "a written line has not nine fields");
    Check(line.ends_with("\r\n") && line.find('\n') == line.size() - 1 &&
              line.find('\r') == line.size() - 2,
          "a written line has a break inside");
    const std::vector<JournalEntry> read = ParseJournal(line);
    Check(read.empty() || (read.size() == 1 && read[0] == AsUtf8(Blanked(raw))),
          "a written line reads back as something else");

    // Shaped as the program writes it: a time, an operation, a full
    // original, a copy on a drive, on a share or none, a size in digits.
    JournalEntry shaped = raw;
    shaped.time = "2" + raw.time;
    shaped.operation = "o" + raw.operation;
    shaped.original = "e:\\" + raw.original + ".exe";
    if (!raw.copy.empty()) {
        shaped.copy = ((hash & 1) ? "\\\\server\\share\\" : "c:\\tools\\BackUP\\") + raw.copy;
    }
    shaped.size.clear();
    for (const char c : raw.size)
        if (c >= '0' && c <= '9') shaped.size.push_back(c);
    // A payload's fields as the program writes them: a digest, an answer,
    // a group of digits and dashes; or none.
    shaped.sha256 = (hash & 2) ? Sha256Hex(raw.sha256) : std::string();
    shaped.antivirus = (hash & 4) ? std::string(kAntivirusAnswers[(hash >> 3) % 3]) : std::string();
    shaped.group.clear();
    for (const char c : raw.group)
        if (((c >= '0' && c <= '9') || c == '-') && shaped.group.size() < 40) shaped.group.push_back(c);
    const JournalEntry expected = AsUtf8(Blanked(shaped));
    const std::vector<JournalEntry> back = ParseJournal(FormatJournalLine(shaped));
    bool control = false;
    for (const std::string* field : FieldsOf(expected)) control = control || HasControl(*field);
    if (control) {
        Check(back.empty(), "a line with a control character is taken");
    } else {
        Check(back.size() == 1 && back[0] == expected, "a line the program writes is not read back");
    }
}

// What ReadJournal gives for the bytes it kept: a marked journal's as they
// are, an unmarked one's lines that are not UTF-8 from code page 1252.
std::string ExpectedText(std::string_view kept, bool marked) {
    if (marked) return std::string(kept);
    test::FakeSystem cp1252;
    std::string out;
    for (std::size_t start = 0; start < kept.size();) {
        std::size_t end = kept.find('\n', start);
        end = end == std::string_view::npos ? kept.size() : end + 1;
        const std::string_view line = kept.substr(start, end - start);
        out += IsUtf8(line) ? std::string(line) : cp1252.FromAnsi(line);
        start = end;
    }
    return out;
}

void CheckRead(std::string_view contents, std::uint32_t hash) {
    const std::int64_t size = static_cast<std::int64_t>(contents.size());
    const std::int64_t limit = static_cast<std::int64_t>(hash % static_cast<std::uint32_t>(size + 2));
    const std::int64_t cap = 1 + static_cast<std::int64_t>((hash >> 7) % 3000);
    const bool marked = contents.starts_with(kJournalMark);

    std::string whole;
    for (const std::int64_t readCap : {std::int64_t{0}, cap}) {
        ShortReadSystem system;
        system.AddFile(kJournal, std::string(contents));
        system.readCap = readCap;
        std::string text = "left over";
        Check(ReadJournal(system, kJournal, text, limit), "a readable journal is not read");
        Check(system.OpenHandleCount() == 0, "the journal is still open afterwards");
        if (size <= limit) {
            const std::string_view kept = marked ? contents.substr(kJournalMark.size()) : contents;
            Check(text == ExpectedText(kept, marked), "a journal within the limit is not read whole");
        } else {
            // The tail of the file that starts at a line and fits the limit.
            std::size_t from = contents.size() - static_cast<std::size_t>(limit);
            if (from > 0 && contents[from - 1] != '\n') {
                const std::size_t next = contents.find('\n', from);
                from = next == std::string_view::npos ? contents.size() : next + 1;
            }
            Check(text == ExpectedText(contents.substr(from), marked), "the tail read is not the journal's");
        }
        if (!marked) Check(IsUtf8(text), "an unmarked journal is not read as UTF-8");
        if (readCap == 0) {
            whole = text;
        } else {
            Check(text == whole, "short reads change what is read");
        }
    }

    ShortReadSystem system;
    system.AddFile(kJournal, std::string(contents));
    system.readCap = cap;
    system.failingRead = 1 + static_cast<int>((hash >> 19) % static_cast<std::uint32_t>(size / cap + 1));
    std::string text = "left over";
    Check(!ReadJournal(system, kJournal, text, limit), "a failed read counts as read");
    Check(text.empty(), "a failed read leaves text behind");
    Check(system.OpenHandleCount() == 0, "the journal is still open after a failed read");
}

} // namespace
} // namespace rs::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace rs::fuzz;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const std::uint32_t hash = HashOf(text);

    const std::vector<rs::JournalEntry> entries = rs::ParseJournal(text);
    for (const rs::JournalEntry& e : entries)
        for (const std::string* field : FieldsOf(e)) Check(rs::IsUtf8(*field), "a field is not UTF-8");
    CheckRoundTrip(entries);
    CheckRestorable(entries);
    CheckRestoreConfined(entries);
    CheckWritten(SplitAtTabs(text), hash);
    CheckRead(text, hash);
    return 0;
}
