// What only the real Win32System can show, beside the contract it shares
// with the in-memory machine (tests/contract/system_contract.h): other
// programs meeting the files it holds, the commands it starts running on
// their own, the real clock and the program's own path. Each fixture works
// in its own folder below "platform" on a test drive of the prefix (c:
// fixed, the program in c:\rs; e: removable), emptied before every test,
// and sets up and checks with plain Win32 calls.
#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <ctime>
#include <string>
#include <thread>
#include <utility>

#include "platform/win32/win32_system.h"

namespace {

using rs::Handle;
using rs::kNoHandle;

// Deletes `folder` with everything in it, read-only and hidden entries too.
void RemoveTree(const std::string& folder) {
    WIN32_FIND_DATAA data{};
    HANDLE find = ::FindFirstFileA((folder + "\\*").c_str(), &data);
    if (find != INVALID_HANDLE_VALUE) {
        do {
            const std::string name = data.cFileName;
            if (name == "." || name == "..") continue;
            const std::string path = folder + "\\" + name;
            ::SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
            if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
                RemoveTree(path);
            else
                ::DeleteFileA(path.c_str());
        } while (::FindNextFileA(find, &data));
        ::FindClose(find);
    }
    ::SetFileAttributesA(folder.c_str(), FILE_ATTRIBUTE_NORMAL);
    ::RemoveDirectoryA(folder.c_str());
}

void WriteFileText(const std::string& path, const std::string& text) {
    HANDLE file = ::CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE) << "cannot write " << path;
    DWORD written = 0;
    ::WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
    ::CloseHandle(file);
    ASSERT_EQ(written, text.size());
}

// The whole content of a file, or "(unreadable)".
std::string ReadFileText(const std::string& path) {
    HANDLE file = ::CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return "(unreadable)";
    std::string text;
    char buffer[4096];
    DWORD got = 0;
    while (::ReadFile(file, buffer, sizeof buffer, &got, nullptr) && got > 0) text.append(buffer, got);
    ::CloseHandle(file);
    return text;
}

bool Exists(const std::string& path) {
    return ::GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// Closes a Win32System handle at the end of the scope, so that a failed
// assertion leaves no file held for the next test's clean-up.
class HeldHandle {
public:
    HeldHandle(rs::System& system, Handle handle) : system_(system), handle_(handle) {}
    ~HeldHandle() { system_.CloseFile(handle_); }
    HeldHandle(const HeldHandle&) = delete;
    HeldHandle& operator=(const HeldHandle&) = delete;
    Handle get() const { return handle_; }

private:
    rs::System& system_;
    Handle handle_;
};

// A fixture that works in `folder`, a folder below "platform" of a drive
// root: empty at the start of each test, removed at its end together with
// "platform" when nothing else is left in it.
class Win32SystemInFolder : public ::testing::Test {
protected:
    explicit Win32SystemInFolder(std::string path) : folder(std::move(path)) {}
    void SetUp() override {
        RemoveTree(folder);
        ::CreateDirectoryA(folder.substr(0, folder.rfind('\\')).c_str(), nullptr);
        ASSERT_TRUE(::CreateDirectoryA(folder.c_str(), nullptr)) << "cannot make " << folder;
    }
    void TearDown() override {
        RemoveTree(folder);
        ::RemoveDirectoryA(folder.substr(0, folder.rfind('\\')).c_str());
    }
    std::string In(const std::string& name) const { return folder + "\\" + name; }

    const std::string folder;
    rs::win32::Win32System system{"Rootsentry platform tests"};
};

// --- other programs and the files the program holds ----------------------------
// On the removable drive, where the files the program holds live.

class Win32SystemHeldFiles : public Win32SystemInFolder {
protected:
    Win32SystemHeldFiles() : Win32SystemInFolder("e:\\platform\\held") {}
    const std::string file = In("held.inf");
};

TEST_F(Win32SystemHeldFiles, AnotherProgramCanNeitherWriteNorRenameAHeldFile) {
    HeldHandle held(system, system.CreateAndHold(file));
    ASSERT_NE(held.get(), kNoHandle);

    HANDLE writer = ::CreateFileA(file.c_str(), GENERIC_WRITE,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    const DWORD writeError = ::GetLastError();
    EXPECT_EQ(writer, INVALID_HANDLE_VALUE);
    EXPECT_EQ(writeError, static_cast<DWORD>(ERROR_SHARING_VIOLATION));
    if (writer != INVALID_HANDLE_VALUE) ::CloseHandle(writer);

    const std::string renamed = In("renamed.inf");
    EXPECT_FALSE(::MoveFileA(file.c_str(), renamed.c_str()));
    EXPECT_FALSE(Exists(renamed));
    EXPECT_TRUE(Exists(file));
}

TEST_F(Win32SystemHeldFiles, AnotherProgramMayWriteAFileTheProgramOnlyReads) {
    WriteFileText(file, "[autorun]\r\n");
    HeldHandle reader(system, system.OpenForRead(file));
    ASSERT_NE(reader.get(), kNoHandle);

    HANDLE writer = ::CreateFileA(file.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                  nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    EXPECT_NE(writer, INVALID_HANDLE_VALUE);
    if (writer != INVALID_HANDLE_VALUE) ::CloseHandle(writer);
}

// --- processes and the clock ------------------------------------------------------

class Win32SystemProcess : public Win32SystemInFolder {
protected:
    Win32SystemProcess() : Win32SystemInFolder("c:\\platform\\process") {}
};

// The command waits for a go-ahead that the test gives only once Launch has
// returned, then writes "done" to a file of another name and renames it, so
// the marker appears whole. Had Launch waited for the command, the command
// would have found no go-ahead and written "no go-ahead" instead: only the
// order of events tells, not how long anything took. The names are new on
// every run, so a command left over from an earlier run cannot answer.
TEST_F(Win32SystemProcess, LaunchReturnsWhileTheCommandRunsOnItsOwn) {
    const std::string run = std::to_string(::GetCurrentProcessId());
    const std::string go = In("go-" + run);
    const std::string marker = In("launched-" + run + ".txt");
    const std::string script = In("wait-" + run + ".cmd");
    WriteFileText(script,
                  "@echo off\r\n"
                  "set /a tries=0\r\n"
                  ":wait\r\n"
                  "if exist \"" + go + "\" goto go\r\n"
                  "set /a tries+=1\r\n"
                  "if %tries% geq 40 goto late\r\n"
                  "ping -n 2 127.0.0.1 >nul\r\n"
                  "goto wait\r\n"
                  ":go\r\n"
                  "echo done> \"" + marker + ".part\"\r\n"
                  "goto end\r\n"
                  ":late\r\n"
                  "echo no go-ahead> \"" + marker + ".part\"\r\n"
                  ":end\r\n"
                  "move \"" + marker + ".part\" \"" + marker + "\" >nul\r\n");

    ASSERT_TRUE(system.Launch("cmd /c \"" + script + "\"", rs::kShowHide));
    EXPECT_FALSE(Exists(marker)) << "the command ended before Launch returned";
    WriteFileText(go, "");

    while (!Exists(marker)) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(ReadFileText(marker), "done\r\n");
}

TEST_F(Win32SystemProcess, LaunchOfAMissingProgramFails) {
    EXPECT_FALSE(system.Launch(In("missing.exe"), rs::kShowHide));
    EXPECT_FALSE(system.Launch(In("missing.exe") + " /quiet", rs::kShowNormal));
}

TEST_F(Win32SystemProcess, NowIsTheCalendarTime) {
    const std::int64_t before = static_cast<std::int64_t>(std::time(nullptr));
    const std::int64_t now = system.Now();
    const std::int64_t after = static_cast<std::int64_t>(std::time(nullptr));
    EXPECT_GE(now, before);
    EXPECT_LE(now, after);
}

TEST_F(Win32SystemProcess, ProgramPathIsTheRunningProgramFile) {
    const std::string path = system.ProgramPath();
    const std::string name = "\\platform_tests.exe";
    ASSERT_GE(path.size(), name.size());
    EXPECT_EQ(path.substr(path.size() - name.size()), name);
}

} // namespace

namespace {

// The process's environment, read as Windows reads it: names without case,
// values of any length.
TEST(Win32Environment, GivesAVariablesValueWhateverItsLengthAndNothingForAnUnsetOne) {
    rs::win32::Win32System system("Rootsentry 2");
    const std::string long_value(1000, 'v');
    ASSERT_TRUE(::SetEnvironmentVariableA("RS_PLATFORM_SHORT", "c:\\Users\\me\\AppData\\Roaming"));
    ASSERT_TRUE(::SetEnvironmentVariableA("RS_PLATFORM_LONG", long_value.c_str()));
    EXPECT_EQ(system.EnvironmentValue("rs_platform_short"), "c:\\Users\\me\\AppData\\Roaming");
    EXPECT_EQ(system.EnvironmentValue("RS_PLATFORM_LONG"), long_value);
    EXPECT_EQ(system.EnvironmentValue("RS_PLATFORM_UNSET"), "");
    ::SetEnvironmentVariableA("RS_PLATFORM_SHORT", nullptr);
    ::SetEnvironmentVariableA("RS_PLATFORM_LONG", nullptr);
}

// Whatever the machine has behind amsi.dll, a scan answers within its
// bound, and the same again when asked again; with no antivirus registered
// as a provider there is no answer to give.
TEST(Win32Antivirus, AScanAnswersWithinItsBoundEveryTime) {
    HKEY providers = nullptr;
    DWORD registered = 0;
    if (::RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Microsoft\\AMSI\\Providers", 0, KEY_READ, &providers) ==
        ERROR_SUCCESS) {
        ::RegQueryInfoKeyW(providers, nullptr, nullptr, nullptr, &registered, nullptr, nullptr, nullptr, nullptr,
                           nullptr, nullptr, nullptr);
        ::RegCloseKey(providers);
    }
    rs::win32::Win32System system("Rootsentry 2");
    for (int i = 0; i < 3; ++i) {
        const auto start = std::chrono::steady_clock::now();
        const rs::AntivirusResult result =
            system.ScanWithAntivirus("MZ not really a program", "e:\\virus.exe", 2000);
        const auto took = std::chrono::steady_clock::now() - start;
        EXPECT_LT(took, std::chrono::milliseconds(2500)) << i;
        EXPECT_NE(result, rs::AntivirusResult::Detected) << "plain text is no threat";
        if (registered == 0) {
            EXPECT_EQ(result, rs::AntivirusResult::Absent) << i;
        }
    }
}

} // namespace
