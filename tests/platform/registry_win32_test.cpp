// Registry on Win32System, against the real registry: the value types it
// stores, the codes the backend returns and the error texts the real API's
// refusals turn into. Everything happens below one scratch key of the
// current user, deleted before and after every test.
#include <windows.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "platform/registry.h"
#include "platform/win32/wide.h"
#include "platform/win32/win32_system.h"

namespace {

using rs::Registry;
using rs::win32::Wide;
using rs::RegistryError;

const std::string kScratch = "Software\\RootsentryPlatformTest";

// The message of the RegistryError `action` throws, or a note that it threw none.
std::string RegistryErrorOf(const std::function<void()>& action) {
    try {
        action();
    } catch (const RegistryError& error) {
        return error.what();
    }
    return "(no RegistryError)";
}

bool KeyExists(const std::string& path) {
    HKEY key = nullptr;
    if (::RegOpenKeyExA(HKEY_CURRENT_USER, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
        return false;
    ::RegCloseKey(key);
    return true;
}

// A value of the scratch key as RegQueryValueExW sees it: its bytes as
// stored, UTF-16 for a string.
struct RawValue {
    LONG code = ERROR_SUCCESS;
    DWORD type = REG_NONE;
    std::string data;
};

RawValue QueryRaw(const std::string& name) {
    RawValue value;
    HKEY key = nullptr;
    value.code = ::RegOpenKeyExW(HKEY_CURRENT_USER, Wide(kScratch).c_str(), 0, KEY_READ, &key);
    if (value.code != ERROR_SUCCESS) return value;
    BYTE buffer[512];
    DWORD size = sizeof buffer;
    value.code = ::RegQueryValueExW(key, Wide(name).c_str(), nullptr, &value.type, buffer, &size);
    if (value.code == ERROR_SUCCESS) value.data.assign(reinterpret_cast<char*>(buffer), size);
    ::RegCloseKey(key);
    return value;
}

void SetRaw(const std::string& name, DWORD type, const std::string& data) {
    HKEY key = nullptr;
    ASSERT_EQ(::RegCreateKeyExW(HKEY_CURRENT_USER, Wide(kScratch).c_str(), 0, nullptr, 0,
                                KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    ASSERT_EQ(::RegSetValueExW(key, Wide(name).c_str(), 0, type,
                               reinterpret_cast<const BYTE*>(data.data()),
                               static_cast<DWORD>(data.size())),
              ERROR_SUCCESS);
    ::RegCloseKey(key);
}

std::string Dword(DWORD value) { return std::string(reinterpret_cast<const char*>(&value), 4); }

// The bytes of `text` (UTF-8) as a string value stores them: UTF-16 LE with
// its terminating zero.
std::string StoredString(const std::string& text) {
    const std::wstring wide = Wide(text);
    return std::string(reinterpret_cast<const char*>(wide.c_str()), (wide.size() + 1) * sizeof(wchar_t));
}

class RegistryOnWin32 : public ::testing::Test {
protected:
    void SetUp() override { ::RegDeleteTreeA(HKEY_CURRENT_USER, kScratch.c_str()); }
    void TearDown() override { ::RegDeleteTreeA(HKEY_CURRENT_USER, kScratch.c_str()); }

    rs::win32::Win32System system{"Rootsentry platform tests"};
    Registry registry{system, rs::RegRoot::CurrentUser};
};

TEST_F(RegistryOnWin32, OpenKeyMakesAMissingKeyOnlyWhenAskedTo) {
    EXPECT_FALSE(registry.OpenKey(kScratch, false));
    EXPECT_FALSE(registry.HasOpenKey());
    EXPECT_FALSE(KeyExists(kScratch));

    EXPECT_TRUE(registry.OpenKey(kScratch, true));
    EXPECT_TRUE(registry.HasOpenKey());
    EXPECT_TRUE(KeyExists(kScratch));

    EXPECT_TRUE(registry.OpenKey("SOFTWARE\\rootsentryplatformtest", false))
        << "key names are case-insensitive";
}

TEST_F(RegistryOnWin32, ReadBoolAcceptsOnlyADword) {
    SetRaw("Seven", REG_DWORD, Dword(7));
    SetRaw("Zero", REG_DWORD, Dword(0));
    SetRaw("Text", REG_SZ, StoredString("1"));
    ASSERT_TRUE(registry.OpenKey(kScratch, false));

    EXPECT_TRUE(registry.ReadBool("Seven"));
    EXPECT_FALSE(registry.ReadBool("Zero"));
    EXPECT_THROW(registry.ReadBool("Missing"), RegistryError);
    EXPECT_THROW(registry.ReadBool("Text"), RegistryError);
}

TEST_F(RegistryOnWin32, TheBackendReportsAMissingValueAsFileNotFound) {
    SetRaw("Present", REG_SZ, StoredString("x"));
    rs::RegKey key = rs::kNoKey;
    ASSERT_EQ(system.RegOpen(rs::RegRoot::CurrentUser, kScratch, false, key), rs::kErrSuccess);

    std::uint32_t type = 0;
    std::string data;
    EXPECT_EQ(system.RegQuery(key, "Missing", type, data), rs::kErrFileNotFound);
    EXPECT_EQ(system.RegRemoveValue(key, "Missing"), rs::kErrFileNotFound);
    system.RegClose(key);
}

TEST_F(RegistryOnWin32, WriteStringStoresATerminatedRegSzThatReadsBack) {
    ASSERT_TRUE(registry.OpenKey(kScratch, true));
    registry.WriteString("Path", "c:\\rs\\Rootsentry.exe /tray");

    EXPECT_EQ(registry.ReadString("Path"), "c:\\rs\\Rootsentry.exe /tray");
    const RawValue raw = QueryRaw("Path");
    ASSERT_EQ(raw.code, ERROR_SUCCESS);
    EXPECT_EQ(raw.type, static_cast<DWORD>(REG_SZ));
    EXPECT_EQ(raw.data, StoredString("c:\\rs\\Rootsentry.exe /tray"));
}

// The registry holds UTF-16: text outside the code page is stored as it
// is and reads back the same, in key paths and value names too.
TEST_F(RegistryOnWin32, TextOutsideTheCodePageIsStoredAsUtf16AndReadsBack) {
    const std::string text = "c:\\用户\\病毒😀\\b’.vbs";
    ASSERT_TRUE(registry.OpenKey(kScratch, true));
    registry.WriteString("启动", text);

    EXPECT_EQ(registry.ReadString("启动"), text);
    const RawValue raw = QueryRaw("启动");
    ASSERT_EQ(raw.code, ERROR_SUCCESS);
    EXPECT_EQ(raw.type, static_cast<DWORD>(REG_SZ));
    EXPECT_EQ(raw.data, StoredString(text));

    SetRaw("Written", REG_EXPAND_SZ, StoredString("%USERPROFILE%\\文档"));
    EXPECT_EQ(registry.ReadString("Written"), "%USERPROFILE%\\文档");

    registry.CreateKey(kScratch + "\\键");
    EXPECT_TRUE(registry.OpenKey(kScratch + "\\键", false));
    EXPECT_TRUE(registry.DeleteKey(kScratch + "\\键"));
    EXPECT_FALSE(registry.OpenKey(kScratch + "\\键", false));
}

// Binary data and DWORDs are bytes: nothing converts them.
TEST_F(RegistryOnWin32, BinaryDataKeepsItsBytes) {
    const std::string bytes("\x00\xFF\x80\xD8\x00\x01\x02", 7);
    rs::RegKey key = rs::kNoKey;
    ASSERT_EQ(system.RegOpen(rs::RegRoot::CurrentUser, kScratch, true, key), rs::kErrSuccess);
    EXPECT_EQ(system.RegSet(key, "Blob", rs::kRegBinary, bytes), rs::kErrSuccess);
    std::uint32_t type = 0;
    std::string data;
    EXPECT_EQ(system.RegQuery(key, "Blob", type, data), rs::kErrSuccess);
    system.RegClose(key);
    EXPECT_EQ(type, rs::kRegBinary);
    EXPECT_EQ(data, bytes);
    EXPECT_EQ(QueryRaw("Blob").data, bytes);
}

TEST_F(RegistryOnWin32, ReadStringAcceptsAnExpandableString) {
    ASSERT_TRUE(registry.OpenKey(kScratch, true));
    registry.WriteExpandString("Shell", "%SystemRoot%\\explorer.exe");

    EXPECT_EQ(QueryRaw("Shell").type, static_cast<DWORD>(REG_EXPAND_SZ));
    EXPECT_EQ(registry.ReadString("Shell"), "%SystemRoot%\\explorer.exe")
        << "read back as stored, not expanded";
}

TEST_F(RegistryOnWin32, WriteBoolAndWriteIntegerStoreADword) {
    ASSERT_TRUE(registry.OpenKey(kScratch, true));
    registry.WriteBool("On", true);
    registry.WriteBool("Off", false);
    registry.WriteInteger("Minus", -2);

    const struct {
        const char* name;
        DWORD value;
    } cases[] = {{"On", 1}, {"Off", 0}, {"Minus", 0xFFFFFFFEu}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const RawValue raw = QueryRaw(c.name);
        ASSERT_EQ(raw.code, ERROR_SUCCESS);
        EXPECT_EQ(raw.type, static_cast<DWORD>(REG_DWORD));
        EXPECT_EQ(raw.data, Dword(c.value));
    }
    EXPECT_EQ(registry.ReadInteger("Minus"), -2);
}

TEST_F(RegistryOnWin32, AWriteWithNoKeyOpenThrowsTheSetDataError) {
    ASSERT_FALSE(registry.OpenKey(kScratch, false));

    EXPECT_EQ(RegistryErrorOf([&] { registry.WriteString("Name", "x"); }),
              "Failed to set data for 'Name'");
    EXPECT_EQ(RegistryErrorOf([&] { registry.WriteBool("Name", true); }),
              "Failed to set data for 'Name'");
    EXPECT_FALSE(KeyExists(kScratch)) << "a failed write creates no key";
}

TEST_F(RegistryOnWin32, CreateKeyMakesTheKeyAndEveryMissingParent) {
    registry.CreateKey(kScratch + "\\Outer\\Inner");
    EXPECT_TRUE(KeyExists(kScratch + "\\Outer\\Inner"));
    EXPECT_FALSE(registry.HasOpenKey()) << "creating a key opens none";
    registry.CreateKey(kScratch + "\\Outer\\Inner");
}

// Keys the registry itself refuses to create, on Windows and under Wine
// alike.
TEST_F(RegistryOnWin32, CreateKeyThrowsTheCreateKeyErrorWhenTheRegistryRefuses) {
    // A stable key cannot live below a volatile one (ERROR_CHILD_MUST_BE_VOLATILE).
    const std::string volatileKey = kScratch + "\\Volatile";
    HKEY key = nullptr;
    ASSERT_EQ(::RegCreateKeyExA(HKEY_CURRENT_USER, volatileKey.c_str(), 0, nullptr,
                                REG_OPTION_VOLATILE, KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    ::RegCloseKey(key);
    // A name longer than any registry path can be: the name of one key may
    // have at most 255 characters, and a whole path must fit a counted
    // string of at most 32767 characters.
    const std::string tooLong = kScratch + "\\" + std::string(40000, 'k');

    for (const std::string& path : {volatileKey + "\\Stable", tooLong}) {
        SCOPED_TRACE(path.substr(0, 80));
        EXPECT_EQ(RegistryErrorOf([&] { registry.CreateKey(path); }),
                  "Failed to create key " + path);
        EXPECT_FALSE(KeyExists(path));
    }
}

TEST_F(RegistryOnWin32, DeleteKeyRemovesAKeyWithItsValuesAndSubKeys) {
    registry.CreateKey(kScratch + "\\Doomed\\Child\\Grandchild");
    registry.CreateKey(kScratch + "\\Kept");
    ASSERT_TRUE(registry.OpenKey(kScratch + "\\Doomed\\Child", false));
    registry.WriteString("Value", "x");
    registry.CloseKey();

    EXPECT_TRUE(registry.DeleteKey(kScratch + "\\Doomed"));
    EXPECT_FALSE(KeyExists(kScratch + "\\Doomed"));
    EXPECT_TRUE(KeyExists(kScratch + "\\Kept"));
    EXPECT_FALSE(registry.DeleteKey(kScratch + "\\Doomed")) << "nothing is left to delete";
}

TEST_F(RegistryOnWin32, DeleteValueReportsWhetherAValueWasThere) {
    ASSERT_TRUE(registry.OpenKey(kScratch, true));
    registry.WriteString("Value", "x");

    EXPECT_TRUE(registry.DeleteValue("Value"));
    EXPECT_FALSE(registry.ValueExists("Value"));
    EXPECT_EQ(QueryRaw("Value").code, ERROR_FILE_NOT_FOUND);
    EXPECT_FALSE(registry.DeleteValue("Value"));
}

} // namespace
