/*
 * Tests that the full registry fix, the quick switches and the show-all-files action send the
 * registry exactly the expected writes and deletions, in order, and leave the expected values
 * behind. RecordingSystem wraps the in-memory FakeSystem and logs each open, set and value removal
 * with the root and path its handle was opened on. The tests compare that log against the
 * ExpectedWrites and ExpectedDeletionSteps tables. AddEveryDeletionKey seeds the keys the
 * deletions need, and Hijack seeds a compromised machine for the repair, repeat-run and
 * refused-hive checks. Parameterized suites cover each refused hive and each quick switch.
 */
#include "repair/registry_fix.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "fake_system.h"
#include "platform/registry.h"

namespace rs {
namespace {

using test::FakeSystem;

// Gives the short hive name used in the log and in the expected tables; "?" is returned only for a
// value outside the three cases.
const char* RootName(RegRoot root) {
    switch (root) {
    case RegRoot::ClassesRoot: return "HKCR";
    case RegRoot::LocalMachine: return "HKLM";
    case RegRoot::CurrentUser: return "HKCU";
    }
    return "?";
}

// The in-memory machine with a log of every registry call, as the
// registry would see them arrive.
class RecordingSystem : public FakeSystem {
public:
    // Defaulted equality compares every field, so comparing vectors of Call checks both the
    // content and the order of the calls.
    struct Call {
        std::string what; // open, set, delete
        std::string root;
        std::string key;
        // Set only for opens; set and delete entries leave it false, and opens leave name, type
        // and data empty.
        bool create = false;
        std::string name{};
        std::uint32_t type = 0;
        std::string data{};
        bool operator==(const Call&) const = default;
    };
    std::vector<Call> calls;

    // Forwards first so the fake fills the handle, then logs every open, including failed ones.
    long RegOpen(RegRoot root, const std::string& path, bool create, RegKey& key) override {
        const long code = FakeSystem::RegOpen(root, path, create, key);
        calls.push_back({"open", RootName(root), path, create});
        // Only successful opens map the handle to its root and path; later sets and deletes look
        // the key up here to name it.
        if (code == kErrSuccess) open_[key] = {RootName(root), path};
        return code;
    }
    long RegSet(RegKey key, const std::string& name, std::uint32_t type,
                const std::string& data) override {
        // operator[] yields empty root and key for a handle never mapped. The call is logged
        // before it is forwarded, so a call the fake rejects still appears.
        calls.push_back({"set", open_[key].first, open_[key].second, false, name, type, data});
        return FakeSystem::RegSet(key, name, type, data);
    }
    long RegRemoveValue(RegKey key, const std::string& name) override {
        calls.push_back({"delete", open_[key].first, open_[key].second, false, name});
        return FakeSystem::RegRemoveValue(key, name);
    }
    // Filters the log by kind, keeping the order the calls arrived in.
    std::vector<Call> Of(const std::string& what) const {
        std::vector<Call> out;
        for (const Call& call : calls)
            if (call.what == what) out.push_back(call);
        return out;
    }

private:
    // Handle to (root name, path), filled on successful opens and never erased; a reused handle
    // value overwrites its entry.
    std::map<RegKey, std::pair<std::string, std::string>> open_;
};

// Case differs between these constants ("SOFTWARE" vs "Software") and must match what the fix
// passes, because Call compares keys as exact strings.
constexpr const char* kFolder = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Advanced\\Folder";
constexpr const char* kAdvanced = "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Advanced";
constexpr const char* kCv = "Software\\Microsoft\\Windows\\CurrentVersion";
constexpr const char* kIfeo = "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Image File Execution Options";

// String data is compared byte for byte with its terminator, so Sz("none") is five bytes.
std::string Sz(const std::string& text) { return text + '\0'; }
// The four bytes of the value in host byte order; on a little-endian machine, 1 becomes 01 00 00
// 00.
std::string Dword(std::uint32_t value) {
    return std::string(reinterpret_cast<const char*>(&value), 4);
}
// Joins with one backslash: Path(kFolder, "HideFileExt") is kFolder followed by "\HideFileExt".
std::string Path(const char* base, const char* tail) { return std::string(base) + "\\" + tail; }

// The 31 writes, in order, as the registry must receive them.
std::vector<RecordingSystem::Call> ExpectedWrites() {
    // The shared command data for the exe, pif, com and bat command keys.
    const std::string open = Sz("\"%1\" %*");
    using C = RecordingSystem::Call;
    // Set entries carry create false because RecordingSystem records the create flag only on
    // opens.
    auto s = [](const char* root, std::string key, const char* name, std::string data) {
        return C{"set", root, std::move(key), false, name, kRegSz, std::move(data)};
    };
    auto d = [](const char* root, std::string key, const char* name, std::uint32_t value) {
        return C{"set", root, std::move(key), false, name, kRegDword, Dword(value)};
    };
    // Indices matter: ShowAllFiles is checked against entries 11, 12, 16, 23, 24, 25, 29 and 30 of
    // this list.
    return {
        s("HKCR", "exefile\\shell\\open\\command", "", open),
        s("HKCR", "piffile\\shell\\open\\command", "", open),
        s("HKCR", "comfile\\shell\\open\\command", "", open),
        s("HKCR", "batfile\\shell\\open\\command", "", open),
        s("HKCR", "scrfile\\shell\\open\\command", "", Sz("\"%1\" /S")),
        s("HKCR", ".exe", "", Sz("exefile")),
        s("HKCR", ".scr", "", Sz("scrfile")),
        s("HKCR", ".com", "", Sz("comfile")),
        s("HKCR", ".pif", "", Sz("piffile")),
        s("HKCR", ".bat", "", Sz("batfile")),
        s("HKCR", "Directory\\shell", "", Sz("none")),
        d("HKLM", Path(kFolder, "HideFileExt"), "UncheckedValue", 0),
        d("HKLM", Path(kFolder, "SuperHidden"), "UncheckedValue", 1),
        s("HKLM", "Software\\Classes\\exefile\\shell\\open\\command", "", open),
        s("HKLM", "Software\\Classes\\comfile\\shell\\open\\command", "", open),
        s("HKLM", "Software\\Classes\\piffile\\shell\\open\\command", "", open),
        d("HKLM", Path(kFolder, "Hidden\\SHOWALL"), "CheckedValue", 1),
        s("HKLM", "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Winlogon", "shell",
          Sz("explorer.exe")),
        s("HKLM", "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Winlogon", "Userinit",
          Sz("userinit.exe")),
        s("HKCU", "Software\\Classes\\exefile\\shell\\open\\command", "", open),
        s("HKCU", "Software\\Classes\\comfile\\shell\\open\\command", "", open),
        s("HKCU", "Software\\Classes\\piffile\\shell\\open\\command", "", open),
        s("HKCU", "Control Panel\\International", "sTimeFormat", Sz("h:mm:ss tt")),
        d("HKCU", kAdvanced, "Hidden", 1),
        d("HKCU", kAdvanced, "SuperHidden", 1),
        d("HKCU", kAdvanced, "ShowSuperHidden", 1),
        d("HKCU", kAdvanced, "FriendlyTree", 1),
        d("HKCU", kAdvanced, "PersistBrowsers", 0),
        d("HKCU", kAdvanced, "DisableThumbnailCache", 1),
        d("HKCU", Path(kFolder, "SuperHidden"), "UncheckedValue", 1),
        d("HKCU", Path(kFolder, "SuperHidden"), "CheckedValue", 0),
    };
}

// The deletion steps: root, key and how many values each deletes, with
// the first and last name deleted there.
struct DeletionStep {
    const char* root;
    std::string key;
    // Number of consecutive deletions on this key; only the first and last names are checked by
    // position.
    std::size_t count;
    const char* first;
    const char* last;
};
// HKCU gives 12 steps deleting 106 values (78 shared plus 28 user-only) and HKLM 13 steps deleting
// 92 (78 plus 1, 6 and 7). That makes 25 steps and 198 deletions.
std::vector<DeletionStep> ExpectedDeletionSteps() {
    const std::string ie = "Software\\Policies\\Microsoft\\Internet Explorer";
    const std::string nt = "Software\\Microsoft\\Windows NT\\CurrentVersion\\Windows";
    const std::string cmd = "Software\\Policies\\Microsoft\\Windows\\System";
    std::vector<DeletionStep> steps;
    // Hive order is part of the expected sequence: every HKCU step comes before any HKLM step.
    for (const char* root : {"HKCU", "HKLM"}) {
        const bool user = std::string(root) == "HKCU";
        steps.push_back({root, Path(kCv, "Policies\\System"), 15, "DisableRegistryTools", "NoColorChoice"});
        steps.push_back({root, Path(kCv, "Policies\\Explorer"), 47, "ClassicShell", "StartMenuLogOff"});
        steps.push_back({root, Path(kCv, "Policies\\ActiveDesktop"), 6, "NoChangingWallpaper", "NoHTMLWallPaper"});
        steps.push_back({root, Path(kCv, "Policies\\Uninstall"), 9, "NoAddRemovePrograms", "NoSupportInfo"});
        steps.push_back({root, ie + "\\Restrictions", 1, "NoBrowserOptions", "NoBrowserOptions"});
        if (user) {
            steps.push_back({root, kAdvanced, 1, "EncryptionContextMenu", "EncryptionContextMenu"});
            steps.push_back({root, ie + "\\Control Panel", 1, "Homepage", "Homepage"});
            // The same key appears as two separate steps, each deleting one value; the Internet
            // Explorer Control Panel key does too (Homepage, then seven more).
            steps.push_back({root, nt, 1, "load", "load"});
            steps.push_back({root, nt, 1, "run", "run"});
            steps.push_back({root, cmd, 1, "DisableCMD", "DisableCMD"});
            steps.push_back({root, ie + "\\Control Panel", 7, "SecurityTab", "GeneralTab"});
            steps.push_back({root, kAdvanced, 16, "CascadeControlPanel", "StartMenuChange"});
        } else {
            steps.push_back({root, cmd, 1, "DisableCMD", "DisableCMD"});
            // Six keys, one per tool, each losing only its Debugger value.
            for (const char* tool : {"taskmgr.exe", "regedit.exe", "mmc.exe", "msconfig.exe",
                                     "cmd.exe", "explorer.exe"})
                steps.push_back({root, Path(kIfeo, tool), 1, "Debugger", "Debugger"});
            steps.push_back({root, ie + "\\Control Panel", 7, "SecurityTab", "GeneralTab"});
        }
    }
    return steps;
}

// Every key of the deletion steps exists, so that each deletion reaches
// the registry.
void AddEveryDeletionKey(FakeSystem& system) {
    // Writes a Placeholder dword into each step's key; keys named by two steps are simply written
    // twice.
    for (const DeletionStep& step : ExpectedDeletionSteps())
        system.SetRegDword(std::string(step.root) == "HKCU" ? RegRoot::CurrentUser : RegRoot::LocalMachine,
                           step.key, "Placeholder", 1);
}

TEST(FullRegistryFix, SendsTheRegistryExactlyTheStepsOfItsTableInOrder) {
    RecordingSystem system;
    AddEveryDeletionKey(system);
    RunFullRegistryFix(system, ProgramState{});

    // One open a step, with the create flag of its group.
    const auto opens = system.Of("open");
    // 31 write steps plus 25 deletion steps, one open each.
    ASSERT_EQ(opens.size(), 56u);
    // Only the 31 write steps open with create; the 25 deletion opens do not create keys.
    for (std::size_t i = 0; i < opens.size(); ++i) EXPECT_EQ(opens[i].create, i < 31) << "step " << i + 1;

    EXPECT_EQ(system.Of("set"), ExpectedWrites());

    const auto deletions = system.Of("delete");
    // 106 from HKCU plus 92 from HKLM, as traced in ExpectedDeletionSteps.
    ASSERT_EQ(deletions.size(), 198u);
    std::size_t at = 0;
    for (const DeletionStep& step : ExpectedDeletionSteps()) {
        SCOPED_TRACE(std::string(step.root) + "\\" + step.key);
        // Stops the test before indexing past the log if an earlier step deleted fewer values than
        // expected.
        ASSERT_LE(at + step.count, deletions.size());
        for (std::size_t i = 0; i < step.count; ++i) {
            EXPECT_EQ(deletions[at + i].root, step.root);
            EXPECT_EQ(deletions[at + i].key, step.key);
        }
        EXPECT_EQ(deletions[at].name, step.first);
        EXPECT_EQ(deletions[at + step.count - 1].name, step.last);
        at += step.count;
    }
    // Confirms the steps together account for every deletion, with none left over.
    EXPECT_EQ(at, 198u);
    // Each step opens its key again, even when the one before named it too.
    EXPECT_EQ(opens[17].key, opens[18].key);
}

TEST(FullRegistryFix, DeletesEveryNameOfTheValueListsOnce) {
    RecordingSystem system;
    AddEveryDeletionKey(system);
    RunFullRegistryFix(system, ProgramState{});
    // Index 0 counts HKCU and 1 counts HKLM, from the bool call.root == "HKLM"; any other root
    // would land in 0.
    std::map<std::string, int> perRoot[2];
    for (const auto& call : system.Of("delete")) ++perRoot[call.root == "HKLM"][call.name];
    // Spot checks of names worms set, once in each hive's policy lists.
    for (const char* name : {"DisableTaskMgr", "dontdisplaylastusername", "NoFolderOptions", "NoRun",
                             "NoDriveTypeAutoRun", "NoViewOnDrive", "NoAddFromCDorFloppy",
                             "NoDeletingComponents", "PrivacyTab", "DisableCMD"}) {
        EXPECT_EQ(perRoot[0][name], 1) << name;
        EXPECT_EQ(perRoot[1][name], 1) << name;
    }
    // Debugger is deleted only in HKLM, once per each of the six tool keys.
    EXPECT_EQ(perRoot[0]["Debugger"], 0);
    EXPECT_EQ(perRoot[1]["Debugger"], 6);
    // Start_hidesuperhidden comes only from the user's Advanced list of 16.
    EXPECT_EQ(perRoot[1]["Start_hidesuperhidden"], 0);
    EXPECT_EQ(perRoot[0]["Start_hidesuperhidden"], 1);
}

// A machine as a worm leaves it.
void Hijack(FakeSystem& system) {
    // Sets the same three policies in both hives; DisableCMD is set to 2.
    for (RegRoot root : {RegRoot::CurrentUser, RegRoot::LocalMachine}) {
        system.SetRegDword(root, Path(kCv, "Policies\\System"), "DisableTaskMgr", 1);
        system.SetRegDword(root, Path(kCv, "Policies\\Explorer"), "NoFolderOptions", 1);
        system.SetRegDword(root, "Software\\Policies\\Microsoft\\Windows\\System", "DisableCMD", 2);
    }
    system.SetRegString(RegRoot::LocalMachine, Path(kIfeo, "taskmgr.exe"), "Debugger", "c:\\x\\worm.exe");
    system.SetRegString(RegRoot::ClassesRoot, "exefile\\shell\\open\\command", "", "worm.exe \"%1\" %*");
    system.SetRegString(RegRoot::ClassesRoot, "Directory\\shell", "", "find");
    system.SetRegDword(RegRoot::LocalMachine, Path(kFolder, "Hidden\\SHOWALL"), "CheckedValue", 0);
    system.SetRegString(RegRoot::LocalMachine, "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Winlogon",
                        "Userinit", "c:\\windows\\system32\\userinit.exe,c:\\x\\worm.exe");
    system.SetRegString(RegRoot::CurrentUser, "Control Panel\\International", "sTimeFormat", "HH:mm");
}

TEST(FullRegistryFix, PutsAHijackedMachineBackAndASecondRunChangesNothing) {
    FakeSystem system;
    Hijack(system);
    RunFullRegistryFix(system, ProgramState{});
    for (RegRoot root : {RegRoot::CurrentUser, RegRoot::LocalMachine}) {
        EXPECT_FALSE(system.GetRegValue(root, Path(kCv, "Policies\\System"), "DisableTaskMgr"));
        EXPECT_FALSE(system.GetRegValue(root, Path(kCv, "Policies\\Explorer"), "NoFolderOptions"));
        EXPECT_FALSE(system.GetRegValue(root, "Software\\Policies\\Microsoft\\Windows\\System", "DisableCMD"));
    }
    EXPECT_FALSE(system.GetRegValue(RegRoot::LocalMachine, Path(kIfeo, "taskmgr.exe"), "Debugger"));
    EXPECT_EQ(system.GetRegString(RegRoot::ClassesRoot, "exefile\\shell\\open\\command", ""), "\"%1\" %*");
    EXPECT_EQ(system.GetRegString(RegRoot::ClassesRoot, "Directory\\shell", ""), "none");
    EXPECT_EQ(system.GetRegDword(RegRoot::LocalMachine, Path(kFolder, "Hidden\\SHOWALL"), "CheckedValue"), 1u);
    EXPECT_EQ(system.GetRegString(RegRoot::LocalMachine,
                                  "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Winlogon", "Userinit"),
              "userinit.exe");
    EXPECT_EQ(system.GetRegString(RegRoot::CurrentUser, "Control Panel\\International", "sTimeFormat"),
              "h:mm:ss tt");
    // Keys of the user's hive that a clean system lacks are made.
    EXPECT_EQ(system.GetRegDword(RegRoot::CurrentUser, Path(kFolder, "SuperHidden"), "CheckedValue"), 0u);
    // HKCU keys absent from a fresh FakeSystem exist afterwards because write steps open with
    // create.
    EXPECT_TRUE(system.RegKeyExists(RegRoot::CurrentUser, "Software\\Classes\\piffile\\shell\\open\\command"));
    EXPECT_TRUE(system.messages.empty());
    EXPECT_TRUE(system.questions.empty());
    // Every handle the fix opened was closed.
    EXPECT_EQ(system.OpenKeyCount(), 0);

    // A recording system, because the log accumulates across both runs.
    RecordingSystem again;
    Hijack(again);
    RunFullRegistryFix(again, ProgramState{});
    const auto first = again.Of("set");
    RunFullRegistryFix(again, ProgramState{});
    // Twice the set calls means the second run wrote everything again, not only what differed.
    EXPECT_EQ(again.Of("set").size(), 2 * first.size());
    EXPECT_EQ(again.GetRegString(RegRoot::ClassesRoot, "exefile\\shell\\open\\command", ""), "\"%1\" %*");
}

// Where the fix stops when a hive refuses writes, and what it left done.
struct RefusedHive {
    const char* name;
    RegRoot hive;
    std::string error;
    // Writes of ExpectedWrites made before the first one into the refused hive: 0 for HKCR, whose
    // write comes first, and 11 for HKLM, after the eleven HKCR writes.
    std::size_t writesMade;
};

class FullRegistryFixStops : public ::testing::TestWithParam<RefusedHive> {};

TEST_P(FullRegistryFixStops, AtTheFirstFailingWriteWithItsMessage) {
    RecordingSystem system;
    Hijack(system);
    // Every write into this hive is refused from here on.
    system.SetHiveReadOnly(GetParam().hive);
    try {
        RunFullRegistryFix(system, ProgramState{});
        FAIL() << "no error";
    } catch (const RegistryError& error) {
        EXPECT_EQ(std::string(error.what()), GetParam().error);
    }
    // Every write asked for but the refused one went through; none followed it.
    const auto writes = system.Of("set");
    const auto expected = ExpectedWrites();
    ASSERT_GE(writes.size(), GetParam().writesMade);
    for (std::size_t i = 0; i < GetParam().writesMade; ++i) EXPECT_EQ(writes[i], expected[i]);
    // Nothing beyond the writes before the refused one reached the log.
    EXPECT_EQ(writes.size(), GetParam().writesMade);
    // All deletion steps come after all writes, so a refused write means no deletion is attempted.
    EXPECT_TRUE(system.Of("delete").empty());
    // The user's policies stay, since their step comes after the failure.
    EXPECT_TRUE(system.GetRegValue(RegRoot::CurrentUser, Path(kCv, "Policies\\System"), "DisableTaskMgr"));
    // Handles are closed even when the fix stops by throwing.
    EXPECT_EQ(system.OpenKeyCount(), 0);
}

// The message names the value of the failing write: the default value '' for the first HKCR write,
// UncheckedValue for write 12, the first into HKLM.
INSTANTIATE_TEST_SUITE_P(
    Hives, FullRegistryFixStops,
    ::testing::Values(RefusedHive{"ClassesRoot", RegRoot::ClassesRoot, "Failed to set data for ''", 0},
                      RefusedHive{"LocalMachine", RegRoot::LocalMachine,
                                  "Failed to set data for 'UncheckedValue'", 11}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(FullRegistryFix, StoppingAtTheFirstStepChangesNothing) {
    FakeSystem system;
    Hijack(system);
    system.SetHiveReadOnly(RegRoot::ClassesRoot);
    // HKCR refuses the very first write, so no value anywhere is changed.
    EXPECT_THROW(RunFullRegistryFix(system, ProgramState{}), RegistryError);
    EXPECT_EQ(system.GetRegString(RegRoot::ClassesRoot, "exefile\\shell\\open\\command", ""),
              "worm.exe \"%1\" %*");
    EXPECT_EQ(system.GetRegString(RegRoot::CurrentUser, "Control Panel\\International", "sTimeFormat"),
              "HH:mm");
}

// The quick switches: what each press leaves of a policy set in both hives.
struct SwitchCase {
    const char* name;
    QuickSwitch which;
    const char* key;
    const char* value;
    // False only for CommandPrompt, whose switch leaves the HKLM copy in place.
    bool machineCleared;
};

class QuickSwitches : public ::testing::TestWithParam<SwitchCase> {};

TEST_P(QuickSwitches, DeleteTheirPolicyFromTheirHivesAndSayNothing) {
    const SwitchCase& c = GetParam();
    FakeSystem system;
    system.SetRegDword(RegRoot::LocalMachine, c.key, c.value, 1);
    system.SetRegDword(RegRoot::CurrentUser, c.key, c.value, 1);
    // A second value in the same key, so the test shows the switch removes only its own value and
    // not the key.
    system.SetRegDword(RegRoot::CurrentUser, c.key, "Unrelated", 1);
    RunQuickSwitch(system, c.which);
    EXPECT_EQ(system.GetRegValue(RegRoot::LocalMachine, c.key, c.value).has_value(), !c.machineCleared);
    EXPECT_FALSE(system.GetRegValue(RegRoot::CurrentUser, c.key, c.value));
    EXPECT_TRUE(system.GetRegValue(RegRoot::CurrentUser, c.key, "Unrelated"));
    // Pressed again with nothing left, or on a machine without the keys.
    RunQuickSwitch(system, c.which);
    FakeSystem bare;
    RunQuickSwitch(bare, c.which);
    // A switch pressed on a machine without the key does not create it.
    EXPECT_FALSE(bare.RegKeyExists(RegRoot::CurrentUser, c.key));
    EXPECT_TRUE(system.messages.empty() && system.questions.empty() && bare.messages.empty());
    // Handles are closed after both presses.
    EXPECT_EQ(system.OpenKeyCount(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Buttons, QuickSwitches,
    ::testing::Values(
        SwitchCase{"TaskManager", QuickSwitch::TaskManager, "Software\\Microsoft\\Windows\\CurrentVersion\\Policies\\System",
                   "DisableTaskMgr", true},
        SwitchCase{"RegistryEditor", QuickSwitch::RegistryEditor,
                   "Software\\Microsoft\\Windows\\CurrentVersion\\Policies\\System", "DisableRegistryTools", true},
        SwitchCase{"FolderOptions", QuickSwitch::FolderOptions,
                   "Software\\Microsoft\\Windows\\CurrentVersion\\Policies\\Explorer", "NoFolderOptions", true},
        SwitchCase{"Run", QuickSwitch::Run, "Software\\Microsoft\\Windows\\CurrentVersion\\Policies\\Explorer",
                   "NoRun", true},
        SwitchCase{"CommandPrompt", QuickSwitch::CommandPrompt, "Software\\Policies\\Microsoft\\Windows\\System", "DisableCMD",
                   false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ShowAllFiles, MakesTheEightWritesOfTheFixInTheirOrder) {
    RecordingSystem system;
    system.SetRegDword(RegRoot::LocalMachine, Path(kFolder, "Hidden\\SHOWALL"), "CheckedValue", 0);
    ShowAllFiles(system);
    const auto all = ExpectedWrites();
    // These are the two HKLM Folder UncheckedValue writes, the SHOWALL write, the HKCU Advanced
    // Hidden, SuperHidden and ShowSuperHidden writes, and the two HKCU Folder SuperHidden writes.
    const std::vector<RecordingSystem::Call> expected = {all[11], all[12], all[16], all[23],
                                                         all[24], all[25], all[29], all[30]};
    EXPECT_EQ(system.Of("set"), expected);
    // Each of these writes opens with create, as in the full fix.
    for (const auto& call : system.Of("open")) EXPECT_TRUE(call.create);
    // The 0 seeded before the call is overwritten with 1.
    EXPECT_EQ(system.GetRegDword(RegRoot::LocalMachine, Path(kFolder, "Hidden\\SHOWALL"), "CheckedValue"), 1u);
    for (const char* name : {"Hidden", "SuperHidden", "ShowSuperHidden"})
        EXPECT_EQ(system.GetRegDword(RegRoot::CurrentUser, kAdvanced, name), 1u) << name;
    EXPECT_TRUE(system.messages.empty());
}

TEST(ShowAllFiles, WithoutRightsToTheMachineStopsBeforeTheUsersWrites) {
    FakeSystem system;
    system.SetHiveReadOnly(RegRoot::LocalMachine);
    try {
        ShowAllFiles(system);
        FAIL() << "no error";
    } catch (const RegistryError& error) {
        // The message comes from the first HKLM write, UncheckedValue under Folder\HideFileExt.
        EXPECT_STREQ(error.what(), "Failed to set data for 'UncheckedValue'");
    }
    // The HKLM writes come first, so the Advanced key of a bare HKCU is never created.
    EXPECT_FALSE(system.RegKeyExists(RegRoot::CurrentUser, kAdvanced));
}

} // namespace
} // namespace rs
