/*
 * Tests ScanAutorunFiles on a FakeSystem: for each drive it reads Autorun.inf, reports each named
 * file, and may back it up, delete it and protect the drive. The AutorunScan fixture puts a worm's
 * Autorun.inf and payload on e:, and Options maps the six boxes onto the scanner's arguments in
 * order. Tests compare the event lines, the messages (each one a backup path), the files left, the
 * commands launched and the journal. Backup numbers come from state.backupCounter, which is shared
 * between linked-file and Autorun.inf copies within a scan.
 */
#include "app/autorun_scan.h"

#include <gtest/gtest.h>

#include <ostream>

#include <string>
#include <vector>

#include "core/sha256.h"
#include "store/backup.h"
#include "fake_system.h"

namespace rs {
namespace {

using test::FakeSystem;
using test::Launched;

// Lowercases ASCII letters only, to build the lowercased paths the scanner reports for names taken
// from an Autorun.inf.
std::string Lower(std::string text) {
    for (char& c : text) c = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    return text;
}

// Collects each event line in the order the scanner adds it.
struct Lines : EventList {
    void Add(const std::string& line) override { lines.push_back(line); }
    std::vector<std::string> lines;
};

// Fields follow the order of ScanAutorunFiles' boolean parameters, so positional initialisation in
// kOptionCases sets all six.
struct Options {
    bool protect = false;
    bool onlySearch = false;
    bool deleteAutorun = false;
    bool deleteLinked = false;
    bool backupAutorun = false;
    bool backupLinked = false;
};

// kAllFive sets every box except onlySearch.
constexpr Options kOnlySearch{.onlySearch = true};
constexpr Options kAllFive{.protect = true,
                           .deleteAutorun = true,
                           .deleteLinked = true,
                           .backupAutorun = true,
                           .backupLinked = true};

const Path kAutorun = "e:\\Autorun.inf";
const Path kVirus = "e:\\virus.exe";
// The capital V shows that reports and backup names use the lowercased name virus.exe.
const std::string kInf = "[autorun]\r\nopen=Virus.exe\r\n";
// The backup names of the example, with the clock at 1700000000.
const Path kLinkedCopy1 = "c:\\tools\\BackUP\\LinkedFile\\virus.exe-1700000000-1";
const Path kLinkedCopy2 = "c:\\tools\\BackUP\\LinkedFile\\virus.exe-1700000000-2";
const Path kAutorunCopy1 = "c:\\tools\\BackUP\\Autorun.inf\\1700000000-1.inf";
const Path kAutorunCopy2 = "c:\\tools\\BackUP\\Autorun.inf\\1700000000-2.inf";
// What the first line of a payload adds: no antivirus answers here.
std::string Words(const std::string& contents) {
    return "  - Antivirus : No Answer  - SHA-256 : " + Sha256Hex(contents);
}
const std::string kWords = Words("payload");

// Drive e: with the example Autorun.inf naming Virus.exe (both hidden,
// system and read-only, as a worm leaves them) and the backup tree below the
// program's folder.
class AutorunScan : public ::testing::Test {
protected:
    // Only the two backup subfolders are made; test 520 moves backupRoot away to show that copies
    // need them.
    AutorunScan() {
        state.programPath = system.ProgramPath();
        state.backupRoot = BackupRootFor(state.programPath);
        system.AddFolder(state.backupRoot + "\\LinkedFile");
        system.AddFolder(state.backupRoot + "\\Autorun.inf");
        system.AddDrive('e', kDriveRemovable);
        system.AddFile(kAutorun, kInf, kWormAttributes);
        system.AddFile("e:\\Virus.exe", "payload", kWormAttributes);
    }

    // list may be nullptr; test 686 scans without any event list.
    void Scan(const Options& o, EventList* list) {
        ScanAutorunFiles(system, state, o.protect, o.onlySearch, o.deleteAutorun, o.deleteLinked,
                         o.backupAutorun, o.backupLinked, list);
    }
    void Scan(const Options& o) { Scan(o, &events); }

    static constexpr std::uint32_t kWormAttributes = kAttrHidden | kAttrSystem | kAttrReadOnly;

    FakeSystem system;
    ProgramState state;
    Lines events;
};

// Scanning twice appends a second copy of the same lines, changes nothing on the drive, and leaves
// no handle open.
TEST_F(AutorunScan, OnlySearchReportsTheLinkedFileAndTheAutorunFileAndChangesNothing) {
    const auto drive = system.Tree("e:\\");

    Scan(kOnlySearch);
    Scan(kOnlySearch); // a second scan adds to the lines of the first

    const std::vector<std::string> once = {"Linked File Found : e:\\virus.exe" + kWords,
                                           "Autorun.inf File Founded : e:\\Autorun.inf"};
    std::vector<std::string> twice = once;
    twice.insert(twice.end(), once.begin(), once.end());
    EXPECT_EQ(events.lines, twice);
    EXPECT_EQ(system.Tree("e:\\"), drive);
    EXPECT_EQ(system.AttributesOf(kAutorun), kWormAttributes);
    EXPECT_TRUE(system.messages.empty());
    EXPECT_TRUE(system.launched.empty());
    EXPECT_EQ(system.OpenHandleCount(), 0);
}

TEST_F(AutorunScan, AllFiveBoxesBackUpDeleteAndProtectInOrder) {
    Scan(kAllFive);

    EXPECT_EQ(system.messages, (std::vector<std::string>{kLinkedCopy1, kAutorunCopy2}));
    EXPECT_EQ(events.lines,
              (std::vector<std::string>{
                  "BackUp Created : e:\\virus.exe  - Saved : " + kLinkedCopy1 + kWords,
                  "File Deleted : e:\\virus.exe",
                  "Autorun.inf Backup Created : e:\\Autorun.inf  - Saved : " + kAutorunCopy2,
                  "Autorun.inf File Deleted : e:\\Autorun.inf",
                  "File Protected : e:\\Autorun.inf",
              }));
    EXPECT_EQ(system.Contents(kLinkedCopy1), "payload");
    EXPECT_EQ(system.Contents(kAutorunCopy2), kInf);
    EXPECT_FALSE(system.Exists(kVirus));
    EXPECT_TRUE(system.IsFolder(kAutorun));
    EXPECT_TRUE(system.IsFolder("e:\\Autorun.inf\\con\\"));
    EXPECT_EQ(system.launched,
              (std::vector<Launched>{{"attrib +h +s e:\\Autorun.inf", kShowHide}}));
    EXPECT_EQ(state.backupCounter, 3);
}

// --- the boxes, one combination at a time ------------------------------------------

struct OptionCase {
    const char* label;
    Options options;
    std::vector<std::string> lines;
    std::vector<std::string> messages;
    bool virusStays;
    bool autorunFileStays;
    bool protectedNow;
};

// Cases print as their label, so test names carry no byte dump.
void PrintTo(const OptionCase& c, std::ostream* out) { *out << c.label; }

// Protect without deleteAutorun leaves the file and launches nothing. Delete without backup shows
// no message, and the delete line carries the words because no backup line came first.
const std::vector<OptionCase> kOptionCases = {
    {"NoBox", {}, {}, {}, true, true, false},
    {"OnlySearchOverridesTheOthers",
     {true, true, true, true, true, true},
     {"Linked File Found : e:\\virus.exe" + kWords, "Autorun.inf File Founded : e:\\Autorun.inf"},
     {},
     true,
     true,
     false},
    {"BackUpWithoutDelete",
     {.backupAutorun = true, .backupLinked = true},
     {"BackUp Created : e:\\virus.exe  - Saved : " + kLinkedCopy1 + kWords,
      "Autorun.inf Backup Created : e:\\Autorun.inf  - Saved : " + kAutorunCopy2},
     {kLinkedCopy1, kAutorunCopy2},
     true,
     true,
     false},
    {"ProtectWithoutDeletingTheAutorunFile",
     {.protect = true, .deleteLinked = true},
     {"File Deleted : e:\\virus.exe" + kWords},
     {},
     false,
     true,
     false},
    {"DeleteAndProtectWithoutBackUp",
     {.protect = true, .deleteAutorun = true},
     {"Autorun.inf File Deleted : e:\\Autorun.inf", "File Protected : e:\\Autorun.inf"},
     {},
     true,
     false,
     true},
    {"BackUpTheAutorunFileOnly",
     {.backupAutorun = true},
     {"Autorun.inf Backup Created : e:\\Autorun.inf  - Saved : " + kAutorunCopy1},
     {kAutorunCopy1},
     true,
     true,
     false},
};

class AutorunScanOptions : public AutorunScan,
                           public ::testing::WithParamInterface<OptionCase> {};

TEST_P(AutorunScanOptions, ActOnlyAsTheBoxesSay) {
    const OptionCase& c = GetParam();

    Scan(c.options);

    EXPECT_EQ(events.lines, c.lines);
    EXPECT_EQ(system.messages, c.messages);
    EXPECT_EQ(system.Exists(kVirus), c.virusStays);
    // A protection folder does not count as the Autorun file staying.
    EXPECT_EQ(system.Exists(kAutorun) && !system.IsFolder(kAutorun), c.autorunFileStays);
    EXPECT_EQ(system.IsFolder(kAutorun), c.protectedNow);
    // A command is launched only in the cases where protection happened.
    EXPECT_EQ(system.launched.empty(), !c.protectedNow);
}

INSTANTIATE_TEST_SUITE_P(Cases, AutorunScanOptions, ::testing::ValuesIn(kOptionCases),
                         [](const auto& info) { return std::string(info.param.label); });

// A backup without a delete still strips the worm attributes from both originals.
TEST_F(AutorunScan, BackUpWithoutDeleteClearsTheAttributesAndLeavesTheFiles) {
    Scan({.backupAutorun = true, .backupLinked = true});

    for (const Path& path : {kAutorun, kVirus}) {
        EXPECT_EQ(system.AttributesOf(path) & kWormAttributes, 0u) << path;
    }
    EXPECT_EQ(system.Contents(kLinkedCopy1), "payload");
}

// --- drives passed over ------------------------------------------------------------

TEST_F(AutorunScan, PassesOverCdRomsDrivesABAndProtectionFolders) {
    for (const char letter : {'a', 'b'}) {
        system.AddDrive(letter, kDriveRemovable);
        system.AddFile(std::string(1, letter) + ":\\Autorun.inf", kInf);
        system.AddFile(std::string(1, letter) + ":\\virus.exe", "payload");
    }
    system.AddDrive('d', kDriveCdRom);
    system.AddFile("d:\\Autorun.inf", kInf);
    system.AddFile("d:\\virus.exe", "payload");
    system.RemoveDrive('e');
    system.AddDrive('f', kDriveRemovable);
    system.AddFolder("f:\\Autorun.inf\\con\\");
    system.AddFile("f:\\virus.exe", "payload");

    Scan(kAllFive);
    Scan(kOnlySearch);

    EXPECT_TRUE(events.lines.empty());
    EXPECT_TRUE(system.messages.empty());
    EXPECT_TRUE(system.launched.empty());
    for (const char* path : {"a:\\virus.exe", "b:\\virus.exe", "d:\\virus.exe", "f:\\virus.exe",
                             "a:\\Autorun.inf", "d:\\Autorun.inf"}) {
        EXPECT_TRUE(system.Exists(path)) << path;
    }
}

// The fixed drive Z is added in upper case but reported as z:. AUTORUN.INF is reported as
// Autorun.inf. An open= line with no [autorun] header is still read. Drives are reported in letter
// order.
TEST_F(AutorunScan, SweepsTheDrivesFromCToZWithLowerCaseLetters) {
    system.AddFile("c:\\AUTORUN.INF", "[autorun]\r\nopen=c.bat\r\n");
    system.AddFile("c:\\c.bat", "payload");
    system.AddDrive('Z', kDriveFixed);
    system.AddFile("z:\\Autorun.inf", "open=Z.CMD\r\n");
    system.AddFile("z:\\z.cmd", "payload");

    Scan(kOnlySearch);

    EXPECT_EQ(events.lines, (std::vector<std::string>{
                                "Linked File Found : c:\\c.bat" + kWords,
                                "Autorun.inf File Founded : c:\\Autorun.inf",
                                "Linked File Found : e:\\virus.exe" + kWords,
                                "Autorun.inf File Founded : e:\\Autorun.inf",
                                "Linked File Found : z:\\z.cmd" + kWords,
                                "Autorun.inf File Founded : z:\\Autorun.inf",
                            }));
}

// --- failures ------------------------------------------------------------------------

TEST_F(AutorunScan, ALockedAutorunFileIsNeitherReadNorDeletedNorProtectedButStillHidden) {
    // An exclusive lock makes the file unreadable, so no linked file is found and its copy fails.
    // The copy still takes number 1, which is shown, and attrib is launched even though no folder
    // replaces the file.
    const Handle lock = system.OpenExclusive(kAutorun);
    ASSERT_NE(lock, kNoHandle);

    Scan(kAllFive);

    // The reader cannot open the file, so no linked file is found; the
    // Autorun.inf's own copy fails too, so it is kept, and its name is still
    // shown. The protection step goes on as after a failed delete.
    EXPECT_EQ(events.lines,
              std::vector<std::string>{"BackUp Failed, File Kept : e:\\Autorun.inf"});
    EXPECT_EQ(system.messages, std::vector<std::string>{kAutorunCopy1});
    EXPECT_TRUE(system.Exists(kVirus));
    EXPECT_FALSE(system.IsFolder(kAutorun));
    EXPECT_EQ(system.launched,
              (std::vector<Launched>{{"attrib +h +s e:\\Autorun.inf", kShowHide}}));
    system.CloseFile(lock);
}

// Both passes start from a fresh counter of 1 and make the first CopyFileNew fail. The failed
// linked copy still uses number 1, so the Autorun.inf copy gets 2. Its delete is skipped only when
// none was asked.
TEST_F(AutorunScan, AFailedCopyKeepsTheFileAndSaysSoWhetherOrNotADeleteWasAsked) {
    for (const bool deleteToo : {true, false}) {
        SCOPED_TRACE(deleteToo);
        system.AddFile(kAutorun, kInf);
        system.AddFile(kVirus, "payload");
        events.lines.clear();
        system.messages.clear();
        state.backupCounter = 1;
        system.Fail(test::Op::CopyFileNew, 1); // the linked file's copy

        Scan({.deleteAutorun = deleteToo, .deleteLinked = deleteToo, .backupAutorun = true,
              .backupLinked = true});

        EXPECT_EQ(system.messages, (std::vector<std::string>{kLinkedCopy1, kAutorunCopy2}));
        std::vector<std::string> expected = {
            "BackUp Failed, File Kept : e:\\virus.exe" + kWords,
            "Autorun.inf Backup Created : e:\\Autorun.inf  - Saved : " + kAutorunCopy2,
        };
        if (deleteToo) expected.push_back("Autorun.inf File Deleted : e:\\Autorun.inf");
        EXPECT_EQ(events.lines, expected);
        EXPECT_EQ(system.Contents(kVirus), "payload");
        EXPECT_EQ(system.Exists(kAutorun), !deleteToo);
        // Moves copy 2 aside so the next pass can use that name again instead of getting a "~2"
        // name as in test 619.
        system.AddFile(kAutorunCopy2 + ".moved", system.Contents(kAutorunCopy2));
        system.SetAttributes(kAutorunCopy2, kAttrNormal);
        system.RemoveFile(kAutorunCopy2);
    }
}

// With backupRoot pointing where no folders exist, both copies fail, both names are still shown,
// and because each backup failed nothing is deleted or protected.
TEST_F(AutorunScan, WithoutTheBackupFoldersEveryCopyFailsAndNothingIsDeleted) {
    state.backupRoot = "d:\\elsewhere\\BackUP";
    const auto drive = system.Tree("e:\\");

    Scan(kAllFive);

    EXPECT_EQ(system.messages.size(), 2u);
    EXPECT_EQ(events.lines, (std::vector<std::string>{
                                "BackUp Failed, File Kept : e:\\virus.exe" + kWords,
                                "BackUp Failed, File Kept : e:\\Autorun.inf",
                            }));
    EXPECT_EQ(system.Tree("e:\\"), drive);
    EXPECT_EQ(system.Contents(kVirus), "payload");
}

// The linked name comes from the Autorun.inf and goes into the backup
// name flattened: no "\", "/" or ":" of it reaches a folder, so the copy
// lands in LinkedFile itself, and only then is the original deleted.
TEST_F(AutorunScan, ANameWithFolderStepsIsCopiedIntoLinkedFileItselfThenDeleted) {
    system.AddFolder("c:\\tools\\BackUP\\LinkedFile\\sys");
    system.AddFolder("e:\\sys");
    const struct {
        const char* line;
        const char* file;
        const char* copy;
    } cases[] = {
        {"..\\..\\x.exe", "e:\\x.exe", ".._.._x.exe"},
        {"../../x.exe", "e:\\x.exe", ".._.._x.exe"},
        {"sub\\..\\..\\x.exe", "e:\\x.exe", "sub_.._.._x.exe"},
        {"Sys\\Run.exe", "e:\\sys\\run.exe", "sys_run.exe"},
        {"sys\\.\\run.exe", "e:\\sys\\run.exe", "sys_._run.exe"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        system.AddFile(kAutorun, std::string("open=") + c.line + "\r\n");
        system.AddFile(c.file, "payload");
        events.lines.clear();
        state.backupCounter = 1;
        system.now += 1;
        const Path copy = "c:\\tools\\BackUP\\LinkedFile\\" + std::string(c.copy) + "-" +
                          std::to_string(system.now) + "-1";

        Scan({.deleteLinked = true, .backupLinked = true});

        const std::string linked = "e:\\" + Lower(c.line);
        EXPECT_EQ(events.lines,
                  (std::vector<std::string>{"BackUp Created : " + linked + "  - Saved : " + copy + kWords,
                                            "File Deleted : " + linked}));
        EXPECT_EQ(system.Contents(copy), "payload");
        EXPECT_FALSE(system.Exists(c.file));
        // A subfolder of LinkedFile named like a path step never receives a copy.
        EXPECT_TRUE(system.Tree("c:\\tools\\BackUP\\LinkedFile\\sys").empty());
    }
}

// An Autorun.inf on the system drive may name a file of Windows or the
// store's own copies: they are never deleted.
TEST_F(AutorunScan, KeepsFilesOfTheWindowsFolderAndOfTheStore) {
    system.AddFile("c:\\Windows\\system32\\userinit.exe", "MZ");
    system.AddFile("c:\\tools\\BackUP\\LinkedFile\\old.exe-1-1", "old copy");
    system.AddFile("c:\\Autorun.inf",
                   "[autorun]\r\nopen=Windows\\system32\\userinit.exe\r\n"
                   "shell\\x=tools\\BackUP\\LinkedFile\\old.exe\r\n"
                   "shellexecute=tools\\Rootsentry.exe\r\n");
    system.AddFile("c:\\tools\\BackUP\\LinkedFile\\old.exe", "old copy");

    Scan({.deleteAutorun = true, .deleteLinked = true});

    EXPECT_TRUE(system.Exists("c:\\Windows\\system32\\userinit.exe"));
    EXPECT_TRUE(system.Exists("c:\\tools\\BackUP\\LinkedFile\\old.exe"));
    EXPECT_TRUE(system.Exists("c:\\tools\\Rootsentry.exe"));
    EXPECT_EQ(std::vector<std::string>(events.lines.begin(), events.lines.begin() + 4),
              (std::vector<std::string>{
                  "System File Kept : c:\\windows\\system32\\userinit.exe" + Words("MZ"),
                  "System File Kept : c:\\tools\\backup\\linkedfile\\old.exe" + Words("old copy"),
                  "System File Kept : c:\\tools\\rootsentry.exe" + Words(system.Contents("c:\\tools\\Rootsentry.exe")),
                  "Autorun.inf File Deleted : c:\\Autorun.inf",
              }));
}

// held.exe is opened for reading, so it can be copied but not deleted. Numbering follows the scan
// order: virus 1, held 2, Autorun.inf 3.
TEST_F(AutorunScan, JournalsEveryCopyWithWhatBecameOfTheOriginal) {
    system.AddFile("e:\\Autorun.inf", "[autorun]\r\nopen=Virus.exe\r\nicon=held.exe\r\n");
    system.AddFile("e:\\held.exe", "held");
    const Handle held = system.OpenForRead("e:\\held.exe"); // copyable, not deletable

    Scan({.deleteLinked = true, .backupAutorun = true, .backupLinked = true});
    system.CloseFile(held);

    // The time column shows the fake clock's value, and the operation column is "scanner".
    const std::string base = "2023-11-14 23:13:20\tscanner\t";
    // The journal starts with a UTF-8 byte-order mark, then a nine-column tab-separated header,
    // with CRLF row ends. An Autorun.inf row leaves sha256 and antivirus empty. Every row leaves
    // group empty.
    EXPECT_EQ(system.Contents("c:\\tools\\BackUP\\journal.tsv"),
              std::string("\xEF\xBB\xBF") + "time\toperation\toriginal\tcopy\tsize\toriginal afterwards\tsha256\tantivirus\tgroup\r\n" +
                  base + "e:\\virus.exe\t" + kLinkedCopy1 + "\t7\tdeleted\t" + Sha256Hex("payload") +
                  "\tNo Answer\t\r\n" + base +
                  "e:\\held.exe\tc:\\tools\\BackUP\\LinkedFile\\held.exe-1700000000-2\t4\t"
                  "kept, delete failed\t" + Sha256Hex("held") + "\tNo Answer\t\r\n" +
                  base + "e:\\Autorun.inf\tc:\\tools\\BackUP\\Autorun.inf\\1700000000-3.inf\t" +
                  std::to_string(system.Contents(kAutorun).size()) +
                  "\tkept, no delete asked\t\t\t\r\n");
}

// When the numbered name is taken, "~2" is added, before ".inf" for an Autorun.inf copy. The
// earlier files are untouched, and the name shown is the one actually written.
TEST_F(AutorunScan, ACopyNeverReplacesAnEarlierOneAndTheNameShownIsTheOneItGot) {
    system.AddFile(kLinkedCopy1, "earlier");
    system.AddFile(kAutorunCopy2, "earlier inf");

    Scan({.backupAutorun = true, .backupLinked = true});

    const Path linked = kLinkedCopy1 + "~2";
    const Path inf = "c:\\tools\\BackUP\\Autorun.inf\\1700000000-2~2.inf";
    EXPECT_EQ(system.messages, (std::vector<std::string>{linked, inf}));
    EXPECT_EQ(events.lines,
              (std::vector<std::string>{
                  "BackUp Created : e:\\virus.exe  - Saved : " + linked + kWords,
                  "Autorun.inf Backup Created : e:\\Autorun.inf  - Saved : " + inf,
              }));
    EXPECT_EQ(system.Contents(kLinkedCopy1), "earlier");
    EXPECT_EQ(system.Contents(kAutorunCopy2), "earlier inf");
    EXPECT_EQ(system.Contents(linked), "payload");
    EXPECT_EQ(system.Contents(inf), kInf);
}

// --- repeated names and things that change during a message box ---------------------

TEST_F(AutorunScan, AProgramNamedTwiceIsDeletedAndReportedOnce) {
    system.AddFile(kAutorun, "[autorun]\r\nopen=Virus.exe\r\nicon=virus.exe,0\r\n");

    Scan({.deleteLinked = true});

    EXPECT_EQ(events.lines, std::vector<std::string>{"File Deleted : e:\\virus.exe" + kWords});
}

// Without a delete the file is still there for the second naming, so it is copied again under the
// next number.
TEST_F(AutorunScan, AProgramNamedTwiceIsCopiedTwiceUnderTwoNumbersWithoutDelete) {
    system.AddFile(kAutorun, "[autorun]\r\nopen=Virus.exe\r\nicon=virus.exe,0\r\n");

    Scan({.backupLinked = true});

    EXPECT_EQ(system.messages, (std::vector<std::string>{kLinkedCopy1, kLinkedCopy2}));
    EXPECT_EQ(events.lines, (std::vector<std::string>{
                                "BackUp Created : e:\\virus.exe  - Saved : " + kLinkedCopy1 + kWords,
                                "BackUp Created : e:\\virus.exe  - Saved : " + kLinkedCopy2 + kWords,
                            }));
}

// duringModal runs while a message box is open. The first box shows the linked copy's name,
// pulling the drive makes that copy fail, and the scan then stops with no launch and no handle
// left open.
TEST_F(AutorunScan, ADrivePulledOutDuringAMessageBoxGetsNoFurtherStep) {
    system.duringModal = [this] { system.RemoveDrive('e'); };

    Scan(kAllFive);

    // The copy fails with the drive gone; nothing else is tried.
    EXPECT_EQ(system.messages, std::vector<std::string>{kLinkedCopy1});
    EXPECT_EQ(events.lines, std::vector<std::string>{"BackUp Failed, File Kept : e:\\virus.exe" + kWords});
    EXPECT_TRUE(system.launched.empty());
    EXPECT_EQ(system.OpenHandleCount(), 0);
}

// The file vanishes while its backup name is shown, so no copy file is created.
TEST_F(AutorunScan, ALinkedFileRemovedDuringItsMessageBoxIsNeitherCopiedNorDeleted) {
    system.duringModal = [this] {
        system.SetAttributes(kVirus, kAttrNormal);
        system.RemoveFile(kVirus);
    };

    Scan({.deleteLinked = true, .backupLinked = true});

    EXPECT_EQ(system.messages, std::vector<std::string>{kLinkedCopy1});
    EXPECT_EQ(events.lines, std::vector<std::string>{"BackUp Failed, File Kept : e:\\virus.exe" + kWords});
    EXPECT_FALSE(system.Exists(kLinkedCopy1));
}

// Without an event list, the deletes still run. With no backups asked, nothing is shown, and with
// protect off nothing is launched.
TEST_F(AutorunScan, WithoutAnEventListActsAsTheSafeModeSequenceAsks) {
    Scan({.deleteAutorun = true, .deleteLinked = true}, nullptr);

    EXPECT_FALSE(system.Exists(kVirus));
    EXPECT_FALSE(system.Exists(kAutorun));
    EXPECT_TRUE(system.messages.empty());
    EXPECT_TRUE(system.launched.empty());
}

} // namespace
} // namespace rs
