/*
 * Tests the command-line front end. ParseCommandLine turns arguments into a CommandLine or a
 * single-line error. FormatReport writes ReportRecords as CSV, JSON lines or plain text,
 * FindingCollector turns scanner output lines into those records, and ChooseReportFile picks an
 * output file that replaces nothing. The run tests pass a parsed command to RunCommandLineScan
 * over a FakeSystem, with a Console catching printed text and errors and a RecordedEvents catching
 * event ids. They then check the fake drives, the report read back by the test's own CSV reader,
 * and the exit code. Note that a search that only finds returns kExitFoundAllRemoved, and errors
 * inside the run return kExitBadArguments.
 */
#include "cli/command_line.h"
#include "cli/report.h"
#include "cli/scan_run.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "store/backup.h"
#include "fake_system.h"
#include "policy/policy.h"
#include "shell_link_builder.h"

namespace rs {
namespace {

using test::BuildShellLink;
using test::FakeSystem;
using test::Op;

// --- the argument parser ----------------------------------------------------

struct GoodForm {
    std::vector<std::string> arguments;
    // Built with designated initializers, so fields left out keep CommandLine's defaults.
    CommandLine expected;
};

// Flattens every field into one string: enums as integers, a zero letter as '-', the six flags as
// letters, then report kind and out file. This lets two CommandLine values be compared, and a
// mismatch print all fields at once.
std::string Describe(const CommandLine& c) {
    return std::to_string(static_cast<int>(c.kind)) + "/" + std::to_string(static_cast<int>(c.drives)) + "/" +
           std::string(1, c.letter ? c.letter : '-') + "/" + (c.autorun ? "a" : "") + (c.shortcut ? "s" : "") +
           (c.exe ? "e" : "") + (c.fix ? "f" : "") + (c.noBackup ? "n" : "") + (c.quiet ? "q" : "") + "/" +
           std::to_string(static_cast<int>(c.report)) + "/" + c.out;
}

TEST(CommandLineParser, ReadsEveryGoodForm) {
    // Switches and keywords match in any letter case. A drive letter is stored lower-case, and a
    // trailing backslash as in "z:\\" is accepted. "all" equals the default drive choice, switches
    // may come in any order, and the /out value is kept byte for byte.
    const GoodForm cases[] = {
        {{"/scan"}, {}},
        {{"/SCAN", "E:"}, {.drives = DriveChoice::One, .letter = 'e'}},
        {{"/scan", "z:\\"}, {.drives = DriveChoice::One, .letter = 'z'}},
        {{"/scan", "Removable"}, {.drives = DriveChoice::Removable}},
        {{"/scan", "all", "/autorun", "/Exe"}, {.autorun = true, .exe = true}},
        {{"/fix", "/scan", "e:", "/nobackup"},
         {.drives = DriveChoice::One, .letter = 'e', .fix = true, .noBackup = true}},
        {{"/scan", "/report", "CSV", "/out", "r.csv", "/quiet"},
         {.quiet = true, .report = ReportKind::Csv, .out = "r.csv"}},
        {{"/scan", "/shortcut", "/report", "json", "/out", "d:\\Berichte\\bericht \xC3\xBC.jsonl"},
         {.shortcut = true, .report = ReportKind::Json, .out = "d:\\Berichte\\bericht \xC3\xBC.jsonl"}},
        {{"/?"}, {.kind = CommandKind::Usage}},
        {{"/register-events"}, {.kind = CommandKind::RegisterEvents}},
        {{"/UNREGISTER-EVENTS"}, {.kind = CommandKind::UnregisterEvents}},
    };
    for (const GoodForm& c : cases) {
        const ParsedCommandLine parsed = ParseCommandLine(c.arguments);
        ASSERT_TRUE(parsed.command.has_value()) << c.arguments[0] << ": " << parsed.error;
        EXPECT_EQ(Describe(*parsed.command), Describe(c.expected)) << c.arguments.size() << " " << c.arguments[0];
    }
}

TEST(CommandLineParser, RefusesEachBadFormWithOneLineThatNamesIt) {
    // 32768 bytes, one over the 32767 limit named in the error.
    const std::string huge(32 * 1024, 'x');
    // A drive takes exactly one letter and a colon; a: and b:, a bare "e" and "e:\\x" are refused.
    // A switch directly after /out counts as a missing name. A repeated switch is caught in any
    // case. /? and /register-events must stand alone, and without /scan there is nothing to do. A
    // switch echoed back has CR and LF shown as '?' and is cut to 40 characters plus "...".
    const struct {
        std::vector<std::string> arguments;
        std::string error;
    } cases[] = {
        {{"/scan", "/fast"}, "Unknown switch \"/fast\"; Rootsentry /? lists the arguments."},
        {{"/scan", "ef:"}, "\"ef:\" is not a drive: give one letter and a colon, such as e:."},
        {{"/scan", "1:"}, "\"1:\" is not a drive: give one letter and a colon, such as e:."},
        {{"/scan", "a:"}, "Drives a: and b: are never scanned."},
        {{"/scan", "e"}, "Unknown argument \"e\"; Rootsentry /? lists the arguments."},
        {{"/scan", "e:\\x"}, "Unknown argument \"e:\\x\"; Rootsentry /? lists the arguments."},
        {{"/scan", "e:", "f:"}, "Only one drive may be given; \"f:\" is one more."},
        {{"/scan", "/out"}, "\"/out\" needs a file name."},
        {{"/scan", "/out", "/quiet"}, "\"/out\" needs a file name."},
        {{"/scan", "/out", ""}, "\"/out\" needs a file name."},
        {{"/scan", "/report"}, "\"/report\" needs csv or json."},
        {{"/scan", "/report", "xml"}, "Unknown report kind \"xml\": /report takes csv or json."},
        {{"/scan", "/fix", "/FIX"}, "\"/fix\" is given twice."},
        {{"/scan", "/out", "a", "/out", "b"}, "\"/out\" is given twice."},
        {{"/scan", "/?"}, "\"/scan\" and \"/?\" cannot be combined."},
        {{"/register-events", "/quiet"}, "\"/register-events\" takes no other argument."},
        {{"/?", "e:"}, "\"/?\" takes no other argument."},
        {{"/fix"}, "Nothing to do: give /scan, /register-events, /unregister-events or /?."},
        {{"/scan", huge}, "An argument is longer than 32767 bytes."},
        {{"/scan", "/out", huge}, "An argument is longer than 32767 bytes."},
        {{"/scan", "/bad\r\nInjected"}, "Unknown switch \"/bad??Injected\"; Rootsentry /? lists the arguments."},
        {{"/scan", "/" + std::string(60, 'y')},
         "Unknown switch \"/" + std::string(39, 'y') + "...\"; Rootsentry /? lists the arguments."},
    };
    for (const auto& c : cases) {
        const ParsedCommandLine parsed = ParseCommandLine(c.arguments);
        EXPECT_FALSE(parsed.command.has_value()) << c.error;
        EXPECT_EQ(parsed.error, c.error);
        // Every error must stay on one line, even when the argument held line breaks.
        EXPECT_EQ(parsed.error.find('\n'), std::string::npos);
    }
}

TEST(CommandLineParser, UsageNamesEverySwitch) {
    const std::string usage = UsageText();
    // Only checks that each switch appears in the usage text, not what is said about it.
    for (const char* name : {"/scan", "/autorun", "/shortcut", "/exe", "/fix", "/nobackup", "/report", "/out",
                             "/quiet", "/register-events", "/unregister-events", "/?"})
        EXPECT_NE(usage.find(name), std::string::npos) << name;
}

// --- the report ----------------------------------------------------------------

// Fields of RFC 4180 CSV text, read back: the test's own reader.
std::vector<std::vector<std::string>> ReadCsv(const std::string& text) {
    // Starts with one row holding one empty field. A doubled quote inside quotes adds one quote,
    // and a comma starts a new field. CRLF starts a new row only outside quotes, so line breaks
    // inside a quoted field stay in its text.
    std::vector<std::vector<std::string>> rows(1, std::vector<std::string>(1));
    bool quoted = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (quoted) {
            if (c == '"' && i + 1 < text.size() && text[i + 1] == '"') rows.back().back() += '"', ++i;
            else if (c == '"') quoted = false;
            else rows.back().back() += c;
        } else if (c == '"') {
            quoted = true;
        } else if (c == ',') {
            rows.back().emplace_back();
        } else if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
            ++i;
            rows.emplace_back(1);
        } else {
            rows.back().back() += c;
        }
    }
    // A closing CRLF leaves a trailing row with one empty field; it is dropped so that text ending
    // in CRLF gives no extra row.
    if (rows.back().size() == 1 && rows.back()[0].empty()) rows.pop_back();
    return rows;
}

// The first record packs a comma and non-ASCII bytes into the path, and quotes plus a CRLF into
// the command. The second has an empty command and copy, and the Held action.
const std::vector<ReportRecord> kAwkwardRecords = {
    {"e:", FindingKind::Shortcut, "e:\\Fotos, \xC3\xA9t\xC3\xA9 \xE2\x80\x94 \xE5\x86\x99\xE7\x9C\x9F.lnk",
     "cmd /c \"start x.vbs\"\r\nline two", FindingAction::Deleted,
     "c:\\tools\\BackUP\\LinkedFile\\x-1700000000-1"},
    {"e:", FindingKind::Autorun, "e:\\Autorun.inf", "", FindingAction::Held, ""},
};

TEST(Report, CsvQuotesCommasQuotesAndLineBreaksAndReadsBackExactly) {
    const std::string csv = FormatReport(ReportKind::Csv, kAwkwardRecords);
    const auto rows = ReadCsv(csv);
    // Three rows: the header of six names, then one per record, each read back exactly as given.
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0], (std::vector<std::string>{"drive", "kind", "path", "starts", "action", "copy"}));
    for (std::size_t i = 0; i < kAwkwardRecords.size(); ++i) {
        const ReportRecord& r = kAwkwardRecords[i];
        EXPECT_EQ(rows[i + 1], (std::vector<std::string>{r.drive, std::string(KindName(r.kind)), r.path, r.starts,
                                                         std::string(ActionName(r.action)), r.copy}));
    }
    EXPECT_EQ(csv.substr(csv.size() - 2), "\r\n");
}

TEST(Report, JsonLinesEscapeQuotesBackslashesAndControlsAndKeepUtf8) {
    const std::string json = FormatReport(ReportKind::Json, kAwkwardRecords);
    // One object per record, each ending in "\n", with fixed key order. Quotes and backslashes are
    // escaped, CR and LF become \r and \n, non-ASCII bytes pass through as they are, and Held
    // prints as "kept: held open".
    EXPECT_EQ(json,
              "{\"drive\":\"e:\",\"kind\":\"shortcut\",\"path\":\"e:\\\\Fotos, \xC3\xA9t\xC3\xA9 \xE2\x80\x94 "
              "\xE5\x86\x99\xE7\x9C\x9F.lnk\",\"starts\":\"cmd /c \\\"start x.vbs\\\"\\r\\nline two\","
              "\"action\":\"deleted\",\"copy\":\"c:\\\\tools\\\\BackUP\\\\LinkedFile\\\\x-1700000000-1\"}\n"
              "{\"drive\":\"e:\",\"kind\":\"autorun\",\"path\":\"e:\\\\Autorun.inf\",\"starts\":\"\","
              "\"action\":\"kept: held open\",\"copy\":\"\"}\n");
    EXPECT_EQ(JsonString(std::string("a\x01\x7F", 3)), "\"a\\u0001\\u007f\"");
    // A lone surrogate of a Windows name becomes an escape, never invalid UTF-8.
    EXPECT_EQ(JsonString("x\xED\xA0\x80y"), "\"x\\ud800y\"");
}

TEST(Report, PlainLinesKeepOneRecordPerLine) {
    const std::string text = FormatReport(ReportKind::Text, kAwkwardRecords);
    // The CRLF inside the first record's command must not split it: two records give exactly two
    // line ends.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 2);
}

TEST(Report, CollectorMapsTheScannersLinesToRecords) {
    std::vector<ReportRecord> records;
    // Both collectors append to the same records vector. A fixing line about a path already
    // recorded updates that record instead of adding one, so 12 lines yield 6 records. Paths match
    // regardless of case: E:\AUTORUN.INF updates e:\Autorun.inf, which keeps its first spelling.
    // Trailing parts such as "- File Size" are cut from the path, and "Total" lines add nothing. A
    // "Link Not Followed" on an unseen path adds an Item record.
    FindingCollector search(records, "e:", 0);
    for (const char* line : {"Linked File Found : e:\\virus.exe", "Autorun.inf File Founded : e:\\Autorun.inf",
                             "Executive File Found : e:\\Photos.exe  - File Size : 292 KB .",
                             "Shortcut Worm Found : e:\\a.lnk  - Starts : cmd /c x.vbs", "Payload Found : e:\\x.vbs",
                             "Total Autorun.inf File : 1"})
        search.Add(line);
    FindingCollector fixing(records, "e:", 0);
    for (const char* line :
         {"BackUp Created : e:\\virus.exe  - Saved : c:\\s\\LinkedFile\\virus.exe-1-1", "File Deleted : e:\\virus.exe",
          "BackUp Failed, File Kept : E:\\AUTORUN.INF", "System File Kept : e:\\Photos.exe",
          "Shortcut Worm Found : e:\\a.lnk  - Starts : cmd /c x.vbs", "Link Not Followed : e:\\x.vbs",
          "Link Not Followed : e:\\Photos"})
        fixing.Add(line);
    ASSERT_EQ(records.size(), 6u);
    const struct {
        FindingKind kind;
        const char* path;
        const char* starts;
        FindingAction action;
        const char* copy;
    } expected[] = {
        {FindingKind::LinkedFile, "e:\\virus.exe", "", FindingAction::Deleted, "c:\\s\\LinkedFile\\virus.exe-1-1"},
        {FindingKind::Autorun, "e:\\Autorun.inf", "e:\\virus.exe", FindingAction::CopyFailed, ""},
        {FindingKind::Executable, "e:\\Photos.exe", "", FindingAction::SystemFileKept, ""},
        {FindingKind::Shortcut, "e:\\a.lnk", "cmd /c x.vbs", FindingAction::Found, ""},
        {FindingKind::Payload, "e:\\x.vbs", "", FindingAction::LinkNotFollowed, ""},
        {FindingKind::Item, "e:\\Photos", "", FindingAction::LinkNotFollowed, ""},
    };
    for (std::size_t i = 0; i < records.size(); ++i) {
        EXPECT_EQ(records[i].drive, "e:");
        EXPECT_EQ(records[i].kind, expected[i].kind) << i;
        EXPECT_EQ(records[i].path, expected[i].path) << i;
        EXPECT_EQ(records[i].starts, expected[i].starts) << i;
        EXPECT_EQ(records[i].action, expected[i].action) << i;
        EXPECT_EQ(records[i].copy, expected[i].copy) << i;
    }
}

// A taken name gets " (n)" before its extension, starting at 2; with r.csv and r (2).csv taken, r
// (3).csv is chosen. A relative name is resolved against the current folder. A folder at the name
// counts as taken, and a name without an extension gets the mark at its end.
TEST(ReportFile, NeverReplacesAFileAndRefusesMissingFoldersAndDevices) {
    FakeSystem system;
    system.AddFolder("c:\\reports");
    EXPECT_EQ(ChooseReportFile(system, "c:\\reports\\r.csv").path, "c:\\reports\\r.csv");
    system.AddFile("c:\\reports\\r.csv", "old");
    system.AddFile("c:\\reports\\r (2).csv", "older");
    EXPECT_EQ(ChooseReportFile(system, "c:\\reports\\r.csv").path, "c:\\reports\\r (3).csv");
    system.SetCurrentDir("c:\\reports");
    EXPECT_EQ(ChooseReportFile(system, "r.csv").path, "c:\\reports\\r (3).csv");
    system.AddFolder("c:\\reports\\plain");
    EXPECT_EQ(ChooseReportFile(system, "c:\\reports\\plain").path, "c:\\reports\\plain (2)");

    for (const char* bad : {"c:\\missing\\r.csv", "nul", "c:\\reports\\CON.csv", "com1", "LPT9.txt", "\\\\.\\pipe\\x"}) {
        const ReportFile file = ChooseReportFile(system, bad);
        EXPECT_TRUE(file.path.empty()) << bad;
        EXPECT_FALSE(file.error.empty()) << bad;
    }
    // The error names the folder with a trailing backslash.
    EXPECT_EQ(ChooseReportFile(system, "c:\\missing\\r.csv").error,
              "The folder of the report, c:\\missing\\, does not exist.");
}

// --- the run -------------------------------------------------------------------

struct Console : ReportSink {
    // Output is kept as one joined string, while errors are kept one entry per call.
    void Print(std::string_view text) override { printed += text; }
    void PrintError(std::string_view line) override { errors.emplace_back(line); }
    std::string printed;
    std::vector<std::string> errors;
};

struct RecordedEvents : EventLog {
    // Keeps each event's id and strings in write order for later checks.
    void Write(std::uint32_t id, const std::vector<std::string>& strings) override {
        events.push_back({id, strings});
    }
    std::vector<std::pair<std::uint32_t, std::vector<std::string>>> events;
};

const std::string kInf = "[autorun]\r\nopen=Virus.exe\r\n";
// Hidden, system and read-only together, the attributes Infect gives its planted files.
constexpr std::uint32_t kWorm = kAttrHidden | kAttrSystem | kAttrReadOnly;

// A machine with the fixed drive g: and the removable drive e:, and a run
// of the command line over it as a tray instance would see it beside.
class CommandLineScan : public ::testing::Test {
protected:
    CommandLineScan() {
        system.AddDrive('e', kDriveRemovable);
        system.AddDrive('g', kDriveFixed);
        system.AddFile("g:\\data\\keep.txt", "mine");
    }
    // Plants Autorun.inf and virus.exe in the drive root; the inf's open= line names virus.exe.
    void Infect(char letter) {
        const std::string root{letter, ':', '\\'};
        system.AddFile(root + "Autorun.inf", kInf, kWorm);
        system.AddFile(root + "virus.exe", "MZ worm", kWorm);
    }
    // State, console and log are shared by every Run in one test, so printed text builds up unless
    // it is cleared.
    int Run(std::vector<std::string> arguments) {
        const ParsedCommandLine parsed = ParseCommandLine(arguments);
        EXPECT_TRUE(parsed.command.has_value()) << parsed.error;
        return RunCommandLineScan(system, state, *parsed.command, console, &log);
    }
    // Skips the header row. The columns are 0 drive, 1 kind, 2 path, 3 starts, 4 action and 5
    // copy.
    std::vector<std::string> CsvColumn(std::size_t column) {
        std::vector<std::string> values;
        const auto rows = ReadCsv(console.printed);
        for (std::size_t i = 1; i < rows.size(); ++i) values.push_back(rows[i][column]);
        return values;
    }

    FakeSystem system;
    ProgramState state;
    Console console;
    RecordedEvents log;
};

TEST_F(CommandLineScan, CleanMachineGivesZeroAndAHeaderOnly) {
    EXPECT_EQ(Run({"/scan", "all", "/report", "csv"}), kExitNothingFound);
    EXPECT_EQ(console.printed, "drive,kind,path,starts,action,copy\r\n");
    EXPECT_TRUE(console.errors.empty());
}

// A search alone leaves the tree and the attributes as they were, and creates no store. The
// executable comes before the inf, whose starts column names the file it opens.
TEST_F(CommandLineScan, SearchOnlyFindsGivesOneAndChangesNothing) {
    Infect('e');
    const auto before = system.Tree("e:\\");
    EXPECT_EQ(Run({"/scan", "e:", "/report", "csv"}), kExitFoundAllRemoved);
    EXPECT_EQ(system.Tree("e:\\"), before);
    EXPECT_EQ(system.AttributesOf("e:\\virus.exe"), kWorm);
    EXPECT_EQ(CsvColumn(2), (std::vector<std::string>{"e:\\virus.exe", "e:\\Autorun.inf"}));
    EXPECT_EQ(CsvColumn(4), (std::vector<std::string>{"found", "found"}));
    EXPECT_EQ(CsvColumn(3)[1], "e:\\virus.exe");
    EXPECT_FALSE(system.Exists("c:\\tools\\BackUP")); // no store made for a search
}

TEST_F(CommandLineScan, FixRemovesThroughTheStoreWithoutAnyQuestionOrMessage) {
    Infect('e');
    // Any question would be answered Cancel, so the removals prove that none was asked.
    system.defaultAnswer = false; // a question shown would be answered Cancel
    EXPECT_EQ(Run({"/scan", "e:", "/fix", "/report", "csv"}), kExitFoundAllRemoved);
    EXPECT_FALSE(system.Exists("e:\\Autorun.inf"));
    EXPECT_FALSE(system.Exists("e:\\virus.exe"));
    EXPECT_TRUE(system.questions.empty());
    EXPECT_TRUE(system.messages.empty());
    EXPECT_EQ(CsvColumn(4), (std::vector<std::string>{"deleted", "deleted"}));
    const auto copies = CsvColumn(5);
    ASSERT_EQ(copies.size(), 2u);
    EXPECT_EQ(system.Contents(copies[0]), "MZ worm");
    EXPECT_EQ(system.Contents(copies[1]), kInf);
    // The journal the restore page reads lists both copies.
    const std::string journal = system.Contents("c:\\tools\\BackUP\\journal.tsv");
    EXPECT_NE(journal.find("e:\\virus.exe"), std::string::npos);
    EXPECT_NE(journal.find("e:\\Autorun.inf"), std::string::npos);
    // And the events: a copy and a removal each, then the run's end.
    std::vector<std::uint32_t> ids;
    for (const auto& event : log.events) ids.push_back(event.first);
    // Each file gives a BackupCreated and then a FileDeleted event, and CommandLineScan comes
    // last. The removal's string is the original path, and the copy event's second string is the
    // copy's name.
    EXPECT_EQ(ids, (std::vector<std::uint32_t>{kEventBackupCreated, kEventFileDeleted, kEventBackupCreated,
                                               kEventFileDeleted, kEventCommandLineScan}));
    EXPECT_EQ(log.events[1].second, std::vector<std::string>{"e:\\virus.exe"});
    EXPECT_EQ(log.events[0].second[1], copies[0]);
    EXPECT_EQ(log.events.back().second, (std::vector<std::string>{"e:", "1", "2", "0"}));
}

TEST_F(CommandLineScan, NoBackupRemovesWithoutCopies) {
    Infect('e');
    EXPECT_EQ(Run({"/scan", "e:", "/fix", "/nobackup", "/report", "csv"}), kExitFoundAllRemoved);
    EXPECT_FALSE(system.Exists("e:\\virus.exe"));
    // With /nobackup the copy column is empty for both files.
    EXPECT_EQ(CsvColumn(5), (std::vector<std::string>{"", ""}));
}

TEST_F(CommandLineScan, AFailedCopyKeepsTheFileAndGivesTwo) {
    Infect('e');
    system.Fail(Op::CopyFileNew);
    // Copies always fail, so neither file may be deleted, and a kept finding gives
    // kExitFoundSomethingKept.
    EXPECT_EQ(Run({"/scan", "e:", "/fix", "/report", "csv"}), kExitFoundSomethingKept);
    EXPECT_TRUE(system.Exists("e:\\virus.exe"));
    EXPECT_TRUE(system.Exists("e:\\Autorun.inf"));
    EXPECT_EQ(CsvColumn(4), (std::vector<std::string>{"kept: copy failed", "kept: copy failed"}));
}

TEST_F(CommandLineScan, ALinkIntoAnotherDriveIsNotFollowedAndGivesTwo) {
    system.AddFile("e:\\Autorun.inf", kInf, kWorm);
    system.AddFile("g:\\data\\virus.exe", "the user's own program");
    // virus.exe on e: is a link to the user's file on g:. It is left unfollowed, the target stays
    // intact, and only the inf goes.
    system.AddLink("e:\\virus.exe", "g:\\data\\virus.exe");
    EXPECT_EQ(Run({"/scan", "e:", "/fix", "/autorun", "/report", "csv"}), kExitFoundSomethingKept);
    EXPECT_EQ(system.Contents("g:\\data\\virus.exe"), "the user's own program");
    EXPECT_FALSE(system.Exists("e:\\Autorun.inf"));
    EXPECT_EQ(CsvColumn(4), (std::vector<std::string>{"kept: link not followed", "deleted"}));
}

TEST_F(CommandLineScan, AFileATrayInstanceHoldsIsReportedHeld) {
    // The other instance's lock: the file made empty and held with no sharing.
    const Handle held = system.CreateAndHold("e:\\Autorun.inf");
    ASSERT_NE(held, kNoHandle);
    EXPECT_EQ(Run({"/scan", "e:", "/fix", "/autorun", "/report", "csv"}), kExitFoundSomethingKept);
    EXPECT_TRUE(system.Exists("e:\\Autorun.inf"));
    EXPECT_EQ(CsvColumn(2), std::vector<std::string>{"e:\\Autorun.inf"});
    EXPECT_EQ(CsvColumn(4), std::vector<std::string>{"kept: held open"});
    system.CloseFile(held);
}

TEST_F(CommandLineScan, TheDriveChoiceLimitsEveryScanner) {
    Infect('e');
    Infect('g');
    // "removable" limits every scanner to e:. A fix of g: then leaves e: untouched, and an absent
    // h: finds nothing.
    EXPECT_EQ(Run({"/scan", "removable", "/report", "csv"}), kExitFoundAllRemoved);
    for (const std::string& drive : CsvColumn(0)) EXPECT_EQ(drive, "e:");
    console.printed.clear();
    EXPECT_EQ(Run({"/scan", "g:", "/fix", "/report", "csv"}), kExitFoundAllRemoved);
    for (const std::string& drive : CsvColumn(0)) EXPECT_EQ(drive, "g:");
    EXPECT_TRUE(system.Exists("e:\\Autorun.inf"));
    EXPECT_FALSE(system.Exists("g:\\Autorun.inf"));
    console.printed.clear();
    EXPECT_EQ(Run({"/scan", "h:", "/report", "csv"}), kExitNothingFound);
}

TEST_F(CommandLineScan, ShortcutAndExecutableFindingsCarryTheirKindAndCommand) {
    // A hidden system folder beside a .lnk of the same name that runs cmd, a hidden payload
    // script, and a hidden folder Music beside Music.exe. The shortcut's starts column joins the
    // target path and its arguments with one space.
    system.AddFile("e:\\Fotos, \xC3\xA9t\xC3\xA9\\a.jpg", "jpg");
    system.AddFolder("e:\\Fotos, \xC3\xA9t\xC3\xA9", kAttrHidden | kAttrSystem);
    system.AddFile("e:\\x.vbs", "payload", kAttrHidden | kAttrSystem);
    system.AddFile("e:\\Fotos, \xC3\xA9t\xC3\xA9.lnk",
                   BuildShellLink({.localPath = "C:\\Windows\\System32\\cmd.exe",
                                   .arguments = "/c start x.vbs&start explorer \"Fotos, \xC3\xA9t\xC3\xA9\"",
                                   .unicode = true}));
    system.AddFile("e:\\Music\\song.mp3", "mp3");
    system.AddFolder("e:\\Music", kAttrHidden);
    system.AddFile("e:\\Music.exe", "MZ", kAttrHidden);
    EXPECT_EQ(Run({"/scan", "e:", "/fix", "/report", "json"}), kExitFoundAllRemoved);
    EXPECT_FALSE(system.Exists("e:\\Fotos, \xC3\xA9t\xC3\xA9.lnk"));
    EXPECT_FALSE(system.Exists("e:\\x.vbs"));
    EXPECT_FALSE(system.Exists("e:\\Music.exe"));
    EXPECT_NE(console.printed.find("{\"drive\":\"e:\",\"kind\":\"shortcut\",\"path\":\"e:\\\\Fotos, "
                                   "\xC3\xA9t\xC3\xA9.lnk\",\"starts\":\"C:\\\\Windows\\\\System32\\\\cmd.exe /c start "
                                   "x.vbs&start explorer \\\"Fotos, \xC3\xA9t\xC3\xA9\\\"\",\"action\":\"deleted\""),
              std::string::npos)
        << console.printed;
    EXPECT_NE(console.printed.find("\"kind\":\"payload\",\"path\":\"e:\\\\x.vbs\""), std::string::npos);
    EXPECT_NE(console.printed.find("\"kind\":\"exe\",\"path\":\"e:\\\\Music.exe\""), std::string::npos);
}

TEST_F(CommandLineScan, OutWritesANewFileBesideAnExistingOne) {
    Infect('e');
    system.AddFolder("c:\\reports");
    system.AddFile("c:\\reports\\r.csv", "yesterday");
    // The existing r.csv is kept, the report goes to r (2).csv, and only one line naming it is
    // printed.
    EXPECT_EQ(Run({"/scan", "e:", "/report", "csv", "/out", "c:\\reports\\r.csv"}), kExitFoundAllRemoved);
    EXPECT_EQ(system.Contents("c:\\reports\\r.csv"), "yesterday");
    EXPECT_TRUE(system.Contents("c:\\reports\\r (2).csv").starts_with("drive,kind,path,starts,action,copy\r\n"));
    EXPECT_EQ(console.printed, "Report written to c:\\reports\\r (2).csv.\r\n");
}

TEST_F(CommandLineScan, BadReportTargetsAndAForbiddenFixGiveThreeAndTouchNothing) {
    Infect('e');
    const auto before = system.Tree("e:\\");
    // Each bad target, and the fix turned off through the machine policy value, is refused before
    // any scanning. So three errors are printed and e: stays as it was.
    EXPECT_EQ(Run({"/scan", "e:", "/fix", "/out", "c:\\missing\\r.csv"}), kExitBadArguments);
    EXPECT_EQ(Run({"/scan", "e:", "/fix", "/out", "NUL"}), kExitBadArguments);
    system.SetRegDword(RegRoot::LocalMachine, kPolicyKeyPath, "DisableCommandLineFix", 1);
    EXPECT_EQ(Run({"/scan", "e:", "/fix"}), kExitBadArguments);
    EXPECT_EQ(console.errors.size(), 3u);
    EXPECT_EQ(console.errors.back(), "/fix is turned off by your administrator.");
    EXPECT_EQ(system.Tree("e:\\"), before);
    // Searching stays allowed.
    EXPECT_EQ(Run({"/scan", "e:", "/quiet"}), kExitFoundAllRemoved);
    EXPECT_EQ(console.printed, "");
}

TEST_F(CommandLineScan, AnErrorInsideTheRunGivesThree) {
    Infect('e');
    system.AddFolder("c:\\reports");
    // A failed report write inside the run also gives kExitBadArguments, with an error naming the
    // path.
    system.Fail(Op::WriteWholeFile);
    EXPECT_EQ(Run({"/scan", "e:", "/out", "c:\\reports\\r.csv"}), kExitBadArguments);
    EXPECT_EQ(console.errors, std::vector<std::string>{"The report could not be written to c:\\reports\\r.csv."});
}

TEST_F(CommandLineScan, AnErrorNamingAHugePathIsOneShortLine) {
    Infect('e');
    // A folder name of 200 characters, deep enough for a path of 30 000.
    std::string folder = "c:";
    while (folder.size() < 30000) folder += "\\" + std::string(200, 'x');
    system.AddFolder(folder);
    system.Fail(Op::WriteWholeFile);
    EXPECT_EQ(Run({"/scan", "e:", "/out", folder + "\\\xE7\x97\x85.csv"}), kExitBadArguments);
    ASSERT_EQ(console.errors.size(), 1u);
    const std::string& line = console.errors[0];
    // The error line shortens the path to under 300 bytes. It keeps the start and the complete
    // final name with "..." in between.
    EXPECT_LT(line.size(), 300u);
    EXPECT_TRUE(line.starts_with("The report could not be written to c:\\xxx")) << line;
    EXPECT_TRUE(line.ends_with("\\\xE7\x97\x85.csv.")) << line;
    EXPECT_NE(line.find("..."), std::string::npos);
}

} // namespace
} // namespace rs
