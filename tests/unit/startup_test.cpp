/*
 * Tests the start-up path of the main window and the two drive sweeps it relies on, all against a
 * FakeSystem that records each call and can be made to fail. DeleteEmptyAutorunFiles is checked
 * for which root Autorun.inf files it removes, which drive letters it asks about and whether it
 * closes its handles. UpdateDriveCounts is checked for which drives and files it counts.
 * RunFormCreate runs after options are stored under the user's settings key, and its effects on
 * ProgramState, the lock table, the registry and the fake's files and handles are checked
 * afterwards.
 */
#include "app/startup.h"

#include <gtest/gtest.h>

#include <string>

#include "core/settings.h"
#include "fake_system.h"

namespace rs {
namespace {

using test::FakeSystem;
using test::Op;

// Maps a drive letter to its lock-table entry, starting from c: at 0, so Index('e') is 2 and
// Index('z') is 23; a: and b: have no entry.
int Index(char letter) { return letter - 'c'; }

class EmptyAutorunSweep : public ::testing::Test {
protected:
    FakeSystem system;
};

TEST_F(EmptyAutorunSweep, DeletesExactlyTheEmptyAutorunFilesItCanOpenAlone) {
    struct Case {
        const char* what;
        char letter;
        int type;
        // Builds the item at the root path after its drive exists: an empty file, a file with
        // contents or attributes, or a folder.
        void (*prepare)(FakeSystem& system, const std::string& path);
        // Whether the sweep should remove the item; the table expects removal only for empty files
        // on c: through z:, hidden or not.
        bool deleted;
    };
    const Case cases[] = {
        {"empty on a fixed drive", 'c', kDriveFixed,
         [](FakeSystem& s, const std::string& p) { s.AddFile(p); }, true},
        {"empty on a removable drive", 'e', kDriveRemovable,
         [](FakeSystem& s, const std::string& p) { s.AddFile(p); }, true},
        {"empty and hidden", 'e', kDriveRemovable,
         [](FakeSystem& s, const std::string& p) { s.AddFile(p, "", kAttrHidden); }, true},
        {"on drive z", 'z', kDriveRemovable,
         [](FakeSystem& s, const std::string& p) { s.AddFile(p); }, true},
        {"not empty", 'e', kDriveRemovable,
         [](FakeSystem& s, const std::string& p) { s.AddFile(p, "[autorun]"); }, false},
        {"a folder", 'e', kDriveRemovable,
         [](FakeSystem& s, const std::string& p) { s.AddFolder(p); }, false},
        {"empty on drive a", 'a', kDriveRemovable,
         [](FakeSystem& s, const std::string& p) { s.AddFile(p); }, false},
        {"empty on drive b", 'b', kDriveRemovable,
         [](FakeSystem& s, const std::string& p) { s.AddFile(p); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case gets its own machine, so a drive or file from one case cannot affect the next;
        // the fixture's system is not used here.
        FakeSystem machine;
        machine.AddDrive(c.letter, c.type);
        // The root path is built from the letter, so 'e' gives e:\Autorun.inf.
        const std::string path = std::string(1, c.letter) + ":\\Autorun.inf";
        c.prepare(machine, path);

        DeleteEmptyAutorunFiles(machine);

        EXPECT_EQ(machine.Exists(path), !c.deleted);
        // The sweep must close every handle it opened, whether it deleted the item or left it.
        EXPECT_EQ(machine.OpenHandleCount(), 0);
    }
}

TEST_F(EmptyAutorunSweep, NeverOpensAnAutorunOnACdRom) {
    system.AddDrive('c', kDriveFixed);
    system.AddDrive('d', kDriveCdRom);
    system.AddFile("d:\\Autorun.inf");
    // Clears the calls made while setting up the drives, so only the sweep's own opens are
    // counted.
    system.ResetCalls();

    // The sweep opens exclusively only on the fixed c:; the CD-ROM's file is never opened, so it
    // survives although it is empty.
    DeleteEmptyAutorunFiles(system);

    EXPECT_EQ(system.Calls(Op::OpenExclusive), 1); // c: alone
    EXPECT_TRUE(system.Exists("d:\\Autorun.inf"));
}

TEST_F(EmptyAutorunSweep, AsksNothingOfAbsentLettersUnlessTheDriveListFails) {
    system.AddDrive('e', kDriveRemovable);
    system.AddFile("e:\\Autorun.inf");
    system.ResetCalls();
    // With the drive list available, DriveType is asked only for letters the list reports: two
    // here, although the test added only e:, so a fresh fake already has a drive of its own.
    DeleteEmptyAutorunFiles(system);
    EXPECT_EQ(system.Calls(Op::DriveType), 2); // the fake's c: and e:
    EXPECT_FALSE(system.Exists("e:\\Autorun.inf"));

    system.AddFile("e:\\Autorun.inf");
    // When the logical-drive list fails, the sweep asks every letter from c: to z:, 24 in all, and
    // still finds and deletes the empty file on e:.
    system.Fail(Op::LogicalDrives);
    system.ResetCalls();
    DeleteEmptyAutorunFiles(system);
    EXPECT_EQ(system.Calls(Op::DriveType), 24);
    EXPECT_FALSE(system.Exists("e:\\Autorun.inf"));
}

TEST_F(EmptyAutorunSweep, LeavesAnEmptyAutorunThatAHandleStillHolds) {
    system.AddDrive('e', kDriveRemovable);
    // CreateAndHold keeps a handle open on the new empty file, so the sweep's exclusive open fails
    // and it must leave the file in place.
    const Handle held = system.CreateAndHold("e:\\Autorun.inf");
    ASSERT_NE(held, kNoHandle);

    DeleteEmptyAutorunFiles(system);

    EXPECT_TRUE(system.Exists("e:\\Autorun.inf"));
    // Only the test's own handle remains; it is closed afterwards so the fake ends with none.
    EXPECT_EQ(system.OpenHandleCount(), 1);
    system.CloseFile(held);
}

TEST(DriveCounts, CountPresentDrivesAndTheirRootAutorunFilesButNoCdRomOrFolder) {
    FakeSystem system;
    system.AddDrive('a', kDriveRemovable);
    system.AddFile("a:\\Autorun.inf");
    system.AddDrive('c', kDriveFixed);
    system.AddFile("c:\\Autorun.inf", "x");
    system.AddDrive('d', kDriveCdRom);
    system.AddFile("d:\\Autorun.inf");
    system.AddDrive('e', kDriveRemovable);
    system.AddFolder("e:\\Autorun.inf");
    system.AddDrive('f', kDriveRemovable);
    system.SetNoMedium('f');
    system.AddDrive('g', kDriveRemote);
    system.AddFile("g:\\AUTORUN.INF");
    system.AddDrive('z', kDriveRamDisk);
    ProgramState state;
    // Both counts start at 40, so the expectations show they are replaced rather than added to.
    state.driveCount = 40;
    state.autorunCount = 40;

    // a: is skipped, the CD-ROM d: and the medium-less f: are not counted, e:'s Autorun.inf is a
    // folder and is not counted as a file, and the upper-case name on g: still matches.
    UpdateDriveCounts(system, state);

    EXPECT_EQ(state.driveCount, 4); // c, e, g, z
    EXPECT_EQ(state.autorunCount, 2); // c, g
}

TEST(DriveCounts, AreZeroWithoutAnyDrive) {
    FakeSystem system;
    // Removes every letter, including any drive the fake starts with, so no drive is present at
    // all.
    for (char letter = 'a'; letter <= 'z'; ++letter) system.RemoveDrive(letter);
    ProgramState state;
    state.driveCount = 3;
    state.autorunCount = 1;

    UpdateDriveCounts(system, state);

    EXPECT_EQ(state.driveCount, 0);
    EXPECT_EQ(state.autorunCount, 0);
}

class MainWindowStartUp : public ::testing::Test {
protected:
    // Every start-up test begins with the program's own file on the fixed c: and a removable e:
    // with nothing on it.
    MainWindowStartUp() {
        system.AddDrive('c', kDriveFixed);
        system.AddFile(system.programPath, "MZ");
        system.AddDrive('e', kDriveRemovable);
    }
    // Stores a DWORD option under the current user's settings key before RunFormCreate reads it.
    void Store(const char* name, std::uint32_t value) {
        system.SetRegDword(RegRoot::CurrentUser, kSettingsKeyPath, name, value);
    }
    // Lays out a removable drive whose Autorun.inf names two programs, one by open= and one by
    // icon=, both present at its root.
    void AddInfectedDrive(char letter) {
        const std::string root = std::string(1, letter) + ":\\";
        system.AddDrive(letter, kDriveRemovable);
        system.AddFile(root + "Autorun.inf", "[autorun]\r\nopen=virus.exe\r\nicon=second.exe\r\n");
        system.AddFile(root + "virus.exe", "MZ");
        system.AddFile(root + "second.exe", "MZ");
    }

    FakeSystem system;
    ProgramState state;
};

TEST_F(MainWindowStartUp, FirstRunKeepsAlertsOnAndLocksNothing) {
    system.AddFile("c:\\Autorun.inf");
    system.AddFile("e:\\Autorun.inf", "[autorun]");

    // Nothing is stored, so every option takes its first-run value.
    RunFormCreate(system, state);

    EXPECT_TRUE(state.showAlert);
    // With alerts on, the tray's alert submenu stays disabled; the test with ShowAlertWindows 0
    // sees the reverse.
    EXPECT_FALSE(state.tray.alertSubmenuEnabled);
    EXPECT_TRUE(state.lockButtonEnabled);
    EXPECT_EQ(system.OpenHandleCount(), 0);
    EXPECT_FALSE(system.Exists("c:\\Autorun.inf")) << "the empty one is deleted";
    EXPECT_EQ(system.Contents("e:\\Autorun.inf"), "[autorun]");
    EXPECT_EQ(state.programPath, "c:\\tools\\Rootsentry.exe");
    // The store root is the program's folder plus BackUP, and its LinkedFile folder is created
    // during start-up.
    EXPECT_EQ(state.backupRoot, "c:\\tools\\BackUP");
    EXPECT_TRUE(system.IsFolder("c:\\tools\\BackUP\\LinkedFile"));
    // RunFormCreate writes ErrorMode 2 under the machine's error-mode key.
    EXPECT_EQ(system.GetRegDword(RegRoot::LocalMachine, kErrorModeKeyPath, "ErrorMode"), 2u);
    EXPECT_TRUE(system.RegKeyExists(RegRoot::CurrentUser, kSettingsKeyPath));
    EXPECT_EQ(state.driveCount, 2);
    // Only e:'s file is counted, because c:'s empty one is deleted before the count.
    EXPECT_EQ(state.autorunCount, 1);
    for (const LockEntry& entry : state.lockTable) {
        EXPECT_EQ(entry.handle, kNoHandle);
        EXPECT_TRUE(entry.path.empty());
    }
    // Every registry key RunFormCreate opened must be closed again.
    EXPECT_EQ(system.OpenKeyCount(), 0);
}

TEST_F(MainWindowStartUp, LockStoredRelocksEveryWritableRootAndDisablesTheLockButton) {
    Store("Lock", 1);
    system.AddDrive('d', kDriveCdRom);
    system.AddFile("e:\\Autorun.inf", "[autorun]\r\nopen=virus.exe\r\n");

    RunFormCreate(system, state);

    // Every lock entry from c: to z: gets its root path, but only the present writable drives c:
    // and e: get a handle; the CD-ROM d: and the absent letters keep kNoHandle.
    for (char letter = 'c'; letter <= 'z'; ++letter) {
        const LockEntry& entry = state.lockTable[Index(letter)];
        EXPECT_EQ(entry.path, std::string(1, letter) + ":\\Autorun.inf");
        EXPECT_EQ(entry.handle != kNoHandle, letter == 'c' || letter == 'e') << letter;
    }
    EXPECT_TRUE(system.IsHeld("c:\\Autorun.inf"));
    // Relocking empties the existing non-empty Autorun.inf on e: as well as holding it.
    EXPECT_EQ(system.Contents("e:\\Autorun.inf"), "");
    EXPECT_EQ(system.OpenHandleCount(), 2);
    EXPECT_FALSE(state.lockButtonEnabled);
    EXPECT_EQ(state.autorunCount, 1) << "counted before the relock";
}

TEST_F(MainWindowStartUp, LockLinkedStoredLocksOneLinkedFilePerDriveWithoutAPath) {
    Store("LockLinked", 1);
    AddInfectedDrive('e');
    AddInfectedDrive('f');

    RunFormCreate(system, state);

    // Each drive's open= program is held and emptied, while the icon= program on e: is left as it
    // was.
    for (const char* path : {"e:\\virus.exe", "f:\\virus.exe"}) {
        EXPECT_TRUE(system.IsHeld(path)) << path;
        EXPECT_EQ(system.Contents(path), "") << path;
    }
    EXPECT_FALSE(system.IsHeld("e:\\second.exe"));
    EXPECT_EQ(system.Contents("e:\\second.exe"), "MZ");
    // e: used entries 26 and 27 (its second program), so f: got 28.
    EXPECT_NE(state.lockTable[kFirstLinkedEntry].handle, kNoHandle);
    EXPECT_EQ(state.lockTable[kFirstLinkedEntry + 1].handle, kNoHandle);
    EXPECT_NE(state.lockTable[kFirstLinkedEntry + 2].handle, kNoHandle);
    // Linked locks leave every path in the table empty, and the drives' Autorun.inf files are not
    // held.
    for (const LockEntry& entry : state.lockTable) EXPECT_TRUE(entry.path.empty());
    EXPECT_FALSE(system.IsHeld("e:\\Autorun.inf"));
    EXPECT_EQ(system.OpenHandleCount(), 2);
    EXPECT_TRUE(state.lockButtonEnabled);
}

TEST_F(MainWindowStartUp, AProtectionFolderIsNeitherCountedNorRelocked) {
    Store("Lock", 1);
    // The Autorun.inf folder on e: is left as it is by the relock, so only c: ends up held.
    system.AddFolder("e:\\Autorun.inf");

    RunFormCreate(system, state);

    EXPECT_EQ(state.driveCount, 2);
    EXPECT_EQ(state.autorunCount, 0);
    EXPECT_TRUE(system.IsFolder("e:\\Autorun.inf"));
    EXPECT_EQ(state.lockTable[Index('e')].handle, kNoHandle);
    EXPECT_EQ(system.OpenHandleCount(), 1);
}

TEST_F(MainWindowStartUp, GoesOnWithEveryStepWhenTheErrorModeCannotBeWritten) {
    // The machine hive refuses writes, so the ErrorMode write fails; start-up must neither throw
    // nor skip its later steps.
    system.SetHiveReadOnly(RegRoot::LocalMachine);
    Store("ShowAlertWindows", 0);
    Store("Lock", 1);
    system.AddFile("e:\\Autorun.inf", "[autorun]");

    ASSERT_NO_THROW(RunFormCreate(system, state));

    EXPECT_FALSE(system.GetRegValue(RegRoot::LocalMachine, kErrorModeKeyPath, "ErrorMode"));
    EXPECT_FALSE(state.showAlert);
    // With ShowAlertWindows stored as 0, the alert submenu is enabled.
    EXPECT_TRUE(state.tray.alertSubmenuEnabled);
    EXPECT_EQ(state.autorunCount, 1);
    EXPECT_EQ(state.backupRoot, "c:\\tools\\BackUP");
    EXPECT_TRUE(system.IsHeld("e:\\Autorun.inf"));
    EXPECT_FALSE(state.lockButtonEnabled);
    EXPECT_EQ(system.OpenKeyCount(), 0);
}

TEST_F(MainWindowStartUp, EmptyAutorunFilesOfAnEarlierLockAreGoneBeforeTheRelock) {
    // Left by the lock of the last run; with Lock stored they are made again
    // and held, with no other stored option nothing is held.
    system.AddFile("c:\\Autorun.inf");
    system.AddFile("e:\\Autorun.inf");
    // Lock is stored as 0, which RunFormCreate treats the same as no stored lock.
    Store("Lock", 0);

    RunFormCreate(system, state);

    EXPECT_FALSE(system.Exists("c:\\Autorun.inf"));
    EXPECT_FALSE(system.Exists("e:\\Autorun.inf"));
    // Both empty files are removed before counting, so none is counted and none is held.
    EXPECT_EQ(state.autorunCount, 0);
    EXPECT_EQ(system.OpenHandleCount(), 0);
}

} // namespace
} // namespace rs
