/*
 * Tests the backup journal, a tab-separated text file: writing entries, formatting local times,
 * reading the file back, parsing its lines under strict field checks and picking the rows the
 * restore page offers. Writes go through AppendJournal, JournalCopy, JournalMove and
 * JournalAttributes onto a FakeSystem. Reads run ReadJournal, then ParseJournal, then
 * RestorableCopies or KindOf. ReadJournal drops the mark, converts the non-UTF-8 lines of an
 * unmarked file, and can keep only the tail under a byte limit. ShortReads splits reads into small
 * pieces so the tests can check that piecewise reading gives the same text.
 */
#include "store/journal.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/text.h"
#include "store/backup.h"
#include "fake_system.h"

namespace rs {
namespace {

using test::FakeSystem;
using test::Op;

// The nine-field header the current writer puts after the mark when it creates a file;
// ParseJournal yields no entry for a header line.
const std::string kHeader =
    "time\toperation\toriginal\tcopy\tsize\toriginal afterwards\tsha256\tantivirus\tgroup\r\n";
// The header of the journals earlier versions wrote, six fields a line.
const std::string kOldHeader = "time\toperation\toriginal\tcopy\tsize\toriginal afterwards\r\n";
// AppendJournal writes this mark only into a file it creates, and ReadJournal removes it before
// handing text on.
const std::string kMark = "\xEF\xBB\xBF"; // UTF-8

// The fake machine, each read handing out at most `cap` bytes (0: all).
struct ShortReads : FakeSystem {
    // A request larger than cap is cut to cap bytes, so a caller must loop until the file is read;
    // cap 0 passes the request through unchanged.
    std::int64_t ReadBytes(Handle handle, char* buffer, std::int64_t size) override {
        return FakeSystem::ReadBytes(handle, buffer, cap > 0 ? std::min(size, cap) : size);
    }
    // Set before AddFile; each read consults it at call time.
    std::int64_t cap = 0;
};

// The three payload fields sha256, antivirus and group are left empty, so a formatted line ends in
// three empty fields, "\t\t\t".
JournalEntry Entry(const std::string& original, const std::string& copy,
                   const std::string& operation = "scanner") {
    return {"2026-12-16 10:00:00", operation, original, copy, "7", "deleted"};
}

// The first append creates the file with mark and header; the second appends one line and nothing
// else. An empty copy is written as an empty field between two tabs.
TEST(Journal, IsAppendedLineByLineWithOneHeaderAndNeverRewritten) {
    FakeSystem system;
    system.AddFolder("c:\\tools\\BackUP");
    ASSERT_TRUE(AppendJournal(system, "c:\\tools\\BackUP", Entry("e:\\a.exe", "c:\\s\\a-1")));
    ASSERT_TRUE(AppendJournal(system, "c:\\tools\\BackUP", Entry("e:\\b.exe", "")));
    EXPECT_EQ(system.Contents("c:\\tools\\BackUP\\journal.tsv"),
              kMark + kHeader + "2026-12-16 10:00:00\tscanner\te:\\a.exe\tc:\\s\\a-1\t7\tdeleted\t\t\t\r\n" +
                  "2026-12-16 10:00:00\tscanner\te:\\b.exe\t\t7\tdeleted\t\t\t\r\n");
    // AppendText is called once per entry.
    EXPECT_EQ(system.Calls(Op::AppendText), 2);
}

// Without the store folder the append reports failure and does not create the folder to make the
// write succeed.
TEST(Journal, AMissingStoreFolderFailsTheWriteAndNothingElse) {
    FakeSystem system;
    EXPECT_FALSE(AppendJournal(system, "c:\\tools\\BackUP", Entry("e:\\a.exe", "")));
    EXPECT_FALSE(system.Exists("c:\\tools\\BackUP"));
}

TEST(Journal, LocalTimeIsWrittenWithLeadingZeros) {
    // Widths are four digits for the year and two for every other field, filled with leading zeros
    // only.
    EXPECT_EQ(FormatLocalTime({2026, 1, 2, 3, 4, 5}), "2026-01-02 03:04:05");
    // Each field is padded to its width and no further: a short year, and
    // fields too long for their width shown whole.
    EXPECT_EQ(FormatLocalTime({7, 10, 31, 0, 0, 0}), "0007-10-31 00:00:00");
    // Month 123 and hour 100 are printed whole, and second 60 is not rejected, so the formatter
    // neither validates nor truncates.
    EXPECT_EQ(FormatLocalTime({12345, 123, 45, 100, 7, 60}), "12345-123-45 100:07:60");
    FakeSystem system;
    // With the clock at zero and an offset of -3600 seconds, LocalNow lands one hour before the
    // epoch, so year, month and day all roll back.
    system.now = 0;
    system.utcOffset = -3600;
    EXPECT_EQ(FormatLocalTime(system.LocalNow()), "1969-12-31 23:00:00");
    system.now = 951782400; // 2000-02-29, a leap day
    system.utcOffset = 0;
    EXPECT_EQ(FormatLocalTime(system.LocalNow()), "2000-02-29 00:00:00");
}

// Covers a path with spaces, a UNC copy path, a second operation name and a full payload of a
// 64-character digest, an answer and a group.
TEST(Journal, WrittenLinesParseBackToTheSameEntries) {
    const std::vector<JournalEntry> entries = {
        Entry("e:\\virus.exe", "c:\\tools\\BackUP\\LinkedFile\\virus.exe-1-1"),
        Entry("e:\\gone.exe", ""),
        Entry("C:\\Users\\A B\\Start Menu\\x.lnk", "\\\\server\\share\\BackUP\\Startup\\1-x.lnk1",
              "start-up cleanup"),
        {"t", "scanner", "e:\\w.exe", "c:\\s\\w", "3", "deleted", std::string(64, 'a'), "Not Known",
         "1700000000-4"},
    };
    // The header comes first as in a real file; ParseJournal gives no entry for it, so the result
    // must equal the entries exactly.
    std::string text = kHeader;
    for (const JournalEntry& e : entries) text += FormatJournalLine(e);
    EXPECT_EQ(ParseJournal(text), entries);
}

// A person may edit the journal: what cannot be read is skipped, the rest
// is still shown.
TEST(Journal, SkipsLinesItCannotReadAndKeepsTheRest) {
    // Six valid fields; every bad line in the list below fails exactly one check compared with it.
    const std::string good = "2026-12-16 10:00:00\tscanner\te:\\a.exe\tc:\\s\\a\t1\tdeleted";
    // Beyond the annotated lines: an empty line, a "\\?\" prefixed original, a control byte in a
    // path, the old header itself, and a line with an embedded NUL built with an explicit length
    // so the NUL survives.
    const std::vector<std::string> bad = {
        "",
        "2026-12-16 10:00:00\tscanner\te:\\a.exe\tc:\\s\\a\t1",            // five fields
        "2026-12-16 10:00:00\tscanner\te:\\a\tb.exe\tc:\\s\\a\t1\tdeleted", // a tab in a path
        "2026-12-16 10:00:00\tscanner\ta.exe\tc:\\s\\a\t1\tdeleted",        // no drive
        "2026-12-16 10:00:00\tscanner\t\\\\?\\e:\\a.exe\tc:\\s\\a\t1\tdeleted",
        "2026-12-16 10:00:00\tscanner\te:\\a.exe\ts\\a\t1\tdeleted",        // relative copy
        "2026-12-16 10:00:00\tscanner\te:\\a.exe\tc:\\s\\a\tbig\tdeleted",  // size not a number
        "2026-12-16 10:00:00\tscanner\te:\\a\x01.exe\tc:\\s\\a\t1\tdeleted",
        "\tscanner\te:\\a.exe\tc:\\s\\a\t1\tdeleted",                      // no time
        "time\toperation\toriginal\tcopy\tsize\toriginal afterwards",
        std::string("2026\0x", 6),
    };
    std::string text;
    // Bad lines end in a bare "\n" and good ones in "\r\n", so the parser must split on both line
    // ends.
    for (const std::string& line : bad) text += line + "\n" + good + "\r\n";
    // A final line without a line break is still taken.
    text += good; // the last line without its line break
    const auto entries = ParseJournal(text);
    // One good line follows each bad one, plus the final good line, so only skipping the bad lines
    // gives bad.size() + 1 entries.
    EXPECT_EQ(entries.size(), bad.size() + 1);
    for (const JournalEntry& e : entries) EXPECT_EQ(e.original, "e:\\a.exe");
}

// The journal of an earlier version has six fields a line, with or without
// the mark; the lines this one appends have nine. Both are read, and the
// three payload fields are held to their forms like the size.
TEST(Journal, ReadsTheSixFieldLinesOfEarlierVersionsAndTheNineFieldLinesOfThisOne) {
    // Upper-case hex; the cases expect Lowered(sha) back, so the parser stores the digest in lower
    // case.
    const std::string sha = "BA7816BF8F01CFEA414140DE5DAE2223B00361A396177A9CB410FF61F20015AD";
    const std::string six = "2026-12-16 10:00:00\tscanner\te:\\a.exe\tc:\\s\\a\t1\tdeleted";
    // taken says whether the line yields an entry; the three strings are the payload expected when
    // it does.
    struct Case {
        const char* what;
        std::string line;
        bool taken;
        std::string sha256{}, antivirus{}, group{};
    } cases[] = {
        {"six fields", six, true, "", "", ""},
        {"nine, all empty", six + "\t\t\t", true, "", "", ""},
        {"nine, a payload", six + "\t" + sha + "\tKnown Threat\t1700000000-3", true, Lowered(sha),
         "Known Threat", "1700000000-3"},
        {"nine, no answer", six + "\t" + Lowered(sha) + "\tNo Answer\t", true, Lowered(sha), "No Answer", ""},
        {"seven fields", six + "\t" + sha, false},
        {"eight fields", six + "\t" + sha + "\tNot Known", false},
        {"ten fields", six + "\t\t\t\t", false},
        {"digest too short", six + "\t" + sha.substr(1) + "\tNot Known\t", false},
        {"digest not hex", six + "\t" + std::string(64, 'g') + "\tNot Known\t", false},
        {"an answer of its own", six + "\t" + sha + "\tharmless\t", false},
        {"a group with a path", six + "\t\t\tc:\\x", false},
        {"a group too long", six + "\t\t\t" + std::string(41, '1'), false},
    };
    for (const Case& c : cases) {
        // Each line is read under the old unmarked header and under the marked new one; the
        // outcome must be the same for both.
        for (const std::string& header : {kOldHeader, kMark + kHeader}) {
            FakeSystem system;
            system.AddFile("c:\\j.tsv", header + c.line + "\r\n");
            std::string text;
            ASSERT_TRUE(ReadJournal(system, "c:\\j.tsv", text));
            const auto entries = ParseJournal(text);
            ASSERT_EQ(entries.size(), c.taken ? 1u : 0u) << c.what;
            if (!c.taken) continue;
            EXPECT_EQ(entries[0].copy, "c:\\s\\a") << c.what;
            EXPECT_EQ(entries[0].sha256, c.sha256) << c.what;
            EXPECT_EQ(entries[0].antivirus, c.antivirus) << c.what;
            EXPECT_EQ(entries[0].group, c.group) << c.what;
        }
    }
}

// An old journal with lines of this version appended: both kinds are rows
// of the restore page.
TEST(Journal, AnOldJournalWithNewLinesAppendedKeepsBoth) {
    FakeSystem system;
    ProgramState state;
    state.backupRoot = "c:\\tools\\BackUP";
    // An existing old journal: six-field header, no mark.
    system.AddFile(JournalPath(state.backupRoot),
                   kOldHeader + "2026-12-16 10:00:00\tscanner\te:\\old.exe\tc:\\s\\old\t1\tdeleted\r\n");
    BackupCopy copy{.copied = true, .name = "c:\\s\\new", .size = 2};
    // The new line carries all nine fields, so the file ends up mixing six-field and nine-field
    // lines.
    JournalCopy(system, state, BackupOperation::Scanner, "e:\\new.exe", copy, OriginalFate::Deleted,
                {.sha256 = std::string(64, 'c'), .antivirus = "No Answer", .group = "5-6"});
    const std::string text = system.Contents(JournalPath(state.backupRoot));
    EXPECT_EQ(text.find(kMark), std::string::npos) << "the mark is never added later";
    // find and rfind meeting at the same offset means "time" occurs once, so no second header was
    // appended.
    EXPECT_EQ(text.find("time"), text.rfind("time")) << "one header";
    std::string read;
    ASSERT_TRUE(ReadJournal(system, JournalPath(state.backupRoot), read));
    // Newest first, so the appended line is row 0 and the old line row 1, whose payload fields are
    // empty.
    const auto rows = RestorableCopies(ParseJournal(read));
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].original, "e:\\new.exe");
    EXPECT_EQ(rows[0].group, "5-6");
    EXPECT_EQ(rows[0].sha256, std::string(64, 'c'));
    EXPECT_EQ(rows[1].original, "e:\\old.exe");
    EXPECT_EQ(rows[1].group, "");
}

// 2.exe has no copy and the last move has no source to move from, so neither is a row. Restore
// lines are never rows, and a later restore does not remove the earlier row it undid. That leaves
// four rows: the attributes line, the move line, 3.exe and 1.exe, in reverse order.
TEST(Journal, RestorableCopiesAreTheCopiesNewestFirstWithoutRestoresOrFailures) {
    const std::vector<JournalEntry> entries = {
        Entry("e:\\1.exe", "c:\\s\\1"),
        Entry("e:\\2.exe", ""),
        Entry("e:\\3.exe", "c:\\s\\3"),
        Entry("e:\\1.exe", "c:\\s\\1", "restore"),
        {"t", "shortcut scanner", "e:\\ \\a", "e:\\a", "", "moved"},
        {"t", "shortcut scanner", "e:\\a", "", "", "attributes 00000022 -> 00000020"},
        {"t", "restore", "e:\\a", "e:\\ \\a", "", "moved"},
        {"t", "restore", "e:\\a", "", "", "attributes 00000020 -> 00000022"},
        {"t", "shortcut scanner", "e:\\ \\b", "", "", "moved"}, // nowhere to move from
    };
    const auto copies = RestorableCopies(entries);
    ASSERT_EQ(copies.size(), 4u);
    EXPECT_EQ(copies[0].fate, "attributes 00000022 -> 00000020");
    EXPECT_EQ(copies[1].fate, "moved");
    EXPECT_EQ(copies[2].original, "e:\\3.exe");
    EXPECT_EQ(copies[3].original, "e:\\1.exe");
}

// The unhiding's lines keep the six fields every reader takes, and their
// fates are ones no copy line ever has.
TEST(Journal, MoveAndAttributeLinesAreReadableAndNeverMistakenForCopies) {
    FakeSystem system;
    ProgramState state;
    state.backupRoot = "c:\\tools\\BackUP";
    system.AddFolder(state.backupRoot);
    // A move writes the old location as original and the new one as copy, with an empty size and
    // the fate "moved".
    JournalMove(system, state, BackupOperation::ShortcutScanner, "e:\\ \\thesis.docx", "e:\\thesis.docx");
    // An attributes change has an empty copy and size; its fate holds both values as eight
    // lowercase hex digits each.
    JournalAttributes(system, state, BackupOperation::ShortcutScanner, "e:\\ ", 0x16, 0x10);
    const std::string text = system.Contents(JournalPath(state.backupRoot));
    EXPECT_NE(text.find("\tshortcut scanner\te:\\ \\thesis.docx\te:\\thesis.docx\t\tmoved\t\t\t\r\n"),
              std::string::npos) << text;
    EXPECT_NE(text.find("\tshortcut scanner\te:\\ \t\t\tattributes 00000016 -> 00000010\t\t\t\r\n"),
              std::string::npos) << text;
    // Parsed as stored, mark and header included; only the two data lines become entries.
    const auto entries = ParseJournal(text);
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(KindOf(entries[0]), JournalKind::Move);
    EXPECT_EQ(KindOf(entries[1]), JournalKind::Attributes);
    std::uint32_t before = 0, after = 0;
    ASSERT_TRUE(ParseAttributesFate(entries[1].fate, before, after));
    EXPECT_EQ(before, 0x16u);
    EXPECT_EQ(after, 0x10u);

    // No fate a copy line can have is read as a move or an attributes line, so the two kinds never
    // swallow real copies.
    for (const OriginalFate fate : {OriginalFate::Deleted, OriginalFate::KeptCopyFailed,
                                    OriginalFate::KeptDeleteFailed, OriginalFate::KeptNoDelete,
                                    OriginalFate::KeptFolder, OriginalFate::Restored}) {
        JournalEntry copy = Entry("e:\\a.exe", "c:\\s\\a");
        copy.fate = std::string(FateName(fate));
        EXPECT_EQ(KindOf(copy), JournalKind::Copy) << copy.fate;
    }
    // Values are zero-padded to eight digits and written in lower case.
    EXPECT_EQ(AttributesFate(0xFFFFFFFFu, 0), "attributes ffffffff -> 00000000");
    // Reading accepts upper-case hex as well.
    EXPECT_TRUE(ParseAttributesFate("attributes FFFFFFFF -> 0000000a", before, after));
    EXPECT_EQ(before, 0xFFFFFFFFu);
    EXPECT_EQ(after, 0xAu);
    // An edited fate that is not exactly one is a copy line's.
    for (const char* fate : {"attributes", "attributes 16 -> 10", "attributes 00000016 -> 0000001",
                             "attributes 00000016 -> 000000100", "attributes 00000016 => 00000010",
                             "attributes 0000001g -> 00000010", " attributes 00000016 -> 00000010",
                             "Moved", "moved ", "attributes -0000016 -> 00000010"}) {
        JournalEntry e = Entry("e:\\a", "");
        e.fate = fate;
        EXPECT_EQ(KindOf(e), JournalKind::Copy) << fate;
    }
}

// The journal is UTF-8 with its mark; one written by the earlier program
// (no mark, the ANSI code page) is read too, its lines that are not UTF-8
// converted; lines of this program appended to it stay as written.
TEST(Journal, ReadsTheMarkedJournalAsUtf8AndAnOldOneFromTheCodePage) {
    // line holds a multibyte UTF-8 sequence in both paths. ansiLine holds the single code-page
    // byte that the old-journal cases expect ReadJournal to turn into that sequence.
    const std::string line = "t\tscanner\te:\\b\xE2\x80\x99.vbs\tc:\\s\\b\xE2\x80\x99.vbs\t7\tdeleted\r\n";
    const std::string ansiLine = "t\tscanner\te:\\b\x92.vbs\tc:\\s\\b\x92.vbs\t7\tdeleted\r\n";
    // Valid UTF-8 that must pass through unchanged, even inside an unmarked journal.
    const std::string cjkLine =
        "t\tscanner\te:\\\xE7\x97\x85\xF0\x9F\x98\x80.exe\tc:\\s\\x\t7\tdeleted\r\n";
    struct Case {
        const char* what;
        std::string file;
        std::string text; // as ReadJournal gives it
    };
    // In an unmarked file only lines that are not valid UTF-8 are converted, line by line. A
    // marked file loses its mark and keeps every other byte. A file holding only the mark reads as
    // empty text.
    const Case cases[] = {
        {"new", kMark + kHeader + line + cjkLine, kHeader + line + cjkLine},
        {"old", kHeader + ansiLine, kHeader + line},
        {"old with new lines appended", kHeader + ansiLine + cjkLine + ansiLine, kHeader + line + cjkLine + line},
        {"the mark alone", kMark, ""},
        // Bytes that are not UTF-8 in a marked journal stay there for the
        // parser, which makes each U+FFFD.
        {"new, edited", kMark + kHeader + ansiLine, kHeader + ansiLine},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Read whole, and in reads of 1 and 2 bytes that split the mark.
        for (const std::int64_t cap : {0, 1, 2}) {
            ShortReads system;
            system.cap = cap;
            system.AddFile("c:\\j.tsv", c.file);
            std::string text;
            ASSERT_TRUE(ReadJournal(system, "c:\\j.tsv", text));
            EXPECT_EQ(text, c.text);
        }
    }
    // Parsed directly, skipping ReadJournal, so no conversion happens; both lines are still taken,
    // each invalid byte replaced by the parser.
    const auto entries = ParseJournal(kHeader + ansiLine + "t\tscanner\te:\\\xFF\tc:\\s\\x\t1\tdeleted\r\n");
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].original, "e:\\b\xEF\xBF\xBD.vbs");
    EXPECT_EQ(entries[1].original, "e:\\\xEF\xBF\xBD");
}

// A missing file fails and also clears the output, which starts out "stale". A file opened
// exclusively elsewhere fails too, and reads normally once that handle is closed.
TEST(Journal, ReadsAMissingOrHeldJournalAsUnreadable) {
    FakeSystem system;
    std::string text = "stale";
    EXPECT_FALSE(ReadJournal(system, "c:\\tools\\BackUP\\journal.tsv", text));
    EXPECT_TRUE(text.empty());
    system.AddFile("c:\\tools\\BackUP\\journal.tsv", kHeader);
    const Handle held = system.OpenExclusive("c:\\tools\\BackUP\\journal.tsv");
    EXPECT_FALSE(ReadJournal(system, "c:\\tools\\BackUP\\journal.tsv", text));
    system.CloseFile(held);
    EXPECT_TRUE(ReadJournal(system, "c:\\tools\\BackUP\\journal.tsv", text));
    EXPECT_EQ(text, kHeader);
    // Neither the failed nor the successful reads leave a handle open.
    EXPECT_EQ(system.OpenHandleCount(), 0);
}

TEST(Journal, AJournalBeyondTheLimitIsReadFromItsLastWholeLines) {
    FakeSystem system;
    std::string text = kHeader;
    // Roughly 3000 formatted lines, well beyond the 100000-byte limit passed below.
    for (int i = 0; i < 3000; ++i)
        text += FormatJournalLine(Entry("e:\\" + std::to_string(i) + ".exe", "c:\\s\\x"));
    system.AddFile("c:\\j.tsv", text);
    std::string read;
    ASSERT_TRUE(ReadJournal(system, "c:\\j.tsv", read, 100000));
    EXPECT_LE(read.size(), 100000u);
    const auto entries = ParseJournal(read);
    ASSERT_FALSE(entries.empty());
    // Reading keeps the end of the file, so the newest line survives the cut.
    EXPECT_EQ(entries.back().original, "e:\\2999.exe");
    // The first line kept is whole.
    EXPECT_EQ(read.find(entries.front().time), 0u);
}

TEST(Journal, ALimitThatCutsAtALineStartKeepsThatLine) {
    FakeSystem system;
    // A 15-byte file of three 5-byte lines.
    system.AddFile("c:\\j.tsv", "aaaa\nbbbb\ncccc\n");
    std::string read;
    const struct {
        std::int64_t limit;
        std::string expected;
    } cases[] = {{5, "cccc\n"}, {10, "bbbb\ncccc\n"}, {7, "cccc\n"}, {15, "aaaa\nbbbb\ncccc\n"}};
    for (const auto& c : cases) {
        ASSERT_TRUE(ReadJournal(system, "c:\\j.tsv", read, c.limit));
        EXPECT_EQ(read, c.expected) << c.limit;
    }
}

TEST(Journal, AReadFailureInTheMiddleGivesNothingAndClosesTheFile) {
    FakeSystem system;
    system.AddFile("c:\\j.tsv", kHeader + std::string(200000, 'x'));
    std::string text;
    // Injects a ReadBytes failure while the 200000-byte file is still being read.
    system.Fail(Op::ReadBytes, 2);
    EXPECT_FALSE(ReadJournal(system, "c:\\j.tsv", text));
    // Bytes read before the failure are discarded rather than returned as a partial journal.
    EXPECT_TRUE(text.empty());
    EXPECT_EQ(system.OpenHandleCount(), 0);
}

} // namespace
} // namespace rs
