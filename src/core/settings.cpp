#include "core/settings.h"

#include <optional>

#include "platform/registry.h"

namespace rs {

namespace {

// One value of the start-up read: where the value goes, and what follows a
// successful read (nothing for all but ShowAlertWindows).
struct StartupRead {
    const char* name;
    bool& (*target)(ProgramState& state, StartupFlags& flags);
    void (*afterRead)(ProgramState& state);
};

void ApplyShowAlertWindows(ProgramState& state) {
    state.tray.alertSubmenuEnabled = !state.tray.showAlertWindows;
    state.showAlert = state.tray.showAlertWindows;
}

// In the order of reading.
constexpr StartupRead kStartupReads[] = {
    {kSettingMakeBackUp,
     [](ProgramState& s, StartupFlags&) -> bool& { return s.tray.makeBackUp; }, nullptr},
    {kSettingOpenDrive,
     [](ProgramState& s, StartupFlags&) -> bool& { return s.tray.openDriveAfterRemove; },
     nullptr},
    {kSettingAutomaticRmvLink,
     [](ProgramState& s, StartupFlags&) -> bool& { return s.tray.autoRemoveLinked; }, nullptr},
    {kSettingAutomaticRmvAr,
     [](ProgramState& s, StartupFlags&) -> bool& { return s.tray.autoRemoveAutorun; }, nullptr},
    {kSettingShowAlertWindows,
     [](ProgramState& s, StartupFlags&) -> bool& { return s.tray.showAlertWindows; },
     ApplyShowAlertWindows},
    {kSettingLock, [](ProgramState&, StartupFlags& f) -> bool& { return f.lock; }, nullptr},
    {kSettingLockLinked, [](ProgramState&, StartupFlags& f) -> bool& { return f.lockLinked; },
     nullptr},
};

} // namespace

StartupFlags ReadStartupSettings(System& system, ProgramState& state,
                                 const std::function<bool(std::string_view name)>& fixed) {
    StartupFlags flags;
    Registry registry(system, RegRoot::CurrentUser);
    // A key that cannot be opened makes every read below fail, which leaves
    // every option as it was.
    registry.OpenKey(kSettingsKeyPath, true);
    for (const StartupRead& read : kStartupReads) {
        if (fixed && fixed(read.name)) continue;
        // Missing or not an integer: the option keeps its state.
        const std::optional<bool> value = registry.TryReadBool(read.name);
        if (!value) continue;
        read.target(state, flags) = *value;
        if (read.afterRead != nullptr) read.afterRead(state);
    }
    registry.CloseKey();
    return flags;
}

void ReadAlertWindowSetting(System& system, ProgramState& state) {
    Registry registry(system, RegRoot::CurrentUser);
    registry.OpenKey(kSettingsKeyPath, true);
    // Missing or not an integer: alerts stay as they are.
    if (registry.TryReadBool(kSettingShowAlertWindows) == false) state.alertSuppressed = true;
    registry.CloseKey();
}

void WriteSettings(System& system, std::initializer_list<SettingValue> values) {
    Registry registry(system, RegRoot::CurrentUser);
    // When the key cannot be opened, the first write throws
    // "Failed to set data for '<name>'"; the destructor closes the key.
    registry.OpenKey(kSettingsKeyPath, true);
    for (const SettingValue& setting : values) registry.WriteBool(setting.name, setting.value);
    registry.CloseKey();
}

void WriteSetting(System& system, const char* name, bool value) {
    WriteSettings(system, {{name, value}});
}

} // namespace rs
