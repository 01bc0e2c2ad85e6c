// What Group Policy fixes, as the program state holds it (policy/policy.h
// reads it and applies it). Kept apart from the reader so that the program
// state can carry it without the settings store.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "platform/system.h"

namespace rs {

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

} // namespace rs
