// Win32System's registry backend against the real registry, beside the
// contract it shares with the in-memory registry: the bytes it really
// stores (strings as UTF-16 with their zero, binary data and DWORDs as they
// are) and the keys the real registry refuses. The accessor on top of the
// backend (platform/registry.h) is tested natively. Everything happens
// below one scratch key of the current user, deleted before and after
// every test.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "platform/win32/wide.h"
#include "platform/win32/win32_system.h"

namespace {

using rs::win32::Wide;

const std::string kScratch = "Software\\RootsentryPlatformTest";

bool KeyExists(const std::string& path) {
    HKEY key = nullptr;
    if (::RegOpenKeyExW(HKEY_CURRENT_USER, Wide(path).c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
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

// The bytes of `text` (UTF-8) as a string value stores them: UTF-16 LE with
// its terminating zero.
std::string StoredString(const std::string& text) {
    const std::wstring wide = Wide(text);
    return std::string(reinterpret_cast<const char*>(wide.c_str()), (wide.size() + 1) * sizeof(wchar_t));
}

class RegistryBackend : public ::testing::Test {
protected:
    void SetUp() override {
        ::RegDeleteTreeA(HKEY_CURRENT_USER, kScratch.c_str());
        ASSERT_EQ(system.RegOpen(rs::RegRoot::CurrentUser, kScratch, true, key), rs::kErrSuccess);
    }
    void TearDown() override {
        system.RegClose(key);
        ::RegDeleteTreeA(HKEY_CURRENT_USER, kScratch.c_str());
    }
    // The value as the backend reads it back.
    std::pair<std::uint32_t, std::string> Query(const std::string& name) {
        std::uint32_t type = 0;
        std::string data;
        EXPECT_EQ(system.RegQuery(key, name, type, data), rs::kErrSuccess) << name;
        return {type, data};
    }

    rs::win32::Win32System system{"Rootsentry platform tests"};
    rs::RegKey key = rs::kNoKey;
};

// The registry holds UTF-16: text outside the code page is stored as it
// is and reads back the same, in value names too, for both string types.
TEST_F(RegistryBackend, StringsAreStoredAsUtf16WithTheirZeroAndReadBack) {
    const struct {
        const char* name;
        std::uint32_t type;
        std::string text;
    } cases[] = {
        {"Path", rs::kRegSz, "c:\\rs\\Rootsentry.exe /tray"},
        {"启动", rs::kRegSz, "c:\\用户\\病毒😀\\b’.vbs"},
        {"Shell", rs::kRegExpandSz, "%SystemRoot%\\explorer.exe"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(system.RegSet(key, c.name, c.type, c.text + '\0'), rs::kErrSuccess);
        const RawValue raw = QueryRaw(c.name);
        ASSERT_EQ(raw.code, ERROR_SUCCESS);
        EXPECT_EQ(raw.type, static_cast<DWORD>(c.type));
        EXPECT_EQ(raw.data, StoredString(c.text));
        EXPECT_EQ(Query(c.name), std::make_pair(c.type, c.text + '\0'));
    }
    // Written by another program: read as stored, not expanded.
    SetRaw("Written", REG_EXPAND_SZ, StoredString("%USERPROFILE%\\文档"));
    EXPECT_EQ(Query("Written"), std::make_pair(rs::kRegExpandSz, std::string("%USERPROFILE%\\文档") + '\0'));
}

// Binary data and DWORDs are bytes: nothing converts them.
TEST_F(RegistryBackend, BinaryDataAndDwordsKeepTheirBytes) {
    const std::string bytes("\x00\xFF\x80\xD8\x00\x01\x02", 7);
    const std::string dword("\xFE\xFF\xFF\xFF", 4);
    ASSERT_EQ(system.RegSet(key, "Blob", rs::kRegBinary, bytes), rs::kErrSuccess);
    ASSERT_EQ(system.RegSet(key, "Minus", rs::kRegDword, dword), rs::kErrSuccess);

    EXPECT_EQ(QueryRaw("Blob").data, bytes);
    EXPECT_EQ(QueryRaw("Minus").type, static_cast<DWORD>(REG_DWORD));
    EXPECT_EQ(QueryRaw("Minus").data, dword);
    EXPECT_EQ(Query("Blob"), std::make_pair(rs::kRegBinary, bytes));
}

// Keys the registry itself refuses to create, on Windows and under Wine
// alike.
TEST_F(RegistryBackend, AKeyTheRegistryRefusesIsNotOpenedAndNotMade) {
    // A stable key cannot live below a volatile one (ERROR_CHILD_MUST_BE_VOLATILE).
    const std::string volatileKey = kScratch + "\\Volatile";
    HKEY made = nullptr;
    ASSERT_EQ(::RegCreateKeyExA(HKEY_CURRENT_USER, volatileKey.c_str(), 0, nullptr,
                                REG_OPTION_VOLATILE, KEY_ALL_ACCESS, nullptr, &made, nullptr),
              ERROR_SUCCESS);
    ::RegCloseKey(made);
    // A name longer than any registry path can be: the name of one key may
    // have at most 255 characters, and a whole path must fit a counted
    // string of at most 32767 characters.
    const std::string tooLong = kScratch + "\\" + std::string(40000, 'k');

    for (const std::string& path : {volatileKey + "\\Stable", tooLong}) {
        SCOPED_TRACE(path.substr(0, 80));
        rs::RegKey refused = rs::kNoKey;
        EXPECT_NE(system.RegOpen(rs::RegRoot::CurrentUser, path, true, refused), rs::kErrSuccess);
        EXPECT_EQ(refused, rs::kNoKey);
        EXPECT_FALSE(KeyExists(path));
    }
}

} // namespace
