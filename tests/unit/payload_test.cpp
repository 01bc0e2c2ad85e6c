// The payloads the scanners take out: read once for their digest and the
// antivirus's answer, shown in their line and journaled; and the same worm
// on the stick and on this PC, one finding that goes and comes back
// together.
#include "store/payload.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app/autorun_scan.h"
#include "app/pc_copies.h"
#include "autorun/scanner.h"
#include "core/sha256.h"
#include "fake_system.h"
#include "shell_link_builder.h"
#include "shortcut/shortcut_scanner.h"
#include "store/backup.h"
#include "store/journal.h"
#include "store/restore.h"

namespace rs {
namespace {

using test::BuildShellLink;
using test::FakeSystem;

// Collects each event line in order, so the tests can compare the whole sequence or one line by
// its index.
struct Lines : EventList {
    void Add(const std::string& line) override { lines.push_back(line); }
    std::vector<std::string> lines;
};

// kWormSha is the digest of these bytes; the expected event lines and journal entries compare
// against it.
const std::string kWorm = "MZ the worm's own bytes";
const std::string kWormSha = Sha256Hex(kWorm);
const std::string kRunKey = "Software\\Microsoft\\Windows\\CurrentVersion\\Run";
const std::string kAppData = "c:\\Users\\me\\AppData\\Roaming";
const Path kPcCopy = kAppData + "\\svchost32.exe";

// Builds the words a payload's line ends with: the antivirus answer, then the SHA-256 part only
// when sha is not empty. Words("No Answer", "") gives "  - Antivirus : No Answer" alone.
std::string Words(const char* answer, const std::string& sha = kWormSha) {
    return std::string("  - Antivirus : ") + answer + (sha.empty() ? "" : "  - SHA-256 : " + sha);
}

// Drive e: with an Autorun.inf naming the worm, and the store.
class Payloads : public ::testing::Test {
protected:
    // The backup tree must exist before a scan backs anything up; APPDATA is set so %AppData% in a
    // Run value expands to kAppData.
    Payloads() {
        state.programPath = system.ProgramPath();
        state.backupRoot = BackupRootFor(state.programPath);
        CreateBackupTree(system, state.backupRoot);
        system.AddDrive('e', kDriveRemovable);
        system.AddFile("e:\\Autorun.inf", "[autorun]\r\nopen=Virus.exe\r\n", kAttrHidden);
        system.AddFile("e:\\Virus.exe", kWorm, kAttrHidden);
        system.SetEnvironment("APPDATA", kAppData);
    }
    void Scan(bool onlySearch, bool backup = true) {
        // Protect is off, and the backup flag is passed for both of the last two flags.
        ScanAutorunFiles(system, state, false, onlySearch, true, true, backup, backup, &events);
    }
    // Reads and parses the journal again at each call, so it reflects every write up to that
    // point.
    std::vector<JournalEntry> Journal() {
        std::string text;
        ReadJournal(system, JournalPath(state.backupRoot), text);
        return ParseJournal(text);
    }
    const JournalEntry* JournalOf(const Path& original) {
        // The parsed entries are kept in journal_ so the returned pointer stays valid until the
        // next call; nullptr means no entry has that original path, and the callers below
        // dereference it unchecked.
        journal_ = Journal();
        for (const JournalEntry& e : journal_)
            if (e.original == original) return &e;
        return nullptr;
    }
    // The worm's copy on this PC, started by a Run value.
    void InfectThisPc(const std::string& contents = kWorm) {
        system.AddFile(kPcCopy, contents, kAttrHidden);
        // A REG_EXPAND_SZ value with an explicit trailing NUL, a quoted path and an argument, so
        // FilesOfCommand must drop the quotes and the -s.
        system.SetRegValue(RegRoot::CurrentUser, kRunKey, "svchost", kRegExpandSz,
                           std::string("\"%AppData%\\svchost32.exe\" -s") + '\0');
    }

    FakeSystem system;
    ProgramState state;
    Lines events;
    std::vector<JournalEntry> journal_;
};

// Each answer of the scanning interface, and its failures, give their words;
// the program's own rules decide the same in every case.
TEST(AntivirusAnswer, IsShownAndJournaledAndChangesNothing) {
    // Each scripted result with the words it must give; the three kinds of failure and an absent
    // antivirus all read "No Answer".
    const struct {
        const char* script;
        AntivirusResult result;
        const char* answer;
    } cases[] = {
        {"known", AntivirusResult::Detected, "Known Threat"},
        {"not known", AntivirusResult::NotDetected, "Not Known"},
        {"fails", AntivirusResult::Failed, "No Answer"},
        {"hangs", AntivirusResult::TimedOut, "No Answer"},
        {"none installed", AntivirusResult::Absent, "No Answer"},
    };
    // Each case runs in both modes on a new system and state, so neither the journal nor the
    // recorded scans carry over from one run to the next.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.script);
        for (const bool onlySearch : {true, false}) {
            FakeSystem system;
            ProgramState state;
            state.programPath = system.ProgramPath();
            state.backupRoot = BackupRootFor(state.programPath);
            CreateBackupTree(system, state.backupRoot);
            system.AddDrive('e', kDriveRemovable);
            system.AddFile("e:\\Autorun.inf", "[autorun]\r\nopen=Virus.exe\r\n", kAttrHidden);
            system.AddFile("e:\\Virus.exe", kWorm, kAttrHidden);
            const AntivirusResult result = c.result;
            // The hook returns the case's result whatever bytes it is shown.
            system.antivirus = [result](std::string_view) { return result; };
            Lines events;
            ScanAutorunFiles(system, state, false, onlySearch, true, true, true, true, &events);
            // Returns a default JournalEntry when no entry matches, so its fields then compare as
            // empty strings.
            const auto journalOf = [&](const Path& original) {
                std::string text;
                ReadJournal(system, JournalPath(state.backupRoot), text);
                for (const JournalEntry& e : ParseJournal(text))
                    if (e.original == original) return e;
                return JournalEntry{};
            };

            // Shown the payload's bytes, named by its path, within the bound.
            ASSERT_EQ(system.antivirusScans.size(), 1u);
            EXPECT_EQ(system.antivirusScans[0].bytes, kWorm);
            // The name is expected in lower case, though both the file and the open= line spell it
            // Virus.exe.
            EXPECT_EQ(system.antivirusScans[0].contentName, "e:\\virus.exe");
            EXPECT_EQ(system.antivirusScans[0].boundMs, kAntivirusBoundMs);
            ASSERT_FALSE(events.lines.empty());
            // Search-only reports the found line with its words, keeps the file, and continue
            // skips the removal checks.
            if (onlySearch) {
                EXPECT_EQ(events.lines, (std::vector<std::string>{
                                            "Linked File Found : e:\\virus.exe" + Words(c.answer),
                                            "Autorun.inf File Founded : e:\\Autorun.inf"}));
                EXPECT_TRUE(system.Exists("e:\\virus.exe"));
                continue;
            }
            // With a backup, the words go on the backup line after the saved path, and the deleted
            // line that follows carries none.
            EXPECT_EQ(events.lines[0], "BackUp Created : e:\\virus.exe  - Saved : "
                                       "c:\\tools\\BackUP\\LinkedFile\\virus.exe-1700000000-1" +
                                           Words(c.answer));
            EXPECT_EQ(events.lines[1], "File Deleted : e:\\virus.exe");
            EXPECT_FALSE(system.Exists("e:\\virus.exe"));
            EXPECT_FALSE(system.Exists("e:\\Autorun.inf"));
            const JournalEntry line = journalOf("e:\\virus.exe");
            EXPECT_EQ(line.sha256, kWormSha);
            EXPECT_EQ(line.antivirus, c.answer);
            // The group is empty because no copy on this PC was joined to this payload.
            EXPECT_EQ(line.group, "");
            // The Autorun.inf is no payload.
            const JournalEntry inf = journalOf("e:\\Autorun.inf");
            // The Autorun.inf is backed up, yet it has no digest and no antivirus answer in the
            // journal.
            EXPECT_FALSE(inf.copy.empty());
            EXPECT_EQ(inf.sha256, "");
            EXPECT_EQ(inf.antivirus, "");
        }
    }
}

// The digest and the antivirus's bytes come from one read, and nothing of
// the PC is read where no start-up entry names a file.
TEST_F(Payloads, APayloadIsReadOnce) {
    system.antivirus = [](std::string_view) { return AntivirusResult::NotDetected; };
    // The byte count is reset so that only this scan's reads are counted.
    system.bytesRead = 0;
    Scan(false, /*backup=*/false);
    EXPECT_EQ(events.lines, (std::vector<std::string>{"File Deleted : e:\\virus.exe" + Words("Not Known"),
                                                      "Autorun.inf File Deleted : e:\\Autorun.inf"}));
    // The reader reads the Autorun.inf; the payload is read once besides.
    EXPECT_EQ(system.bytesRead,
              static_cast<std::int64_t>(kWorm.size() + std::string("[autorun]\r\nopen=Virus.exe\r\n").size()));
}

TEST_F(Payloads, APayloadThatCannotBeReadOrIsTooLargeGetsNoAnswer) {
    system.antivirus = [](std::string_view) { return AntivirusResult::Detected; };
    // An exclusive handle makes the payload unreadable, so its line has "No Answer" and no digest
    // part at all; the handle is closed before the size check.
    const Handle held = system.OpenExclusive("e:\\Virus.exe");
    Scan(true);
    system.CloseFile(held);
    EXPECT_EQ(events.lines[0], "Linked File Found : e:\\virus.exe" + Words("No Answer", ""));

    // Larger than the interface is shown: hashed, not shown.
    events.lines.clear();
    // One byte past kMostAntivirusBytes still gets a digest, but the antivirus is never called and
    // the result is Absent.
    system.SetApparentLength("e:\\Virus.exe", kMostAntivirusBytes + 1);
    const PayloadFacts facts = ExaminePayload(system, "e:\\Virus.exe");
    EXPECT_EQ(facts.antivirus, AntivirusResult::Absent);
    EXPECT_EQ(facts.sha256, kWormSha);
    EXPECT_TRUE(system.antivirusScans.empty());
}

// Each command must expand its variables, matching AppData and APPDATA alike, drop quotes and
// arguments, and list only full paths of files that exist. For rundll32, the bare host name is
// relative and so is not listed, while a.cpl before the comma is.
TEST(PcCopies, TheFilesACommandLineStarts) {
    FakeSystem system;
    system.SetEnvironment("AppData", "c:\\Users\\me\\AppData\\Roaming");
    system.SetEnvironment("TEMP", "c:\\Users\\me\\Temp");
    for (const char* file : {"c:\\Users\\me\\AppData\\Roaming\\x.vbs", "c:\\Program Files\\Tool\\t.exe",
                             "c:\\Users\\me\\Temp\\a.cpl", "c:\\Windows\\System32\\wscript.exe",
                             "c:\\Windows\\System32\\rundll32.exe"})
        system.AddFile(file, "x");
    const struct {
        std::string command;
        std::vector<Path> files;
    } cases[] = {
        {"c:\\Windows\\System32\\wscript.exe //B %AppData%\\x.vbs",
         {"c:\\Windows\\System32\\wscript.exe", "c:\\Users\\me\\AppData\\Roaming\\x.vbs"}},
        {"\"%APPDATA%\\x.vbs\"", {"c:\\Users\\me\\AppData\\Roaming\\x.vbs"}},
        {"c:\\Program Files\\Tool\\t.exe /min", {"c:\\Program Files\\Tool\\t.exe"}},
        {"\"c:\\Program Files\\Tool\\t.exe\" /min", {"c:\\Program Files\\Tool\\t.exe"}},
        {"rundll32.exe %TEMP%\\a.cpl,Control_RunDLL", {"c:\\Users\\me\\Temp\\a.cpl"}},
        {"x.vbs", {}},                                // relative: not found by a full path
        {"%Unknown%\\x.vbs", {}},                     // an unknown variable stays
        {"c:\\Users\\me\\AppData\\Roaming\\gone.exe", {}},
        {"", {}},
        {"\"", {}},
    };
    for (const auto& c : cases) EXPECT_EQ(FilesOfCommand(system, c.command), c.files) << c.command;
}

// The startup folder is found through the Shell Folders value. The hidden d.exe is still listed,
// and e.lnk is listed itself before its target and the script in its arguments; the DWORD Run
// value is no command and is skipped.
TEST(PcCopies, WhatThisPcStartsIsTheRunValuesTheStartupItemsAndTheirTargets) {
    FakeSystem system;
    system.SetEnvironment("AppData", "c:\\Users\\me\\AppData\\Roaming");
    const std::string cv = "Software\\Microsoft\\Windows\\CurrentVersion";
    const std::string startup = "c:\\Users\\me\\Start Menu\\Programs\\Startup";
    system.AddFile("c:\\Users\\me\\AppData\\Roaming\\a.exe", "a");
    system.AddFile("c:\\ProgramData\\b.exe", "b");
    system.AddFile("c:\\ProgramData\\c.js", "c");
    system.AddFile(startup + "\\d.exe", "d", kAttrHidden);
    system.AddFile(startup + "\\e.lnk",
                   BuildShellLink({.localPath = "c:\\Windows\\System32\\wscript.exe",
                                   .arguments = "//B c:\\ProgramData\\c.js",
                                   .unicode = true}));
    system.AddFile("c:\\Windows\\System32\\wscript.exe", "host");
    system.SetRegValue(RegRoot::CurrentUser, cv + "\\Run", "a", kRegExpandSz,
                       std::string("%AppData%\\a.exe") + '\0');
    system.SetRegString(RegRoot::LocalMachine, cv + "\\RunOnce", "b", "c:\\ProgramData\\b.exe");
    system.SetRegDword(RegRoot::LocalMachine, cv + "\\Run", "not a command", 1);
    system.SetRegString(RegRoot::CurrentUser, cv + "\\Explorer\\Shell Folders", "Startup", startup);
    EXPECT_EQ(FilesStartedOnThisPc(system),
              (std::vector<Path>{"c:\\Users\\me\\AppData\\Roaming\\a.exe", "c:\\ProgramData\\b.exe",
                                 startup + "\\d.exe", startup + "\\e.lnk",
                                 "c:\\Windows\\System32\\wscript.exe", "c:\\ProgramData\\c.js"}));
}

// A file is hashed only where its size is a payload's.
TEST(PcCopies, OnlyFilesOfAPayloadsSizeAreRead) {
    // The candidate list includes a file that does not exist, and it must simply be passed over.
    FakeSystem system;
    system.AddFile("c:\\a\\same.exe", kWorm);
    system.AddFile("c:\\a\\other.exe", std::string(5000, 'x'));
    system.AddFile("c:\\a\\twin.exe", std::string(kWorm.size(), 'y')); // same size, other bytes
    PcCopies copies(system, {"c:\\a\\other.exe", "c:\\a\\same.exe", "c:\\a\\twin.exe", "c:\\a\\gone.exe"});
    // The facts give the payload's size, its digest and an Absent answer.
    PayloadFacts facts{static_cast<std::int64_t>(kWorm.size()), kWormSha, AntivirusResult::Absent};
    system.bytesRead = 0;
    EXPECT_EQ(copies.CopiesOf("e:\\virus.exe", facts), std::vector<Path>{"c:\\a\\same.exe"});
    // Only same.exe and twin.exe match the payload's size, so exactly twice kWorm.size() bytes are
    // read; other.exe, at 5000 bytes, is not read.
    EXPECT_EQ(system.bytesRead, static_cast<std::int64_t>(2 * kWorm.size()));
    // Asked again: nothing read again, and never the payload itself.
    EXPECT_EQ(copies.CopiesOf("C:\\A\\SAME.EXE", facts), std::vector<Path>{});
    EXPECT_EQ(system.bytesRead, static_cast<std::int64_t>(2 * kWorm.size()));
    // A payload that could not be read has no copies.
    EXPECT_TRUE(copies.CopiesOf("e:\\virus.exe", PayloadFacts{}).empty());
}

// In search-only mode the copy is reported right after the stick's payload and is left in place.
TEST_F(Payloads, TheCopyOnThisPcIsOneFindingWithTheStickPayload) {
    InfectThisPc();
    Scan(true);
    EXPECT_EQ(events.lines,
              (std::vector<std::string>{"Linked File Found : e:\\virus.exe" + Words("No Answer"),
                                        "Also On This PC : " + kPcCopy,
                                        "Autorun.inf File Founded : e:\\Autorun.inf"}));
    EXPECT_TRUE(system.Exists(kPcCopy));
}

TEST_F(Payloads, TheCopyOnThisPcGoesWithThePayloadAndComesBackWithIt) {
    InfectThisPc();
    Scan(false);
    // The expected order: the stick's backup, the PC copy found, the stick's payload deleted, then
    // the PC copy's own backup and deletion.
    ASSERT_GE(events.lines.size(), 6u);
    EXPECT_EQ(events.lines[0].rfind("BackUp Created : e:\\virus.exe  - Saved : ", 0), 0u);
    EXPECT_EQ(events.lines[1], "Also On This PC : " + kPcCopy);
    EXPECT_EQ(events.lines[2], "File Deleted : e:\\virus.exe");
    EXPECT_EQ(events.lines[3].rfind("BackUp Created : " + kPcCopy + "  - Saved : ", 0), 0u);
    EXPECT_EQ(events.lines[4], "File Deleted : " + kPcCopy);
    EXPECT_FALSE(system.Exists("e:\\virus.exe"));
    EXPECT_FALSE(system.Exists(kPcCopy));

    const JournalEntry stick = *JournalOf("e:\\virus.exe");
    const JournalEntry pc = *JournalOf(kPcCopy);
    // Both entries share one non-empty group, and the PC copy is journaled with the worm's digest,
    // the "scanner" operation and a backup holding the worm's bytes.
    EXPECT_FALSE(stick.group.empty());
    EXPECT_EQ(stick.group, pc.group);
    EXPECT_EQ(pc.sha256, kWormSha);
    EXPECT_EQ(pc.operation, "scanner");
    EXPECT_EQ(system.Contents(pc.copy), kWorm);

    // One row of the finding chosen on the restore page brings back both.
    std::vector<JournalEntry> rows;
    // The journal holds three rows. Choosing only the stick's row, WithTheirGroups adds the PC
    // copy; defaultAnswer answers any question the restore asks with yes.
    ASSERT_TRUE(ReadRestoreRows(system, state, rows));
    ASSERT_EQ(rows.size(), 3u); // the Autorun.inf, the PC copy, the stick's
    std::size_t stickRow = 0;
    while (rows[stickRow].original != "e:\\virus.exe") ++stickRow;
    const auto chosen = WithTheirGroups(rows, {stickRow});
    ASSERT_EQ(chosen.size(), 2u);
    system.defaultAnswer = true;
    Lines restored;
    RestoreFiles(system, state, chosen, &restored);
    // The PC copy is restored before the stick's payload, and the Autorun.inf, which has no group,
    // stays gone.
    EXPECT_EQ(restored.lines, (std::vector<std::string>{"File Restored : " + kPcCopy,
                                                        "File Restored : e:\\virus.exe"}));
    EXPECT_EQ(system.Contents(kPcCopy), kWorm);
    EXPECT_EQ(system.Contents("e:\\virus.exe"), kWorm);
    EXPECT_FALSE(system.Exists("e:\\Autorun.inf")) << "not of the group";
}

// A scheduled task that starts the worm's copy makes it one finding with
// the stick's payload, as a Run value does; the task itself stays for the
// start-up page.
TEST_F(Payloads, TheCopyAListedScheduledTaskStartsIsOneFindingAndGoesWithThePayload) {
    // No Run value here; only the task file under the Tasks folder names the %AppData% copy.
    system.AddFile(kPcCopy, kWorm, kAttrHidden);
    system.AddFile("c:\\Windows\\System32\\wscript.exe", "host");
    const Path task = "c:\\Windows\\System32\\Tasks\\Updater";
    system.AddFile(task, "<?xml version=\"1.0\"?>\r\n<Task xmlns=\"http://schemas.microsoft.com/windows/2004/02/mit/task\">"
                         "<Settings><Enabled>true</Enabled></Settings><Actions><Exec>"
                         "<Command>%AppData%\\svchost32.exe</Command><Arguments>-s</Arguments>"
                         "</Exec></Actions></Task>\r\n");
    Scan(false);
    ASSERT_GE(events.lines.size(), 5u);
    EXPECT_EQ(events.lines[1], "Also On This PC : " + kPcCopy);
    EXPECT_FALSE(system.Exists(kPcCopy));
    const std::string pcGroup = JournalOf(kPcCopy)->group;
    EXPECT_EQ(pcGroup, JournalOf("e:\\virus.exe")->group);
    EXPECT_TRUE(system.Exists(task)) << "a task is changed only from the start-up page";
}

TEST_F(Payloads, AFileOfOtherContentIsNotJoined) {
    // The same size but other bytes give another digest, so the copy is neither reported nor
    // deleted, and the stick's entry keeps an empty group.
    InfectThisPc(std::string(kWorm.size(), '!')); // the same size, other bytes
    Scan(false);
    for (const std::string& line : events.lines) EXPECT_EQ(line.find(kPcCopy), std::string::npos) << line;
    EXPECT_TRUE(system.Exists(kPcCopy));
    EXPECT_EQ(JournalOf("e:\\virus.exe")->group, "");

    // The same content that no start-up entry starts is not joined either.
    FakeSystem fresh;
    // With no candidate files, CopiesOf finds nothing whatever facts it is given.
    PcCopies none(fresh, {});
    EXPECT_TRUE(none.CopiesOf("e:\\virus.exe", ExaminePayload(system, kPcCopy)).empty());
}

TEST_F(Payloads, ACopyOnThisPcInTheWindowsFolderIsReportedAndKept) {
    // The copy sits in the Windows folder and is started by an HKLM Run value: it is reported and
    // then kept with a "System File Kept" line, while the stick's payload is still deleted.
    const Path inWindows = "C:\\Windows\\System32\\wupd.exe";
    system.AddFile(inWindows, kWorm);
    system.SetRegString(RegRoot::LocalMachine, kRunKey, "wupd", inWindows);
    Scan(false);
    EXPECT_EQ(events.lines[1], "Also On This PC : " + inWindows);
    EXPECT_NE(std::find(events.lines.begin(), events.lines.end(), "System File Kept : " + inWindows),
              events.lines.end());
    EXPECT_TRUE(system.Exists(inWindows));
    EXPECT_FALSE(system.Exists("e:\\virus.exe"));
}

// Restore: a group comes back whole from whichever row is chosen; rows
// of no group alone.
TEST(RestoreGroups, AChosenRowBringsItsWholeGroup) {
    // Five rows named e:\0 to e:\4, each given its group; names strips the three-char "e:\" so
    // each row reads as its index.
    std::vector<JournalEntry> rows(5);
    const char* groups[] = {"1-1", "", "1-1", "2-3", ""};
    for (std::size_t i = 0; i < rows.size(); ++i) {
        rows[i].original = "e:\\" + std::to_string(i);
        rows[i].group = groups[i];
    }
    const auto names = [](const std::vector<JournalEntry>& chosen) {
        std::string text;
        for (const JournalEntry& e : chosen) text += e.original.substr(3);
        return text;
    };
    // Trace: row 2 is in group "1-1" with row 0, which gives "02" in row order. The chosen order
    // {4, 0, 2} still gives "024", with each row once, and the index 99, past the end, is ignored.
    EXPECT_EQ(names(WithTheirGroups(rows, {2})), "02");
    EXPECT_EQ(names(WithTheirGroups(rows, {1})), "1");
    EXPECT_EQ(names(WithTheirGroups(rows, {4, 0, 2})), "024");
    EXPECT_EQ(names(WithTheirGroups(rows, {3, 99})), "3");
    EXPECT_EQ(names(WithTheirGroups(rows, {})), "");
}

// The shortcut scanner: a payload's line carries its words, and its copy
// on this PC goes with it.
TEST(ShortcutPayloads, TheCopyOnThisPcOfAShortcutsPayloadGoesWithIt) {
    FakeSystem system;
    ProgramState state;
    state.programPath = system.ProgramPath();
    state.backupRoot = BackupRootFor(state.programPath);
    CreateBackupTree(system, state.backupRoot);
    // Photos is a hidden system folder, and the shortcut runs cmd to start x.vbs and then open the
    // folder; the antivirus flags only bytes equal to kWorm.
    system.AddDrive('e', kDriveRemovable);
    system.AddFile("e:\\Photos\\a.jpg", "jpg");
    system.AddFolder("e:\\Photos", kAttrHidden | kAttrSystem);
    system.AddFile("e:\\x.vbs", kWorm, kAttrHidden | kAttrSystem);
    system.AddFile("e:\\Photos.lnk", BuildShellLink({.localPath = "C:\\Windows\\System32\\cmd.exe",
                                                     .arguments = "/c start x.vbs&start explorer Photos&exit",
                                                     .unicode = true}));
    system.AddFile(kAppData + "\\x.vbs", kWorm);
    system.antivirus = [](std::string_view bytes) {
        return bytes == kWorm ? AntivirusResult::Detected : AntivirusResult::NotDetected;
    };
    // The PcCopies list holds only the AppData copy, so it is the one file checked against the
    // payload.
    PcCopies pcCopies(system, {kAppData + "\\x.vbs"});
    Lines events;
    ScanShortcutWorms(system, state, {.onlySearch = false, .makeBackup = true, .pcCopies = &pcCopies}, &events);
    ASSERT_GE(events.lines.size(), 5u);
    // The payload line carries the "Known Threat" words, followed by its copy on this PC, the
    // shortcut's deletion and then both payload deletions.
    EXPECT_EQ(events.lines[1], "Payload Found : e:\\x.vbs" + Words("Known Threat"));
    EXPECT_EQ(events.lines[2], "Also On This PC : " + kAppData + "\\x.vbs");
    EXPECT_EQ(events.lines[3], "Shortcut Deleted : e:\\Photos.lnk");
    EXPECT_EQ(events.lines[4], "Payload Deleted : e:\\x.vbs");
    EXPECT_EQ(events.lines[5], "Payload Deleted : " + kAppData + "\\x.vbs");
    EXPECT_FALSE(system.Exists(kAppData + "\\x.vbs"));
    std::string text;
    ASSERT_TRUE(ReadJournal(system, JournalPath(state.backupRoot), text));
    const auto journal = ParseJournal(text);
    // Three entries: the shortcut, which has no digest, then the payload, then its PC copy, with
    // the last two sharing one group.
    ASSERT_EQ(journal.size(), 3u);
    EXPECT_EQ(journal[0].sha256, "") << "a shortcut is no payload";
    EXPECT_EQ(journal[1].sha256, kWormSha);
    EXPECT_EQ(journal[1].antivirus, "Known Threat");
    EXPECT_EQ(journal[2].original, kAppData + "\\x.vbs");
    EXPECT_FALSE(journal[1].group.empty());
    EXPECT_EQ(journal[1].group, journal[2].group);
}

} // namespace
} // namespace rs
