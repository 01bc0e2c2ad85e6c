/*
 * Exercises the backup store against a FakeSystem that keeps folders, files, clock, failures and
 * races in memory. The tests cover building the store's folder tree below the program's folder,
 * forming copy names for each kind of finding, and drawing numbers from the counter. They also
 * cover copying into the first free name without replacing anything, judging which files may be
 * deleted, and TakeOut, which copies, deletes and journals in one call. ProgramState is the shared
 * state: its backupCounter is raised by each DrawBackupNumber, and TakeOut draws from it when no
 * number is given.
 */
#include "store/backup.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "fake_system.h"

namespace rs {
namespace {

using test::FakeSystem;
using test::Op;

// The stamp piece of every expected name, as in "-1700000000-1". The store test near the end shows
// that the fake's Now() yields this same value.
constexpr std::int64_t kStamp = 1700000000;

// The fake machine, with every folder creation logged in call order.
class DirLoggingSystem : public FakeSystem {
public:
    // The path is logged before delegating, so folders that already exist or fail to be made still
    // appear in the log in call order.
    bool CreateDir(const Path& path) override {
        created.push_back(path);
        return FakeSystem::CreateDir(path);
    }
    std::vector<Path> created;
};

// The order CreateBackupTree asks for folders: the root first, then its five subfolders.
// "Autorun.inf" here is a folder, not a file.
const std::vector<Path> kTree = {
    "c:\\tools\\BackUP",          "c:\\tools\\BackUP\\Registry",
    "c:\\tools\\BackUP\\Startup",  "c:\\tools\\BackUP\\ExeFile",
    "c:\\tools\\BackUP\\Autorun.inf", "c:\\tools\\BackUP\\LinkedFile",
};

// The working folder is moved to d:\work, so a root resolved against it would show up as
// d:\work\BackUp; the last check proves the root comes from ProgramPath instead.
TEST(BackupTree, IsMadeInOrderBelowTheBackupRootWhateverTheWorkingFolder) {
    DirLoggingSystem system;
    system.AddDrive('d', kDriveFixed);
    system.AddFolder("d:\\work");
    system.SetCurrentDir("d:\\work");

    // The fake program lives in c:\tools, so the root comes out as c:\tools\BackUP.
    CreateBackupTree(system, BackupRootFor(system.ProgramPath()));

    EXPECT_EQ(system.created, kTree);
    for (const Path& folder : kTree) EXPECT_TRUE(system.IsFolder(folder)) << folder;
    EXPECT_FALSE(system.Exists("d:\\work\\BackUp"));
}

TEST(BackupTree, PassesOverFoldersThatExistOrCannotBeMade) {
    DirLoggingSystem system;
    system.AddFolder("c:\\tools\\BackUP\\Startup");
    // Fail(Op::CreateDir, 2) makes the next two CreateDir calls fail.
    system.Fail(Op::CreateDir, 2); // BackUP (there already) and Registry fail

    CreateBackupTree(system, "c:\\tools\\BackUP");

    // Every folder is still asked for in order, so a failed folder does not stop the ones after
    // it.
    EXPECT_EQ(system.created, kTree);
    EXPECT_FALSE(system.Exists("c:\\tools\\BackUP\\Registry"));
    for (const char* folder : {"c:\\tools\\BackUP\\Startup", "c:\\tools\\BackUP\\ExeFile",
                               "c:\\tools\\BackUP\\Autorun.inf",
                               "c:\\tools\\BackUP\\LinkedFile"}) {
        EXPECT_TRUE(system.IsFolder(folder)) << folder;
    }
}

// BackupRootFor drops the last path piece and appends BackUP. A dot in a folder name, as in b.c,
// is not read as an extension, and a bare file name gives the relative "BackUP".
TEST(BackupRoot, IsTheProgramFolderFollowedByBackUP) {
    const struct {
        Path program;
        Path root;
    } cases[] = {
        {"D:\\Tools\\Rsentry.exe", "D:\\Tools\\BackUP"},
        {"c:\\Rootsentry.exe", "c:\\BackUP"},
        {"c:\\a\\b.c\\Rootsentry.exe", "c:\\a\\b.c\\BackUP"},
        {"Rootsentry.exe", "BackUP"},
    };
    for (const auto& c : cases) EXPECT_EQ(BackupRootFor(c.program), c.root) << c.program;
}

// The names of the worked example, and of every other kind.
TEST(BackupName, IsBuiltForEachKindFromItsPieces) {
    // For ScannerLinkedFile the original name, the stamp and the number are joined by '-'. Any
    // '\\', '/' or ':' in the name becomes '_', so "..\\..\\x.exe" gives ".._.._x.exe" inside
    // LinkedFile. ScannerAutorun adds ".inf", while Autorun, LinkedFile and ExeFile use
    // stamp-number alone. StartupItem puts the item's name after the stamp. A small stamp is not
    // padded: 5 and 1 give "5-1".
    const Path root = BackupRootFor("D:\\Tools\\Rsentry.exe");
    const struct {
        BackupKind kind;
        std::int64_t stamp;
        std::int32_t number;
        std::string name;
        Path expected;
    } cases[] = {
        {BackupKind::ScannerLinkedFile, kStamp, 1, "virus.exe",
         "D:\\Tools\\BackUP\\LinkedFile\\virus.exe-1700000000-1"},
        // Names from outside never reach another folder.
        {BackupKind::ScannerLinkedFile, kStamp, 7, "sys\\run.exe",
         "D:\\Tools\\BackUP\\LinkedFile\\sys_run.exe-1700000000-7"},
        {BackupKind::ScannerLinkedFile, kStamp, 8, "..\\..\\x.exe",
         "D:\\Tools\\BackUP\\LinkedFile\\.._.._x.exe-1700000000-8"},
        {BackupKind::ScannerLinkedFile, kStamp, 9, "a/b:c.exe",
         "D:\\Tools\\BackUP\\LinkedFile\\a_b_c.exe-1700000000-9"},
        {BackupKind::ScannerAutorun, kStamp, 2, "",
         "D:\\Tools\\BackUP\\Autorun.inf\\1700000000-2.inf"},
        {BackupKind::Autorun, kStamp, 3, "", "D:\\Tools\\BackUP\\Autorun.inf\\1700000000-3"},
        {BackupKind::LinkedFile, kStamp, 1, "", "D:\\Tools\\BackUP\\LinkedFile\\1700000000-1"},
        {BackupKind::ExeFile, kStamp, 12, "", "D:\\Tools\\BackUP\\ExeFile\\1700000000-12"},
        {BackupKind::StartupItem, kStamp, 99, "Updater.lnk",
         "D:\\Tools\\BackUP\\Startup\\1700000000-Updater.lnk1"},
        {BackupKind::ExeFile, 5, 1, "", "D:\\Tools\\BackUP\\ExeFile\\5-1"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(MakeBackupName(root, c.kind, c.stamp, c.number, c.name), c.expected);
    }
}

TEST(BackupCounter, HandsOutItsValueThenRaisesIt) {
    // A fresh ProgramState starts the counter at 1. Each draw returns the current value and then
    // adds one.
    ProgramState state;
    EXPECT_EQ(DrawBackupNumber(state), 1);
    EXPECT_EQ(DrawBackupNumber(state), 2);
    EXPECT_EQ(state.backupCounter, 3);

    // At the int32 maximum the counter wraps to the minimum rather than stopping.
    state.backupCounter = std::numeric_limits<std::int32_t>::max();
    EXPECT_EQ(DrawBackupNumber(state), std::numeric_limits<std::int32_t>::max());
    EXPECT_EQ(state.backupCounter, std::numeric_limits<std::int32_t>::min());
}

class StoreCopy : public ::testing::Test {
protected:
    // The fixture gives a removable e: with a 7-byte source "payload". LinkedFile and Autorun.inf
    // exist, ExeFile does not. The state points at c:\tools\BackUP.
    StoreCopy() {
        system.AddDrive('e', kDriveRemovable);
        system.AddFile("e:\\virus.exe", "payload");
        system.AddFolder("c:\\tools\\BackUP\\LinkedFile");
        system.AddFolder("c:\\tools\\BackUP\\Autorun.inf");
        state.programPath = system.programPath;
        state.backupRoot = "c:\\tools\\BackUP";
    }
    FakeSystem system;
    ProgramState state;
    const Path target = "c:\\tools\\BackUP\\LinkedFile\\virus.exe-1700000000-1";
};

// Candidates are tried in turn: the plain name (taken), ~2 (taken), then ~3, which is free. The
// size is 7, the length of "payload", and the source is left in place.
TEST_F(StoreCopy, NeverReplacesAnEarlierCopyButTakesTheNextFreeName) {
    system.AddFile(target, "earlier copy");
    system.AddFile(target + "~2", "second earlier copy");

    const rs::BackupCopy copy = CopyToBackup(system, "e:\\virus.exe", target);

    EXPECT_TRUE(copy.copied);
    EXPECT_EQ(copy.name, target + "~3");
    EXPECT_EQ(copy.size, 7);
    EXPECT_EQ(system.Contents(target), "earlier copy");
    EXPECT_EQ(system.Contents(target + "~2"), "second earlier copy");
    EXPECT_EQ(system.Contents(target + "~3"), "payload");
    EXPECT_TRUE(system.Exists("e:\\virus.exe"));
}

// For n = 1 the name is unchanged. From 2 on, "~n" is appended, or inserted before a final ".inf"
// in any letter case. An ".inf" inside the name, or any other ending, does not move the mark.
TEST(CandidateName, PutsTheMarkAtTheEndOrBeforeAClosingInf) {
    const struct {
        Path wanted;
        int n;
        Path expected;
    } cases[] = {
        {"c:\\B\\LinkedFile\\T-1", 1, "c:\\B\\LinkedFile\\T-1"},
        {"c:\\B\\LinkedFile\\T-1", 2, "c:\\B\\LinkedFile\\T-1~2"},
        {"c:\\B\\Autorun.inf\\T-1.inf", 2, "c:\\B\\Autorun.inf\\T-1~2.inf"},
        {"c:\\B\\Autorun.inf\\T-1.INF", 13, "c:\\B\\Autorun.inf\\T-1~13.INF"},
        {"c:\\B\\LinkedFile\\setup.inf-T-4", 3, "c:\\B\\LinkedFile\\setup.inf-T-4~3"},
        {"c:\\B\\Startup\\T-run.lnk1", 2, "c:\\B\\Startup\\T-run.lnk1~2"},
    };
    for (const auto& c : cases) EXPECT_EQ(CandidateName(c.wanted, c.n), c.expected) << c.wanted;
}

TEST_F(StoreCopy, AFolderStandingAtTheNameCountsAsTaken) {
    // FreeBackupName counts a folder at the name as taken, and CopyToBackup lands on the same next
    // name.
    system.AddFolder("c:\\tools\\BackUP\\Autorun.inf\\T-1.inf");
    EXPECT_EQ(FreeBackupName(system, "c:\\tools\\BackUP\\Autorun.inf\\T-1.inf"),
              "c:\\tools\\BackUP\\Autorun.inf\\T-1~2.inf");
    const rs::BackupCopy copy =
        CopyToBackup(system, "e:\\virus.exe", "c:\\tools\\BackUP\\Autorun.inf\\T-1.inf");
    EXPECT_EQ(copy.name, "c:\\tools\\BackUP\\Autorun.inf\\T-1~2.inf");
}

TEST_F(StoreCopy, FailsWithoutMakingAMissingFolderOrWithoutASource) {
    // CopyToBackup does not create the missing ExeFile folder. It reports no copy and an empty
    // name.
    const rs::BackupCopy noFolder =
        CopyToBackup(system, "e:\\virus.exe", "c:\\tools\\BackUP\\ExeFile\\1700000000-1");
    EXPECT_FALSE(noFolder.copied);
    EXPECT_TRUE(noFolder.name.empty());
    EXPECT_FALSE(system.Exists("c:\\tools\\BackUP\\ExeFile"));

    // A missing source gives a size of -1, and nothing is written at the target.
    const rs::BackupCopy noSource = CopyToBackup(system, "e:\\gone.exe", target);
    EXPECT_FALSE(noSource.copied);
    EXPECT_EQ(noSource.size, -1);
    EXPECT_FALSE(system.Exists(target));
}

// A name that someone else takes between the look and the copy moves the
// copy on instead of failing it or replacing the newcomer.
class RacingSystem : public FakeSystem {
public:
    // On the first copy to racedName, a file is planted there just before delegating. The base
    // copy-new call then finds the name taken, as if another writer claimed it after the free-name
    // look. raced limits this to once, so the ~2 retry goes through.
    bool CopyFileNew(const Path& source, const Path& target) override {
        if (!raced && target == racedName) {
            raced = true;
            AddFile(target, "newcomer");
        }
        return FakeSystem::CopyFileNew(source, target);
    }
    Path racedName;
    bool raced = false;
};

// The refused copy-new makes CopyToBackup move on to ~2 and leaves the newcomer's contents intact.
TEST(StoreCopyRace, ANameTakenMeanwhileMovesTheCopyOn) {
    RacingSystem system;
    system.AddDrive('e', kDriveRemovable);
    system.AddFile("e:\\virus.exe", "payload");
    system.AddFolder("c:\\B\\LinkedFile");
    system.racedName = "c:\\B\\LinkedFile\\T-1";

    const rs::BackupCopy copy = CopyToBackup(system, "e:\\virus.exe", "c:\\B\\LinkedFile\\T-1");

    EXPECT_EQ(copy.name, "c:\\B\\LinkedFile\\T-1~2");
    EXPECT_EQ(system.Contents("c:\\B\\LinkedFile\\T-1"), "newcomer");
    EXPECT_EQ(system.Contents("c:\\B\\LinkedFile\\T-1~2"), "payload");
}

// Paths are compared after evening out case, slash style, doubled separators and "..". They are
// matched by whole folder pieces against the Windows folder on c: and the program folder c:\tools,
// which also holds the store. So c:\windowsupdate.exe and e:\Windows are not kept. For the other
// files, MayDelete gives CopyFailed when the copy was not made and Allowed when it was.
TEST_F(StoreCopy, KeepsFilesOfTheWindowsFolderAndOfTheProgramFolder) {
    system.AddFile("c:\\Windows\\system32\\userinit.exe", "MZ");
    system.AddFile("c:\\tools\\BackUP\\LinkedFile\\old-1", "copy");
    system.AddFile("c:\\windowsupdate.exe", "MZ");
    const struct {
        Path file;
        bool kept;
    } cases[] = {
        {"c:\\Windows\\system32\\userinit.exe", true},
        {"C:/WINDOWS//System32/userinit.exe", true},
        {"c:\\Windows\\..\\Windows\\system32\\userinit.exe", true},
        {"c:\\tools\\BackUP\\LinkedFile\\old-1", true},
        {"c:\\tools\\Rootsentry.exe", true},
        {"c:\\tools\\..\\tools\\Rootsentry.exe", true},
        {"c:\\windowsupdate.exe", false}, // a name that merely begins the same
        {"e:\\virus.exe", false},
        {"e:\\Windows\\x.exe", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(InKeptFolder(system, state, c.file), c.kept) << c.file;
        EXPECT_EQ(MayDelete(system, state, c.file, nullptr) == DeleteVerdict::KeptFolder, c.kept)
            << c.file;
    }
    rs::BackupCopy failed;
    EXPECT_EQ(MayDelete(system, state, "e:\\virus.exe", &failed), DeleteVerdict::CopyFailed);
    rs::BackupCopy made;
    made.copied = true;
    EXPECT_EQ(MayDelete(system, state, "e:\\virus.exe", &made), DeleteVerdict::Allowed);
}

// With the program in a drive root, the kept area shrinks to the program file and the store, not
// the whole drive.
TEST(KeptFolder, AProgramInADriveRootKeepsOnlyItselfAndTheStore) {
    FakeSystem system;
    system.AddDrive('e', kDriveRemovable);
    ProgramState state;
    state.programPath = "e:\\Rootsentry.exe";
    state.backupRoot = BackupRootFor(state.programPath);
    EXPECT_TRUE(InKeptFolder(system, state, "e:\\Rootsentry.exe"));
    EXPECT_TRUE(InKeptFolder(system, state, "e:\\BackUP\\LinkedFile\\T-1"));
    EXPECT_FALSE(InKeptFolder(system, state, "e:\\virus.exe"));
    EXPECT_FALSE(InKeptFolder(system, state, "e:\\Autorun.inf"));
}

TEST_F(StoreCopy, TakeOutCopiesDeletesAndJournalsInOneGo) {
    // The hidden, system and read-only source is still copied and deleted. The store name uses
    // only stamp and number, since LinkedFile carries no original name. A journal.tsv in the store
    // root gets a header line and then one tab-separated, CRLF-ended row: size 1, state "deleted",
    // and the last three columns empty.
    system.AddFile("e:\\x.exe", "x", kAttrHidden | kAttrSystem | kAttrReadOnly);
    const TakeOutResult result = TakeOut(system, state, "e:\\x.exe",
                                         {.operation = BackupOperation::Alert,
                                          .kind = BackupKind::LinkedFile,
                                          .number = 1,
                                          .backup = true,
                                          .remove = true});
    EXPECT_TRUE(result.deleted);
    EXPECT_EQ(result.copy.name, "c:\\tools\\BackUP\\LinkedFile\\1700000000-1");
    EXPECT_EQ(system.Contents(result.copy.name), "x");
    EXPECT_FALSE(system.Exists("e:\\x.exe"));
    EXPECT_EQ(system.Contents("c:\\tools\\BackUP\\journal.tsv"),
              "\xEF\xBB\xBF" "time\toperation\toriginal\tcopy\tsize\toriginal afterwards\tsha256\tantivirus\tgroup\r\n"
              "2023-11-14 23:13:20\talert\te:\\x.exe\tc:\\tools\\BackUP\\LinkedFile\\1700000000-1"
              "\t1\tdeleted\t\t\t\r\n");
}

TEST_F(StoreCopy, TakeOutKeepsTheFileWhenItsCopyFailsAndSaysSo) {
    // Every copy attempt fails here. No number is given, so TakeOut draws one from the counter,
    // raising it from 1 to 2 even though nothing was copied. The journal row then has an empty
    // copy column and "kept, copy failed".
    system.Fail(Op::CopyFileNew);
    const TakeOutResult result = TakeOut(system, state, "e:\\virus.exe",
                                         {.operation = BackupOperation::Monitor,
                                          .kind = BackupKind::LinkedFile,
                                          .backup = true,
                                          .remove = true});
    EXPECT_FALSE(result.deleted);
    EXPECT_EQ(result.verdict, DeleteVerdict::CopyFailed);
    EXPECT_EQ(system.Contents("e:\\virus.exe"), "payload");
    EXPECT_EQ(state.backupCounter, 2);
    EXPECT_EQ(system.Contents("c:\\tools\\BackUP\\journal.tsv"),
              "\xEF\xBB\xBF" "time\toperation\toriginal\tcopy\tsize\toriginal afterwards\tsha256\tantivirus\tgroup\r\n"
              "2023-11-14 23:13:20\tmonitor\te:\\virus.exe\t\t7\tkept, copy failed\t\t\t\r\n");
}

TEST_F(StoreCopy, AJournalThatCannotBeWrittenDoesNotStopTheRemoval) {
    // Only the journal append fails. The copy and the deletion still happen, and no journal file
    // is left behind.
    system.Fail(Op::AppendText);
    const TakeOutResult result = TakeOut(system, state, "e:\\virus.exe",
                                         {.kind = BackupKind::LinkedFile, .backup = true,
                                          .remove = true});
    EXPECT_TRUE(result.deleted);
    EXPECT_TRUE(system.Exists(result.copy.name));
    EXPECT_FALSE(system.Exists("c:\\tools\\BackUP\\journal.tsv"));
}

// Started from another folder, the copies still find their folder.
TEST(BackupStore, StartedFromAnotherFolderStillCopiesBelowTheProgram) {
    FakeSystem system;
    system.AddDrive('d', kDriveFixed);
    system.AddFolder("d:\\work");
    system.SetCurrentDir("d:\\work");
    system.AddDrive('e', kDriveRemovable);
    system.AddFile("e:\\Autorun.inf", "[autorun]\r\nopen=Virus.exe\r\n");
    ProgramState state;
    // The root is taken from the program path, never from the working folder d:\work.
    state.backupRoot = BackupRootFor(system.ProgramPath());

    CreateBackupTree(system, state.backupRoot);
    // The first number drawn is 1. With no name given, ScannerAutorun yields stamp-number.inf.
    const Path name = MakeBackupName(state.backupRoot, BackupKind::ScannerAutorun, system.Now(),
                                     DrawBackupNumber(state));

    EXPECT_FALSE(system.Exists("d:\\work\\BackUp"));
    EXPECT_EQ(name, "c:\\tools\\BackUP\\Autorun.inf\\1700000000-1.inf");
    EXPECT_TRUE(CopyToBackup(system, "e:\\Autorun.inf", name).copied);
    EXPECT_EQ(system.Contents(name), "[autorun]\r\nopen=Virus.exe\r\n");
}

} // namespace
} // namespace rs
