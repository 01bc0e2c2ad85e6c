// The System contract against the real API under the test prefix, set up
// and checked with the plain W functions in the literal "\\?\" form.
#include <windows.h>

#include "contract/system_contract.h"

#include "platform/win32/wide.h"
#include "platform/win32/win32_system.h"

namespace rs::contract {
namespace {

using win32::Narrow;
using win32::Wide;

// Puts a path in the literal form unless it is already there. For example, "e:\w\x." becomes
// "\\?\e:\w\x.", which keeps the trailing dot and allows paths longer than MAX_PATH.
std::wstring Literal(const Path& path) {
    return Wide(path.starts_with("\\\\?\\") ? path : "\\\\?\\" + path);
}

// Deletes `folder` with everything in it, marked entries too.
void RemoveTree(const std::wstring& folder) {
    WIN32_FIND_DATAW data{};
    HANDLE find = ::FindFirstFileW((folder + L"\\*").c_str(), &data);
    if (find != INVALID_HANDLE_VALUE) {
        do {
            const std::wstring name = data.cFileName;
            if (name == L"." || name == L"..") continue;
            const std::wstring path = folder + L"\\" + name;
            ::SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
            // The subfolder is emptied and removed before the listing goes on with this folder's
            // next entry.
            if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
                RemoveTree(path);
            else
                ::DeleteFileW(path.c_str());
        } while (::FindNextFileW(find, &data));
        ::FindClose(find);
    }
    ::SetFileAttributesW(folder.c_str(), FILE_ATTRIBUTE_NORMAL);
    ::RemoveDirectoryW(folder.c_str());
}

// The Machine the SystemContract suite drives. It prepares and checks files, folders, registry
// keys and environment variables with the raw W API, while the code under test goes through
// system_.
class Win32Machine final : public Machine {
public:
    // Saves the current directory, then clears the scratch key and the work folder. Ready() is
    // false if the work folder could not be made afresh.
    Win32Machine() {
        wchar_t current[MAX_PATH] = {};
        ::GetCurrentDirectoryW(MAX_PATH, current);
        current_ = current;
        ::RegDeleteTreeW(HKEY_CURRENT_USER, Wide(kScratchKey).c_str());
        RemoveTree(Literal(kWork));
        ready_ = ::CreateDirectoryW(Literal(kWork).c_str(), nullptr) != 0;
    }
    // The saved directory is restored first. A process's current directory cannot be removed, so
    // RemoveTree would otherwise fail to delete kWork if a test moved into it.
    ~Win32Machine() override {
        ::SetCurrentDirectoryW(current_.c_str());
        RemoveTree(Literal(kWork));
        ::RegDeleteTreeW(HKEY_CURRENT_USER, Wide(kScratchKey).c_str());
    }

    System& system() override { return system_; }
    bool Ready() override { return ready_; }
    // Parent folders are made first. Attributes are cleared so that CREATE_ALWAYS can replace a
    // hidden, system or read-only file. The requested attributes are set only after writing, since
    // a read-only file could not be written.
    void MakeFile(const Path& path, const std::string& contents, std::uint32_t attributes) override {
        MakeFolder(path.substr(0, path.rfind('\\')));
        const std::wstring file = Literal(path);
        ::SetFileAttributesW(file.c_str(), FILE_ATTRIBUTE_NORMAL);
        HANDLE handle = ::CreateFileW(file.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
        ASSERT_NE(handle, INVALID_HANDLE_VALUE) << "cannot write " << path;
        DWORD written = 0;
        ::WriteFile(handle, contents.data(), static_cast<DWORD>(contents.size()), &written, nullptr);
        ::CloseHandle(handle);
        ASSERT_EQ(written, contents.size());
        if (attributes != kAttrNormal) {
            ASSERT_TRUE(::SetFileAttributesW(file.c_str(), attributes));
        }
    }
    // The search starts at index 3 to skip the drive root. For "e:\a\b", it makes "e:\a" and then
    // the whole path. Failures, such as a folder already existing, are ignored.
    void MakeFolder(const Path& path) override {
        for (std::size_t slash = path.find('\\', 3);; slash = path.find('\\', slash + 1)) {
            ::CreateDirectoryW(Literal(path.substr(0, slash)).c_str(), nullptr);
            if (slash == Path::npos) break;
        }
    }
    void SetAttributesOf(const Path& path, std::uint32_t attributes) override {
        ASSERT_TRUE(::SetFileAttributesW(Literal(path).c_str(), attributes));
    }
    std::uint32_t AttributesOf(const Path& path) override {
        return ::GetFileAttributesW(Literal(path).c_str());
    }
    // Both sharing modes are allowed, so a file the code under test still holds open can be read.
    // "(missing)" marks a file that could not be opened.
    std::string ContentsOf(const Path& path) override {
        HANDLE file = ::CreateFileW(Literal(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file == INVALID_HANDLE_VALUE) return "(missing)";
        std::string text;
        char buffer[4096];
        DWORD got = 0;
        while (::ReadFile(file, buffer, sizeof buffer, &got, nullptr) && got > 0) text.append(buffer, got);
        ::CloseHandle(file);
        return text;
    }
    // Names come back sorted, and the list is empty when the folder cannot be listed.
    std::vector<std::string> NamesIn(const Path& folder) override {
        std::vector<std::string> names;
        WIN32_FIND_DATAW data{};
        HANDLE find = ::FindFirstFileW((Literal(folder) + L"\\*").c_str(), &data);
        if (find == INVALID_HANDLE_VALUE) return names;
        do {
            const std::wstring name = data.cFileName;
            if (name != L"." && name != L"..") names.push_back(Narrow(name));
        } while (::FindNextFileW(find, &data));
        ::FindClose(find);
        std::sort(names.begin(), names.end());
        return names;
    }
    // The folder is passed in the plain form, without the literal prefix.
    void SetCurrentFolder(const Path& folder) override {
        ASSERT_TRUE(::SetCurrentDirectoryW(Wide(folder).c_str())) << folder;
    }
    bool RegKeyExists(const std::string& path) override {
        HKEY key = nullptr;
        if (::RegOpenKeyExW(HKEY_CURRENT_USER, Wide(path).c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
            return false;
        ::RegCloseKey(key);
        return true;
    }
    // An empty value deletes the variable, so empty and unset look the same.
    void SetEnvironmentOf(const std::string& name, const std::string& value) override {
        ::SetEnvironmentVariableW(Wide(name).c_str(), value.empty() ? nullptr : Wide(value).c_str());
    }

private:
    win32::Win32System system_{"Rootsentry platform tests"};
    std::wstring current_;
    bool ready_ = false;
};

std::unique_ptr<Machine> MakeWin32Machine() { return std::make_unique<Win32Machine>(); }

// Instantiates the SystemContract suite as Win32, with this factory as its only parameter.
INSTANTIATE_TEST_SUITE_P(Win32, SystemContract, ::testing::Values(&MakeWin32Machine));

} // namespace
} // namespace rs::contract
