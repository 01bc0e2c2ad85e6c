/*
 * Tests the Autorun.inf lock. LockCommand creates or empties an Autorun.inf at each root c: to z:,
 * keeps it open, and records each path in state.lockTable at the drive letter's index. With the
 * linked option it first empties and holds the first program each Autorun.inf names, using entries
 * from kFirstLinkedEntry to kLastLinkedEntry. UnlockCommand closes every handle and deletes the
 * file at each recorded path. RelockAtStart repeats the locks at start-up, storing no linked
 * paths. Lock options go to the registry, and state.lockButtonEnabled follows whether a lock is
 * active.
 */
#include "protect/lock.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "store/backup.h"
#include "core/settings.h"
#include "fake_system.h"
#include "platform/registry.h"

namespace rs {
namespace {

using test::FakeSystem;
using Lines = std::vector<std::string>;

class RecordingEvents : public EventList {
public:
    // Stores each event line in order so tests can compare the exact sequence.
    void Add(const std::string& line) override { lines.push_back(line); }
    Lines lines;
};

// c: maps to 0 and z: to 23, the lock table's index for each drive letter.
int Index(char letter) { return letter - 'c'; }

// The store beside the program, where the lock copies what it empties.
void GiveStore(FakeSystem& system, ProgramState& state) {
    // The store root is derived from the program path, so both must be set before locking.
    state.programPath = system.programPath;
    state.backupRoot = BackupRootFor(state.programPath);
    for (const char* folder : {"\\LinkedFile", "\\Autorun.inf"})
        system.AddFolder(state.backupRoot + folder);
}

class AutorunLock : public ::testing::Test {
protected:
    // Only c: (fixed) and e: (removable) are drives here; other letters have none.
    AutorunLock() {
        system.AddDrive('c', kDriveFixed);
        system.AddDrive('e', kDriveRemovable);
        GiveStore(system, state);
    }

    // The two flags form the lock options in that order; every event goes to events.
    void Lock(bool lockLinked = false, bool continueAtStart = false) {
        LockCommand(system, state, {lockLinked, continueAtStart}, &events);
    }
    void Unlock() { UnlockCommand(system, state, &events); }
    const LockEntry& Entry(int index) const { return state.lockTable[index]; }
    // 99 stands for a missing value, so an expectation of 0 proves a stored zero.
    std::uint32_t Stored(const char* name) const {
        return system.GetRegDword(RegRoot::CurrentUser, kSettingsKeyPath, name).value_or(99);
    }

    FakeSystem system;
    ProgramState state;
    RecordingEvents events;
};

// c: has a visible Autorun.inf, which is emptied and held. e: has a hidden one, which the lock
// cannot re-create. Every letter's path is recorded, even letters without a drive.
TEST_F(AutorunLock, LockHoldsAnEmptyAutorunInEveryWritableRootAndRecordsEveryPath) {
    system.AddFile("c:\\Autorun.inf", "[autorun]\r\nopen=x.exe\r\n");
    system.AddFile("e:\\Autorun.inf", "[autorun]\r\nopen=virus.exe\r\n", kAttrHidden);

    Lock();

    EXPECT_EQ(events.lines, Lines{"File Locked : c:\\Autorun.inf"});
    EXPECT_TRUE(system.IsHeld("c:\\Autorun.inf"));
    EXPECT_EQ(system.Contents("c:\\Autorun.inf"), "");
    EXPECT_NE(Entry(Index('c')).handle, kNoHandle);
    // The hidden file cannot be re-created: no handle and no line, but it stays.
    EXPECT_EQ(Entry(Index('e')).handle, kNoHandle);
    EXPECT_EQ(system.Contents("e:\\Autorun.inf"), "[autorun]\r\nopen=virus.exe\r\n");
    for (char letter = 'c'; letter <= 'z'; ++letter)
        EXPECT_EQ(Entry(Index(letter)).path, std::string(1, letter) + ":\\Autorun.inf");
    // Only the c: file is held.
    EXPECT_EQ(system.OpenHandleCount(), 1);
    EXPECT_FALSE(state.lockButtonEnabled);
    // Both options were false, and each is stored as 0: "Lock" holds the continue-at-start flag
    // and "LockLinked" the linked flag.
    EXPECT_EQ(Stored("Lock"), 0u);
    EXPECT_EQ(Stored("LockLinked"), 0u);
}

TEST_F(AutorunLock, UnlockReleasesAndDeletesEveryRecordedFileIncludingOneItCouldNotHold) {
    system.AddFile("e:\\Autorun.inf", "[autorun]\r\nopen=virus.exe\r\n", kAttrHidden);
    // Locks with continue-at-start on, so the "Lock" value becomes 1.
    Lock(false, true);

    Unlock();

    EXPECT_EQ(events.lines.back(), "Files Unlocked .");
    EXPECT_FALSE(system.Exists("c:\\Autorun.inf"));
    // The e: file was never held, yet it is deleted because its path was recorded.
    EXPECT_FALSE(system.Exists("e:\\Autorun.inf"));
    EXPECT_EQ(system.OpenHandleCount(), 0);
    for (const LockEntry& entry : state.lockTable) EXPECT_EQ(entry.handle, kNoHandle);
    EXPECT_EQ(Entry(Index('e')).path, "e:\\Autorun.inf") << "paths stay recorded";
    EXPECT_TRUE(state.lockButtonEnabled);
    EXPECT_EQ(Stored("Lock"), 1u) << "the unlock leaves the stored options alone";
}

TEST_F(AutorunLock, LockWithLinkedFilesEmptiesAndHoldsTheLinkedFileBeforeTheAutorun) {
    // open= names Virus.exe while the file on the drive is virus.exe; the lock still finds and
    // holds that file.
    system.AddFile("e:\\Autorun.inf", "[autorun]\r\nopen=Virus.exe\r\n");
    system.AddFile("e:\\virus.exe", "MZ payload");

    Lock(true);

    // The linked pass runs first, so its line comes before both Autorun lines.
    EXPECT_EQ(events.lines, (Lines{"Linked File Locked : e:\\virus.exe",
                                   "File Locked : c:\\Autorun.inf",
                                   "File Locked : e:\\Autorun.inf"}));
    EXPECT_EQ(Entry(kFirstLinkedEntry).path, "e:\\virus.exe");
    EXPECT_NE(Entry(kFirstLinkedEntry).handle, kNoHandle);
    EXPECT_TRUE(system.IsHeld("e:\\virus.exe"));
    EXPECT_EQ(system.Contents("e:\\virus.exe"), "");
    EXPECT_TRUE(system.IsHeld("e:\\Autorun.inf"));
    EXPECT_EQ(system.Contents("e:\\Autorun.inf"), "");
    EXPECT_EQ(Stored("LockLinked"), 1u);
    EXPECT_EQ(Stored("Lock"), 0u);

    // Unlock deletes the linked file through its recorded path as well.
    Unlock();
    EXPECT_FALSE(system.Exists("e:\\virus.exe"));
    EXPECT_EQ(system.OpenHandleCount(), 0);
}

// e: names two programs, f: one. Only the first of each drive is locked; at
// start-up the second program of e: still uses up an entry number.
TEST_F(AutorunLock, OnlyTheFirstLinkedFileOfEachDriveIsLocked) {
    struct Case {
        LockVariant variant;
        int entryOfF;
        const char* pathOfE;
        const char* pathOfF;
    };
    // Command records paths and gives each drive one linked entry, so f: gets the next one.
    // Start-up records no paths, and the second program of e: takes up an entry, so f: lands two
    // entries after the first.
    const Case cases[] = {
        {LockVariant::Command, kFirstLinkedEntry + 1, "e:\\one.exe", "f:\\three.exe"},
        {LockVariant::Startup, kFirstLinkedEntry + 2, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.variant == LockVariant::Command ? "command" : "start-up");
        FakeSystem machine;
        ProgramState fresh;
        GiveStore(machine, fresh);
        machine.AddDrive('e', kDriveRemovable);
        machine.AddDrive('f', kDriveRemovable);
        machine.AddFile("e:\\Autorun.inf", "open=one.exe\r\nshellexecute=two.exe\r\n");
        machine.AddFile("e:\\one.exe", "1");
        machine.AddFile("e:\\two.exe", "2");
        machine.AddFile("f:\\Autorun.inf", "open=three.exe\r\n");
        machine.AddFile("f:\\three.exe", "3");

        LockLinkedFiles(machine, fresh, c.variant, nullptr);

        EXPECT_TRUE(machine.IsHeld("e:\\one.exe"));
        EXPECT_EQ(machine.Contents("e:\\one.exe"), "");
        EXPECT_FALSE(machine.IsHeld("e:\\two.exe"));
        EXPECT_EQ(machine.Contents("e:\\two.exe"), "2");
        EXPECT_TRUE(machine.IsHeld("f:\\three.exe"));
        EXPECT_EQ(fresh.lockTable[kFirstLinkedEntry].path, c.pathOfE);
        EXPECT_NE(fresh.lockTable[c.entryOfF].handle, kNoHandle);
        EXPECT_EQ(fresh.lockTable[c.entryOfF].path, c.pathOfF);
        // One handle for each drive's first linked program.
        EXPECT_EQ(machine.OpenHandleCount(), 2);

        // Closes every handle; only recorded paths are deleted.
        ReleaseAllLocks(machine, fresh);
        EXPECT_EQ(machine.OpenHandleCount(), 0);
        // Without recorded paths the emptied files stay on the drive.
        EXPECT_EQ(machine.Exists("e:\\one.exe"), c.variant == LockVariant::Startup);
    }
}

TEST_F(AutorunLock, TheLinkedPassNeverRunsPastTheLastEntry) {
    // Every drive c..z names three programs: at start-up each visit uses up an
    // entry number, so only the drives whose first visit fits are locked.
    struct Case {
        LockVariant variant;
        int locked;
        int step;
    };
    // Command fills consecutive entries, one per drive, all 24 fitting. At start-up each of the
    // three programs takes an entry, so first visits fall on offsets 0, 3, 6 and so on. The ninth
    // lands on offset 24, and a tenth, at 27, no longer fits.
    const Case cases[] = {{LockVariant::Command, 24, 1}, {LockVariant::Startup, 9, 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.variant == LockVariant::Command ? "command" : "start-up");
        FakeSystem machine;
        ProgramState fresh;
        for (char letter = 'c'; letter <= 'z'; ++letter) {
            const std::string root = std::string(1, letter) + ":\\";
            machine.AddDrive(letter, kDriveRemovable);
            machine.AddFile(root + "Autorun.inf",
                            "open=a.exe\r\nshellexecute=b.exe\r\nicon=c.exe\r\n");
            for (const char* name : {"a.exe", "b.exe", "c.exe"}) machine.AddFile(root + name, "x");
        }
        // Called after the drives are added.
        GiveStore(machine, fresh);

        LockLinkedFiles(machine, fresh, c.variant, nullptr);

        EXPECT_EQ(machine.OpenHandleCount(), c.locked);
        for (int index = kFirstLinkedEntry; index <= kLastLinkedEntry; ++index) {
            const int offset = index - kFirstLinkedEntry;
            // An entry is held when its offset is a multiple of the step and its visit count from
            // the start is below the locked count; with step 3 that means offsets 0, 3, up to 24.
            const bool expected = offset % c.step == 0 && offset / c.step < c.locked;
            EXPECT_EQ(fresh.lockTable[index].handle != kNoHandle, expected) << index;
        }
        ReleaseAllLocks(machine, fresh);
        EXPECT_EQ(machine.OpenHandleCount(), 0);
    }
}

TEST_F(AutorunLock, TheLinkedPassPassesOverDrivesWithoutARootAutorunFile) {
    struct Case {
        const char* what;
        void (*prepare)(FakeSystem& system);
    };
    // Each case lacks a plain root Autorun.inf file: a CD-ROM drive, no medium, a folder of that
    // name, or no file at all.
    const Case cases[] = {
        {"CD-ROM", [](FakeSystem& s) {
             s.AddDrive('e', kDriveCdRom);
             s.AddFile("e:\\Autorun.inf", "open=setup.exe\r\n");
             s.AddFile("e:\\setup.exe", "x");
         }},
        {"no medium", [](FakeSystem& s) { s.SetNoMedium('e'); }},
        {"protection folder", [](FakeSystem& s) {
             s.AddFolder("e:\\Autorun.inf");
             s.AddFile("e:\\setup.exe", "x");
         }},
        {"no Autorun.inf", [](FakeSystem& s) { s.AddFile("e:\\setup.exe", "x"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FakeSystem machine;
        ProgramState fresh;
        GiveStore(machine, fresh);
        RecordingEvents lines;
        machine.AddDrive('e', kDriveRemovable);
        c.prepare(machine);

        LockLinkedFiles(machine, fresh, LockVariant::Command, &lines);

        // Skipped drives produce no event line, no handle and no recorded linked path.
        EXPECT_TRUE(lines.lines.empty());
        EXPECT_EQ(machine.OpenHandleCount(), 0);
        for (int index = kFirstLinkedEntry; index <= kLastLinkedEntry; ++index)
            EXPECT_TRUE(fresh.lockTable[index].path.empty()) << index;
    }
}

// A root where no Autorun.inf can be created or emptied: no handle, no line,
// nothing changed, the path recorded all the same, no handle left behind.
TEST_F(AutorunLock, ARootThatCannotBeLockedGetsNoHandleAndNoLineButItsPath) {
    struct Case {
        const char* what;
        void (*prepare)(FakeSystem& system);
    };
    // In every case e: cannot be locked; c: still locks normally alongside it.
    const Case cases[] = {
        {"CD-ROM", [](FakeSystem& s) { s.AddDrive('e', kDriveCdRom); }},
        {"letter without a drive", [](FakeSystem& s) { s.RemoveDrive('e'); }},
        {"drive without a medium", [](FakeSystem& s) { s.SetNoMedium('e'); }},
        {"write-protected medium", [](FakeSystem& s) { s.SetWriteProtected('e'); }},
        {"protection folder", [](FakeSystem& s) { s.AddFolder("e:\\Autorun.inf"); }},
        {"hidden Autorun.inf",
         [](FakeSystem& s) { s.AddFile("e:\\Autorun.inf", "h", kAttrHidden); }},
        {"read-only Autorun.inf",
         [](FakeSystem& s) { s.AddFile("e:\\Autorun.inf", "r", kAttrReadOnly); }},
        {"system Autorun.inf",
         [](FakeSystem& s) { s.AddFile("e:\\Autorun.inf", "s", kAttrSystem); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FakeSystem machine;
        ProgramState fresh;
        RecordingEvents lines;
        machine.AddDrive('c', kDriveFixed);
        machine.AddDrive('e', kDriveRemovable);
        c.prepare(machine);
        GiveStore(machine, fresh);
        const std::string before = machine.Contents("e:\\Autorun.inf");
        const bool wasFolder = machine.IsFolder("e:\\Autorun.inf");

        // Default options: no linked pass, no continue-at-start.
        LockCommand(machine, fresh, {}, &lines);

        EXPECT_EQ(lines.lines, Lines{"File Locked : c:\\Autorun.inf"});
        EXPECT_EQ(fresh.lockTable[Index('e')].handle, kNoHandle);
        // The path is recorded even though no handle was taken, so a later unlock still tries to
        // delete it.
        EXPECT_EQ(fresh.lockTable[Index('e')].path, "e:\\Autorun.inf");
        EXPECT_EQ(machine.Contents("e:\\Autorun.inf"), before);
        EXPECT_EQ(machine.IsFolder("e:\\Autorun.inf"), wasFolder);
        EXPECT_EQ(machine.OpenHandleCount(), 1);

        UnlockCommand(machine, fresh, &lines);
        EXPECT_EQ(machine.OpenHandleCount(), 0);
        EXPECT_EQ(machine.IsFolder("e:\\Autorun.inf"), wasFolder) << "a folder is never deleted";
    }
}

TEST_F(AutorunLock, AFileHeldByAnotherOpenerIsNeitherEmptiedNorLocked) {
    system.AddFile("e:\\Autorun.inf", "[autorun]");
    // Another opener holds the file exclusively before the lock runs.
    const Handle foreign = system.OpenExclusive("e:\\Autorun.inf");
    ASSERT_NE(foreign, kNoHandle);

    Lock();

    EXPECT_EQ(Entry(Index('e')).handle, kNoHandle);
    EXPECT_EQ(system.Contents("e:\\Autorun.inf"), "[autorun]");
    EXPECT_EQ(events.lines, Lines{"File Locked : c:\\Autorun.inf"});
    Unlock();
    // The foreign handle is closed only after Unlock, so the final count covers both.
    system.CloseFile(foreign);
    EXPECT_EQ(system.OpenHandleCount(), 0);
}

TEST_F(AutorunLock, UnlockWithNothingLockedOnlyWritesItsLine) {
    system.AddFile("e:\\Autorun.inf", "[autorun]");
    // Nothing is recorded yet, so the unlock has no path to delete and the tree must stay the
    // same.
    const auto treeBefore = system.Tree("e:\\");

    Unlock();

    EXPECT_EQ(events.lines, Lines{"Files Unlocked ."});
    EXPECT_EQ(system.Tree("e:\\"), treeBefore);
    EXPECT_TRUE(state.lockButtonEnabled);
    // Unlock writes no options to the registry.
    EXPECT_FALSE(system.GetRegValue(RegRoot::CurrentUser, kSettingsKeyPath, "Lock").has_value());
}

TEST_F(AutorunLock, ASecondUnlockDeletesWhatHasAppearedAtARecordedPathMeanwhile) {
    Lock();
    Unlock();
    // Paths stay recorded after the first unlock, so a file appearing there later is removed by
    // the next one.
    system.AddFile("e:\\Autorun.inf", "[autorun]\r\nopen=new.exe\r\n");

    Unlock();

    EXPECT_FALSE(system.Exists("e:\\Autorun.inf"));
    EXPECT_EQ(events.lines.back(), "Files Unlocked .");
}

TEST_F(AutorunLock, ReleaseCopesWithADriveThatVanishedWhileLocked) {
    system.AddFile("e:\\Autorun.inf", "[autorun]\r\nopen=virus.exe\r\n");
    system.AddFile("e:\\virus.exe", "MZ");
    Lock(true);
    // Three handles: the linked virus.exe, c:\Autorun.inf and e:\Autorun.inf.
    ASSERT_EQ(system.OpenHandleCount(), 3);
    system.RemoveDrive('e');

    // Releasing the entry of a drive that has vanished clears its handle and keeps its path.
    ReleaseLockEntry(system, state, Index('e'));
    EXPECT_EQ(Entry(Index('e')).handle, kNoHandle);
    EXPECT_EQ(Entry(Index('e')).path, "e:\\Autorun.inf");

    // Unlock still completes, closing the linked handle and deleting the c: file.
    Unlock();
    EXPECT_EQ(system.OpenHandleCount(), 0);
    EXPECT_FALSE(system.Exists("c:\\Autorun.inf"));
    EXPECT_EQ(events.lines.back(), "Files Unlocked .");
}

TEST_F(AutorunLock, RelockAtStartWithBothOptionsLocksTheLinkedFileFirstAndRecordsNoLinkedPath) {
    system.AddFile("e:\\Autorun.inf", "[autorun]\r\nopen=virus.exe\r\n");
    system.AddFile("e:\\virus.exe", "MZ");

    // Both options on: the linked file is locked first and no path is recorded for it, while
    // Autorun paths are recorded for every letter, z: included without a handle.
    RelockAtStart(system, state, true, true);

    EXPECT_TRUE(system.IsHeld("e:\\virus.exe"));
    EXPECT_EQ(system.Contents("e:\\virus.exe"), "");
    EXPECT_EQ(Entry(kFirstLinkedEntry).path, "");
    EXPECT_TRUE(system.IsHeld("e:\\Autorun.inf"));
    EXPECT_TRUE(system.IsHeld("c:\\Autorun.inf"));
    EXPECT_EQ(Entry(Index('z')).path, "z:\\Autorun.inf");
    EXPECT_EQ(Entry(Index('z')).handle, kNoHandle);
    EXPECT_FALSE(state.lockButtonEnabled);
}

TEST_F(AutorunLock, RelockAtStartWithOnlyTheLinkedOptionLeavesTheAutorunAndTheButtonAlone) {
    system.AddFile("e:\\Autorun.inf", "[autorun]\r\nopen=virus.exe\r\n");
    system.AddFile("e:\\virus.exe", "MZ");

    // Only the linked option: exactly one handle, no Autorun file touched, and no path recorded in
    // any drive entry.
    RelockAtStart(system, state, false, true);

    EXPECT_TRUE(system.IsHeld("e:\\virus.exe"));
    EXPECT_FALSE(system.IsHeld("e:\\Autorun.inf"));
    EXPECT_EQ(system.OpenHandleCount(), 1);
    EXPECT_TRUE(state.lockButtonEnabled);
    for (int index = 0; index <= Index('z'); ++index) EXPECT_TRUE(Entry(index).path.empty());
}

TEST_F(AutorunLock, LockAfterAStartUpLinkedLockKeepsTheEarlierHandleSoUnlockReleasesIt) {
    system.AddFile("e:\\Autorun.inf", "[autorun]\r\nopen=virus.exe\r\n");
    system.AddFile("e:\\virus.exe", "MZ");
    // A start-up linked lock leaves a handle but no path in the first linked entry.
    RelockAtStart(system, state, false, true);
    const Handle earlier = Entry(kFirstLinkedEntry).handle;
    ASSERT_NE(earlier, kNoHandle);

    Lock(true);

    // The file is still held by the earlier handle, so the new attempt fails.
    EXPECT_EQ(events.lines, (Lines{"File Locked : c:\\Autorun.inf",
                                   "File Locked : e:\\Autorun.inf"}));
    EXPECT_EQ(Entry(kFirstLinkedEntry).handle, kNoHandle);
    EXPECT_EQ(Entry(kFirstLinkedEntry).path, "e:\\virus.exe");
    // The lock keeps the start-up handle in extraHeld instead of losing it, so the file stays
    // held.
    EXPECT_EQ(state.extraHeld, std::vector<Handle>{earlier});
    EXPECT_TRUE(system.IsHeld("e:\\virus.exe"));

    // Unlock closes the extra handles too and deletes the linked file through the path the command
    // recorded.
    Unlock();

    EXPECT_EQ(system.OpenHandleCount(), 0);
    EXPECT_TRUE(state.extraHeld.empty());
    EXPECT_FALSE(system.Exists("e:\\virus.exe"));
}

TEST_F(AutorunLock, ASettingsWriteThatFailsIsRaisedAfterTheLockWithTheButtonDisabled) {
    // Every registry write to the current-user hive now fails.
    system.SetHiveReadOnly(RegRoot::CurrentUser);

    try {
        // The RegistryError surfaces only after the lock work is done.
        Lock(true, true);
        ADD_FAILURE() << "no RegistryError";
    } catch (const RegistryError& error) {
        EXPECT_STREQ(error.what(), "Failed to set data for 'Lock'");
    }

    EXPECT_TRUE(system.IsHeld("c:\\Autorun.inf"));
    EXPECT_FALSE(state.lockButtonEnabled);
    // No registry key is left open after the throw.
    EXPECT_EQ(system.OpenKeyCount(), 0);
    Unlock();
    EXPECT_EQ(system.OpenHandleCount(), 0);
}

} // namespace
} // namespace rs
