/*
 * Tests how policy values are read from the machine and user policy keys, how a read policy is
 * applied to the program state, and whether the policy templates match the policy table. Each read
 * test builds a fresh FakeSystem, places values with PutValue, calls ReadPolicy, then checks the
 * resulting setting, the list of ignored values and that no key is left open. The apply tests call
 * ReadStartupSettings first and ApplyPolicy second, so the policy overrides the state filled from
 * the user's settings. The template test reads the ADMX and ADML files from the source tree and
 * checks the policy elements, in order, against PolicyTable.
 */
#include "policy/policy.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>

#include "core/settings.h"
#include "fake_system.h"

namespace rs {
namespace {

using test::FakeSystem;

// A value as a test puts it into one hive: absent, a DWORD, or raw bytes of
// another type.
struct Put {
    // When false, PutValue writes nothing, so the hive has no value of that name at all.
    bool present = false;
    // Defaults to DWORD, so only the bad-type puts below need to name a type.
    std::uint32_t type = kRegDword;
    std::string data;
};
// Encodes the value as four little-endian bytes, low byte first: Dword(1) gives 01 00 00 00, and
// Dword(0xFFFFFFFF) gives four 0xFF bytes.
Put Dword(std::uint32_t value) {
    std::string data(4, '\0');
    for (int i = 0; i < 4; ++i) data[i] = static_cast<char>(value >> (8 * i));
    return {true, kRegDword, data};
}
const Put kAbsent{};
// The digit 1 stored as a string: the data looks right but the type is wrong, so the read must
// treat it as bad.
const Put kString{true, kRegSz, std::string("1\0", 2)};
// Bytes that would read as 1 if they were a DWORD, but typed as binary, so only the type makes the
// value bad.
const Put kBinaryOne{true, kRegBinary, std::string("\x01\0\0\0", 4)};
// Eight bytes with a type other than DWORD, so the value is rejected for its type and length.
const Put kQwordOne{true, 11, std::string("\x01\0\0\0\0\0\0\0", 8)};
// DWORD-typed but only one byte long, so the length alone makes the value bad.
const Put kShortDword{true, kRegDword, std::string("\x01", 1)};

// Writes under the policy key of the chosen hive only when the Put is present, so kAbsent leaves
// that hive without the value.
void PutValue(FakeSystem& system, RegRoot root, const char* name, const Put& put) {
    if (put.present) system.SetRegValue(root, kPolicyKeyPath, name, put.type, put.data);
}

// Each row is run once for each table entry on its own. This checks the precedence rule and also
// that no other item gets fixed. A valid machine value decides. Without one, a valid user value
// decides. A bad value goes into ignored and counts as absent. So the row with 0xFFFFFFFF on the
// machine and 0 for the user falls through to the user's 0: FixedOff, with one ignored entry.
TEST(PolicyRead, TheMachineWinsAndABadValueCountsAsAbsent) {
    const struct {
        Put machine, user;
        PolicySetting expected;
        // How many entries policy.ignored must hold after the read. Each hive can add one, as in
        // the last row, where both values are bad.
        int ignored; // bad values listed
    } cases[] = {
        {kAbsent, kAbsent, PolicySetting::NotSet, 0},
        {Dword(1), kAbsent, PolicySetting::FixedOn, 0},
        {Dword(0), kAbsent, PolicySetting::FixedOff, 0},
        {kAbsent, Dword(1), PolicySetting::FixedOn, 0},
        {kAbsent, Dword(0), PolicySetting::FixedOff, 0},
        {Dword(0), Dword(1), PolicySetting::FixedOff, 0},
        {Dword(1), Dword(0), PolicySetting::FixedOn, 0},
        {Dword(2), kAbsent, PolicySetting::NotSet, 1},
        {Dword(0xFFFFFFFF), Dword(0), PolicySetting::FixedOff, 1},
        {kString, Dword(1), PolicySetting::FixedOn, 1},
        {kBinaryOne, kAbsent, PolicySetting::NotSet, 1},
        {kQwordOne, kAbsent, PolicySetting::NotSet, 1},
        {kShortDword, kString, PolicySetting::NotSet, 2},
    };
    int row = 0;
    for (const auto& c : cases) {
        for (const PolicyValue& value : PolicyTable()) {
            // A fresh system for each table entry, so values written for one entry never leak into
            // the next.
            FakeSystem system;
            PutValue(system, RegRoot::LocalMachine, value.valueName, c.machine);
            PutValue(system, RegRoot::CurrentUser, value.valueName, c.user);
            const Policy policy = ReadPolicy(system);
            EXPECT_EQ(policy.Of(value.item), c.expected) << "row " << row << " " << value.valueName;
            // ASSERT rather than EXPECT, so the check on ignored[0] below never runs on a list
            // that is too short.
            ASSERT_EQ(policy.ignored.size(), static_cast<std::size_t>(c.ignored)) << "row " << row;
            for (const PolicyValue& other : PolicyTable()) {
                if (other.item != value.item) {
                    EXPECT_FALSE(policy.Fixes(other.item)) << other.valueName;
                }
            }
            // The first ignored entry comes from the machine whenever the machine held a value, so
            // the expected hive prefix follows c.machine.present. In the last row both values are
            // bad and the machine's entry is listed first.
            if (c.ignored > 0) {
                EXPECT_EQ(policy.ignored[0].valueName, value.valueName);
                EXPECT_EQ(IgnoredValuePath(policy.ignored[0]),
                          std::string(c.machine.present ? "HKLM\\" : "HKCU\\") +
                              "Software\\Policies\\Quillmere\\Rootsentry\\" + value.valueName);
            }
            // ReadPolicy must close every key it opened, including the ones where it rejected a
            // value.
            EXPECT_EQ(system.OpenKeyCount(), 0);
        }
        ++row;
    }
}

// On a system with no policy keys, the read fixes nothing, creates neither hive's policy key and
// writes no value.
TEST(PolicyRead, CreatesNoKeyAndWritesNothing) {
    FakeSystem system;
    const Policy policy = ReadPolicy(system);
    for (const PolicyValue& value : PolicyTable()) EXPECT_FALSE(policy.Fixes(value.item));
    EXPECT_FALSE(system.RegKeyExists(RegRoot::LocalMachine, kPolicyKeyPath));
    EXPECT_FALSE(system.RegKeyExists(RegRoot::CurrentUser, kPolicyKeyPath));
    EXPECT_EQ(system.Calls(test::Op::RegSet), 0);
}

// Each entry's item must equal its position, so the table can be indexed by item. Every entry is a
// DWORD. The seven entries with a settingName use that name as their value name. The other three
// have no settingName.
TEST(PolicyTable, HoldsTheSevenOptionsAndTheThreeSwitchesAsDwords) {
    std::size_t options = 0, index = 0;
    for (const PolicyValue& value : PolicyTable()) {
        EXPECT_EQ(static_cast<std::size_t>(value.item), index++);
        EXPECT_EQ(value.type, kRegDword);
        if (value.settingName != nullptr) {
            ++options;
            EXPECT_STREQ(value.valueName, value.settingName);
        }
    }
    EXPECT_EQ(options, 7u);
    EXPECT_EQ(PolicyTable().size(), 10u);
    // Every setting name used by the program must appear in the table, so no option can escape the
    // policy.
    for (const char* setting : {kSettingMakeBackUp, kSettingOpenDrive, kSettingAutomaticRmvLink,
                                kSettingAutomaticRmvAr, kSettingShowAlertWindows, kSettingLock, kSettingLockLinked}) {
        bool found = false;
        for (const PolicyValue& value : PolicyTable())
            found = found || (value.settingName != nullptr && std::string(value.settingName) == setting);
        EXPECT_TRUE(found) << setting;
    }
}

// The user's own values say the opposite of the policy; the start-up read
// followed by the policy gives the policy's states, and the user's values
// stay as they were.
TEST(PolicyApply, APolicyValueWinsOverTheUsersValueAndLeavesItUntouched) {
    FakeSystem system;
    for (const char* name : {kSettingMakeBackUp, kSettingOpenDrive, kSettingAutomaticRmvLink, kSettingAutomaticRmvAr,
                             kSettingLock})
        system.SetRegDword(RegRoot::CurrentUser, kSettingsKeyPath, name, 1);
    // These two are set apart so the policy contradicts each. For ShowAlertWindows the user has 1
    // and the machine policy 0. For LockLinked the user has 0 and the user policy hive 1.
    system.SetRegDword(RegRoot::CurrentUser, kSettingsKeyPath, kSettingShowAlertWindows, 1);
    system.SetRegDword(RegRoot::CurrentUser, kSettingsKeyPath, kSettingLockLinked, 0);
    // AutomaticRmvAr is left out of the policy, to show the user's value passing through
    // unchanged.
    for (const char* name : {"MakeBackUp", "OpenDrive", "AutomaticRmvLink", "Lock", "ShowAlertWindows"})
        system.SetRegDword(RegRoot::LocalMachine, kPolicyKeyPath, name, 0);
    system.SetRegDword(RegRoot::CurrentUser, kPolicyKeyPath, "LockLinked", 1);

    ProgramState state;
    StartupFlags flags = ReadStartupSettings(system, state);
    const Policy policy = ReadPolicy(system);
    // The policy is applied on top of the state that ReadStartupSettings filled in, which is why
    // the read comes first.
    ApplyPolicy(policy, state, flags);
    EXPECT_FALSE(state.tray.makeBackUp);
    EXPECT_FALSE(state.tray.openDriveAfterRemove);
    EXPECT_FALSE(state.tray.autoRemoveLinked);
    EXPECT_TRUE(state.tray.autoRemoveAutorun); // not fixed: the user's value
    EXPECT_FALSE(state.tray.showAlertWindows);
    // A ShowAlertWindows fixed at 0 also clears showAlert, yet the alert submenu stays enabled.
    EXPECT_FALSE(state.showAlert);
    EXPECT_TRUE(state.tray.alertSubmenuEnabled);
    EXPECT_FALSE(flags.lock);
    EXPECT_TRUE(flags.lockLinked);

    // The alert-window setting is read separately and has its own apply step. With the machine's 0
    // the alerts end up suppressed.
    ReadAlertWindowSetting(system, state);
    ApplyAlertWindowPolicy(policy, state);
    EXPECT_TRUE(state.alertSuppressed);

    EXPECT_TRUE(policy.FixesSetting(kSettingMakeBackUp));
    EXPECT_FALSE(policy.FixesSetting(kSettingAutomaticRmvAr));
    // The stored user values are unchanged, since ApplyPolicy works only on the in-memory state
    // and flags.
    EXPECT_EQ(system.GetRegDword(RegRoot::CurrentUser, kSettingsKeyPath, kSettingMakeBackUp), 1u);
    EXPECT_EQ(system.GetRegDword(RegRoot::CurrentUser, kSettingsKeyPath, kSettingShowAlertWindows), 1u);
    EXPECT_EQ(system.GetRegDword(RegRoot::CurrentUser, kSettingsKeyPath, kSettingLockLinked), 0u);
}

// A switch forbids only when its value is 1. The machine's 0 beats the user's 1 for
// DisableRemoveStartup, and an unset switch forbids nothing. A policy made of switches alone
// leaves the tray options and showAlert at their defaults.
TEST(PolicyApply, TheSwitchesForbidOnlyWhenSetToOne) {
    FakeSystem system;
    system.SetRegDword(RegRoot::LocalMachine, kPolicyKeyPath, "DisableFullRegistryFix", 1);
    system.SetRegDword(RegRoot::LocalMachine, kPolicyKeyPath, "DisableRemoveStartup", 0);
    system.SetRegDword(RegRoot::CurrentUser, kPolicyKeyPath, "DisableRemoveStartup", 1);
    const Policy policy = ReadPolicy(system);
    EXPECT_TRUE(policy.Forbids(PolicyItem::NoFullRegistryFix));
    EXPECT_FALSE(policy.Forbids(PolicyItem::NoRemoveStartup)); // the machine's 0 wins
    EXPECT_FALSE(policy.Forbids(PolicyItem::NoCommandLineFix));
    ProgramState state, before;
    StartupFlags flags;
    ApplyPolicy(policy, state, flags);
    EXPECT_EQ(state.tray.makeBackUp, before.tray.makeBackUp);
    EXPECT_EQ(state.showAlert, before.showAlert);
}

// --- the templates ---------------------------------------------------------------

std::string ReadSource(const std::string& relative) {
    // Resolves relative against the folder three levels above RS_TEST_DATA. A file that cannot be
    // opened yields an empty string, which the ADMX test stops on with ASSERT_FALSE.
    std::ifstream file(std::string(RS_TEST_DATA) + "/../../../" + relative, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

std::string Attribute(const std::string& element, const std::string& name) {
    const std::regex pattern("\\s" + name + "=\"([^\"]*)\"");
    std::smatch match;
    return std::regex_search(element, match, pattern) ? match[1].str() : std::string("<none>");
}

// The n-th <policy> element is paired with PolicyTable()[n], so the ADMX must list its policies in
// table order. Each element must give the table's value name, the policy key, class Both, and an
// enabled 1 / disabled 0 decimal pair, with no <elements> block.
TEST(PolicyTemplates, TheAdmxDescribesExactlyThePolicyTable) {
    const std::string admx = ReadSource("policy/rootsentry.admx");
    ASSERT_FALSE(admx.empty());
    // The lazy [\s\S]*? stops at the first </policy>, so each match is exactly one element. [\s\S]
    // is used because . does not match newlines.
    const std::regex policyElement("<policy\\s[^>]*>([\\s\\S]*?)</policy>");
    std::vector<std::string> names;
    std::size_t index = 0;
    for (auto it = std::sregex_iterator(admx.begin(), admx.end(), policyElement); it != std::sregex_iterator();
         ++it, ++index) {
        const std::string element = it->str();
        // head is the opening tag alone, so attributes of nested elements are never taken for the
        // policy's own.
        const std::string head = element.substr(0, element.find('>'));
        // Checked before the table is indexed, so an extra element fails here instead of reading
        // past the end.
        ASSERT_LT(index, PolicyTable().size()) << "a policy more than the table: " << Attribute(head, "name");
        const PolicyValue& value = PolicyTable()[index];
        EXPECT_EQ(Attribute(head, "valueName"), value.valueName);
        EXPECT_EQ(Attribute(head, "key"), kPolicyKeyPath);
        // Both hives: HKLM for the machine, HKCU for the user.
        EXPECT_EQ(Attribute(head, "class"), "Both");
        // <decimal> is a REG_DWORD: 1 when enabled, 0 when disabled, nothing else.
        ASSERT_EQ(value.type, kRegDword);
        const std::regex values("<enabledValue>\\s*<decimal value=\"1\"\\s*/>\\s*</enabledValue>\\s*"
                                "<disabledValue>\\s*<decimal value=\"0\"\\s*/>\\s*</disabledValue>");
        EXPECT_TRUE(std::regex_search(element, values)) << value.valueName;
        EXPECT_EQ(element.find("<elements>"), std::string::npos) << value.valueName << ": no other value";
        names.push_back(Attribute(head, "name"));
    }
    // The counts must be equal as well: an ADMX with fewer elements than table entries fails here.
    EXPECT_EQ(index, PolicyTable().size());

    // Every string the ADMX names is in the ADML.
    const std::string adml = ReadSource("policy/en-US/rootsentry.adml");
    // Matches each $(string.Id) reference in the ADMX. The id must then appear as a <string
    // id="..."> entry in the ADML.
    const std::regex reference("\\$\\(string\\.([A-Za-z0-9_]+)\\)");
    int references = 0;
    for (auto it = std::sregex_iterator(admx.begin(), admx.end(), reference); it != std::sregex_iterator(); ++it) {
        ++references;
        EXPECT_NE(adml.find("<string id=\"" + (*it)[1].str() + "\">"), std::string::npos) << (*it)[1].str();
    }
    // The expected count is two plus two per table entry: 22 for the ten entries.
    EXPECT_EQ(references, 2 + 2 * static_cast<int>(PolicyTable().size()));
}

} // namespace
} // namespace rs
