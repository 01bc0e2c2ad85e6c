// Group Policy end to end: a value under Software\Policies fixes an option,
// which the tray shows checked or cleared and disabled, and a toggle of it
// changes nothing, not even the user's own value; a switch turns off the
// command line's /fix.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "app/ui/main_ids.h"
#include "e2e/harness.h"

namespace rs::e2e {
namespace {

constexpr const char* kPolicyKey = "Software\\Policies\\Quillmere\\Rootsentry";

void DeletePolicies() {
    ::RegDeleteTreeA(HKEY_LOCAL_MACHINE, "Software\\Policies\\Quillmere");
    ::RegDeleteTreeA(HKEY_CURRENT_USER, "Software\\Policies\\Quillmere");
}

// The user's own value of an option, or -1 when there is none.
long UserSetting(const char* name) {
    HKEY key = nullptr;
    if (::RegOpenKeyExA(HKEY_CURRENT_USER, kSettingsKey, 0, KEY_READ, &key) != ERROR_SUCCESS) return -1;
    DWORD value = 0, size = sizeof(value), type = 0;
    const LONG code = ::RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE*>(&value), &size);
    ::RegCloseKey(key);
    return code == ERROR_SUCCESS && type == REG_DWORD ? static_cast<long>(value) : -1;
}

bool Checked(long answer) { return (ids::TrayFlags(answer) & MF_CHECKED) != 0; }
bool Disabled(long answer) { return (ids::TrayFlags(answer) & (MF_GRAYED | MF_DISABLED)) != 0; }

class PolicyEndToEnd : public ::testing::Test {
protected:
    void SetUp() override {
        ResetDrives();
        DeleteSettings();
        DeletePolicies();
    }
    void TearDown() override {
        program.Stop();
        DeletePolicies();
        DeleteSettings();
        ResetDrives();
    }
    void StartProgram() {
        ASSERT_TRUE(program.Start());
        ASSERT_NE(program.WaitMain(), nullptr);
    }
    Program program;
};

// The tray's option items and the values that fix them.
struct FixedItem {
    const char* valueName; // the policy value and the user's setting alike
    int trayId;
};
constexpr FixedItem kFixedItems[] = {
    {"MakeBackUp", ids::kMakeABackUp1},
    {"AutomaticRmvAr", ids::kAutomaticRemoveAutorun1},
    {"AutomaticRmvLink", ids::kAutomaticDeleteLinkedFile1},
    {"OpenDrive", ids::kShowABallonTip1},
    {"ShowAlertWindows", ids::kShowAlertWindows1},
};

// Each option fixed by the machine both ways, against the user's opposite
// value: the tray shows the policy's state, disabled, a toggle changes
// neither the mark nor the user's value.
TEST_F(PolicyEndToEnd, AMachineValueFixesEachTrayOptionAndTheUsersValueStaysUntouched) {
    for (const FixedItem& item : kFixedItems) {
        for (const DWORD fixed : {DWORD{0}, DWORD{1}}) {
            SCOPED_TRACE(std::string(item.valueName) + " fixed at " + std::to_string(fixed));
            DeleteSettings();
            DeletePolicies();
            // No alert on e: in any case: the stick is clean.
            SetSetting(item.valueName, !fixed);
            SetRegDword(HKEY_LOCAL_MACHINE, kPolicyKey, item.valueName, fixed);
            StartProgram();

            const long before = program.TrayItem(item.trayId);
            ASSERT_NE(before, -1);
            EXPECT_EQ(Checked(before), fixed == 1);
            EXPECT_TRUE(Disabled(before));

            program.Command(item.trayId);
            program.Settle();
            const long after = program.TrayItem(item.trayId);
            EXPECT_EQ(Checked(after), fixed == 1);
            EXPECT_TRUE(Disabled(after));
            EXPECT_EQ(UserSetting(item.valueName), static_cast<long>(!fixed));
            program.Stop();
        }
    }
}

TEST_F(PolicyEndToEnd, WithoutAPolicyTheOptionIsTheUsersAndATogglePersistsIt) {
    SetSetting("MakeBackUp", 1);
    StartProgram();
    const long before = program.TrayItem(ids::kMakeABackUp1);
    EXPECT_TRUE(Checked(before));
    EXPECT_FALSE(Disabled(before));
    program.Command(ids::kMakeABackUp1);
    program.Settle();
    EXPECT_FALSE(Checked(program.TrayItem(ids::kMakeABackUp1)));
    EXPECT_EQ(UserSetting("MakeBackUp"), 0);
}

// The machine's value wins over the user's policy; the user's policy counts
// where the machine has none; a value of the wrong type or out of range is
// ignored as if absent.
TEST_F(PolicyEndToEnd, MachineBeforeUserAndABadValueIsIgnored) {
    struct Case {
        const char* name;
        long machine;    // -1: absent, -2: a string "1", else the DWORD
        long user;       // the same for HKCU's policy key
        bool disabled;
        bool checked;
    };
    const Case cases[] = {
        {"machine wins", 0, 1, true, false},
        {"user where the machine has none", -1, 1, true, true},
        {"a string is ignored", -2, -1, false, false},
        {"two is ignored", 2, -1, false, false},
        {"a bad machine value leaves the user's", 7, 1, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DeleteSettings();
        DeletePolicies();
        SetSetting("MakeBackUp", 0);
        const auto set = [](HKEY root, long value) {
            if (value == -2) SetRegString(root, kPolicyKey, "MakeBackUp", "1");
            else if (value >= 0) SetRegDword(root, kPolicyKey, "MakeBackUp", static_cast<DWORD>(value));
        };
        set(HKEY_LOCAL_MACHINE, c.machine);
        set(HKEY_CURRENT_USER, c.user);
        StartProgram();
        const long answer = program.TrayItem(ids::kMakeABackUp1);
        ASSERT_NE(answer, -1);
        EXPECT_EQ(Disabled(answer), c.disabled);
        EXPECT_EQ(Checked(answer), c.checked);
        program.Stop();
    }
}

// "DisableCommandLineFix": /fix gives 3 and one line, and changes nothing;
// a search still runs.
TEST_F(PolicyEndToEnd, AFixForbiddenByPolicyGivesThreeAndTouchesNothing) {
    SetRegDword(HKEY_LOCAL_MACHINE, kPolicyKey, "DisableCommandLineFix", 1);
    WriteFileBytes("e:\\Autorun.inf", "[autorun]\r\nopen=Virus.exe\r\n", FILE_ATTRIBUTE_HIDDEN);
    WriteFileBytes("e:\\virus.exe", "MZ not really a program");
    const std::string exe = "\"" + ProgramFile() + "\" ";

    const std::string output = RunAndCapture(exe + "/scan e: /fix", 60000);
    EXPECT_EQ(output, "/fix is turned off by your administrator.\r\n");
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION process{};
    for (const auto& [arguments, code] : {std::pair<std::string, DWORD>{"/scan e: /fix", 3},
                                          std::pair<std::string, DWORD>{"/scan e: /fix /nobackup", 3},
                                          std::pair<std::string, DWORD>{"/scan e:", 1}}) {
        SCOPED_TRACE(arguments);
        std::wstring line = Wide(exe + arguments);
        ASSERT_TRUE(::CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                                     &process));
        ASSERT_EQ(::WaitForSingleObject(process.hProcess, 60000), WAIT_OBJECT_0);
        DWORD exit = 0;
        ::GetExitCodeProcess(process.hProcess, &exit);
        ::CloseHandle(process.hProcess);
        ::CloseHandle(process.hThread);
        EXPECT_EQ(exit, code);
    }
    EXPECT_TRUE(IsFile("e:\\virus.exe"));
    EXPECT_TRUE(IsFile("e:\\Autorun.inf"));
    EXPECT_TRUE(FolderEntries("c:\\rs\\BackUP\\LinkedFile").empty());

    // Allowed again by 0: /fix runs.
    SetRegDword(HKEY_LOCAL_MACHINE, kPolicyKey, "DisableCommandLineFix", 0);
    std::wstring line = Wide(exe + "/scan e: /fix /quiet");
    ASSERT_TRUE(::CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                                 &process));
    ASSERT_EQ(::WaitForSingleObject(process.hProcess, 60000), WAIT_OBJECT_0);
    DWORD exit = 0;
    ::GetExitCodeProcess(process.hProcess, &exit);
    ::CloseHandle(process.hProcess);
    ::CloseHandle(process.hThread);
    EXPECT_EQ(exit, 1u);
    EXPECT_FALSE(IsFile("e:\\virus.exe"));
}

} // namespace
} // namespace rs::e2e
