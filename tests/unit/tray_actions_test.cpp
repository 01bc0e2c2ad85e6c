/*
 * Tests the tray menu actions against FakeSystem. Toggling alert windows or an alert option
 * changes the tray flags in ProgramState and stores a DWORD under the current-user settings key,
 * and a write that fails raises RegistryError after the state has already changed. Automatic scan
 * changes only state and the returned view. The exit release must close every held handle,
 * including extra and orphaned ones, and delete recorded paths. The TrayMenu fixture points the
 * state at the fake's program path and creates the backup store folders the lock tests use.
 */
#include "app/tray_actions.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "core/settings.h"
#include "store/backup.h"
#include "fake_system.h"
#include "platform/registry.h"
#include "protect/lock.h"

namespace rs {
namespace {

using test::FakeSystem;
using test::Op;

class TrayMenu : public ::testing::Test {
protected:
    TrayMenu() { GiveStore(); }
    // The store beside the program, where the lock copies what it empties.
    void GiveStore() {
        state.programPath = system.programPath;
        state.backupRoot = BackupRootFor(state.programPath);
        // Both store subfolders are created under the root; the exit test calls this again after
        // adding its drives.
        for (const char* folder : {"\\LinkedFile", "\\Autorun.inf"})
            system.AddFolder(state.backupRoot + folder);
    }

    // An empty optional means no DWORD was read for that value name.
    std::optional<std::uint32_t> Stored(const char* name) const {
        return system.GetRegDword(RegRoot::CurrentUser, kSettingsKeyPath, name);
    }

    FakeSystem system;
    ProgramState state;
};

TEST_F(TrayMenu, ClearingShowAlertWindowsTurnsAlertsOffAndCheckingItTurnsThemOnAgain) {
    // Turning alerts off enables the alert submenu, sets alertSuppressed, clears showAlert and
    // stores 0; turning them on reverses all four and stores 1.
    SetShowAlertWindows(system, state, false);

    EXPECT_FALSE(state.tray.showAlertWindows);
    EXPECT_TRUE(state.tray.alertSubmenuEnabled);
    EXPECT_TRUE(state.alertSuppressed);
    EXPECT_FALSE(state.showAlert);
    EXPECT_EQ(Stored("ShowAlertWindows"), 0u);

    SetShowAlertWindows(system, state, true);

    EXPECT_TRUE(state.tray.showAlertWindows);
    EXPECT_FALSE(state.tray.alertSubmenuEnabled);
    EXPECT_FALSE(state.alertSuppressed);
    EXPECT_TRUE(state.showAlert);
    EXPECT_EQ(Stored("ShowAlertWindows"), 1u);
    // Both calls must close every registry key they open.
    EXPECT_EQ(system.OpenKeyCount(), 0);
}

TEST_F(TrayMenu, EachAlertSettingsItemStoresItsOwnOptionOnly) {
    // Each case pairs an option with its registry value name and a pointer to its TrayOptions
    // check-mark flag, so one loop can check any option.
    struct Case {
        AlertOption option;
        const char* name;
        bool TrayOptions::*checkMark;
    };
    const Case cases[] = {
        {AlertOption::AutomaticRemoveAutorun, "AutomaticRmvAr", &TrayOptions::autoRemoveAutorun},
        {AlertOption::AutomaticDeleteLinkedFile, "AutomaticRmvLink",
         &TrayOptions::autoRemoveLinked},
        {AlertOption::OpenDriveAfterRemove, "OpenDrive", &TrayOptions::openDriveAfterRemove},
        {AlertOption::MakeABackUp, "MakeBackUp", &TrayOptions::makeBackUp},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new machine and state per case keep values stored by an earlier case from making
        // another option look set.
        FakeSystem machine;
        ProgramState fresh;

        SetAlertOption(machine, fresh, c.option, true);

        EXPECT_TRUE(fresh.tray.*c.checkMark);
        EXPECT_EQ(machine.GetRegDword(RegRoot::CurrentUser, kSettingsKeyPath, c.name), 1u);
        for (const Case& other : cases) {
            // The case under test is skipped by address.
            if (&other == &c) continue;
            EXPECT_FALSE(fresh.tray.*other.checkMark) << other.name;
            // Every other option must have no stored value at all, not merely zero.
            EXPECT_FALSE(machine.GetRegValue(RegRoot::CurrentUser, kSettingsKeyPath, other.name))
                << other.name;
        }
        EXPECT_TRUE(fresh.showAlert);

        SetAlertOption(machine, fresh, c.option, false);

        EXPECT_FALSE(fresh.tray.*c.checkMark);
        // Clearing stores 0 rather than removing the value.
        EXPECT_EQ(machine.GetRegDword(RegRoot::CurrentUser, kSettingsKeyPath, c.name), 0u);
    }
}

TEST_F(TrayMenu, AStoreThatFailsIsRaisedAndTheCheckMarkKeepsItsNewState) {
    // A read-only hive makes every registry write fail.
    system.SetHiveReadOnly(RegRoot::CurrentUser);

    // try/catch is used instead of EXPECT_THROW so the message can be checked too.
    try {
        SetAlertOption(system, state, AlertOption::MakeABackUp, true);
        ADD_FAILURE() << "no RegistryError";
    } catch (const RegistryError& error) {
        EXPECT_STREQ(error.what(), "Failed to set data for 'MakeBackUp'");
    }
    // The check mark was flipped before the failed write and stays flipped.
    EXPECT_TRUE(state.tray.makeBackUp);

    EXPECT_THROW(SetShowAlertWindows(system, state, false), RegistryError);
    // The state changes hold despite the throw, and no key is left open.
    EXPECT_FALSE(state.showAlert);
    EXPECT_TRUE(state.tray.alertSubmenuEnabled);
    EXPECT_EQ(system.OpenKeyCount(), 0);
}

TEST_F(TrayMenu, AutomaticScanSwitchesTheTimerAndTheCountCaptionsWithoutStoringAnything) {
    // Off gives caption "?" with the timer disabled, on gives "." with it enabled.
    const AutomaticScanView off = SetAutomaticScan(state, false);
    EXPECT_FALSE(off.timerEnabled);
    EXPECT_STREQ(off.countCaption, "?");
    EXPECT_FALSE(state.tray.automaticScan);

    const AutomaticScanView on = SetAutomaticScan(state, true);
    EXPECT_TRUE(on.timerEnabled);
    EXPECT_STREQ(on.countCaption, ".");
    EXPECT_TRUE(state.tray.automaticScan);

    // Automatic scan must not open the registry.
    EXPECT_EQ(system.Calls(Op::RegOpen), 0);
}

TEST_F(TrayMenu, ExitClosesEveryHeldFileAndDeletesEveryRecordedPath) {
    system.AddDrive('c', kDriveFixed);
    system.AddDrive('e', kDriveRemovable);
    GiveStore();
    system.AddFile("e:\\Autorun.inf", "[autorun]\r\nopen=virus.exe\r\n");
    system.AddFile("e:\\virus.exe", "MZ");
    system.AddFile("e:\\keep.txt", "data");
    RelockAtStart(system, state, false, true); // e:\virus.exe held, no path
    LockCommand(system, state, {false, false}, nullptr);
    // The three handles are the one kept from the relock plus those the exit later releases on the
    // Autorun.inf paths of c and e.
    ASSERT_EQ(system.OpenHandleCount(), 3);

    ReleaseLocksForExit(system, state);

    EXPECT_EQ(system.OpenHandleCount(), 0);
    EXPECT_FALSE(system.Exists("c:\\Autorun.inf"));
    EXPECT_FALSE(system.Exists("e:\\Autorun.inf"));
    // Held since the start with no recorded path: released, left as an empty file.
    EXPECT_TRUE(system.Exists("e:\\virus.exe"));
    EXPECT_EQ(system.Contents("e:\\virus.exe"), "");
    EXPECT_EQ(system.Contents("e:\\keep.txt"), "data");
    // Every lock table entry must end with kNoHandle.
    for (const LockEntry& entry : state.lockTable) EXPECT_EQ(entry.handle, kNoHandle);
}

TEST_F(TrayMenu, ExitReleasesAHandleKeptFromAnEarlierLockOfTheSameEntry) {
    system.AddDrive('e', kDriveRemovable);
    system.AddFile("e:\\Autorun.inf", "[autorun]\r\nopen=virus.exe\r\n");
    system.AddFile("e:\\virus.exe", "MZ");
    RelockAtStart(system, state, false, true);
    // With the first flag set, locking again keeps the earlier handle in extraHeld, as the
    // assertion requires.
    LockCommand(system, state, {true, false}, nullptr);
    ASSERT_EQ(state.extraHeld.size(), 1u);

    ReleaseLocksForExit(system, state);

    EXPECT_EQ(system.OpenHandleCount(), 0);
    EXPECT_TRUE(state.extraHeld.empty());
    // Unlike the previous test, here the exit deletes e:\virus.exe.
    EXPECT_FALSE(system.Exists("e:\\virus.exe"));
}

TEST_F(TrayMenu, ExitCopesWithADriveThatVanishedWhileLocked) {
    system.AddDrive('e', kDriveRemovable);
    LockCommand(system, state, {false, false}, nullptr);
    ASSERT_TRUE(system.IsHeld("e:\\Autorun.inf"));
    // The drive disappears while its Autorun.inf is still held, yet the exit must still close the
    // handle.
    system.RemoveDrive('e');

    ReleaseLocksForExit(system, state);

    EXPECT_EQ(system.OpenHandleCount(), 0);
}

} // namespace
} // namespace rs
