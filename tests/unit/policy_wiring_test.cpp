// Group Policy in the running program: applied at the main window's start,
// never writing the user's own value of a fixed option, the two repairs it
// turns off refusing, and one event per policy value it passes over.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/startup.h"
#include "app/tray_actions.h"
#include "store/backup.h"
#include "core/settings.h"
#include "core/text.h"
#include "events/events.h"
#include "core/utf.h"
#include "fake_system.h"
#include "policy/policy.h"
#include "protect/lock.h"
#include "repair/registry_fix.h"
#include "repair/startup_items.h"
#include "monitor/alert.h"
#include "monitor/monitor.h"
#include "safemode/safe_mode.h"

namespace rs {
namespace {

using test::FakeSystem;

// One event as RecordingLog captured it. The defaulted == lets whole logs be compared with
// EXPECT_EQ.
struct Written {
    std::uint32_t id;
    std::vector<std::string> strings;
    bool operator==(const Written&) const = default;
};

// Keeps every Write in call order, so tests can compare the exact sequence of ids and strings.
class RecordingLog final : public EventLog {
public:
    void Write(std::uint32_t id, const std::vector<std::string>& strings) override {
        written.push_back({id, strings});
    }
    std::vector<Written> written;
};

class PolicyWiring : public ::testing::Test {
protected:
    // A fixed c: holding the program file and a removable e:. The recording log is attached to the
    // state, so events written during the start reach log.
    PolicyWiring() {
        system.AddDrive('c', kDriveFixed);
        system.AddFile(system.programPath, "MZ");
        system.AddDrive('e', kDriveRemovable);
        state.eventLog = &log;
    }
    // Writes to the machine's policy key. User, below, writes to the user's own settings key, not
    // the user policy key, so tests that need the user policy hive call SetRegDword directly.
    void Machine(const char* name, std::uint32_t value) {
        system.SetRegDword(RegRoot::LocalMachine, kPolicyKeyPath, name, value);
    }
    void User(const char* name, std::uint32_t value) {
        system.SetRegDword(RegRoot::CurrentUser, kSettingsKeyPath, name, value);
    }
    // nullopt means the user's settings key holds no such value, which tells "never stored" apart
    // from a stored 0.
    std::optional<std::uint32_t> UserValue(const char* name) const {
        return system.GetRegDword(RegRoot::CurrentUser, kSettingsKeyPath, name);
    }

    FakeSystem system;
    ProgramState state;
    RecordingLog log;
};

// Each tray option, fixed against what the user stored: the start shows the
// policy's state, and a toggle (even one that reaches the action though the
// item is greyed) keeps it and leaves the user's value as it was.
TEST_F(PolicyWiring, AFixedTrayOptionIsAppliedAtStartAndNeverStored) {
    const struct {
        const char* setting;
        // Points at the TrayOptions flag each row checks, so one loop covers all five options.
        bool TrayOptions::*mark;
        std::optional<AlertOption> option; // none: "Show "Alert" Windows"
    } rows[] = {
        {kSettingMakeBackUp, &TrayOptions::makeBackUp, AlertOption::MakeABackUp},
        {kSettingOpenDrive, &TrayOptions::openDriveAfterRemove, AlertOption::OpenDriveAfterRemove},
        {kSettingAutomaticRmvLink, &TrayOptions::autoRemoveLinked, AlertOption::AutomaticDeleteLinkedFile},
        {kSettingAutomaticRmvAr, &TrayOptions::autoRemoveAutorun, AlertOption::AutomaticRemoveAutorun},
        {kSettingShowAlertWindows, &TrayOptions::showAlertWindows, std::nullopt},
    };
    for (const auto& row : rows) {
        for (const std::uint32_t fixed : {0u, 1u}) {
            SCOPED_TRACE(std::string(row.setting) + " fixed " + std::to_string(fixed));
            // A fresh system for each option and fixed value, so the rows cannot affect each
            // other.
            FakeSystem machine;
            machine.AddDrive('c', kDriveFixed);
            machine.AddFile(machine.programPath, "MZ");
            machine.SetRegDword(RegRoot::LocalMachine, kPolicyKeyPath, row.setting, fixed);
            // The user stores the opposite of the policy (1 - fixed), so a start that used the
            // user's value would fail the check below.
            machine.SetRegDword(RegRoot::CurrentUser, kSettingsKeyPath, row.setting, 1 - fixed);
            ProgramState started;

            RunFormCreate(machine, started);
            EXPECT_EQ(started.tray.*row.mark, fixed == 1);
            if (row.option == std::nullopt) {
                EXPECT_EQ(started.showAlert, fixed == 1);
                EXPECT_EQ(started.tray.alertSubmenuEnabled, fixed == 0);
            }

            // Each pass asks for the opposite of the current mark. The mark must never move, so
            // both passes ask for the same change, and both must be refused without writing the
            // user's value.
            for (int toggle = 0; toggle < 2; ++toggle) {
                const bool asked = !(started.tray.*row.mark);
                if (row.option)
                    SetAlertOption(machine, started, *row.option, asked);
                else
                    SetShowAlertWindows(machine, started, asked);
                EXPECT_EQ(started.tray.*row.mark, fixed == 1);
                EXPECT_EQ(machine.GetRegDword(RegRoot::CurrentUser, kSettingsKeyPath, row.setting),
                          1 - fixed);
            }
            // For ShowAlertWindows, showAlert follows the policy after the toggles, and a policy
            // of 0 leaves the alerts suppressed.
            if (row.option == std::nullopt) {
                EXPECT_EQ(started.showAlert, fixed == 1);
                EXPECT_EQ(started.alertSuppressed, fixed == 0);
            }
        }
    }
}

TEST_F(PolicyWiring, TheUsersValueOfAFixedOptionIsNeverReadAtStart) {
    Machine(kSettingMakeBackUp, 1);
    User(kSettingMakeBackUp, 0);
    User(kSettingOpenDrive, 1);
    RunFormCreate(system, state);

    bool fixedRead = false;
    bool otherRead = false;
    for (const auto& read : system.regReads) {
        // regReads lists every registry read. Only reads of the user's settings key count here,
        // and that key is compared in FoldCase form.
        if (read.root != RegRoot::CurrentUser || read.key != FoldCase(kSettingsKeyPath)) continue;
        fixedRead |= read.name == kSettingMakeBackUp;
        otherRead |= read.name == kSettingOpenDrive;
    }
    EXPECT_FALSE(fixedRead);
    EXPECT_TRUE(otherRead);
    // makeBackUp comes from the machine's 1, and openDriveAfterRemove from the user's stored 1.
    EXPECT_TRUE(state.tray.makeBackUp);
    EXPECT_TRUE(state.tray.openDriveAfterRemove);
}

TEST_F(PolicyWiring, AnOptionTheUserFixesFromTheUserPolicyHiveIsNotStoredEither) {
    // The user policy hive fixes an option just as the machine's does. The toggle to false is
    // refused and no value is stored, while OpenDrive, which is not fixed, is stored as usual.
    system.SetRegDword(RegRoot::CurrentUser, kPolicyKeyPath, kSettingMakeBackUp, 1);
    RunFormCreate(system, state);

    SetAlertOption(system, state, AlertOption::MakeABackUp, false);
    SetAlertOption(system, state, AlertOption::OpenDriveAfterRemove, true);

    EXPECT_TRUE(state.tray.makeBackUp);
    EXPECT_EQ(UserValue(kSettingMakeBackUp), std::nullopt);
    EXPECT_EQ(UserValue(kSettingOpenDrive), 1u) << "an option not fixed is stored as before";
}

// The lock: a fixed Lock relocks at start whatever the user stored, and the
// page's "Lock " stores only what is not fixed.
TEST_F(PolicyWiring, AFixedLockRelocksAtStartAndTheLockCommandStoresOnlyTheRest) {
    // The machine's Lock 1 overrides the user's 0: the lock button is disabled and e:, which holds
    // an Autorun.inf, is locked at start.
    Machine(kSettingLock, 1);
    User(kSettingLock, 0);
    system.AddFile("e:\\Autorun.inf", "[autorun]\r\nopen=virus.exe\r\n");

    RunFormCreate(system, state);
    EXPECT_FALSE(state.lockButtonEnabled);
    // lockTable is indexed from c:, so e: is at 'e' - 'c' = 2.
    EXPECT_NE(state.lockTable['e' - 'c'].handle, kNoHandle) << "e: relocked by the policy";

    UnlockCommand(system, state, nullptr);
    // After unlocking, LockCommand stores only LockLinked. Lock keeps the user's 0 because it is
    // fixed.
    LockCommand(system, state, {.lockLinked = true, .continueAtStart = false}, nullptr);
    EXPECT_EQ(UserValue(kSettingLock), 0u) << "the user's value stays as it was";
    EXPECT_EQ(UserValue(kSettingLockLinked), 1u);
}

TEST_F(PolicyWiring, TheLockCommandDoesWhatAFixedOptionSaysAndTouchesNoKeyWhenBothAreFixed) {
    // Both lock options are fixed at 0.
    Machine(kSettingLock, 0);
    Machine(kSettingLockLinked, 0);
    system.AddFile("e:\\Autorun.inf", "[autorun]\r\nopen=virus.exe\r\n");
    system.AddFile("e:\\virus.exe", "MZ");
    RunFormCreate(system, state);
    // The settings key is removed after the start, so the last check shows LockCommand created no
    // key.
    system.RegRemoveTree(RegRoot::CurrentUser, kSettingsKeyPath);

    // The page's boxes are disabled; a request that asks otherwise all the
    // same gets the fixed state: no linked file is locked.
    LockCommand(system, state, {.lockLinked = true, .continueAtStart = true}, nullptr);
    EXPECT_TRUE(system.Exists("e:\\virus.exe"));
    // virus.exe is still there with its content, so no linked file was locked or moved.
    EXPECT_EQ(system.Contents("e:\\virus.exe"), "MZ");
    EXPECT_FALSE(system.RegKeyExists(RegRoot::CurrentUser, kSettingsKeyPath));
}

// The repairs the policy turns off: the ribbon's commands say so and ask
// nothing; the logic, reached all the same, throws and changes nothing.
TEST_F(PolicyWiring, TheRepairsThePolicyTurnsOffRefuse) {
    // A Run entry and a changed exefile open command are planted, and both switches are set to 1.
    constexpr const char* kRun = "Software\\Microsoft\\Windows\\CurrentVersion\\Run";
    constexpr const char* kCommand = "exefile\\shell\\open\\command";
    system.SetRegString(RegRoot::CurrentUser, kRun, "worm", "c:\\x\\worm.exe");
    system.SetRegString(RegRoot::ClassesRoot, kCommand, "", "worm.exe");
    Machine("DisableFullRegistryFix", 1);
    Machine("DisableRemoveStartup", 1);
    RunFormCreate(system, state);
    // Three yes answers are queued, so any question asked would let a repair go ahead. The empty
    // questions list below shows none was asked.
    system.answers = {true, true, true};

    ConfirmFullRegistryFix(system, state);
    ConfirmRemoveStartupItems(system, state);
    EXPECT_THROW(RunFullRegistryFix(system, state), PolicyRefusal);
    EXPECT_THROW(RemoveStartupItems(system, state), PolicyRefusal);
    system.AddFile("e:\\Autorun.inf", "[autorun]\r\nopen=virus.exe\r\n");
    // The safe-mode run shows the full registry repair's message, the third one below, and leaves
    // e:\Autorun.inf in place.
    RunSafeModeFix(system, state, true);

    EXPECT_TRUE(system.questions.empty());
    // Messages come in call order: the two confirmations, then the safe-mode run. The two direct
    // calls that throw add none.
    EXPECT_EQ(system.messages, (std::vector<std::string>{kFullRegistryFixTurnedOff,
                                                         kRemoveStartupTurnedOff,
                                                         kFullRegistryFixTurnedOff}));
    EXPECT_EQ(system.GetRegString(RegRoot::ClassesRoot, kCommand, ""), "worm.exe");
    EXPECT_TRUE(system.GetRegValue(RegRoot::CurrentUser, kRun, "worm"));
    EXPECT_TRUE(system.Exists("e:\\Autorun.inf")) << "the safe-mode fix swept nothing";
    // No full-registry event is written, since that repair never ran.
    for (const Written& event : log.written) EXPECT_NE(event.id, kEventFullRegistryFix);
}

TEST_F(PolicyWiring, EachSwitchTurnsOffOnlyItsOwnRepairAndZeroAllowsIt) {
    // The switch at 0 allows its repair. After one yes, the open command becomes "%1" %* and the
    // event is written with no strings. The startup removal, switched to 1, still throws and keeps
    // the Run entry.
    constexpr const char* kRun = "Software\\Microsoft\\Windows\\CurrentVersion\\Run";
    Machine("DisableFullRegistryFix", 0);
    Machine("DisableRemoveStartup", 1);
    system.SetRegString(RegRoot::CurrentUser, kRun, "worm", "c:\\x\\worm.exe");
    RunFormCreate(system, state);

    system.answers = {true};
    ConfirmFullRegistryFix(system, state);
    EXPECT_EQ(system.GetRegString(RegRoot::ClassesRoot, "exefile\\shell\\open\\command", ""), "\"%1\" %*");
    EXPECT_EQ(log.written, (std::vector<Written>{{kEventFullRegistryFix, {}}}))
        << "the fix that ran writes its event";
    EXPECT_THROW(RemoveStartupItems(system, state), PolicyRefusal);
    EXPECT_TRUE(system.GetRegValue(RegRoot::CurrentUser, kRun, "worm"));
}

// Values of the wrong type or out of range: one event each, naming the
// hive and the value, and the option keeps what the user stored.
TEST_F(PolicyWiring, ABadPolicyValueIsIgnoredWithOneEventEach) {
    // The machine's MakeBackUp is a string and the user policy's DisableRemoveStartup is 7. Each
    // gives one kEventPolicyValueIgnored naming the hive and full path, machine first, while the
    // valid OpenDrive value still fixes its option.
    system.SetRegValue(RegRoot::LocalMachine, kPolicyKeyPath, kSettingMakeBackUp, kRegSz,
                       std::string("1\0", 2));
    system.SetRegDword(RegRoot::CurrentUser, kPolicyKeyPath, "DisableRemoveStartup", 7);
    Machine(kSettingOpenDrive, 1);
    User(kSettingMakeBackUp, 1);

    RunFormCreate(system, state);

    EXPECT_EQ(log.written,
              (std::vector<Written>{
                  {kEventPolicyValueIgnored, {"HKLM\\Software\\Policies\\Quillmere\\Rootsentry\\MakeBackUp"}},
                  {kEventPolicyValueIgnored,
                   {"HKCU\\Software\\Policies\\Quillmere\\Rootsentry\\DisableRemoveStartup"}},
              }));
    EXPECT_TRUE(state.tray.makeBackUp) << "the user's value, as without the bad one";
    EXPECT_FALSE(state.policy.Fixes(PolicyItem::MakeBackUp));
    EXPECT_FALSE(state.policy.Forbids(PolicyItem::NoRemoveStartup));
    EXPECT_TRUE(state.tray.openDriveAfterRemove);

    // Since the bad value fixed nothing, the toggle is stored as the user's 0.
    SetAlertOption(system, state, AlertOption::MakeABackUp, false);
    EXPECT_EQ(UserValue(kSettingMakeBackUp), 0u) << "an ignored value fixes nothing";
}

TEST_F(PolicyWiring, WithoutAnEventLogTheStartGoesOnAsBefore) {
    // With no event log, the bad Lock value 2 is still recorded in ignored, the start does not
    // throw, and the lock button stays enabled because Lock is not fixed.
    state.eventLog = nullptr;
    system.SetRegDword(RegRoot::LocalMachine, kPolicyKeyPath, kSettingLock, 2);
    ASSERT_NO_THROW(RunFormCreate(system, state));
    EXPECT_TRUE(state.lockButtonEnabled);
    EXPECT_EQ(state.policy.ignored.size(), 1u);
}

// The removals that show no list write their events all the same: the
// monitor's automatic removal and the alert's remove button.
class TakeOutEvents : public PolicyWiring {
protected:
    TakeOutEvents() {
        // The backup root is derived from the program path by BackupRootFor, and its tree is
        // created before any removal. e: gets an Autorun.inf naming virus.exe.
        state.programPath = system.ProgramPath();
        state.backupRoot = BackupRootFor(state.programPath);
        CreateBackupTree(system, state.backupRoot);
        system.AddFile("e:\\Autorun.inf", "[autorun]\r\nopen=virus.exe\r\n");
        system.AddFile("e:\\virus.exe", "MZ");
    }
    // Just the event ids, in written order, for comparing sequences without the strings.
    std::vector<std::uint32_t> Ids() const {
        std::vector<std::uint32_t> ids;
        for (const Written& event : log.written) ids.push_back(event.id);
        return ids;
    }
};

// A MonitorView whose callbacks do nothing, so the timer tick runs without any windows.
struct QuietWindows final : MonitorView {
    void ShowCounts() override {}
    void ShowAlertModal(const Path&) override {}
    void TrayChanged() override {}
};

TEST_F(TakeOutEvents, TheMonitorsAutomaticRemovalWritesACopyAndADeletionPerFile) {
    // With alerts off and both automatic removals and backups on, one tick removes virus.exe and
    // then Autorun.inf. Each removal writes a backup event followed by a deletion event.
    state.showAlert = false;
    state.tray.autoRemoveLinked = true;
    state.tray.autoRemoveAutorun = true;
    state.tray.makeBackUp = true;
    QuietWindows windows;

    TickTimeTimer(system, state, windows);

    ASSERT_EQ(Ids(), (std::vector<std::uint32_t>{kEventBackupCreated, kEventFileDeleted,
                                                 kEventBackupCreated, kEventFileDeleted}));
    EXPECT_EQ(Lowered(log.written[1].strings.at(0)), "e:\\virus.exe");
    // The backup event carries two strings. The second is the copy's path, which must exist.
    EXPECT_EQ(log.written[0].strings.size(), 2u);
    EXPECT_TRUE(system.Exists(log.written[0].strings[1])) << "the copy's path, as the store named it";
    EXPECT_EQ(Lowered(log.written[3].strings.at(0)), "e:\\autorun.inf");
}

TEST_F(TakeOutEvents, TheAlertsRemovalWritesAFailedCopyAsAnErrorAndKeepsTheFile) {
    // The first copy fails. virus.exe's backup is logged as failed at Error level and the file
    // stays. Autorun.inf is then backed up and deleted.
    system.Fail(test::Op::CopyFileNew, 1);

    RemoveFromAlert(system, state, "e:\\", {.makeBackup = true, .dontOpenDrive = true});

    ASSERT_EQ(Ids(), (std::vector<std::uint32_t>{kEventBackupFailed, kEventBackupCreated,
                                                 kEventFileDeleted}));
    EXPECT_EQ(FindEvent(log.written[0].id)->level, EventLevel::Error);
    EXPECT_TRUE(system.Exists("e:\\virus.exe"));
    EXPECT_FALSE(system.Exists("e:\\Autorun.inf"));
}

TEST_F(TakeOutEvents, ALinkedFileOutsideTheDriveIsOneLinkNotFollowedEventOnly) {
    // virus.exe is replaced by a link to a file on c:.
    system.AddFile("c:\\Users\\me\\doc.txt", "mine");
    system.RemoveFile("e:\\virus.exe");
    system.AddLink("e:\\virus.exe", "c:\\Users\\me\\doc.txt");
    LoggedEventList logged(nullptr, &log); // as the alert window passes it

    // With removeAutorun false, only kEventLinkNotFollowed is written, and the link's target keeps
    // its content.
    RemoveFromAlert(system, state, "e:\\", {.removeAutorun = false, .dontOpenDrive = true}, &logged);

    EXPECT_EQ(Ids(), (std::vector<std::uint32_t>{kEventLinkNotFollowed}));
    EXPECT_EQ(system.Contents("c:\\Users\\me\\doc.txt"), "mine");
}

} // namespace
} // namespace rs
