/*
 * Reads the Group Policy values listed in kPolicyTable from HKLM and HKCU into a Policy, then lets
 * callers apply it. ReadPolicy fills one PolicySetting per item. ApplyPolicy and
 * ApplyAlertWindowPolicy copy the fixed values into the program state and start-up flags.
 * FixedValue, FixesSetting and WriteUnfixedSettings let the settings code skip fixed options.
 * kTargets is indexed by PolicyItem, so its rows must follow that enum's order; the static_asserts
 * check only the lengths.
 */
#include "policy/policy.h"

#include "core/text.h"
#include "events/events.h"
#include "platform/registry.h"

namespace rs {
namespace {

// Each row ties an item to its policy value name and, for the seven options, to the settings-key
// name it fixes. The three switch rows have no setting name.
constexpr PolicyValue kPolicyTable[] = {
    {PolicyItem::MakeBackUp, "MakeBackUp", kRegDword, kSettingMakeBackUp},
    {PolicyItem::OpenDrive, "OpenDrive", kRegDword, kSettingOpenDrive},
    {PolicyItem::AutomaticRmvLink, "AutomaticRmvLink", kRegDword, kSettingAutomaticRmvLink},
    {PolicyItem::AutomaticRmvAr, "AutomaticRmvAr", kRegDword, kSettingAutomaticRmvAr},
    {PolicyItem::ShowAlertWindows, "ShowAlertWindows", kRegDword, kSettingShowAlertWindows},
    {PolicyItem::Lock, "Lock", kRegDword, kSettingLock},
    {PolicyItem::LockLinked, "LockLinked", kRegDword, kSettingLockLinked},
    {PolicyItem::NoFullRegistryFix, "DisableFullRegistryFix", kRegDword, nullptr},
    {PolicyItem::NoRemoveStartup, "DisableRemoveStartup", kRegDword, nullptr},
    {PolicyItem::NoCommandLineFix, "DisableCommandLineFix", kRegDword, nullptr},
};
static_assert(std::size(kPolicyTable) == kPolicyItemCount);

// Where each fixed option goes; null for the switches.
using Target = bool& (*)(ProgramState&, StartupFlags&);
// Each entry returns a reference to the field that a fixed option overwrites. The three null
// entries are the switches, which ApplyPolicy passes over.
constexpr Target kTargets[] = {
    [](ProgramState& s, StartupFlags&) -> bool& { return s.tray.makeBackUp; },
    [](ProgramState& s, StartupFlags&) -> bool& { return s.tray.openDriveAfterRemove; },
    [](ProgramState& s, StartupFlags&) -> bool& { return s.tray.autoRemoveLinked; },
    [](ProgramState& s, StartupFlags&) -> bool& { return s.tray.autoRemoveAutorun; },
    [](ProgramState& s, StartupFlags&) -> bool& { return s.tray.showAlertWindows; },
    [](ProgramState&, StartupFlags& f) -> bool& { return f.lock; },
    [](ProgramState&, StartupFlags& f) -> bool& { return f.lockLinked; },
    nullptr,
    nullptr,
    nullptr,
};
static_assert(std::size(kTargets) == kPolicyItemCount);

// Absent covers a key that is missing or cannot be opened as well as a missing value. Bad marks a
// present value that has the wrong type, the wrong size or a number other than 0 or 1.
enum class Read { Absent, Bad, Zero, One };

// One value of one hive's policy key, never created.
Read ReadValue(System& system, RegRoot root, const char* name) {
    RegKey key = kNoKey;
    // The key is opened with create set to false, so reading never creates the policy key.
    if (system.RegOpen(root, kPolicyKeyPath, false, key) != kErrSuccess) return Read::Absent;
    std::uint32_t type = 0;
    std::string data;
    const long code = system.RegQuery(key, name, type, data);
    // The key is closed before the data is checked, so the early returns below need no close of
    // their own.
    system.RegClose(key);
    if (code != kErrSuccess) return Read::Absent;
    if (type != kRegDword || data.size() != 4) return Read::Bad;
    // Assembles the DWORD little-endian; for example, the bytes 01 00 00 00 give 1.
    const std::uint32_t value = static_cast<unsigned char>(data[0]) |
                                static_cast<std::uint32_t>(static_cast<unsigned char>(data[1])) << 8 |
                                static_cast<std::uint32_t>(static_cast<unsigned char>(data[2])) << 16 |
                                static_cast<std::uint32_t>(static_cast<unsigned char>(data[3])) << 24;
    if (value > 1) return Read::Bad;
    return value == 1 ? Read::One : Read::Zero;
}

} // namespace

std::span<const PolicyValue> PolicyTable() { return kPolicyTable; }

bool Policy::FixesSetting(std::string_view settingName) const {
    // Names are compared after Lowered, so case does not matter. The first matching row decides.
    // An unknown name, or a switch row with a null settingName, never counts as fixed.
    for (const PolicyValue& value : kPolicyTable)
        if (value.settingName != nullptr && Lowered(value.settingName) == Lowered(settingName))
            return Fixes(value.item);
    return false;
}

Policy ReadPolicy(System& system) {
    Policy policy;
    for (const PolicyValue& value : kPolicyTable) {
        for (const RegRoot root : {RegRoot::LocalMachine, RegRoot::CurrentUser}) {
            const Read read = ReadValue(system, root, value.valueName);
            // A machine value that is absent or bad falls through to the user's value. The break
            // below stops at the first valid one, so a valid HKLM value means HKCU is never read.
            // For example, HKLM MakeBackUp stored as REG_SZ with HKCU set to 0 records HKLM in
            // ignored and makes the item FixedOff.
            if (read == Read::Absent) continue;
            if (read == Read::Bad) {
                policy.ignored.push_back({root, value.valueName});
                continue;
            }
            policy.settings[static_cast<std::size_t>(value.item)] =
                read == Read::One ? PolicySetting::FixedOn : PolicySetting::FixedOff;
            break;
        }
    }
    return policy;
}

void ApplyPolicy(const Policy& policy, ProgramState& state, StartupFlags& flags) {
    for (const PolicyValue& value : kPolicyTable) {
        const Target target = kTargets[static_cast<std::size_t>(value.item)];
        // Switches and unfixed options leave the state exactly as the start-up read set it.
        if (target == nullptr || !policy.Fixes(value.item)) continue;
        target(state, flags) = policy.Of(value.item) == PolicySetting::FixedOn;
    }
    // For example, a FixedOn value sets showAlert and disables the alert submenu.
    if (policy.Fixes(PolicyItem::ShowAlertWindows)) {
        state.tray.alertSubmenuEnabled = !state.tray.showAlertWindows;
        state.showAlert = state.tray.showAlertWindows;
    }
}

void ApplyAlertWindowPolicy(const Policy& policy, ProgramState& state) {
    // When the option is not fixed, alertSuppressed keeps what the alert window's read gave it.
    if (policy.Fixes(PolicyItem::ShowAlertWindows))
        state.alertSuppressed = policy.Of(PolicyItem::ShowAlertWindows) == PolicySetting::FixedOff;
}

std::optional<bool> FixedValue(const Policy& policy, std::string_view settingName) {
    for (const PolicyValue& value : kPolicyTable)
        if (value.settingName != nullptr && Lowered(value.settingName) == Lowered(settingName)) {
            // Returns nothing both for an unfixed option and, through the final return, for a name
            // that is not in the table.
            if (!policy.Fixes(value.item)) return std::nullopt;
            return policy.Of(value.item) == PolicySetting::FixedOn;
        }
    return std::nullopt;
}

void WriteUnfixedSettings(System& system, const Policy& policy,
                          std::initializer_list<SettingValue> values) {
    bool any = false;
    for (const SettingValue& value : values) any |= !policy.FixesSetting(value.name);
    // When every value is fixed, the function returns before the key is opened with create set, so
    // the settings key is not created.
    if (!any) return;
    // As WriteSettings: one access of the key, the first failed write throws.
    Registry registry(system, RegRoot::CurrentUser);
    registry.OpenKey(kSettingsKeyPath, true);
    for (const SettingValue& value : values)
        if (!policy.FixesSetting(value.name)) registry.WriteBool(value.name, value.value);
    registry.CloseKey();
}

void LogIgnoredPolicyValues(const Policy& policy, EventLog* log) {
    if (log == nullptr) return;
    for (const IgnoredPolicyValue& value : policy.ignored)
        log->Write(kEventPolicyValueIgnored, {IgnoredValuePath(value)});
}

std::string IgnoredValuePath(const IgnoredPolicyValue& value) {
    // For example, a LocalMachine entry for Lock gives
    // "HKLM\Software\Policies\Quillmere\Rootsentry\Lock".
    return std::string(value.root == RegRoot::LocalMachine ? "HKLM\\" : "HKCU\\") + kPolicyKeyPath + "\\" +
           value.valueName;
}

} // namespace rs
