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
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "core/settings.h"
#include "core/state.h"
#include "platform/system.h"
#include "policy/policy_state.h"

namespace rs {

inline constexpr const char* kPolicyKeyPath = "Software\\Policies\\Quillmere\\Rootsentry";
// The words a fixed option shows in its tip or beside it.
inline constexpr const char* kSetByAdministrator = "Set by your administrator";
// What a command turned off by its switch answers.
inline constexpr const char* kFullRegistryFixTurnedOff =
    "\"Full Registry Fix\" has been turned off by your administrator.";
inline constexpr const char* kRemoveStartupTurnedOff =
    "\"Remove Start-Up\" has been turned off by your administrator.";

// Thrown by a command that its switch forbids when it is reached all the
// same (a button is disabled, but a sequence may call it); what() is the
// command's message above. The window base shows it like any error.
class PolicyRefusal : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct PolicyValue {
    PolicyItem item;
    const char* valueName;
    std::uint32_t type;      // always kRegDword
    const char* settingName; // the option of the settings key it fixes; null for a switch
};

// The table the reader, the templates and their test share; in the order of
// PolicyItem.
std::span<const PolicyValue> PolicyTable();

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

// The value a fixed option of the settings key (kSettingMakeBackUp, ...)
// has; nothing when the option is not fixed.
std::optional<bool> FixedValue(const Policy& policy, std::string_view settingName);

// Writes settings as WriteSettings does, passing over every value the policy
// fixes; nothing is opened when all are fixed. Throws as WriteSettings.
void WriteUnfixedSettings(System& system, const Policy& policy,
                          std::initializer_list<SettingValue> values);

// One kEventPolicyValueIgnored per value the read passed over; `log` may be
// null.
class EventLog;
void LogIgnoredPolicyValues(const Policy& policy, EventLog* log);

// "HKLM\Software\Policies\Quillmere\Rootsentry\MakeBackUp", for an event.
std::string IgnoredValuePath(const IgnoredPolicyValue& value);

} // namespace rs
