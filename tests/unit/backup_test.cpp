#include "autorun/backup.h"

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

constexpr std::int64_t kStamp = 1700000000;

// The fake machine, with every folder creation logged in call order.
class DirLoggingSystem : public FakeSystem {
public:
    bool CreateDir(const Path& path) override {
        created.push_back(path);
        return FakeSystem::CreateDir(path);
    }
    std::vector<Path> created;
};

const std::vector<Path> kTree = {
    "c:\\tools\\BackUP",          "c:\\tools\\BackUP\\Registry",
    "c:\\tools\\BackUP\\Startup",  "c:\\tools\\BackUP\\ExeFile",
    "c:\\tools\\BackUP\\Autorun.inf", "c:\\tools\\BackUP\\LinkedFile",
};

TEST(BackupTree, IsMadeInOrderBelowTheBackupRootWhateverTheWorkingFolder) {
    DirLoggingSystem system;
    system.AddDrive('d', kDriveFixed);
    system.AddFolder("d:\\work");
    system.SetCurrentDir("d:\\work");

    CreateBackupTree(system, BackupRootFor(system.ProgramPath()));

    EXPECT_EQ(system.created, kTree);
    for (const Path& folder : kTree) EXPECT_TRUE(system.IsFolder(folder)) << folder;
    EXPECT_FALSE(system.Exists("d:\\work\\BackUp"));
}

TEST(BackupTree, PassesOverFoldersThatExistOrCannotBeMade) {
    DirLoggingSystem system;
    system.AddFolder("c:\\tools\\BackUP\\Startup");
    system.Fail(Op::CreateDir, 2); // BackUP (there already) and Registry fail

    CreateBackupTree(system, "c:\\tools\\BackUP");

    EXPECT_EQ(system.created, kTree);
    EXPECT_FALSE(system.Exists("c:\\tools\\BackUP\\Registry"));
    for (const char* folder : {"c:\\tools\\BackUP\\Startup", "c:\\tools\\BackUP\\ExeFile",
                               "c:\\tools\\BackUP\\Autorun.inf",
                               "c:\\tools\\BackUP\\LinkedFile"}) {
        EXPECT_TRUE(system.IsFolder(folder)) << folder;
    }
}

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
        {BackupKind::ScannerLinkedFile, kStamp, 7, "sys\\run.exe",
         "D:\\Tools\\BackUP\\LinkedFile\\sys\\run.exe-1700000000-7"},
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
    ProgramState state;
    EXPECT_EQ(DrawBackupNumber(state), 1);
    EXPECT_EQ(DrawBackupNumber(state), 2);
    EXPECT_EQ(state.backupCounter, 3);

    state.backupCounter = std::numeric_limits<std::int32_t>::max();
    EXPECT_EQ(DrawBackupNumber(state), std::numeric_limits<std::int32_t>::max());
    EXPECT_EQ(state.backupCounter, std::numeric_limits<std::int32_t>::min());
}

class BackupCopy : public ::testing::Test {
protected:
    BackupCopy() {
        system.AddDrive('e', kDriveRemovable);
        system.AddFile("e:\\virus.exe", "payload");
        system.AddFolder("c:\\tools\\BackUP\\LinkedFile");
    }
    FakeSystem system;
    const Path target = "c:\\tools\\BackUP\\LinkedFile\\virus.exe-1700000000-1";
};

TEST_F(BackupCopy, CopiesTheFileAndOverwritesAnEarlierCopyOfTheSameName) {
    system.AddFile(target, "earlier copy");

    EXPECT_TRUE(CopyToBackup(system, "e:\\virus.exe", target));
    EXPECT_EQ(system.Contents(target), "payload");
    EXPECT_TRUE(system.Exists("e:\\virus.exe"));
}

TEST_F(BackupCopy, FailsWithoutMakingTheMissingFolderOrWithoutASource) {
    EXPECT_FALSE(CopyToBackup(system, "e:\\virus.exe",
                              "c:\\tools\\BackUP\\LinkedFile\\sys\\run.exe-1700000000-1"));
    EXPECT_FALSE(system.Exists("c:\\tools\\BackUP\\LinkedFile\\sys"));
    EXPECT_FALSE(CopyToBackup(system, "e:\\gone.exe", target));
    EXPECT_FALSE(system.Exists(target));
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
    state.backupRoot = BackupRootFor(system.ProgramPath());

    CreateBackupTree(system, state.backupRoot);
    const Path name = MakeBackupName(state.backupRoot, BackupKind::ScannerAutorun, system.Now(),
                                     DrawBackupNumber(state));

    EXPECT_FALSE(system.Exists("d:\\work\\BackUp"));
    EXPECT_EQ(name, "c:\\tools\\BackUP\\Autorun.inf\\1700000000-1.inf");
    EXPECT_TRUE(CopyToBackup(system, "e:\\Autorun.inf", name));
    EXPECT_EQ(system.Contents(name), "[autorun]\r\nopen=Virus.exe\r\n");
}

} // namespace
} // namespace rs
