/*
 * Tests how settings stored as DWORD values under the user's settings key are read at start-up
 * into ProgramState and StartupFlags, and how WriteSetting and WriteSettings store them. Every
 * test runs on a FakeSystem registry. Values can be planted with a chosen type, queries and sets
 * can be made to fail, and the number of keys left open is checked after the call. The option
 * table ties each value name to the field it should land in, so one loop covers all of them.
 */
#include "core/settings.h"

#include <gtest/gtest.h>

#include <string>

#include "fake_system.h"
#include "platform/registry.h"

namespace rs {
namespace {

using test::FakeSystem;
using test::Op;

constexpr RegRoot kUser = RegRoot::CurrentUser;

// Where each stored option lands after the start-up read.
struct OptionCase {
    const char* name;
    // Returns the single field the named value should set, taken from either the state or the
    // returned flags.
    bool (*read)(const ProgramState& state, const StartupFlags& flags);
};

// Lock and LockLinked land in StartupFlags; every other option lands in state.tray.
constexpr OptionCase kOptions[] = {
    {"MakeBackUp", [](const ProgramState& s, const StartupFlags&) { return s.tray.makeBackUp; }},
    {"OpenDrive",
     [](const ProgramState& s, const StartupFlags&) { return s.tray.openDriveAfterRemove; }},
    {"AutomaticRmvLink",
     [](const ProgramState& s, const StartupFlags&) { return s.tray.autoRemoveLinked; }},
    {"AutomaticRmvAr",
     [](const ProgramState& s, const StartupFlags&) { return s.tray.autoRemoveAutorun; }},
    {"ShowAlertWindows",
     [](const ProgramState& s, const StartupFlags&) { return s.tray.showAlertWindows; }},
    {"Lock", [](const ProgramState&, const StartupFlags& f) { return f.lock; }},
    {"LockLinked", [](const ProgramState&, const StartupFlags& f) { return f.lockLinked; }},
};

class SettingsStartupRead : public ::testing::Test {
protected:
    StartupFlags Read() { return ReadStartupSettings(system, state); }

    FakeSystem system;
    ProgramState state;
};

TEST_F(SettingsStartupRead, FirstRunOnAnEmptyRegistryKeepsTheDefaultsAndCreatesTheKey) {
    // With nothing stored, every option keeps its default (alerts on, submenu off) and the key is
    // created. An open-key count of 0 shows the key was closed again.
    const StartupFlags flags = Read();

    EXPECT_TRUE(state.showAlert);
    EXPECT_TRUE(state.tray.showAlertWindows);
    EXPECT_FALSE(state.tray.alertSubmenuEnabled);
    EXPECT_FALSE(state.tray.makeBackUp);
    EXPECT_FALSE(state.tray.openDriveAfterRemove);
    EXPECT_FALSE(state.tray.autoRemoveLinked);
    EXPECT_FALSE(state.tray.autoRemoveAutorun);
    EXPECT_FALSE(flags.lock);
    EXPECT_FALSE(flags.lockLinked);
    EXPECT_TRUE(system.RegKeyExists(kUser, kSettingsKeyPath));
    EXPECT_EQ(system.OpenKeyCount(), 0);
}

TEST_F(SettingsStartupRead, EachStoredOptionReadsIntoItsOwnPlaceAndAnyNonZeroIsTrue) {
    for (const OptionCase& option : kOptions) {
        SCOPED_TRACE(option.name);
        // 7 and 0xFFFFFFFF read as true just as 1 does; only 0 reads as false.
        for (const std::uint32_t stored : {0u, 1u, 7u, 0xFFFFFFFFu}) {
            // A fresh machine and state for each value, so nothing carries over from the previous
            // round.
            FakeSystem machine;
            ProgramState fresh;
            machine.SetRegDword(kUser, kSettingsKeyPath, option.name, stored);

            const StartupFlags flags = ReadStartupSettings(machine, fresh);

            EXPECT_EQ(option.read(fresh, flags), stored != 0) << "stored " << stored;
            for (const OptionCase& other : kOptions) {
                if (std::string(other.name) == option.name) continue;
                // ShowAlertWindows is the only option whose default is true. An untouched option
                // must therefore read true for it and false for every other option.
                const bool byDefault = std::string(other.name) == "ShowAlertWindows";
                EXPECT_EQ(other.read(fresh, flags), byDefault) << other.name;
            }
        }
    }
}

TEST_F(SettingsStartupRead, ShowAlertWindowsStoredFalseTurnsAlertsOffAndEnablesTheSubmenu) {
    // A stored 0 sets three fields at once: the tray check off, the alert submenu enabled, and
    // showAlert off.
    system.SetRegDword(kUser, kSettingsKeyPath, "ShowAlertWindows", 0);

    Read();

    EXPECT_FALSE(state.tray.showAlertWindows);
    EXPECT_TRUE(state.tray.alertSubmenuEnabled);
    EXPECT_FALSE(state.showAlert);
}

TEST_F(SettingsStartupRead, ValuesThatCannotBeReadKeepTheStatesTheyHadBefore) {
    // Every option set the other way round beforehand, so a read that wrongly
    // wrote a default would show.
    state.tray.makeBackUp = true;
    state.tray.openDriveAfterRemove = true;
    state.tray.showAlertWindows = false;
    state.tray.alertSubmenuEnabled = true;
    state.showAlert = false;
    // Each value is stored as a string or as binary bytes rather than a DWORD. The reader treats
    // these as unreadable, so the states set above stay.
    system.SetRegString(kUser, kSettingsKeyPath, "MakeBackUp", "1");
    system.SetRegValue(kUser, kSettingsKeyPath, "ShowAlertWindows", kRegBinary,
                       std::string("\x01\x00\x00\x00", 4));
    system.SetRegString(kUser, kSettingsKeyPath, "Lock", "1");

    const StartupFlags flags = Read();

    EXPECT_TRUE(state.tray.makeBackUp);
    EXPECT_TRUE(state.tray.openDriveAfterRemove);
    EXPECT_FALSE(state.tray.showAlertWindows);
    EXPECT_TRUE(state.tray.alertSubmenuEnabled);
    EXPECT_FALSE(state.showAlert);
    EXPECT_FALSE(flags.lock);
}

TEST_F(SettingsStartupRead, AValueThatCannotBeReadSkipsOnlyItself) {
    // If read as a number, the string "0" would turn alerts off. It is skipped instead, so
    // showAlert stays true and the submenu stays off.
    system.SetRegString(kUser, kSettingsKeyPath, "ShowAlertWindows", "0");
    system.SetRegDword(kUser, kSettingsKeyPath, "MakeBackUp", 1);
    system.SetRegDword(kUser, kSettingsKeyPath, "OpenDrive", 1);
    system.SetRegDword(kUser, kSettingsKeyPath, "LockLinked", 1);
    system.Fail(Op::RegQuery, 1); // the first read, MakeBackUp, fails

    // The values after the failed query still apply, and the key is still closed.
    const StartupFlags flags = Read();

    EXPECT_FALSE(state.tray.makeBackUp);
    EXPECT_TRUE(state.tray.openDriveAfterRemove);
    EXPECT_TRUE(state.showAlert) << "a string value is treated as missing";
    EXPECT_FALSE(state.tray.alertSubmenuEnabled);
    EXPECT_TRUE(flags.lockLinked);
    EXPECT_EQ(system.OpenKeyCount(), 0);
}

TEST_F(SettingsStartupRead, AKeyThatCannotBeCreatedLeavesEveryDefault) {
    // A read-only hive makes creating the key fail.
    system.SetHiveReadOnly(kUser);

    const StartupFlags flags = Read();

    EXPECT_TRUE(state.showAlert);
    EXPECT_FALSE(state.tray.alertSubmenuEnabled);
    EXPECT_FALSE(flags.lock);
    EXPECT_FALSE(flags.lockLinked);
    EXPECT_EQ(system.OpenKeyCount(), 0);
}

class AlertWindowSettingRead : public ::testing::Test {
protected:
    FakeSystem system;
    ProgramState state;
};

TEST_F(AlertWindowSettingRead, SetsDontShowAlertOnlyWhenShowAlertWindowsReadsFalse) {
    struct Case {
        const char* what;
        void (*store)(FakeSystem& system);
        bool suppressed;
    };
    // Only a stored DWORD of 0 suppresses alerts. A missing value, a non-zero DWORD and the string
    // "0" all leave alertSuppressed false. The key is created in every case and left closed.
    const Case cases[] = {
        {"missing", [](FakeSystem&) {}, false},
        {"stored 0",
         [](FakeSystem& s) { s.SetRegDword(kUser, kSettingsKeyPath, "ShowAlertWindows", 0); },
         true},
        {"stored 1",
         [](FakeSystem& s) { s.SetRegDword(kUser, kSettingsKeyPath, "ShowAlertWindows", 1); },
         false},
        {"stored 7",
         [](FakeSystem& s) { s.SetRegDword(kUser, kSettingsKeyPath, "ShowAlertWindows", 7); },
         false},
        {"stored as the string 0",
         [](FakeSystem& s) { s.SetRegString(kUser, kSettingsKeyPath, "ShowAlertWindows", "0"); },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FakeSystem machine;
        ProgramState fresh;
        c.store(machine);

        ReadAlertWindowSetting(machine, fresh);

        EXPECT_EQ(fresh.alertSuppressed, c.suppressed);
        EXPECT_TRUE(machine.RegKeyExists(kUser, kSettingsKeyPath));
        EXPECT_EQ(machine.OpenKeyCount(), 0);
    }
}

TEST_F(AlertWindowSettingRead, AFailedReadLeavesTheBoxAsItWas) {
    // Set beforehand, so the test shows that a stored non-zero value is never written back into
    // the flag.
    state.alertSuppressed = true;
    system.SetRegDword(kUser, kSettingsKeyPath, "ShowAlertWindows", 1);

    ReadAlertWindowSetting(system, state);

    EXPECT_TRUE(state.alertSuppressed) << "a true value does not clear the box";
}

class SettingsWrite : public ::testing::Test {
protected:
    FakeSystem system;
};

TEST_F(SettingsWrite, StoresOneAndZeroAsIntegersCreatingTheKey) {
    WriteSetting(system, kSettingMakeBackUp, true);
    WriteSetting(system, kSettingOpenDrive, false);

    // Both the value's type and its number are checked: true is stored as DWORD 1 and false as 0.
    const auto makeBackUp = system.GetRegValue(kUser, kSettingsKeyPath, "MakeBackUp");
    ASSERT_TRUE(makeBackUp.has_value());
    EXPECT_EQ(makeBackUp->type, kRegDword);
    EXPECT_EQ(system.GetRegDword(kUser, kSettingsKeyPath, "MakeBackUp"), 1u);
    EXPECT_EQ(system.GetRegDword(kUser, kSettingsKeyPath, "OpenDrive"), 0u);
    EXPECT_EQ(system.OpenKeyCount(), 0);
}

TEST_F(SettingsWrite, ReplacesAStringValueOfTheSameName) {
    system.SetRegString(kUser, kSettingsKeyPath, "ShowAlertWindows", "yes");

    // The string of the same name is overwritten as a DWORD.
    WriteSetting(system, kSettingShowAlertWindows, false);

    EXPECT_EQ(system.GetRegDword(kUser, kSettingsKeyPath, "ShowAlertWindows"), 0u);
}

TEST_F(SettingsWrite, WhatIsWrittenIsReadBackAtTheNextStart) {
    // Round trip: values written here come back through the start-up read into both the flags and
    // the state.
    WriteSettings(system, {{kSettingLock, true}, {kSettingLockLinked, true},
                           {kSettingShowAlertWindows, false}});
    ProgramState state;

    const StartupFlags flags = ReadStartupSettings(system, state);

    EXPECT_TRUE(flags.lock);
    EXPECT_TRUE(flags.lockLinked);
    EXPECT_FALSE(state.showAlert);
}

TEST_F(SettingsWrite, AKeyThatCannotBeWrittenThrowsTheToolkitMessageAndClosesTheKey) {
    for (const bool keyExists : {false, true}) {
        SCOPED_TRACE(keyExists ? "key exists" : "key missing");
        FakeSystem machine;
        // Covers both cases: the key absent, where it must be created, and the key present, where
        // only the value is set. The read-only hive makes both fail.
        if (keyExists) machine.SetRegDword(kUser, kSettingsKeyPath, "Lock", 1);
        machine.SetHiveReadOnly(kUser);

        try {
            WriteSetting(machine, kSettingLock, false);
            ADD_FAILURE() << "no RegistryError";
        } catch (const RegistryError& error) {
            // The message names the value in single quotes.
            EXPECT_STREQ(error.what(), "Failed to set data for 'Lock'");
        }
        // The key is closed even though the write threw.
        EXPECT_EQ(machine.OpenKeyCount(), 0);
    }
}

TEST_F(SettingsWrite, StopsAtTheFirstValueThatCannotBeSet) {
    // The first set fails, so Lock is not written and WriteSettings throws before it tries
    // LockLinked.
    system.Fail(Op::RegSet, 1);

    EXPECT_THROW(WriteSettings(system, {{kSettingLock, true}, {kSettingLockLinked, true}}),
                 RegistryError);

    EXPECT_FALSE(system.GetRegValue(kUser, kSettingsKeyPath, "Lock").has_value());
    EXPECT_FALSE(system.GetRegValue(kUser, kSettingsKeyPath, "LockLinked").has_value());
    EXPECT_EQ(system.OpenKeyCount(), 0);
}

} // namespace
} // namespace rs
