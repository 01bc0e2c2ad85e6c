// Win32System::ItemOnDrive against the real file system: a link on the
// removable test drive e: that leads into a folder of c: must never let an
// act through, and everything that really lies on e: must, held files
// included, with the act's own calls by path still working.
//
// The links are real symbolic links (tests/e2e/links.h). Wine shows a
// Linux link to a folder with the reparse attribute, and a link to a file
// as a plain file: the file link is caught only by where the opened file
// really lies, which is what a link the attributes hide needs on Windows too.
#include <windows.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "e2e/links.h"
#include "platform/win32/win32_system.h"

namespace {

using rs::Reach;

constexpr const char* kStick = "e:\\driverule";          // the test's part of the stick
constexpr const char* kHome = "c:\\driverule-documents"; // the user's folder on c:
constexpr const char* kThesis = "the user's thesis";

std::wstring Wide(const std::string& text) { return std::wstring(text.begin(), text.end()); }

// `folder` is absolute; it is taken literally ("\\?\"), blank names too.
void RemoveTree(const std::string& folder) {
    if (folder.rfind("\\\\?\\", 0) != 0) return RemoveTree("\\\\?\\" + folder);
    WIN32_FIND_DATAA data{};
    const HANDLE find = ::FindFirstFileA((folder + "\\*").c_str(), &data);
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
    ::RemoveDirectoryA(folder.c_str());
}

void WriteText(const std::string& path, const std::string& text) {
    const HANDLE file = ::CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE) << path;
    DWORD written = 0;
    ::WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
    ::CloseHandle(file);
}

bool Exists(const std::string& path) {
    return ::GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

bool IsFolder(const std::string& path) {
    const DWORD attributes = ::GetFileAttributesA(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

std::string ReadText(const std::string& path) {
    const HANDLE file = ::CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                      nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return "(unreadable)";
    std::string text;
    char buffer[4096];
    DWORD got = 0;
    while (::ReadFile(file, buffer, sizeof buffer, &got, nullptr) && got > 0) text.append(buffer, got);
    ::CloseHandle(file);
    return text;
}

// e:\driverule holds plain.txt and the folder sub, and two links into the
// user's folder on c:: "docs" to the folder, "Autorun.inf" to the thesis
// itself; "alias" leads to sub, on the drive itself. The blank-named " "
// leads to c: as well, "  " (two spaces) to sub.
class ItemOnDriveTest : public ::testing::Test {
protected:
    void SetUp() override {
        RemoveLinks();
        RemoveTree(kStick);
        RemoveTree(kHome);
        ASSERT_TRUE(::CreateDirectoryA(kStick, nullptr));
        ASSERT_TRUE(::CreateDirectoryA(kHome, nullptr));
        ASSERT_TRUE(::CreateDirectoryA(In("sub").c_str(), nullptr));
        ASSERT_TRUE(::CreateDirectoryA(("\\\\?\\" + In("   ")).c_str(), nullptr)); // a real blank name
        WriteText("\\\\?\\" + In("   \\blank.txt"), "in a blank-named folder");
        WriteText(In("plain.txt"), "on the stick");
        WriteText(In("sub\\inner.txt"), "deeper on the stick");
        WriteText(Home("thesis.docx"), kThesis);
        thesisAttributes = ::GetFileAttributesA(Home("thesis.docx").c_str());
        ASSERT_TRUE(rs::e2e::MakeLinkToFolder(Wide(In("docs")), Wide(kHome)));
        ASSERT_TRUE(rs::e2e::MakeLinkToFile(Wide(In("Autorun.inf")), Wide(Home("thesis.docx"))));
        ASSERT_TRUE(rs::e2e::MakeLinkToFolder(Wide(In("alias")), Wide(In("sub"))));
        // Blank names, as worms give their folders: one out, one on the drive.
        ASSERT_TRUE(rs::e2e::MakeLinkToFolder(Wide(In(" ")), Wide(kHome)));
        ASSERT_TRUE(rs::e2e::MakeLinkToFolder(Wide(In("  ")), Wide(In("sub"))));
        ASSERT_EQ(ReadText(In("docs\\thesis.docx")), kThesis) << "the link leads to c:";
    }
    void TearDown() override {
        // The links go first: a clean-up through them would reach c:.
        RemoveLinks();
        RemoveTree(kStick);
        RemoveTree(kHome);
    }
    static void RemoveLinks() {
        for (const char* name : {"docs", "Autorun.inf", "alias", " ", "  "})
            EXPECT_TRUE(rs::e2e::RemoveLink(Wide(In(name)))) << name;
    }
    static std::string In(const std::string& name) { return std::string(kStick) + "\\" + name; }
    static std::string Home(const std::string& name) { return std::string(kHome) + "\\" + name; }

    // ItemOnDrive with an act that only counts.
    Reach Check(const std::string& root, const std::string& path, int* acts) {
        return system.ItemOnDrive(root, path, [acts] { ++*acts; });
    }
    void ExpectUserFileUntouched() {
        EXPECT_EQ(ReadText(Home("thesis.docx")), kThesis);
        EXPECT_EQ(::GetFileAttributesA(Home("thesis.docx").c_str()), thesisAttributes);
    }

    rs::win32::Win32System system{"Rootsentry platform tests"};
    DWORD thesisAttributes = INVALID_FILE_ATTRIBUTES;
};

struct Case {
    const char* path;
    Reach expected;
};

TEST_F(ItemOnDriveTest, WhatLiesOnTheDriveIsOnDriveAndItsActRuns) {
    const std::vector<Case> cases = {
        {"e:\\", Reach::OnDrive},
        {"e:\\driverule", Reach::OnDrive},
        {"e:\\driverule\\sub", Reach::OnDrive},
        {"e:\\driverule\\sub\\", Reach::OnDrive},
        {"e:\\driverule\\plain.txt", Reach::OnDrive},
        {"E:\\DriveRule\\SUB\\Inner.TXT", Reach::OnDrive},
        {"e:\\driverule\\   \\blank.txt", Reach::OnDrive},
        {"e:\\driverule\\   \\", Reach::OnDrive},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        int acts = 0;
        EXPECT_EQ(Check("e:\\", c.path, &acts), c.expected);
        EXPECT_EQ(acts, 1);
    }
}

TEST_F(ItemOnDriveTest, NothingThereOrNotBelowTheRootIsUnreachableAndNothingRuns) {
    const std::vector<std::pair<const char*, const char*>> cases = {
        {"e:\\", "e:\\driverule\\missing.txt"},
        {"e:\\", "e:\\driverule\\nofolder\\x.txt"},
        {"e:\\", "c:\\driverule-documents\\thesis.docx"}, // the right file, the wrong root
        {"g:\\", "e:\\driverule\\plain.txt"},
        {"e:\\", "e:"},
        {"e:", "e:\\driverule\\plain.txt"},
        {"q:\\", "q:\\x.txt"}, // no such drive
    };
    for (const auto& [root, path] : cases) {
        SCOPED_TRACE(std::string(root) + " " + path);
        int acts = 0;
        EXPECT_EQ(Check(root, path, &acts), Reach::Unreachable);
        EXPECT_EQ(acts, 0);
    }
}

TEST_F(ItemOnDriveTest, AnythingReachedThroughALinkIsRefusedAndNothingRuns) {
    // Every road through a link: into c: by a folder link, at the link itself,
    // a file link, and a link that stays on e: (still a reparse point).
    const char* paths[] = {
        "e:\\driverule\\docs\\thesis.docx",
        "e:\\driverule\\docs",
        "e:\\driverule\\docs\\",
        "E:\\DRIVERULE\\DOCS\\THESIS.DOCX",
        "e:\\driverule\\Autorun.inf",
        "e:\\driverule\\alias\\inner.txt",
        "e:\\driverule\\alias",
        "e:\\driverule/alias/inner.txt", // slashes part the steps too
        "e:\\driverule/docs/thesis.docx",
        "e:\\driverule\\ \\thesis.docx",
        "e:\\driverule\\ \\",
        "e:\\driverule\\  \\inner.txt",
    };
    for (const char* path : paths) {
        SCOPED_TRACE(path);
        int acts = 0;
        const Reach reach = Check("e:\\", path, &acts);
        EXPECT_TRUE(reach == Reach::Link || reach == Reach::OffDrive) << static_cast<int>(reach);
        EXPECT_EQ(acts, 0);
    }
    ExpectUserFileUntouched();
}

TEST_F(ItemOnDriveTest, ALinkWithoutTheReparseAttributeIsCaughtByWhereTheFileLies) {
    // The file link carries no reparse attribute under Wine: only the final
    // path of the opened file tells. Where the attribute shows (Windows),
    // the steps already say Link.
    const DWORD attributes = ::GetFileAttributesA(In("Autorun.inf").c_str());
    ASSERT_NE(attributes, INVALID_FILE_ATTRIBUTES);
    int acts = 0;
    const Reach reach = Check("e:\\", In("Autorun.inf"), &acts);
    EXPECT_EQ(reach, (attributes & FILE_ATTRIBUTE_REPARSE_POINT) ? Reach::Link : Reach::OffDrive);
    EXPECT_EQ(acts, 0);
    if (rs::e2e::UnderWine()) {
        EXPECT_EQ(reach, Reach::OffDrive);
    }
    // A real act would have emptied the user's file.
    const Reach emptied = system.ItemOnDrive("e:\\", In("Autorun.inf"), [&] {
        system.WriteWholeFile(In("Autorun.inf"), "");
    });
    EXPECT_NE(emptied, Reach::OnDrive);
    ExpectUserFileUntouched();
}

TEST_F(ItemOnDriveTest, AFileAnotherHandleHoldsWithoutSharingIsStillOnDrive) {
    // As the lock holds an emptied Autorun.inf and a linked file: the check
    // asks for attributes only, which a holder's share mode 0 does not refuse.
    const HANDLE held = ::CreateFileA(In("plain.txt").c_str(), GENERIC_READ | GENERIC_WRITE, 0,
                                      nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    int acts = 0;
    EXPECT_EQ(Check("e:\\", In("plain.txt"), &acts), Reach::OnDrive);
    EXPECT_EQ(acts, 1);
    ::CloseHandle(held);
}

TEST_F(ItemOnDriveTest, TheActCanHoldTheFileWithoutSharingAndTheHoldOutlivesTheCheck) {
    // The lock's own road: inside the act the file is opened exclusively
    // and kept so.
    rs::Handle hold = rs::kNoHandle;
    EXPECT_EQ(system.ItemOnDrive("e:\\", In("plain.txt"), [&] { hold = system.OpenExclusive(In("plain.txt")); }),
              Reach::OnDrive);
    ASSERT_NE(hold, rs::kNoHandle) << "the check's own handle refused the exclusive open";
    const HANDLE other = ::CreateFileA(In("plain.txt").c_str(), GENERIC_READ,
                                       FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
    EXPECT_EQ(other, INVALID_HANDLE_VALUE) << "held after the check";
    if (other != INVALID_HANDLE_VALUE) ::CloseHandle(other);
    // And a new exclusive hold, as the lock makes it, with CREATE_ALWAYS.
    rs::Handle made = rs::kNoHandle;
    EXPECT_EQ(system.ItemOnDrive("e:\\", In("sub\\inner.txt"), [&] { made = system.CreateAndHold(In("sub\\inner.txt")); }),
              Reach::OnDrive);
    EXPECT_NE(made, rs::kNoHandle);
    system.CloseFile(made);
    system.CloseFile(hold);
    EXPECT_EQ(ReadText(In("sub\\inner.txt")), "");
}

TEST_F(ItemOnDriveTest, TheActsOwnCallsByPathWorkWhileTheItemIsChecked) {
    // Each removal road's call, made inside the act on the item checked.
    struct Act {
        const char* name;
        std::string path;
        std::function<bool()> act;
        std::function<bool()> done;
    };
    WriteText(In("copy-me.txt"), "copied");
    WriteText(In("delete-me.txt"), "deleted");
    WriteText(In("move-me.txt"), "moved");
    WriteText(In("hide-me.txt"), "hidden");
    WriteText(In("empty-me.txt"), "emptied");
    ASSERT_TRUE(::CreateDirectoryA(In("remove-me").c_str(), nullptr));
    ASSERT_TRUE(::CreateDirectoryA(In("move-folder").c_str(), nullptr));
    const std::vector<Act> acts = {
        {"copy", In("copy-me.txt"), [&] { return system.CopyFileNew(In("copy-me.txt"), In("copied.txt")); },
         [&] { return ReadText(In("copied.txt")) == "copied"; }},
        {"delete", In("delete-me.txt"), [&] { return system.RemoveFile(In("delete-me.txt")); },
         [&] { return !Exists(In("delete-me.txt")); }},
        {"move a file", In("move-me.txt"), [&] { return system.MoveItem(In("move-me.txt"), In("sub\\moved.txt")); },
         [&] { return ReadText(In("sub\\moved.txt")) == "moved" && !Exists(In("move-me.txt")); }},
        {"move a folder", In("move-folder"), [&] { return system.MoveItem(In("move-folder"), In("sub\\moved-folder")); },
         [&] { return IsFolder(In("sub\\moved-folder")) && !Exists(In("move-folder")); }},
        {"attributes", In("hide-me.txt"),
         [&] { return system.SetAttributes(In("hide-me.txt"), FILE_ATTRIBUTE_HIDDEN); },
         [&] { return (::GetFileAttributesA(In("hide-me.txt").c_str()) & FILE_ATTRIBUTE_HIDDEN) != 0; }},
        {"empty", In("empty-me.txt"), [&] { return system.WriteWholeFile(In("empty-me.txt"), ""); },
         [&] { return ReadText(In("empty-me.txt")).empty(); }},
        {"remove a folder", In("remove-me"), [&] { return system.RemoveDir(In("remove-me")); },
         [&] { return !Exists(In("remove-me")); }},
    };
    for (const Act& a : acts) {
        SCOPED_TRACE(a.name);
        bool succeeded = false;
        EXPECT_EQ(system.ItemOnDrive("e:\\", a.path, [&] { succeeded = a.act(); }), Reach::OnDrive);
        EXPECT_TRUE(succeeded);
        EXPECT_TRUE(a.done()) << "once the check has let go";
    }
    ::SetFileAttributesA(In("hide-me.txt").c_str(), FILE_ATTRIBUTE_NORMAL);
}

} // namespace
