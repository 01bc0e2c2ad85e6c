// The shortcut reader on shortcuts the real shell wrote (IShellLinkA and
// IPersistFile), read through Win32System, and the move the unhiding
// relies on, with a folder whose name is one space. Works in
// e:\platform\shortcut, emptied before every test.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "make_shortcut.h"
#include "platform/win32/win32_system.h"
#include "shortcut/shell_link.h"

namespace {

const std::string kFolder = "e:\\platform\\shortcut";

// Deletes everything below `folder`, then the folder itself. Callers pass the folder with a
// trailing backslash, and each subfolder is entered the same way, so a name ending in a space
// (like the one-space folder of the move test) is reached rather than trimmed. The doubled
// separator this makes in the search pattern is harmless.
void RemoveTree(const std::string& folder) {
    WIN32_FIND_DATAA data{};
    HANDLE find = ::FindFirstFileA((folder + "\\*").c_str(), &data);
    if (find != INVALID_HANDLE_VALUE) {
        do {
            const std::string name = data.cFileName;
            if (name == "." || name == "..") continue;
            // Attributes are reset before deleting, because a read-only file would refuse
            // DeleteFileA.
            const std::string path = folder + "\\" + name;
            ::SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
            if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
                RemoveTree(path + "\\");
            else
                ::DeleteFileA(path.c_str());
        } while (::FindNextFileA(find, &data));
        ::FindClose(find);
    }
    ::RemoveDirectoryA(folder.c_str());
}

// Creates or truncates `path` and writes `text`. If the open fails, the ASSERT records a fatal
// failure and returns from this helper only. The caller keeps running.
void WriteText(const std::string& path, const std::string& text) {
    HANDLE file = ::CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE) << path;
    DWORD written = 0;
    ::WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
    ::CloseHandle(file);
}

class ShellWrittenShortcut : public ::testing::Test {
protected:
    // Removes anything left from an earlier run, then makes e:\platform (it may already exist).
    // The assert on kFolder fails if a leftover could not be removed.
    void SetUp() override {
        RemoveTree(kFolder + "\\");
        ::CreateDirectoryA("e:\\platform", nullptr);
        ASSERT_TRUE(::CreateDirectoryA(kFolder.c_str(), nullptr));
    }
    // RemoveDirectoryA on e:\platform only succeeds when nothing else is left in it.
    void TearDown() override {
        RemoveTree(kFolder + "\\");
        ::RemoveDirectoryA("e:\\platform");
    }
    static std::string In(const std::string& name) { return kFolder + "\\" + name; }

    rs::win32::Win32System system{"Rootsentry platform tests"};
};

TEST_F(ShellWrittenShortcut, TheReaderFindsTargetArgumentsAndStringsAsTheShellWroteThem) {
    WriteText(In("Report.docx"), "a document");
    struct Case {
        const char* file;
        rs::test::ShortcutParts parts;
    };
    const Case cases[] = {
        {"worm-cmd.lnk",
         {.target = "C:\\windows\\system32\\cmd.exe",
          .arguments = "/c start wscript /e:VBScript.Encode x.vbe&start explorer Photos&exit",
          .workingDir = "e:\\",
          .description = "Photos",
          .iconPath = "C:\\windows\\system32\\shell32.dll",
          .iconIndex = 3}},
        {"program-on-c.lnk", {.target = "C:\\windows\\notepad.exe"}},
        {"document-on-stick.lnk", {.target = In("Report.docx")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        ASSERT_TRUE(rs::test::MakeShortcut(In(c.file), c.parts));
        // Starts as a non-None fault, so the later check that it is None proves the reader wrote
        // it.
        rs::LinkFault fault = rs::LinkFault::TooShort;
        const auto link = rs::ReadShortcut(system, In(c.file), &fault);
        ASSERT_TRUE(link.has_value()) << "fault " << static_cast<int>(fault);
        EXPECT_EQ(fault, rs::LinkFault::None);
        // Targets are compared without case. The message prints the link-info, ID-list and
        // relative paths the reader kept, to show which one disagreed.
        EXPECT_TRUE(_stricmp(rs::TargetOf(*link).c_str(), c.parts.target.c_str()) == 0)
            << rs::TargetOf(*link) << " link info '" << link->linkInfoPath << "' id list '"
            << link->idListPath << "' relative '" << link->relativePath << "'";
        EXPECT_EQ(link->arguments, c.parts.arguments);
        EXPECT_EQ(link->workingDir, c.parts.workingDir);
        EXPECT_EQ(link->name, c.parts.description);
        EXPECT_EQ(link->iconLocation, c.parts.iconPath);
    }
    // RS_SAVE_SHORTCUTS names a folder to keep them in: the native tests'
    // fixtures (tests/unit/data) were made this way.
    if (const char* keep = std::getenv("RS_SAVE_SHORTCUTS"))
        for (const Case& c : cases)
            ::CopyFileA(In(c.file).c_str(), (std::string(keep) + "\\" + c.file).c_str(), FALSE);
    // Every handle was closed: the shortcuts can be deleted at once.
    for (const Case& c : cases) EXPECT_TRUE(::DeleteFileA(In(c.file).c_str())) << c.file;
}

// A file opened with share mode 0 cannot be opened by anyone else, so the reader gets nothing
// until the handle is closed. A directory named like a shortcut gives nothing either.
TEST_F(ShellWrittenShortcut, AShortcutHeldWithoutSharingOrAFolderOfThatNameReadsAsNone) {
    ASSERT_TRUE(rs::test::MakeShortcut(In("Held.lnk"), {.target = "C:\\windows\\notepad.exe"}));
    HANDLE held = ::CreateFileA(In("Held.lnk").c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    EXPECT_FALSE(rs::ReadShortcut(system, In("Held.lnk")).has_value());
    ::CloseHandle(held);
    EXPECT_TRUE(rs::ReadShortcut(system, In("Held.lnk")).has_value());

    ASSERT_TRUE(::CreateDirectoryA(In("Folder.lnk").c_str(), nullptr));
    EXPECT_FALSE(rs::ReadShortcut(system, In("Folder.lnk")).has_value());
}

// " \\Photos" is reached through the one-space folder. The destination notes.txt already exists,
// so the second move must fail and leave its source in place.
TEST_F(ShellWrittenShortcut, MoveItemTakesAFolderOutOfABlankNamedFolderAndNeverReplaces) {
    // A folder named one space, reached with its trailing backslash.
    ASSERT_TRUE(::CreateDirectoryA(In(" \\").c_str(), nullptr));
    ASSERT_TRUE(::CreateDirectoryA(In(" \\Photos").c_str(), nullptr));
    WriteText(In(" \\Photos\\a.jpg"), "jpg");
    WriteText(In(" \\notes.txt"), "notes");
    WriteText(In("notes.txt"), "already here");

    EXPECT_TRUE(system.MoveItem(In(" \\Photos"), In("Photos")));
    // Missing files also fail this check: INVALID_FILE_ATTRIBUTES (0xFFFFFFFF) has the directory
    // bit set, so the result is nonzero.
    EXPECT_EQ(::GetFileAttributesA(In("Photos\\a.jpg").c_str()) & FILE_ATTRIBUTE_DIRECTORY, 0u);
    EXPECT_FALSE(system.MoveItem(In(" \\notes.txt"), In("notes.txt")));
    EXPECT_NE(::GetFileAttributesA(In(" \\notes.txt").c_str()), INVALID_FILE_ATTRIBUTES);
    bool listed = false;
    system.ListEverything(In(" \\*"), [&](const rs::DirEntry& entry) {
        listed = listed || entry.name == "notes.txt";
        return true;
    });
    EXPECT_TRUE(listed) << "the blank folder is listed through its trailing backslash";
}

} // namespace
