// The settings store: seven on/off options in one key of the current user.
//
// Each option is a REG_DWORD, written as 1 or 0; any non-zero integer reads
// as true. A value that is missing or not an integer cannot be read, and the
// option then keeps the state it had. Every access opens the key anew with
// may-create set (a missing key is made empty) and closes it again; no key
// stays open between accesses.
#pragma once

#include <functional>
#include <string_view>

#include <initializer_list>

#include "core/state.h"
#include "platform/system.h"

namespace rs {

inline constexpr const char* kSettingsKeyPath = "SOFTWARE\\Quillmere\\Rootsentry";

// The value names, as stored.
inline constexpr const char* kSettingMakeBackUp = "MakeBackUp";
inline constexpr const char* kSettingOpenDrive = "OpenDrive";
inline constexpr const char* kSettingAutomaticRmvLink = "AutomaticRmvLink";
inline constexpr const char* kSettingAutomaticRmvAr = "AutomaticRmvAr";
inline constexpr const char* kSettingShowAlertWindows = "ShowAlertWindows";
inline constexpr const char* kSettingLock = "Lock";
inline constexpr const char* kSettingLockLinked = "LockLinked";

// The two start-up flags: relock the root Autorun.inf files (`Lock`) and
// relock linked files (`LockLinked`). Both false unless read as true.
struct StartupFlags {
    bool lock = false;
    bool lockLinked = false;
};

// The main window's start-up read: all seven values in their fixed order,
// each on its own, so that a value that cannot be read skips only itself.
// The four alert options and "Show "Alert" Windows" go into state.tray; only
// when ShowAlertWindows was read are the alert submenu and state.showAlert
// set from it. Never throws a RegistryError.
// `fixed` names the values a policy fixes: those are not read at all, the
// policy's own value stands for them.
StartupFlags ReadStartupSettings(System& system, ProgramState& state,
                                 const std::function<bool(std::string_view name)>& fixed = {});

// The alert window's creation: ShowAlertWindows read as false sets
// state.alertSuppressed; a value that cannot be read leaves it as it is.
void ReadAlertWindowSetting(System& system, ProgramState& state);

struct SettingValue {
    const char* name;
    bool value;
};

// Writes the values, in order, in one access of the key (created when
// missing). Throws RegistryError "Failed to set data for '<name>'" at the
// first value that cannot be written; the values before it stay written.
// The key is closed in every case.
void WriteSettings(System& system, std::initializer_list<SettingValue> values);

// WriteSettings with one value.
void WriteSetting(System& system, const char* name, bool value);

} // namespace rs
