// Group Policy: values an administrator sets under
// Software\Policies\Quillmere\Rootsentry, in HKLM for the machine and in
// HKCU for a user. The machine's value wins; the user's counts only where
// the machine has none. Each value is a REG_DWORD of 0 or 1; any other type
// or number is ignored as if absent, and listed so that the caller can
// write an event for it.
//
// A value fixes one of the seven options of the settings store (1 checked,
// 0 cleared), or turns off one command (1 forbids it, 0 allows it). A fixed
// option shows its fixed state, disabled; its value in the settings key is
// neither read for it nor written.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/settings.h"
#include "core/state.h"
#include "platform/system.h"

namespace rs {

inline constexpr const char* kPolicyKeyPath = "Software\\Policies\\Quillmere\\Rootsentry";
// The words a fixed option shows in its tip or beside it.
inline constexpr const char* kSetByAdministrator = "Set by your administrator";

enum class PolicyItem {
    MakeBackUp,
    OpenDrive,
    AutomaticRmvLink,
    AutomaticRmvAr,
    ShowAlertWindows,
    Lock,
    LockLinked,
    NoFullRegistryFix, // forbids "Full Registry Fix"
    NoRemoveStartup,   // forbids "Remove Start-Up"
    NoCommandLineFix,  // forbids the command line's /fix
};
inline constexpr std::size_t kPolicyItemCount = 10;

struct PolicyValue {
    PolicyItem item;
    const char* valueName;
    std::uint32_t type;      // always kRegDword
    const char* settingName; // the option of the settings key it fixes; null for a switch
};

// The table the reader, the templates and their test share; in the order of
// PolicyItem.
std::span<const PolicyValue> PolicyTable();

enum class PolicySetting { NotSet, FixedOn, FixedOff };

struct IgnoredPolicyValue {
    RegRoot root; // CurrentUser or LocalMachine
    std::string valueName;
};

struct Policy {
    std::array<PolicySetting, kPolicyItemCount> settings{};
    // Values of the wrong type or out of range, in the order read.
    std::vector<IgnoredPolicyValue> ignored;

    PolicySetting Of(PolicyItem item) const { return settings[static_cast<std::size_t>(item)]; }
    bool Fixes(PolicyItem item) const { return Of(item) != PolicySetting::NotSet; }
    // For the three switches: the command is turned off.
    bool Forbids(PolicyItem item) const { return Of(item) == PolicySetting::FixedOn; }
    // Whether a value of the settings key (kSettingMakeBackUp, ...) is fixed.
    bool FixesSetting(std::string_view settingName) const;
};

// Reads every value of the table, machine first. Never throws; a key that
// is missing or cannot be opened fixes nothing.
Policy ReadPolicy(System& system);

// After the main window's start-up read (ReadStartupSettings) and before
// the relock: every fixed option overrides what the read gave, in
// state.tray (with the alert submenu and state.showAlert for
// ShowAlertWindows, as the read itself sets them) and in the start-up flags.
void ApplyPolicy(const Policy& policy, ProgramState& state, StartupFlags& flags);

// After the alert window's read (ReadAlertWindowSetting): a fixed
// ShowAlertWindows sets its hidden "Don,t Show Alert" box to the opposite.
void ApplyAlertWindowPolicy(const Policy& policy, ProgramState& state);

// "HKLM\Software\Policies\Quillmere\Rootsentry\MakeBackUp", for an event.
std::string IgnoredValuePath(const IgnoredPolicyValue& value);

} // namespace rs
