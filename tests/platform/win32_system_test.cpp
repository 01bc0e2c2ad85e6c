// Win32System against the real API. Each fixture works in its own folder
// below "platform" on one of the test drives, empties it before every test
// and sets up and checks with plain Win32 calls, so that a fault in
// Win32System cannot hide itself.
//
// The drives are those of the test prefix: c: fixed (the program runs from
// c:\rs), e: removable, f: CD-ROM, g: fixed, and no q:.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/win32/win32_system.h"

namespace {

using rs::Handle;
using rs::kNoHandle;

// --- set-up and checks on the plain API --------------------------------------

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

// Empties and re-creates `folder`, a folder below "platform" of a drive
// root, which is made too when missing. False when the folder cannot be made
// afresh (a file in it held open, say).
bool ResetFolder(const std::string& folder) {
    RemoveTree(folder);
    ::CreateDirectoryA(folder.substr(0, folder.rfind('\\')).c_str(), nullptr);
    return ::CreateDirectoryA(folder.c_str(), nullptr) != 0;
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

constexpr DWORD kHiddenSystemReadOnly =
    FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;

// Closes a Win32System handle at the end of the scope, so that a failed
// assertion leaves no file held for the next test's clean-up.
class HeldHandle {
public:
    HeldHandle(rs::System& system, Handle handle) : system_(system), handle_(handle) {}
    ~HeldHandle() { Close(); }
    HeldHandle(const HeldHandle&) = delete;
    HeldHandle& operator=(const HeldHandle&) = delete;
    Handle get() const { return handle_; }
    void Close() {
        system_.CloseFile(handle_);
        handle_ = kNoHandle;
    }

private:
    rs::System& system_;
    Handle handle_;
};

class Win32SystemTest : public ::testing::Test {
protected:
    // Whether an open gave a handle; closes it, so that an open that should
    // have failed holds nothing once the check is done.
    bool Opened(Handle handle) {
        system.CloseFile(handle);
        return handle != kNoHandle;
    }

    rs::win32::Win32System system{"Rootsentry platform tests"};
};

// A fixture that works in `folder`, a folder below "platform" of a drive
// root: empty at the start of each test, removed at its end together with
// "platform" when nothing else is left in it.
class Win32SystemInFolder : public Win32SystemTest {
protected:
    explicit Win32SystemInFolder(std::string path) : folder(std::move(path)) {}
    void SetUp() override { ASSERT_TRUE(ResetFolder(folder)) << "cannot make " << folder; }
    void TearDown() override {
        RemoveTree(folder);
        ::RemoveDirectoryA(folder.substr(0, folder.rfind('\\')).c_str());
    }
    std::string In(const std::string& name) const { return folder + "\\" + name; }

    const std::string folder;
};

// --- drives ---------------------------------------------------------------------

class Win32SystemDrives : public Win32SystemTest {};

TEST_F(Win32SystemDrives, ReportTheTypeOfEachTestDriveAndNoRootForAnAbsentLetter) {
    const struct {
        const char* root;
        int type;
    } cases[] = {
        {"c:\\", rs::kDriveFixed},     {"g:\\", rs::kDriveFixed},
        {"e:\\", rs::kDriveRemovable}, {"f:\\", rs::kDriveCdRom},
        {"q:\\", rs::kDriveNoRootDir},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.root);
        EXPECT_EQ(system.DriveType(c.root), c.type);
    }
}

TEST_F(Win32SystemDrives, LogicalDrivesCarryTheBitsOfThePresentLettersOnly) {
    const std::uint32_t drives = system.LogicalDrives();
    for (char letter : {'c', 'e', 'f', 'g'})
        EXPECT_TRUE(drives & (1u << (letter - 'a'))) << letter << ": is present";
    EXPECT_FALSE(drives & (1u << ('q' - 'a'))) << "q: is absent";
}

TEST_F(Win32SystemDrives, DirectoryExistsForTheRootOfAPresentDriveOnly) {
    EXPECT_TRUE(system.DirectoryExists("c:\\"));
    EXPECT_TRUE(system.DirectoryExists("e:\\"));
    EXPECT_TRUE(system.DirectoryExists("g:\\"));
    EXPECT_FALSE(system.DirectoryExists("q:\\"));
    EXPECT_FALSE(system.FileExists("c:\\")) << "a root is no file";
}

TEST_F(Win32SystemDrives, FreeBytesArePositiveOnAPresentDriveAndMinusOneOnAnAbsentOne) {
    EXPECT_GT(system.FreeBytes("c:\\"), 0);
    EXPECT_EQ(system.FreeBytes("q:\\"), -1);
}

// --- files and folders -------------------------------------------------------------

class Win32SystemFiles : public Win32SystemInFolder {
protected:
    Win32SystemFiles() : Win32SystemInFolder("c:\\platform\\files") {}
};

TEST_F(Win32SystemFiles, ExistenceTellsFilesFromFolders) {
    WriteFileText(In("plain.txt"), "x");
    ASSERT_TRUE(::CreateDirectoryA(In("sub").c_str(), nullptr));
    const struct {
        std::string path;
        bool file;
        bool directory;
    } cases[] = {
        {In("plain.txt"), true, false},
        {In("sub"), false, true},
        {In("sub\\"), false, true},
        {In("missing"), false, false},
        {In("missing\\plain.txt"), false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(system.FileExists(c.path), c.file);
        EXPECT_EQ(system.DirectoryExists(c.path), c.directory);
    }
}

TEST_F(Win32SystemFiles, CreateDirSucceedsOnlyWhenThisCallMadeTheFolder) {
    EXPECT_TRUE(system.CreateDir(In("new")));
    EXPECT_TRUE(::GetFileAttributesA(In("new").c_str()) & FILE_ATTRIBUTE_DIRECTORY);

    EXPECT_FALSE(system.CreateDir(In("new"))) << "the folder is already there";

    WriteFileText(In("file"), "x");
    EXPECT_FALSE(system.CreateDir(In("file"))) << "a file stands at the path";

    EXPECT_FALSE(system.CreateDir(In("missing\\new"))) << "the parent is missing";
    EXPECT_FALSE(Exists(In("missing")));
}

TEST_F(Win32SystemFiles, RemoveFileDeletesAPlainFile) {
    WriteFileText(In("plain.txt"), "x");
    EXPECT_TRUE(system.RemoveFile(In("plain.txt")));
    EXPECT_FALSE(Exists(In("plain.txt")));
    EXPECT_FALSE(system.RemoveFile(In("plain.txt"))) << "nothing is left to delete";
}

TEST_F(Win32SystemFiles, RemoveFileNeverDeletesAFolder) {
    ASSERT_TRUE(::CreateDirectoryA(In("empty").c_str(), nullptr));
    ASSERT_TRUE(::CreateDirectoryA(In("full").c_str(), nullptr));
    WriteFileText(In("full\\inside.txt"), "x");

    EXPECT_FALSE(system.RemoveFile(In("empty")));
    EXPECT_FALSE(system.RemoveFile(In("full")));
    EXPECT_TRUE(::GetFileAttributesA(In("empty").c_str()) & FILE_ATTRIBUTE_DIRECTORY);
    EXPECT_EQ(ReadFileText(In("full\\inside.txt")), "x");
}

TEST_F(Win32SystemFiles, RemoveFileFailsOnAReadOnlyFileAndLeavesItsAttributes) {
    WriteFileText(In("locked.txt"), "x");
    ASSERT_TRUE(::SetFileAttributesA(In("locked.txt").c_str(), FILE_ATTRIBUTE_READONLY));

    EXPECT_FALSE(system.RemoveFile(In("locked.txt")));
    EXPECT_TRUE(Exists(In("locked.txt")));
    EXPECT_TRUE(::GetFileAttributesA(In("locked.txt").c_str()) & FILE_ATTRIBUTE_READONLY)
        << "the delete clears no attribute";
}

TEST_F(Win32SystemFiles, CopyFileToOverwritesAnExistingTarget) {
    WriteFileText(In("source.txt"), "new content");
    WriteFileText(In("target.txt"), "old content that is longer");

    EXPECT_TRUE(system.CopyFileTo(In("source.txt"), In("target.txt")));
    EXPECT_EQ(ReadFileText(In("target.txt")), "new content");
    EXPECT_EQ(ReadFileText(In("source.txt")), "new content");
}

TEST_F(Win32SystemFiles, CopyFileToCreatesNoFolderOnTheWay) {
    WriteFileText(In("source.txt"), "x");

    EXPECT_FALSE(system.CopyFileTo(In("source.txt"), In("missing\\target.txt")));
    EXPECT_FALSE(Exists(In("missing")));
}

TEST_F(Win32SystemFiles, CopyFileNewNeverReplacesAFileOrAFolder) {
    WriteFileText(In("source.txt"), "new content");
    WriteFileText(In("target.txt"), "old content");
    ASSERT_TRUE(::CreateDirectoryA(In("folder").c_str(), nullptr));

    EXPECT_FALSE(system.CopyFileNew(In("source.txt"), In("target.txt")));
    EXPECT_EQ(ReadFileText(In("target.txt")), "old content");
    EXPECT_FALSE(system.CopyFileNew(In("source.txt"), In("folder")));
    EXPECT_FALSE(system.CopyFileNew(In("source.txt"), In("missing\\target.txt")));
    EXPECT_TRUE(system.CopyFileNew(In("source.txt"), In("fresh.txt")));
    EXPECT_EQ(ReadFileText(In("fresh.txt")), "new content");
}

TEST_F(Win32SystemFiles, AppendTextCreatesThenAppendsWithoutRewriting) {
    EXPECT_TRUE(system.AppendText(In("journal.tsv"), "one\r\n"));
    EXPECT_TRUE(system.AppendText(In("journal.tsv"), "two\r\n"));
    EXPECT_EQ(ReadFileText(In("journal.tsv")), "one\r\ntwo\r\n");
    EXPECT_FALSE(system.AppendText(In("missing\\journal.tsv"), "x"));
    // A reader sharing the file does not stop the append.
    HeldHandle reader(system, system.OpenForRead(In("journal.tsv")));
    EXPECT_TRUE(system.AppendText(In("journal.tsv"), "three\r\n"));
}

TEST_F(Win32SystemFiles, WriteWholeFileReplacesAllContentButNotAReadOnlyFile) {
    WriteFileText(In("script.js"), std::string(500, 'x'));
    EXPECT_TRUE(system.WriteWholeFile(In("script.js"), "short"));
    EXPECT_EQ(ReadFileText(In("script.js")), "short");
    EXPECT_TRUE(system.WriteWholeFile(In("fresh.js"), "new"));
    EXPECT_EQ(ReadFileText(In("fresh.js")), "new");
    EXPECT_FALSE(system.WriteWholeFile(In("missing\\script.js"), "x"));
    WriteFileText(In("locked.js"), "old");
    ASSERT_TRUE(::SetFileAttributesA(In("locked.js").c_str(), FILE_ATTRIBUTE_READONLY));
    EXPECT_FALSE(system.WriteWholeFile(In("locked.js"), "x"));
    ::SetFileAttributesA(In("locked.js").c_str(), FILE_ATTRIBUTE_NORMAL);
    EXPECT_EQ(ReadFileText(In("locked.js")), "old");
    ASSERT_TRUE(::SetFileAttributesA(In("locked.js").c_str(), FILE_ATTRIBUTE_HIDDEN));
    EXPECT_FALSE(system.WriteWholeFile(In("locked.js"), "x"));
    ::SetFileAttributesA(In("locked.js").c_str(), FILE_ATTRIBUTE_NORMAL);
}

// The protection folder's "con" is a device name unless the path is taken
// literally; the \\?\ form removes the folder and nothing else.
TEST_F(Win32SystemFiles, RemoveDirTakesAnEmptyFolderAndTheLiteralConSubFolder) {
    ASSERT_TRUE(::CreateDirectoryA(In("Autorun.inf").c_str(), nullptr));
    ASSERT_TRUE(::CreateDirectoryA((In("Autorun.inf") + "\\.\\con\\").c_str(), nullptr));
    EXPECT_FALSE(system.RemoveDir(In("Autorun.inf"))) << "not empty";
    EXPECT_TRUE(system.DirectoryExists("\\\\?\\" + In("Autorun.inf") + "\\con"));
    EXPECT_TRUE(system.RemoveDir("\\\\?\\" + In("Autorun.inf") + "\\con"));
    EXPECT_TRUE(system.RemoveDir(In("Autorun.inf")));
    EXPECT_FALSE(Exists(In("Autorun.inf")));
    WriteFileText(In("file.txt"), "x");
    EXPECT_FALSE(system.RemoveDir(In("file.txt")));
    EXPECT_TRUE(Exists(In("file.txt")));
}

TEST_F(Win32SystemFiles, FullPathOfResolvesStepsAndSlashes) {
    WriteFileText(In("a.txt"), "x");
    const std::string full = system.FullPathOf(folder + "/sub/../a.txt");
    EXPECT_EQ(::CompareStringA(LOCALE_INVARIANT, NORM_IGNORECASE, full.c_str(), -1,
                               In("a.txt").c_str(), -1),
              CSTR_EQUAL)
        << full;
    EXPECT_EQ(system.FullPathOf(""), "");
}

TEST_F(Win32SystemFiles, SetAttributesNormalClearsReadOnlyHiddenAndSystem) {
    WriteFileText(In("marked.txt"), "x");
    ASSERT_TRUE(::SetFileAttributesA(In("marked.txt").c_str(), kHiddenSystemReadOnly));
    ASSERT_EQ(system.GetAttributes(In("marked.txt")) & kHiddenSystemReadOnly,
              kHiddenSystemReadOnly);

    EXPECT_TRUE(system.SetAttributes(In("marked.txt"), rs::kAttrNormal));
    EXPECT_EQ(::GetFileAttributesA(In("marked.txt").c_str()) & kHiddenSystemReadOnly, 0u);
}

TEST_F(Win32SystemFiles, GetAttributesOfAMissingPathIsInvalid) {
    EXPECT_EQ(system.GetAttributes(In("missing.txt")), rs::kInvalidAttributes);
    EXPECT_EQ(system.GetAttributes(In("missing\\missing.txt")), rs::kInvalidAttributes);
    EXPECT_FALSE(system.SetAttributes(In("missing.txt"), rs::kAttrNormal));
}

// --- held files and sharing ----------------------------------------------------
// On the removable drive, where the files the program holds live.

class Win32SystemHeldFiles : public Win32SystemInFolder {
protected:
    Win32SystemHeldFiles() : Win32SystemInFolder("e:\\platform\\held") {}
    const std::string file = In("held.inf");
};

TEST_F(Win32SystemHeldFiles, AHeldFileCannotBeOpenedDeletedWrittenOrRenamed) {
    HeldHandle held(system, system.CreateAndHold(file));
    ASSERT_NE(held.get(), kNoHandle);

    EXPECT_FALSE(Opened(system.OpenExclusive(file)));
    EXPECT_FALSE(Opened(system.OpenForRead(file)));
    EXPECT_FALSE(system.RemoveFile(file));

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

TEST_F(Win32SystemHeldFiles, AFileCanBeDeletedOnceItsHoldIsClosed) {
    HeldHandle held(system, system.CreateAndHold(file));
    ASSERT_NE(held.get(), kNoHandle);
    ASSERT_FALSE(system.RemoveFile(file));

    held.Close();
    EXPECT_TRUE(system.RemoveFile(file));
    EXPECT_FALSE(Exists(file));
}

TEST_F(Win32SystemHeldFiles, OpenExclusiveFailsWhileAReaderHasTheFileOpen) {
    WriteFileText(file, "[autorun]\r\n");
    HeldHandle reader(system, system.OpenForRead(file));
    ASSERT_NE(reader.get(), kNoHandle);

    EXPECT_FALSE(Opened(system.OpenExclusive(file)));

    reader.Close();
    HeldHandle exclusive(system, system.OpenExclusive(file));
    EXPECT_NE(exclusive.get(), kNoHandle) << "no other handle is open any more";
}

TEST_F(Win32SystemHeldFiles, AReaderSharesTheFileWithOtherReadersAndWriters) {
    WriteFileText(file, "[autorun]\r\n");
    HeldHandle first(system, system.OpenForRead(file));
    ASSERT_NE(first.get(), kNoHandle);

    HeldHandle second(system, system.OpenForRead(file));
    EXPECT_NE(second.get(), kNoHandle);

    HANDLE writer = ::CreateFileA(file.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                  nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    EXPECT_NE(writer, INVALID_HANDLE_VALUE);
    if (writer != INVALID_HANDLE_VALUE) ::CloseHandle(writer);
}

TEST_F(Win32SystemHeldFiles, CreateAndHoldMakesAMissingFile) {
    HeldHandle held(system, system.CreateAndHold(file));
    ASSERT_NE(held.get(), kNoHandle);
    EXPECT_EQ(system.FileLength(held.get()), 0);
    EXPECT_TRUE(Exists(file));
}

TEST_F(Win32SystemHeldFiles, CreateAndHoldCutsAnExistingFileToNothingAndHoldsIt) {
    WriteFileText(file, "[autorun]\r\nopen=worm.exe\r\n");

    HeldHandle held(system, system.CreateAndHold(file));
    ASSERT_NE(held.get(), kNoHandle);
    EXPECT_EQ(system.FileLength(held.get()), 0);
    EXPECT_FALSE(Opened(system.OpenForRead(file))) << "the file is held";

    held.Close();
    EXPECT_EQ(ReadFileText(file), "");
}

// Windows refuses CREATE_ALWAYS over these files and Wine does not; the
// refusal must hold on both, with the file left as it was.
TEST_F(Win32SystemHeldFiles, CreateAndHoldRefusesAReadOnlyHiddenOrSystemFile) {
    const struct {
        const char* name;
        DWORD attributes;
    } cases[] = {
        {"read-only", FILE_ATTRIBUTE_READONLY},
        {"hidden", FILE_ATTRIBUTE_HIDDEN},
        {"system", FILE_ATTRIBUTE_SYSTEM},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ::SetFileAttributesA(file.c_str(), FILE_ATTRIBUTE_NORMAL);
        WriteFileText(file, "[autorun]\r\n");
        ASSERT_TRUE(::SetFileAttributesA(file.c_str(), c.attributes));

        EXPECT_FALSE(Opened(system.CreateAndHold(file)));
        EXPECT_EQ(ReadFileText(file), "[autorun]\r\n") << "the file keeps its content";
        EXPECT_EQ(::GetFileAttributesA(file.c_str()) & kHiddenSystemReadOnly, c.attributes);
    }
}

TEST_F(Win32SystemHeldFiles, CreateAndHoldFailsOnAFolderOrAMissingParent) {
    ASSERT_TRUE(::CreateDirectoryA(file.c_str(), nullptr));
    const std::string missingParent = In("missing\\held.inf");

    for (const std::string& path : {file, missingParent}) {
        SCOPED_TRACE(path);
        EXPECT_FALSE(Opened(system.CreateAndHold(path)));
    }
    EXPECT_TRUE(::GetFileAttributesA(file.c_str()) & FILE_ATTRIBUTE_DIRECTORY);
    EXPECT_FALSE(Exists(In("missing")));
}

TEST_F(Win32SystemHeldFiles, CreateAndHoldFailsOnAFileAnotherHandleHolds) {
    WriteFileText(file, "[autorun]\r\n");
    {
        HeldHandle reader(system, system.OpenForRead(file));
        ASSERT_NE(reader.get(), kNoHandle);
        EXPECT_FALSE(Opened(system.CreateAndHold(file))) << "held by a reader";
    }
    {
        HeldHandle holder(system, system.CreateAndHold(file));
        ASSERT_NE(holder.get(), kNoHandle);
        EXPECT_FALSE(Opened(system.CreateAndHold(file))) << "held by another hold";
    }
}

// --- reading --------------------------------------------------------------------

class Win32SystemReading : public Win32SystemInFolder {
protected:
    Win32SystemReading() : Win32SystemInFolder("c:\\platform\\reading") {}
};

TEST_F(Win32SystemReading, ReadBytesReadsInPiecesAndThenZeroAtTheEnd) {
    const std::string file = In("ten.txt");
    WriteFileText(file, "0123456789");
    HeldHandle reader(system, system.OpenExclusive(file));
    ASSERT_NE(reader.get(), kNoHandle);

    char buffer[32] = {};
    ASSERT_EQ(system.ReadBytes(reader.get(), buffer, 4), 4);
    EXPECT_EQ(std::string(buffer, 4), "0123");
    ASSERT_EQ(system.ReadBytes(reader.get(), buffer, sizeof buffer), 6);
    EXPECT_EQ(std::string(buffer, 6), "456789");
    EXPECT_EQ(system.ReadBytes(reader.get(), buffer, sizeof buffer), 0);
    EXPECT_EQ(system.FileLength(reader.get()), 10);
}

TEST_F(Win32SystemReading, NoHandleHasNoLengthReadsNothingAndClosesHarmlessly) {
    char buffer[4];
    EXPECT_EQ(system.FileLength(kNoHandle), -1);
    EXPECT_EQ(system.ReadBytes(kNoHandle, buffer, sizeof buffer), -1);
    system.CloseFile(kNoHandle);
}

TEST_F(Win32SystemReading, OpeningFailsOnAMissingFileAndOnAFolder) {
    const std::string missing = In("missing.txt");
    EXPECT_FALSE(Opened(system.OpenForRead(missing)));
    EXPECT_FALSE(Opened(system.OpenExclusive(missing)));
    EXPECT_FALSE(Opened(system.OpenForRead(folder)));
    EXPECT_FALSE(Exists(missing)) << "opening creates nothing";
}

// --- listing ---------------------------------------------------------------------

class Win32SystemListing : public Win32SystemInFolder {
protected:
    Win32SystemListing() : Win32SystemInFolder("g:\\platform\\listing") {}
    void MakeFile(const std::string& name, DWORD attributes) {
        WriteFileText(In(name), "x");
        ASSERT_TRUE(::SetFileAttributesA(In(name).c_str(), attributes));
    }
    const std::string pattern = In("*");
};

TEST_F(Win32SystemListing, ListsFoldersAndPlainFilesButNoHiddenOrSystemFile) {
    MakeFile("plain.txt", FILE_ATTRIBUTE_NORMAL);
    MakeFile("readonly.txt", FILE_ATTRIBUTE_READONLY);
    MakeFile("hidden.txt", FILE_ATTRIBUTE_HIDDEN);
    MakeFile("system.txt", FILE_ATTRIBUTE_SYSTEM);
    ASSERT_TRUE(::CreateDirectoryA(In("sub").c_str(), nullptr));

    std::vector<std::string> names;
    std::uint32_t subAttributes = 0;
    EXPECT_TRUE(system.ListDirectory(pattern, [&](const rs::DirEntry& entry) {
        names.push_back(entry.name);
        if (entry.name == "sub") subAttributes = entry.attributes;
        return true;
    }));

    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{".", "..", "plain.txt", "readonly.txt", "sub"}));
    EXPECT_TRUE(subAttributes & rs::kAttrDirectory);
}

TEST_F(Win32SystemListing, ListEverythingShowsHiddenAndSystemFilesToo) {
    MakeFile("plain.txt", FILE_ATTRIBUTE_NORMAL);
    MakeFile("hidden.exe", FILE_ATTRIBUTE_HIDDEN);
    MakeFile("system.exe", FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_HIDDEN);
    ASSERT_TRUE(::CreateDirectoryA(In("sub").c_str(), nullptr));

    std::vector<std::string> names;
    EXPECT_TRUE(system.ListEverything(pattern, [&](const rs::DirEntry& entry) {
        names.push_back(entry.name);
        return true;
    }));

    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{".", "..", "hidden.exe", "plain.txt", "sub",
                                               "system.exe"}));
}

TEST_F(Win32SystemListing, ListingAMissingFolderFailsAndVisitsNothing) {
    int visits = 0;
    EXPECT_FALSE(system.ListDirectory(In("missing\\*"), [&](const rs::DirEntry&) {
        ++visits;
        return true;
    }));
    EXPECT_EQ(visits, 0);
}

TEST_F(Win32SystemListing, AVisitReturningFalseStopsTheListing) {
    MakeFile("a.txt", FILE_ATTRIBUTE_NORMAL);
    MakeFile("b.txt", FILE_ATTRIBUTE_NORMAL);

    int visits = 0;
    EXPECT_TRUE(system.ListDirectory(pattern, [&](const rs::DirEntry&) {
        ++visits;
        return false;
    }));
    EXPECT_EQ(visits, 1);
}

// --- processes and the clock ------------------------------------------------------

class Win32SystemProcess : public Win32SystemInFolder {
protected:
    Win32SystemProcess() : Win32SystemInFolder("c:\\platform\\process") {}
};

TEST_F(Win32SystemProcess, LaunchReturnsAtOnceWhileTheCommandRunsOnItsOwn) {
    // The command takes about three seconds (four pings one second apart),
    // then leaves a file. The name is new on every run, so a command left
    // over from an earlier run cannot make it appear.
    const std::string marker =
        In("launched-" + std::to_string(::GetCurrentProcessId()) + ".txt");
    const std::string command = "cmd /c ping -n 4 127.0.0.1 >nul & echo done> " + marker;

    const auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(system.Launch(command, rs::kShowHide));
    const auto returnedAfter = std::chrono::steady_clock::now() - start;
    EXPECT_FALSE(Exists(marker)) << "Launch returned only after the command had ended";
    EXPECT_LT(returnedAfter, std::chrono::milliseconds(1000));

    // Until the file is written and closed: "done" and the line break.
    const auto deadline = start + std::chrono::seconds(15);
    while (ReadFileText(marker).rfind("done", 0) != 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    ASSERT_EQ(ReadFileText(marker), "done\r\n") << "the launched command never ran to its end";
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::seconds(2))
        << "the command did not take its time, so the timing above proves nothing";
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

TEST_F(Win32SystemProcess, KnowsTheWindowsFolderAndTheLocalTime) {
    const std::string windows = system.WindowsFolder();
    EXPECT_TRUE(system.DirectoryExists(windows)) << windows;
    const rs::LocalTime now = system.LocalNow();
    EXPECT_GE(now.year, 2024);
    EXPECT_TRUE(now.month >= 1 && now.month <= 12 && now.day >= 1 && now.day <= 31);
    EXPECT_TRUE(now.hour < 24 && now.minute < 60 && now.second < 61);
}

TEST_F(Win32SystemProcess, KnowsItsOwnProgramPath) {
    const std::string path = system.ProgramPath();
    const std::string name = "platform_tests.exe";
    ASSERT_GE(path.size(), name.size());
    EXPECT_EQ(path.substr(path.size() - name.size()), name);
    EXPECT_TRUE(system.FileExists(path)) << path << " is a full path";
}

} // namespace
