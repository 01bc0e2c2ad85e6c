#include "autorun/scanner.h"

#include <gtest/gtest.h>

#include <ostream>

#include <string>
#include <vector>

#include "autorun/backup.h"
#include "fake_system.h"

namespace rs {
namespace {

using test::FakeSystem;
using test::Launched;

struct Lines : EventList {
    void Add(const std::string& line) override { lines.push_back(line); }
    std::vector<std::string> lines;
};

struct Options {
    bool protect = false;
    bool onlySearch = false;
    bool deleteAutorun = false;
    bool deleteLinked = false;
    bool backupAutorun = false;
    bool backupLinked = false;
};

constexpr Options kOnlySearch{.onlySearch = true};
constexpr Options kAllFive{.protect = true,
                           .deleteAutorun = true,
                           .deleteLinked = true,
                           .backupAutorun = true,
                           .backupLinked = true};

const Path kAutorun = "e:\\Autorun.inf";
const Path kVirus = "e:\\virus.exe";
const std::string kInf = "[autorun]\r\nopen=Virus.exe\r\n";
// The backup names of the example, with the clock at 1700000000.
const Path kLinkedCopy1 = "c:\\tools\\BackUP\\LinkedFile\\virus.exe-1700000000-1";
const Path kLinkedCopy2 = "c:\\tools\\BackUP\\LinkedFile\\virus.exe-1700000000-2";
const Path kAutorunCopy1 = "c:\\tools\\BackUP\\Autorun.inf\\1700000000-1.inf";
const Path kAutorunCopy2 = "c:\\tools\\BackUP\\Autorun.inf\\1700000000-2.inf";

// Drive e: with the example Autorun.inf naming Virus.exe (both hidden,
// system and read-only, as a worm leaves them) and the backup tree below the
// program's folder.
class AutorunScan : public ::testing::Test {
protected:
    AutorunScan() {
        state.backupRoot = BackupRootFor(system.ProgramPath());
        system.AddFolder(state.backupRoot + "\\LinkedFile");
        system.AddFolder(state.backupRoot + "\\Autorun.inf");
        system.AddDrive('e', kDriveRemovable);
        system.AddFile(kAutorun, kInf, kWormAttributes);
        system.AddFile("e:\\Virus.exe", "payload", kWormAttributes);
    }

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

TEST_F(AutorunScan, OnlySearchReportsTheLinkedFileAndTheAutorunFileAndChangesNothing) {
    const auto drive = system.Tree("e:\\");

    Scan(kOnlySearch);
    Scan(kOnlySearch); // a second scan adds to the lines of the first

    const std::vector<std::string> once = {"Linked File Found : e:\\virus.exe",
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
                  "BackUp Created : e:\\virus.exe  - Saved : " + kLinkedCopy1,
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

const std::vector<OptionCase> kOptionCases = {
    {"NoBox", {}, {}, {}, true, true, false},
    {"OnlySearchOverridesTheOthers",
     {true, true, true, true, true, true},
     {"Linked File Found : e:\\virus.exe", "Autorun.inf File Founded : e:\\Autorun.inf"},
     {},
     true,
     true,
     false},
    {"BackUpWithoutDelete",
     {.backupAutorun = true, .backupLinked = true},
     {"BackUp Created : e:\\virus.exe  - Saved : " + kLinkedCopy1,
      "Autorun.inf Backup Created : e:\\Autorun.inf  - Saved : " + kAutorunCopy2},
     {kLinkedCopy1, kAutorunCopy2},
     true,
     true,
     false},
    {"ProtectWithoutDeletingTheAutorunFile",
     {.protect = true, .deleteLinked = true},
     {"File Deleted : e:\\virus.exe"},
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
    EXPECT_EQ(system.Exists(kAutorun) && !system.IsFolder(kAutorun), c.autorunFileStays);
    EXPECT_EQ(system.IsFolder(kAutorun), c.protectedNow);
    EXPECT_EQ(system.launched.empty(), !c.protectedNow);
}

INSTANTIATE_TEST_SUITE_P(Cases, AutorunScanOptions, ::testing::ValuesIn(kOptionCases),
                         [](const auto& info) { return std::string(info.param.label); });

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

TEST_F(AutorunScan, SweepsTheDrivesFromCToZWithLowerCaseLetters) {
    system.AddFile("c:\\AUTORUN.INF", "[autorun]\r\nopen=c.bat\r\n");
    system.AddFile("c:\\c.bat", "payload");
    system.AddDrive('Z', kDriveFixed);
    system.AddFile("z:\\Autorun.inf", "open=Z.CMD\r\n");
    system.AddFile("z:\\z.cmd", "payload");

    Scan(kOnlySearch);

    EXPECT_EQ(events.lines, (std::vector<std::string>{
                                "Linked File Found : c:\\c.bat",
                                "Autorun.inf File Founded : c:\\Autorun.inf",
                                "Linked File Found : e:\\virus.exe",
                                "Autorun.inf File Founded : e:\\Autorun.inf",
                                "Linked File Found : z:\\z.cmd",
                                "Autorun.inf File Founded : z:\\Autorun.inf",
                            }));
}

// --- failures ------------------------------------------------------------------------

TEST_F(AutorunScan, ALockedAutorunFileIsNeitherReadNorDeletedNorProtectedButStillHidden) {
    const Handle lock = system.OpenExclusive(kAutorun);
    ASSERT_NE(lock, kNoHandle);

    Scan(kAllFive);

    // The reader cannot open the file, so no linked file is found; the
    // Autorun.inf's own backup fails too, but its name is still shown.
    EXPECT_EQ(events.lines, std::vector<std::string>{});
    EXPECT_EQ(system.messages, std::vector<std::string>{kAutorunCopy1});
    EXPECT_TRUE(system.Exists(kVirus));
    EXPECT_FALSE(system.IsFolder(kAutorun));
    EXPECT_EQ(system.launched,
              (std::vector<Launched>{{"attrib +h +s e:\\Autorun.inf", kShowHide}}));
    system.CloseFile(lock);
}

TEST_F(AutorunScan, AFailedCopyShowsTheNameWritesNoLineAndStillDeletes) {
    system.AddFile("e:\\Autorun.inf", "[autorun]\r\nopen=Sys\\Run.exe\r\n");
    system.AddFile("e:\\sys\\run.exe", "payload");
    system.AddFile("e:\\other.exe", "payload");

    Scan({.deleteAutorun = true, .deleteLinked = true, .backupAutorun = true,
          .backupLinked = true});

    // No folder "sys" below LinkedFile: the copy fails.
    const Path linkedCopy = "c:\\tools\\BackUP\\LinkedFile\\sys\\run.exe-1700000000-1";
    EXPECT_EQ(system.messages, (std::vector<std::string>{linkedCopy, kAutorunCopy2}));
    EXPECT_EQ(events.lines,
              (std::vector<std::string>{
                  "File Deleted : e:\\sys\\run.exe",
                  "Autorun.inf Backup Created : e:\\Autorun.inf  - Saved : " + kAutorunCopy2,
                  "Autorun.inf File Deleted : e:\\Autorun.inf",
              }));
    EXPECT_FALSE(system.Exists("e:\\sys\\run.exe"));
    EXPECT_TRUE(system.Exists("e:\\other.exe"));
}

TEST_F(AutorunScan, WithoutTheBackupFoldersEveryCopyFailsAndTheSourcesAreStillDeleted) {
    state.backupRoot = "d:\\elsewhere\\BackUP";

    Scan(kAllFive);

    EXPECT_EQ(system.messages.size(), 2u);
    EXPECT_EQ(events.lines, (std::vector<std::string>{
                                "File Deleted : e:\\virus.exe",
                                "Autorun.inf File Deleted : e:\\Autorun.inf",
                                "File Protected : e:\\Autorun.inf",
                            }));
}

// The linked name comes from the Autorun.inf and goes into the backup
// name; ".." steps in it must not carry the copy out of the backup tree.
TEST_F(AutorunScan, MakesNoCopyOutsideTheBackupTreeForANameThatClimbsOut) {
    system.AddFolder("c:\\tools\\BackUP\\LinkedFile\\sub");
    for (const char* name : {"..\\..\\x.exe", "../../x.exe", "sub\\..\\..\\x.exe"}) {
        SCOPED_TRACE(name);
        system.AddFile(kAutorun, std::string("open=") + name + "\r\n");
        system.AddFile("e:\\x.exe", "payload");
        const auto tools = system.Tree("c:\\");
        events.lines.clear();
        system.messages.clear();

        Scan({.deleteLinked = true, .backupLinked = true});

        EXPECT_EQ(system.Tree("c:\\"), tools);
        EXPECT_EQ(system.messages.size(), 1u);
        EXPECT_EQ(events.lines,
                  std::vector<std::string>{"File Deleted : e:\\" + std::string(name)});
    }
}

TEST_F(AutorunScan, KeepsACopyInAFolderBelowLinkedFileThatExists) {
    system.AddFolder("c:\\tools\\BackUP\\LinkedFile\\sys");
    system.AddFile(kAutorun, "open=sys\\.\\run.exe\r\n");
    system.AddFile("e:\\sys\\run.exe", "payload");

    Scan({.backupLinked = true});

    EXPECT_EQ(system.Contents("c:\\tools\\BackUP\\LinkedFile\\sys\\run.exe-1700000000-1"),
              "payload");
}

// --- repeated names and things that change during a message box ---------------------

TEST_F(AutorunScan, AProgramNamedTwiceIsDeletedAndReportedOnce) {
    system.AddFile(kAutorun, "[autorun]\r\nopen=Virus.exe\r\nicon=virus.exe,0\r\n");

    Scan({.deleteLinked = true});

    EXPECT_EQ(events.lines, std::vector<std::string>{"File Deleted : e:\\virus.exe"});
}

TEST_F(AutorunScan, AProgramNamedTwiceIsCopiedTwiceUnderTwoNumbersWithoutDelete) {
    system.AddFile(kAutorun, "[autorun]\r\nopen=Virus.exe\r\nicon=virus.exe,0\r\n");

    Scan({.backupLinked = true});

    EXPECT_EQ(system.messages, (std::vector<std::string>{kLinkedCopy1, kLinkedCopy2}));
    EXPECT_EQ(events.lines, (std::vector<std::string>{
                                "BackUp Created : e:\\virus.exe  - Saved : " + kLinkedCopy1,
                                "BackUp Created : e:\\virus.exe  - Saved : " + kLinkedCopy2,
                            }));
}

TEST_F(AutorunScan, ADrivePulledOutDuringAMessageBoxGetsNoFurtherStep) {
    system.duringModal = [this] { system.RemoveDrive('e'); };

    Scan(kAllFive);

    EXPECT_EQ(system.messages, std::vector<std::string>{kLinkedCopy1});
    EXPECT_TRUE(events.lines.empty());
    EXPECT_TRUE(system.launched.empty());
    EXPECT_EQ(system.OpenHandleCount(), 0);
}

TEST_F(AutorunScan, ALinkedFileRemovedDuringItsMessageBoxIsNeitherCopiedNorReported) {
    system.duringModal = [this] {
        system.SetAttributes(kVirus, kAttrNormal);
        system.RemoveFile(kVirus);
    };

    Scan({.deleteLinked = true, .backupLinked = true});

    EXPECT_EQ(system.messages, std::vector<std::string>{kLinkedCopy1});
    EXPECT_TRUE(events.lines.empty());
}

TEST_F(AutorunScan, WithoutAnEventListActsAsTheSafeModeSequenceAsks) {
    Scan({.deleteAutorun = true, .deleteLinked = true}, nullptr);

    EXPECT_FALSE(system.Exists(kVirus));
    EXPECT_FALSE(system.Exists(kAutorun));
    EXPECT_TRUE(system.messages.empty());
    EXPECT_TRUE(system.launched.empty());
}

} // namespace
} // namespace rs
