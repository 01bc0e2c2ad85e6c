/*
 * Runs ScanDisguisedExecutables against an in-memory FakeSystem and compares the exact lines it
 * sends to an EventList, what stays on the fake drives, and what lands in the backup journal. The
 * ExeScan fixture creates the backup tree from the program path before any scan. It then plants a
 * hidden, system-marked folder beside an executable of the same name. Each scanner test changes
 * one condition (options, size, a held or read-only file, a failed copy, long paths, directory
 * mode) and checks the whole event sequence. The later tests cover the size-text parser, the
 * picker's path form, the directory tree list and the free-space filler. A seeded random test
 * compares the scanner with a per-entry rule.
 */
#include "exescan/exe_scanner.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "store/backup.h"
#include "store/journal.h"
#include "fake_system.h"
#include "exescan/directory_tree.h"
#include "protect/filler.h"

namespace rs {
namespace {

using test::FakeSystem;
using test::Launched;
using test::Op;

// Keeps every reported line in order, so a test can compare the full sequence of one scan and
// clear it before the next.
struct Lines : EventList {
    void Add(const std::string& line) override { lines.push_back(line); }
    std::vector<std::string> lines;
};

// Drive e: with the hidden folder Photos and the 300 000-byte Photos.exe
// beside it, as a worm leaves them.
class ExeScan : public ::testing::Test {
protected:
    // The backup root comes from the program path, and its tree must exist before any scan with
    // makeBackup, since copies go under it (c:\tools\BackUP\ExeFile in the expectations below).
    ExeScan() {
        state.programPath = system.ProgramPath();
        state.backupRoot = BackupRootFor(state.programPath);
        CreateBackupTree(system, state.backupRoot);
        system.AddDrive('e', kDriveRemovable);
        system.AddFolder("e:\\Photos", kAttrHidden | kAttrSystem);
        system.AddFile("e:\\Photos.exe", std::string(300000, 'x'), kAttrHidden);
    }
    void Scan(const ExeScanOptions& options) {
        ScanDisguisedExecutables(system, state, options, &events);
    }
    FakeSystem system;
    ProgramState state;
    Lines events;
};

// With default options the 300 000-byte executable is deleted without a copy, the folder loses
// both its hidden and system marks, and no message box appears.
TEST_F(ExeScan, RemovesTheExecutableAndShowsTheFolderAgain) {
    Scan({});
    EXPECT_EQ(events.lines, std::vector<std::string>{"Executive File Deleted : e:\\Photos.exe"});
    EXPECT_FALSE(system.Exists("e:\\Photos.exe"));
    EXPECT_EQ(system.AttributesOf("e:\\Photos") & (kAttrHidden | kAttrSystem), 0u);
    EXPECT_TRUE(system.messages.empty());
}

TEST_F(ExeScan, OnlySearchReportsTheSizeInKilobytesAndChangesNothing) {
    const auto before = system.Tree("e:\\");
    // Even with makeBackup set, onlySearch copies nothing and leaves every attribute as it was.
    // The size is shown in whole kilobytes by truncation: 300000 / 1024 = 292.97, shown as 292.
    Scan({.onlySearch = true, .makeBackup = true});
    EXPECT_EQ(events.lines, std::vector<std::string>{
                                "Executive File Found : e:\\Photos.exe  - File Size : 292 KB ."});
    EXPECT_EQ(system.Tree("e:\\"), before);
    EXPECT_EQ(system.AttributesOf("e:\\Photos") & kAttrHidden, kAttrHidden);
    EXPECT_TRUE(system.messages.empty());
}

TEST_F(ExeScan, TheSizeLimitKeepsAnExecutableNotSmallerThanIt) {
    const struct {
        std::size_t bytes;
        bool removed;
    } cases[] = {{1024000, false}, {1023999, true}, {0, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bytes);
        // Each case replaces the executable with a file of the given length, and the list is
        // cleared so front() is this scan's first line.
        system.AddFile("e:\\Photos.exe", std::string(c.bytes, 'x'));
        events.lines.clear();
        Scan({.sizeLimit = 1000 * 1024});
        EXPECT_EQ(system.Exists("e:\\Photos.exe"), !c.removed);
        EXPECT_EQ(events.lines.front(), c.removed ? "Executive File Deleted : e:\\Photos.exe"
                                                  : "File Size Is Higher Than Selected Size > "
                                                    "e:\\Photos.exe");
    }
    system.AddFile("e:\\Photos.exe", "small");
    events.lines.clear();
    // A zero limit keeps every executable, since no size, not even five bytes, is smaller than
    // zero.
    Scan({.sizeLimit = 0});
    EXPECT_EQ(events.lines,
              std::vector<std::string>{"File Size Is Higher Than Selected Size > e:\\Photos.exe"});
}

TEST_F(ExeScan, PassesOverLookAlikesThatAreNotAFolderAndItsExecutable) {
    system.AddFolder("e:\\Music");                 // no executable
    system.AddFile("e:\\Video.exe", "x");          // no folder
    system.AddFolder("e:\\Docs");
    system.AddFile("e:\\Docs.scr", "x");           // another extension
    system.AddFolder("e:\\Album");
    // Album.exe here is a folder, so Album has no executable beside it and nothing under that name
    // is touched.
    system.AddFolder("e:\\Album.exe");             // a folder, not a file
    Scan({});
    EXPECT_EQ(events.lines, std::vector<std::string>{"Executive File Deleted : e:\\Photos.exe"});
    for (const char* kept : {"e:\\Video.exe", "e:\\Docs.scr", "e:\\Album.exe"})
        EXPECT_TRUE(system.Exists(kept)) << kept;
}

TEST_F(ExeScan, WithABackupTheCopyComesFirstAndAFailedCopyKeepsTheFile) {
    Scan({.makeBackup = true});
    const Path copy = "c:\\tools\\BackUP\\ExeFile\\1700000000-1";
    EXPECT_EQ(system.messages, std::vector<std::string>{copy}) << "roots only with a size limit";
    // The backup line precedes the deletion line: the executable is copied first and removed only
    // once the copy exists.
    EXPECT_EQ(events.lines, (std::vector<std::string>{
                                "Executive File Backup Created : e:\\Photos.exe  - Saved : " + copy,
                                "Executive File Deleted : e:\\Photos.exe"}));
    EXPECT_EQ(system.Contents(copy).size(), 300000u);

    system.AddFile("e:\\Photos.exe", "again");
    // Only the next new-file copy fails, so the second scan keeps the replaced executable
    // untouched instead of deleting a file it could not copy.
    system.Fail(Op::CopyFileNew, 1);
    events.lines.clear();
    Scan({.makeBackup = true});
    EXPECT_EQ(events.lines, std::vector<std::string>{"BackUp Failed, File Kept : e:\\Photos.exe"});
    EXPECT_EQ(system.Contents("e:\\Photos.exe"), "again");
    EXPECT_EQ(system.AttributesOf("e:\\Photos") & kAttrHidden, 0u) << "unhidden all the same";

    // The journal gains one entry per executable handled across both scans: first the deleted one,
    // then the one kept after its copy failed.
    std::string journal;
    ASSERT_TRUE(ReadJournal(system, JournalPath(state.backupRoot), journal));
    const auto entries = ParseJournal(journal);
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].operation, "executable scanner");
    EXPECT_EQ(entries[0].fate, "deleted");
    EXPECT_EQ(entries[1].fate, "kept, copy failed");
}

TEST_F(ExeScan, ACopyNeverReplacesAnEarlierOne) {
    system.AddFile("c:\\tools\\BackUP\\ExeFile\\1700000000-1", "earlier");
    // The file already at the first copy name keeps its contents, and the new copy takes the same
    // name with ~2 appended.
    Scan({.makeBackup = true, .limitSize = false});
    EXPECT_TRUE(system.messages.empty()) << "no size limit: no message box";
    EXPECT_EQ(system.Contents("c:\\tools\\BackUP\\ExeFile\\1700000000-1"), "earlier");
    EXPECT_EQ(system.Contents("c:\\tools\\BackUP\\ExeFile\\1700000000-1~2").size(), 300000u);
}

TEST_F(ExeScan, WithoutABackupAReadOnlyExecutableStaysAndTheFolderIsStillShown) {
    system.SetAttributes("e:\\Photos.exe", kAttrReadOnly);
    // Without a backup, deleting the read-only file fails with no line reported, yet the folder
    // beside it is still unhidden.
    Scan({});
    EXPECT_TRUE(events.lines.empty());
    EXPECT_TRUE(system.Exists("e:\\Photos.exe"));
    EXPECT_EQ(system.AttributesOf("e:\\Photos") & kAttrHidden, 0u);
}

TEST_F(ExeScan, AHeldExecutableCountsAsLengthMinusOne) {
    const Handle held = system.OpenExclusive("e:\\Photos.exe");
    // OpenExclusive holds the file so the scanner cannot open it; its length reads as -1, and -1 /
    // 1024 truncates to 0, hence 0 KB. The deleting scan that follows adds no line at all.
    Scan({.onlySearch = true});
    Scan({});
    system.CloseFile(held);
    EXPECT_EQ(events.lines, std::vector<std::string>{
                                "Executive File Found : e:\\Photos.exe  - File Size : 0 KB ."});
    EXPECT_TRUE(system.Exists("e:\\Photos.exe")) << "below any limit, but the delete fails";
}

TEST_F(ExeScan, AnExecutableOverTwoGigabytesIsComparedWithItsFullLength) {
    // 3 << 30 is 3221225472 bytes, more than a signed 32-bit length holds; 3221225472 / 1024 =
    // 3145728 KB.
    system.SetApparentLength("e:\\Photos.exe", 3ll << 30);
    // A limit of kMaxSizeLimitKb kilobytes is still below the file's full length, so the file is
    // kept with the size line.
    Scan({.sizeLimit = kMaxSizeLimitKb * 1024});
    Scan({.onlySearch = true});
    EXPECT_EQ(events.lines, (std::vector<std::string>{
                                "File Size Is Higher Than Selected Size > e:\\Photos.exe",
                                "Executive File Found : e:\\Photos.exe  - File Size : 3145728 KB ."}));
    EXPECT_TRUE(system.Exists("e:\\Photos.exe"));
}

TEST_F(ExeScan, TheLongestNamesAndPathsPastTheOldLimitAreFound) {
    // A name holds at most 255 characters; a path may run far past 260.
    const std::string longest(255 - 4, 'n');
    system.AddFolder("e:\\" + longest);
    system.AddFile("e:\\" + longest + ".exe", "MZ");
    // deep runs 3 + 200 + 1 + 120 = 324 characters before \Album.exe is appended.
    const std::string deep = "e:\\" + std::string(200, 'd') + "\\" + std::string(120, 'e');
    system.AddFolder(deep + "\\Album");
    system.AddFile(deep + "\\Album.exe", "MZ");
    Scan({});
    // The first scan covers only the root of e:, finding Photos and the long name; the second
    // starts in deep, whose pair lies below the root.
    Scan({.rootsOnly = false, .directory = deep});
    EXPECT_EQ(events.lines, (std::vector<std::string>{"Executive File Deleted : e:\\Photos.exe",
                                                      "Executive File Deleted : e:\\" + longest + ".exe",
                                                      "Executive File Deleted : " + deep + "\\Album.exe"}));
}

TEST_F(ExeScan, DirectoryModeUsesTheTextAsTyped) {
    system.AddFolder("e:\\Stick\\Work");
    system.AddFile("e:\\Stick\\Work.exe", "x");
    // The report keeps the capital E as typed, and only that folder is scanned.
    Scan({.rootsOnly = false, .directory = "E:\\Stick"});
    EXPECT_EQ(events.lines, std::vector<std::string>{"Executive File Deleted : E:\\Stick\\Work.exe"});
    EXPECT_TRUE(system.Exists("e:\\Photos.exe")) << "the root is not scanned";

    // A root from the picker keeps its backslash: the prefix doubles it.
    events.lines.clear();
    Scan({.rootsOnly = false, .directory = "e:\\"});
    EXPECT_EQ(events.lines, std::vector<std::string>{"Executive File Deleted : e:\\\\Photos.exe"});

    events.lines.clear();
    // A folder on a drive that does not exist and an empty directory both finish without a line.
    Scan({.rootsOnly = false, .directory = "q:\\nothing"});
    Scan({.rootsOnly = false, .directory = ""});
    EXPECT_TRUE(events.lines.empty());
}

TEST_F(ExeScan, NeverDeletesAnExecutableOfTheWindowsFolder) {
    system.AddFolder("c:\\Windows\\Help");
    system.AddFile("c:\\Windows\\Help.exe", "MZ");
    // Help and Help.exe inside c:\Windows form a matching pair, yet the file is reported as kept
    // and not deleted.
    Scan({.rootsOnly = false, .directory = "c:\\Windows"});
    EXPECT_EQ(events.lines, std::vector<std::string>{"System File Kept : c:\\Windows\\Help.exe"});
    EXPECT_TRUE(system.Exists("c:\\Windows\\Help.exe"));
}

TEST(SizeLimit, ReadsTheSpinEditsTextWithinItsBounds) {
    // Text past 99999 is clamped to 99999, while empty, non-numeric, negative or ten-digit text
    // yields 0 rather than a bound.
    const struct {
        const char* text;
        int kb;
    } cases[] = {{"1000", 1000}, {"0", 0}, {"99999", 99999}, {"100000", 99999},
                 {"", 0},        {"12a", 0}, {"-5", 0},      {"9999999999", 0}};
    for (const auto& c : cases) EXPECT_EQ(SizeLimitFromText(c.text), c.kb) << c.text;
}

TEST(FreeSpaceFiller, StartsFsutilHiddenWithTheQuotedPathAndTheUsersFreeBytes) {
    FakeSystem system;
    system.AddDrive('e', kDriveRemovable, 7340032);
    // The drive is a 1-based index, 'E' - 64 = 5 for E. Index 0 means no drive and 27 lies past Z;
    // neither launches anything. The file name is quoted so a space in it survives.
    FillFreeSpace(system, 'E' - 64, "File_Temporary.tmp");
    FillFreeSpace(system, 'E' - 64, "my fill.tmp");
    FillFreeSpace(system, 'Q' - 64, "x.tmp");
    FillFreeSpace(system, 0, "File_Temporary.tmp"); // no drive selected
    FillFreeSpace(system, 27, "File_Temporary.tmp");
    // A missing drive still launches, with -1 as the byte count because its free space cannot be
    // read.
    EXPECT_EQ(system.launched,
              (std::vector<Launched>{
                  {"fsutil file createnew \"E:\\File_Temporary.tmp\" 7340032", kShowHide},
                  {"fsutil file createnew \"E:\\my fill.tmp\" 7340032", kShowHide},
                  {"fsutil file createnew \"Q:\\x.tmp\" -1", kShowHide},
              }));
}

} // namespace
} // namespace rs

namespace rs {
namespace {

TEST(PickerDirectory, HasNoTrailingBackslashButARootKeepsIts) {
    // Trailing separators are dropped except on a bare root, a bare drive letter gains its
    // backslash, forward slashes become backslashes, and a doubled root separator collapses to
    // one.
    const struct {
        const char* in;
        const char* out;
    } cases[] = {{"C:\\Windows\\", "C:\\Windows"}, {"C:\\", "C:\\"}, {"c:", "c:\\"},
                 {"e:/Stick/Work", "e:\\Stick\\Work"}, {"C:\\\\", "C:\\"}};
    for (const auto& c : cases) EXPECT_EQ(PickerDirectory(c.in), c.out) << c.in;
}

TEST(DirectoryTreeList, ShowsThePathFromItsRootAndTheFoldersInside) {
    test::FakeSystem system;
    system.AddDrive('e', kDriveRemovable);
    system.AddFolder("e:\\Stick\\Work\\zeta");
    system.AddFolder("e:\\Stick\\Work\\Alpha", kAttrHidden);
    system.AddFile("e:\\Stick\\Work\\file.txt");
    // Items begin at the drive root and descend one level per folder of the path, then list the
    // folder's subfolders one level deeper. The hidden Alpha is included, the file is not, and
    // Alpha precedes zeta regardless of case.
    const DirectoryTree tree = BuildDirectoryTree(system, "e:\\Stick\\Work\\");
    std::vector<std::string> lines;
    for (const DirectoryItem& item : tree.items)
        lines.push_back(std::string(static_cast<std::size_t>(item.depth), ' ') + item.text + "=" +
                        item.path);
    EXPECT_EQ(lines, (std::vector<std::string>{"e:\\=e:\\", " Stick=e:\\Stick",
                                               "  Work=e:\\Stick\\Work",
                                               "   Alpha=e:\\Stick\\Work\\Alpha",
                                               "   zeta=e:\\Stick\\Work\\zeta"}));
    // current is the index of the item for the given folder: root 0, Stick 1, Work 2.
    EXPECT_EQ(tree.current, 2);

    // For a root the list is the root and its one subfolder, and an empty path yields no items.
    const DirectoryTree root = BuildDirectoryTree(system, "e:\\");
    ASSERT_EQ(root.items.size(), 2u);
    EXPECT_EQ(root.items[1].path, "e:\\Stick");
    EXPECT_TRUE(BuildDirectoryTree(system, "").items.empty());
}

} // namespace
} // namespace rs

namespace rs {
namespace {

// The scanner answers from one listing; the rule asks the file system for
// each entry. On random directories both give the same lines in the same
// order.
TEST(ExeScanOneListing, FindsWhatTheStepByStepRuleFinds) {
    // The fixed seed makes all 300 rounds the same on every run.
    std::mt19937 random(11);
    const char* const kNames[] = {"Photos", "photos", "Music", "A", "Album.exe", "x y",
                                  "Fotos\u00E9", "Docs", "Video", "b"};
    for (int round = 0; round < 300; ++round) {
        SCOPED_TRACE(round);
        test::FakeSystem system;
        system.AddDrive('e', kDriveRemovable);
        for (int i = 0; i < 12; ++i) {
            // Names differing only in case, one with a space and one with a non-ASCII letter
            // exercise how folder and file names are matched.
            const std::string name = kNames[random() % 10];
            const std::uint32_t hidden = random() % 2 ? kAttrHidden | kAttrSystem : 0;
            // A name whose folder already exists is skipped; the lookup ignores case, so Photos
            // and photos never both become folders.
            if (system.Exists("e:\\" + name)) continue;
            switch (random() % 3) {
            case 0: system.AddFolder("e:\\" + name, hidden); break;
            case 1: system.AddFile("e:\\" + name + ".exe", "MZ", kAttrArchive | hidden); break;
            default: system.AddFile("e:\\" + name + (random() % 2 ? ".EXE" : ".scr"), "MZ", hidden);
            }
        }
        // The rule, literally.
        std::vector<std::string> expected;
        std::vector<std::string> names;
        system.ListDirectory("e:\\*", [&](const DirEntry& entry) {
            names.push_back(entry.name);
            return true;
        });
        // Each listed name that is a folder with a same-named .exe file gives one line, in listing
        // order; the two-byte files report 0 KB.
        for (const std::string& name : names) {
            if (!system.DirectoryExists("e:\\" + name)) continue;
            if (!system.FileExists("e:\\" + name + ".exe")) continue;
            expected.push_back("Executive File Found : e:\\" + name + ".exe  - File Size : 0 KB .");
        }
        Lines events;
        ProgramState state;
        // onlySearch in directory mode on the bare drive e:, so nothing is removed and the scanner
        // sees the same entries the rule listed.
        ScanDisguisedExecutables(system, state, {.onlySearch = true, .rootsOnly = false,
                                                 .directory = "e:"},
                                 &events);
        EXPECT_EQ(events.lines, expected);
    }
}

} // namespace
} // namespace rs
