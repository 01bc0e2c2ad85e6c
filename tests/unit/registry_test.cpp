// The registry accessor's error rules, against the in-memory registry.
#include "platform/registry.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>

#include "fake_system.h"

namespace rs {
namespace {

using test::FakeSystem;
using test::Op;

constexpr RegRoot kUser = RegRoot::CurrentUser;
constexpr RegRoot kMachine = RegRoot::LocalMachine;
const std::string kKey = "Software\\Quillmere\\Rootsentry";

// The message of the RegistryError `action` throws, or a note that it threw none.
std::string RegistryErrorOf(const std::function<void()>& action) {
    try {
        action();
    } catch (const RegistryError& error) {
        return error.what();
    }
    // Reached only when `action` returned normally; this text matches none of the expected
    // messages, so EXPECT_EQ fails and prints both strings.
    return "(no RegistryError)";
}

// Each test gets a fresh FakeSystem, so registry contents, the open-key count and the call
// counters all start empty.
class RegistryAccessor : public ::testing::Test {
protected:
    FakeSystem system;
};

TEST_F(RegistryAccessor, OpenKeyMakesAMissingKeyOnlyWhenAskedTo) {
    Registry registry(system, kUser);

    // Without the create flag a missing key gives false and leaves nothing open; the next checks
    // show that not even the first level of the path was made.
    EXPECT_FALSE(registry.OpenKey(kKey, false));
    EXPECT_FALSE(registry.HasOpenKey());
    EXPECT_FALSE(system.RegKeyExists(kUser, "Software"));

    EXPECT_TRUE(registry.OpenKey(kKey, true));
    EXPECT_TRUE(registry.HasOpenKey());
    // The key is made only in the hive the Registry was built with, and the machine hive stays
    // untouched.
    EXPECT_TRUE(system.RegKeyExists(kUser, kKey));
    EXPECT_FALSE(system.RegKeyExists(kMachine, kKey));

    // The parent of the key made above now exists and opens though its path differs in case.
    // Opening while a key is open closes the old one first, so the fake still counts a single open
    // key.
    EXPECT_TRUE(registry.OpenKey("SOFTWARE\\quillmere", false));
    EXPECT_EQ(system.OpenKeyCount(), 1) << "the key opened before is closed first";
}

TEST_F(RegistryAccessor, ReadBoolThrowsAndTryReadBoolGivesNothingForAMissingOrNonDwordValueAndNoKey) {
    system.SetRegString(kUser, kKey, "Text", "1");
    // A DWORD-typed value of only two bytes must be rejected as an invalid type, so the check
    // covers the data length as well as the type tag.
    system.SetRegValue(kUser, kKey, "Short", kRegDword, std::string(2, '\1'));
    Registry registry(system, kUser);

    // With no key open, ReadBool throws the same message as it does for a missing value.
    EXPECT_EQ(RegistryErrorOf([&] { registry.ReadBool("Missing"); }),
              "Failed to get data for 'Missing'");
    EXPECT_EQ(registry.TryReadBool("Text"), std::nullopt) << "no key open";
    ASSERT_TRUE(registry.OpenKey(kKey, false));
    EXPECT_EQ(RegistryErrorOf([&] { registry.ReadBool("Missing"); }),
              "Failed to get data for 'Missing'");
    // A string value "1" is not converted; only DWORD data counts as a bool.
    EXPECT_EQ(RegistryErrorOf([&] { registry.ReadBool("Text"); }),
              "Invalid data type for 'Text'");
    EXPECT_EQ(RegistryErrorOf([&] { registry.ReadBool("Short"); }),
              "Invalid data type for 'Short'");
    for (const char* name : {"Missing", "Text", "Short"}) EXPECT_EQ(registry.TryReadBool(name), std::nullopt) << name;
}

TEST_F(RegistryAccessor, ReadBoolIsTrueForEveryNonZeroDword) {
    // The values cover zero, the low bit, a bit only in the second byte, the top bit and all bits
    // set, so a reader that looked at the low byte alone or treated the value as signed would fail
    // on some of them.
    for (const std::uint32_t stored : {0u, 1u, 7u, 0x100u, 0x80000000u, 0xFFFFFFFFu}) {
        SCOPED_TRACE(stored);
        // SetRegDword replaces the value on each pass, and a fresh Registry is built each time, so
        // no open key carries over between passes.
        system.SetRegDword(kUser, kKey, "Flag", stored);
        Registry registry(system, kUser);
        ASSERT_TRUE(registry.OpenKey(kKey, false));

        EXPECT_EQ(registry.ReadBool("Flag"), stored != 0);
        EXPECT_EQ(registry.ReadBool("FLAG"), stored != 0) << "value names ignore case";
        EXPECT_EQ(registry.TryReadBool("flag"), std::optional<bool>(stored != 0));
    }
}

TEST_F(RegistryAccessor, WriteBoolStoresADwordOfOneOrZero) {
    Registry registry(system, kUser);
    ASSERT_TRUE(registry.OpenKey(kKey, true));

    registry.WriteBool("On", true);
    registry.WriteBool("Off", false);

    const auto on = system.GetRegValue(kUser, kKey, "On");
    ASSERT_TRUE(on);
    EXPECT_EQ(on->type, kRegDword);
    // REG_DWORD data is four bytes, little-endian, so true must be stored as exactly 1 and not as
    // some other non-zero value.
    EXPECT_EQ(on->data, std::string("\1\0\0\0", 4));
    EXPECT_EQ(system.GetRegDword(kUser, kKey, "Off"), 0u);
    EXPECT_TRUE(registry.ReadBool("On"));
    EXPECT_FALSE(registry.ReadBool("Off"));
}

TEST_F(RegistryAccessor, WritesCreateOrReplaceAndReadBack) {
    Registry registry(system, kUser);
    ASSERT_TRUE(registry.OpenKey(kKey, true));

    registry.WriteString("Path", "c:\\old.exe");
    // The second write to "Path" replaces the first rather than failing.
    registry.WriteString("Path", "c:\\Program Files\\Rootsentry.exe");
    registry.WriteInteger("Number", -2);
    registry.WriteExpandString("Shell", "%SystemRoot%\\explorer.exe");

    const auto stored = system.GetRegValue(kUser, kKey, "Path");
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->type, kRegSz);
    // REG_SZ data is stored with its terminating zero byte.
    EXPECT_EQ(stored->data, std::string("c:\\Program Files\\Rootsentry.exe") + '\0');
    EXPECT_EQ(registry.ReadString("Path"), "c:\\Program Files\\Rootsentry.exe");
    EXPECT_EQ(registry.ReadInteger("Number"), -2);
    // -2 is stored as the 32-bit two's complement 0xFFFFFFFE in little-endian order, and
    // ReadInteger turns it back into -2.
    EXPECT_EQ(system.GetRegValue(kUser, kKey, "Number")->data, std::string("\xFE\xFF\xFF\xFF", 4));
    const auto shell = system.GetRegValue(kUser, kKey, "Shell");
    ASSERT_TRUE(shell);
    EXPECT_EQ(shell->type, kRegExpandSz);
    EXPECT_EQ(registry.ReadString("Shell"), "%SystemRoot%\\explorer.exe") << "as stored, not expanded";
    // ReadString refuses a DWORD value instead of formatting its number.
    EXPECT_EQ(RegistryErrorOf([&] { registry.ReadString("Number"); }),
              "Invalid data type for 'Number'");
}

TEST_F(RegistryAccessor, ReadStringTakesExpandableStringsAndStopsAtTheZero) {
    // The data has a zero after "%windir%" and then further bytes; ReadString must stop at the
    // first zero and accept the expandable type.
    system.SetRegValue(kUser, kKey, "Expand", kRegExpandSz, std::string("%windir%\0junk", 13));
    // REG_SZ data without a terminator is read whole.
    system.SetRegValue(kUser, kKey, "Bare", kRegSz, "no terminator");
    Registry registry(system, kUser);
    ASSERT_TRUE(registry.OpenKey(kKey, false));

    EXPECT_EQ(registry.ReadString("Expand"), "%windir%");
    EXPECT_EQ(registry.ReadString("Bare"), "no terminator");
}

TEST_F(RegistryAccessor, AWriteWithNoKeyOpenThrowsFailedToSetData) {
    Registry registry(system, kUser);

    // Each write with no key open throws instead of returning false, and the last check shows none
    // reached the system.
    EXPECT_EQ(RegistryErrorOf([&] { registry.WriteBool("Name", true); }),
              "Failed to set data for 'Name'");
    EXPECT_EQ(RegistryErrorOf([&] { registry.WriteInteger("Name", 1); }),
              "Failed to set data for 'Name'");
    EXPECT_EQ(RegistryErrorOf([&] { registry.WriteString("Name", "x"); }),
              "Failed to set data for 'Name'");
    EXPECT_EQ(system.Calls(Op::RegSet), 0);
}

TEST_F(RegistryAccessor, AWriteTheSystemRefusesThrowsFailedToSetData) {
    Registry registry(system, kUser);
    ASSERT_TRUE(registry.OpenKey(kKey, true));
    // The fake refuses the set call; the error carries the value name, and nothing is stored.
    system.Fail(Op::RegSet, 1);

    EXPECT_EQ(RegistryErrorOf([&] { registry.WriteBool("ShowAlertWindows", true); }),
              "Failed to set data for 'ShowAlertWindows'");
    EXPECT_FALSE(system.GetRegValue(kUser, kKey, "ShowAlertWindows"));
}

// A user without administrator rights: HKEY_LOCAL_MACHINE can be read, not written.
class RegistryWithoutAdministratorRights : public ::testing::Test {
protected:
    // ErrorMode is seeded before the hive is marked read-only; the tests later check it still
    // reads 0.
    RegistryWithoutAdministratorRights() {
        system.SetRegDword(kMachine, kErrorModeKey, "ErrorMode", 0);
        system.SetHiveReadOnly(kMachine);
    }

    const std::string kErrorModeKey = "SYSTEM\\CurrentControlSet\\Control\\Windows";
    FakeSystem system;
};

TEST_F(RegistryWithoutAdministratorRights, OpenForWritingFailsAndTheWriteThrows) {
    Registry registry(system, kMachine);

    // With create set, opening needs write access, so even this existing key fails to open; no key
    // is then open and the write throws.
    EXPECT_FALSE(registry.OpenKey(kErrorModeKey, true));
    EXPECT_EQ(RegistryErrorOf([&] { registry.WriteInteger("ErrorMode", 2); }),
              "Failed to set data for 'ErrorMode'");
    EXPECT_EQ(system.GetRegDword(kMachine, kErrorModeKey, "ErrorMode"), 0u);
}

TEST_F(RegistryWithoutAdministratorRights, AnExistingKeyOpensForReadingButRefusesWrites) {
    Registry registry(system, kMachine);
    ASSERT_TRUE(registry.OpenKey(kErrorModeKey, false));

    EXPECT_FALSE(registry.ReadBool("ErrorMode"));
    EXPECT_EQ(RegistryErrorOf([&] { registry.WriteInteger("ErrorMode", 2); }),
              "Failed to set data for 'ErrorMode'");
    // Deletes under a key opened read-only report false rather than throwing.
    EXPECT_FALSE(registry.DeleteValue("ErrorMode"));
    EXPECT_FALSE(registry.DeleteKey(kErrorModeKey));
    EXPECT_EQ(system.GetRegDword(kMachine, kErrorModeKey, "ErrorMode"), 0u);
}

TEST_F(RegistryWithoutAdministratorRights, CreateKeyThrowsFailedToCreateKeyWithThePath) {
    Registry registry(system, kMachine);

    // The message names the full path as given; afterwards no level of it exists and no handle is
    // left open.
    EXPECT_EQ(RegistryErrorOf([&] { registry.CreateKey("Some\\Path"); }),
              "Failed to create key Some\\Path");
    EXPECT_FALSE(system.RegKeyExists(kMachine, "Some"));
    EXPECT_EQ(system.OpenKeyCount(), 0);
}

// CreateKey makes all three levels in one call and closes whatever it opened.
TEST_F(RegistryAccessor, CreateKeyMakesEveryLevelAndLeavesNoKeyOpen) {
    Registry registry(system, kUser);

    registry.CreateKey("Some\\Path\\Deep");

    EXPECT_TRUE(system.RegKeyExists(kUser, "Some\\Path\\Deep"));
    EXPECT_FALSE(registry.HasOpenKey());
    EXPECT_EQ(system.OpenKeyCount(), 0);
    registry.CreateKey("Some\\Path\\Deep"); // one that exists: no error
}

TEST_F(RegistryAccessor, DeleteKeyRemovesTheKeyWithAllItsSubKeys) {
    system.SetRegString(kUser, "Software\\Classes\\exefile\\shell\\open\\command", "", "\"%1\" %*");
    system.SetRegString(kUser, "Software\\Classes\\exefile", "", "Application");
    // A sibling whose name only starts like the deleted key's must survive, so deletion matches
    // whole path components, not string prefixes.
    system.SetRegString(kUser, "Software\\Classes\\exefilex", "", "kept");
    Registry registry(system, kUser);

    // The path is given in other case; the key is still found, and its whole subtree goes, down to
    // the command key.
    EXPECT_TRUE(registry.DeleteKey("software\\classes\\EXEFILE"));

    EXPECT_FALSE(system.RegKeyExists(kUser, "Software\\Classes\\exefile"));
    EXPECT_FALSE(system.RegKeyExists(kUser, "Software\\Classes\\exefile\\shell\\open"));
    EXPECT_TRUE(system.RegKeyExists(kUser, "Software\\Classes\\exefilex"));
    EXPECT_TRUE(system.RegKeyExists(kUser, "Software\\Classes"));
    EXPECT_FALSE(registry.DeleteKey("Software\\Classes\\exefile")) << "already gone";
}

TEST_F(RegistryAccessor, DeleteValueReportsWhetherTheValueWasThere) {
    system.SetRegString(kUser, kKey, "Value", "x");
    Registry registry(system, kUser);

    // With no key open, DeleteValue returns false instead of throwing.
    EXPECT_FALSE(registry.DeleteValue("Value")) << "no key open";
    ASSERT_TRUE(registry.OpenKey(kKey, false));
    // Value names match without regard to case.
    EXPECT_TRUE(registry.ValueExists("value"));
    EXPECT_TRUE(registry.DeleteValue("value"));
    EXPECT_FALSE(registry.ValueExists("Value"));
    EXPECT_FALSE(registry.DeleteValue("Value"));
}

// Two keys are opened in this block: the first is closed by CloseKey and the second by the
// destructor at the brace, which gives the two RegClose calls counted at the end.
TEST_F(RegistryAccessor, TheKeyIsClosedByCloseKeyAndByTheDestructor) {
    {
        Registry registry(system, kUser);
        ASSERT_TRUE(registry.OpenKey(kKey, true));
        EXPECT_EQ(system.OpenKeyCount(), 1);
        registry.CloseKey();
        EXPECT_EQ(system.OpenKeyCount(), 0);
        // After CloseKey, writes fail just as they do when no key was ever opened.
        EXPECT_EQ(RegistryErrorOf([&] { registry.WriteBool("Name", true); }),
                  "Failed to set data for 'Name'");
        ASSERT_TRUE(registry.OpenKey(kKey, false));
    }
    EXPECT_EQ(system.OpenKeyCount(), 0);
    EXPECT_EQ(system.Calls(Op::RegClose), 2);
}

} // namespace
} // namespace rs
