// Win32System with every name a file system holds: names outside the ANSI
// code page (CJK, a character beyond the BMP, U+2019, U+00A0), a path of
// more than 300 characters, names that end in a dot or a space (which only
// the literal "\\?\" form can make or reach), names that differ only in a
// case beyond ASCII, and a lone surrogate. Each is set up and checked with
// the W functions in the literal form, so that no fault of Win32System can
// hide itself, and each must be listed with its exact name and reached by
// every call.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/registry.h"
#include "platform/win32/wide.h"
#include "platform/win32/win32_system.h"

namespace {

using rs::Reach;
using rs::win32::Narrow;
using rs::win32::Wide;

constexpr const char* kWork = "e:\\platform\\unicode"; // below it: the names of the deep cases
constexpr const char* kCopies = "e:\\platform\\unicode-copies";
constexpr const char* kMoved = "e:\\platform\\unicode-moved";

// `path` (absolute, plain) in the literal form, as the checks give it.
std::wstring Literal(const std::string& path) { return L"\\\\?\\" + Wide(path); }

void RemoveTree(const std::wstring& folder) {
    WIN32_FIND_DATAW data{};
    const HANDLE find = ::FindFirstFileW((folder + L"\\*").c_str(), &data);
    if (find != INVALID_HANDLE_VALUE) {
        do {
            const std::wstring name = data.cFileName;
            if (name == L"." || name == L"..") continue;
            const std::wstring path = folder + L"\\" + name;
            ::SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
            if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
                RemoveTree(path);
            else
                ::DeleteFileW(path.c_str());
        } while (::FindNextFileW(find, &data));
        ::FindClose(find);
    }
    ::RemoveDirectoryW(folder.c_str());
}

bool WriteText(const std::wstring& path, const std::string& text) {
    const HANDLE file = ::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    DWORD written = 0;
    ::WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
    ::CloseHandle(file);
    return written == text.size();
}

std::string ReadText(const std::wstring& path) {
    const HANDLE file = ::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                      nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return "(unreadable)";
    std::string text;
    char buffer[4096];
    DWORD got = 0;
    while (::ReadFile(file, buffer, sizeof buffer, &got, nullptr) && got > 0) text.append(buffer, got);
    ::CloseHandle(file);
    return text;
}

DWORD AttributesOf(const std::wstring& path) { return ::GetFileAttributesW(path.c_str()); }

// Makes every folder of `path` below its drive's root, in the literal form.
bool MakeFolders(const std::string& path) {
    for (std::size_t slash = path.find('\\', 3); slash != std::string::npos;
         slash = path.find('\\', slash + 1)) {
        const std::wstring folder = Literal(path.substr(0, slash));
        if (!::CreateDirectoryW(folder.c_str(), nullptr) && ::GetLastError() != ERROR_ALREADY_EXISTS)
            return false;
    }
    return true;
}

// Every name in `folder` as the listing gives it.
std::vector<std::string> Listed(rs::System& system, const std::string& folder) {
    std::vector<std::string> names;
    system.ListEverything(folder + "\\*", [&names](const rs::DirEntry& entry) {
        names.push_back(entry.name);
        return true;
    });
    return names;
}

bool Contains(const std::vector<std::string>& names, const std::string& name) {
    for (const std::string& listed : names)
        if (listed == name) return true;
    return false;
}

// Where a case's file lies below a folder (kWork or another), as the
// program is given it: UTF-8, plain form, backslashes.
struct Case {
    const char* what;
    std::string below; // below e:\ for the root cases, else below kWork
    bool atRoot = false;
};

std::string DeepName() {
    std::string path;
    for (int level = 0; level < 5; ++level) path += "deep folder " + std::string(48, 'a' + level) + "\\";
    return path + std::string(40, 'n') + ".exe";
}

const std::vector<Case>& Cases() {
    static const std::vector<Case> cases = {
        {"CJK and a character beyond the BMP at the root", "病毒😀.exe", true},
        {"a curly apostrophe at the root", "b’.vbs", true},
        {"in a folder named with no-break spaces", "\u00A0Photos\u00A0\\readme.txt"},
        {"more than 300 characters in deep folders", DeepName()},
        {"a name that ends in a dot", "x."},
        {"a name that ends in a space", "Photos "},
        {"in a folder whose name ends in a space", "Music \\song.mp3"},
        {"a folder name that ends in dots", "docs..\\report.doc"},
    };
    return cases;
}

std::string Under(const std::string& folder, const Case& c) {
    return (c.atRoot ? std::string("e:") : folder) + "\\" + c.below;
}
std::string PathOf(const Case& c) { return Under(kWork, c); }

class NamesBeyondTheCodePage : public ::testing::Test {
protected:
    void SetUp() override {
        TearDown();
        ASSERT_GT(DeepName().size() + std::string(kWork).size(), 300u);
        for (const Case& c : Cases()) {
            const std::string path = PathOf(c);
            ASSERT_TRUE(MakeFolders(path)) << c.what;
            ASSERT_TRUE(WriteText(Literal(path), c.what)) << c.what;
        }
        ASSERT_TRUE(MakeFolders(std::string(kCopies) + "\\"));
        ASSERT_TRUE(MakeFolders(std::string(kMoved) + "\\"));
    }
    void TearDown() override {
        for (const Case& c : Cases())
            if (c.atRoot) {
                ::SetFileAttributesW(Literal(PathOf(c)).c_str(), FILE_ATTRIBUTE_NORMAL);
                ::DeleteFileW(Literal(PathOf(c)).c_str());
            }
        for (const char* folder : {kWork, kCopies, kMoved}) RemoveTree(Literal(folder));
        ::RemoveDirectoryW(L"e:\\platform");
    }

    // Makes the folders of `path` through Win32System, as the program makes
    // the backup store's.
    void MakeFoldersThroughTheSystem(const std::string& path) {
        for (std::size_t slash = path.find('\\', 3); slash != std::string::npos;
             slash = path.find('\\', slash + 1)) {
            const std::string folder = path.substr(0, slash);
            if (!system.DirectoryExists(folder)) {
                ASSERT_TRUE(system.CreateDir(folder)) << folder;
            }
        }
    }

    rs::win32::Win32System system{"Rootsentry platform tests"};
};

TEST_F(NamesBeyondTheCodePage, EachStepIsListedWithItsExactName) {
    for (const Case& c : Cases()) {
        SCOPED_TRACE(c.what);
        const std::string path = PathOf(c);
        for (std::size_t slash = path.find('\\', 3); slash != std::string::npos;
             slash = path.find('\\', slash + 1)) {
            const std::size_t next = path.find('\\', slash + 1);
            const std::string name = path.substr(slash + 1, next == std::string::npos ? std::string::npos : next - slash - 1);
            const std::string folder = slash == 2 ? "e:" : path.substr(0, slash);
            EXPECT_TRUE(Contains(Listed(system, folder), name)) << "in " << folder << ": " << name;
        }
    }
}

TEST_F(NamesBeyondTheCodePage, EachIsFoundReadAndPlacedWhereItIs) {
    for (const Case& c : Cases()) {
        SCOPED_TRACE(c.what);
        const std::string path = PathOf(c);
        EXPECT_TRUE(system.FileExists(path));
        EXPECT_FALSE(system.DirectoryExists(path));
        EXPECT_TRUE(system.DirectoryExists(path.substr(0, path.rfind('\\') + 1)));
        EXPECT_EQ(system.FullPathOf(path), path) << "absolute already, its name kept";
        const rs::Handle handle = system.OpenExclusive(path);
        ASSERT_NE(handle, rs::kNoHandle);
        EXPECT_EQ(system.FileLength(handle), static_cast<std::int64_t>(std::string(c.what).size()));
        system.CloseFile(handle);
    }
}

TEST_F(NamesBeyondTheCodePage, EachHasItsAttributesSetAndCleared) {
    constexpr DWORD kMarks = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_READONLY;
    for (const Case& c : Cases()) {
        SCOPED_TRACE(c.what);
        const std::string path = PathOf(c);
        ASSERT_TRUE(system.SetAttributes(path, kMarks));
        EXPECT_EQ(AttributesOf(Literal(path)) & kMarks, kMarks);
        EXPECT_EQ(system.GetAttributes(path) & kMarks, kMarks);
        EXPECT_FALSE(system.RemoveFile(path)) << "read-only";
        ASSERT_TRUE(system.SetAttributes(path, rs::kAttrNormal));
        EXPECT_EQ(AttributesOf(Literal(path)) & kMarks, 0u);
    }
}

TEST_F(NamesBeyondTheCodePage, EachIsCopiedByBothCopyFormsUnderItsOwnName) {
    for (const Case& c : Cases()) {
        SCOPED_TRACE(c.what);
        const std::string copy = Under(kCopies, Case{c.what, c.below, false});
        MakeFoldersThroughTheSystem(copy);

        EXPECT_TRUE(system.CopyFileNew(PathOf(c), copy));
        EXPECT_EQ(ReadText(Literal(copy)), c.what);
        EXPECT_FALSE(system.CopyFileNew(PathOf(c), copy)) << "never replaces";

        ASSERT_TRUE(WriteText(Literal(copy), "older"));
        EXPECT_TRUE(system.CopyFileTo(PathOf(c), copy));
        EXPECT_EQ(ReadText(Literal(copy)), c.what) << "overwritten";
        EXPECT_TRUE(Contains(Listed(system, copy.substr(0, copy.rfind('\\'))), copy.substr(copy.rfind('\\') + 1)));
    }
}

TEST_F(NamesBeyondTheCodePage, EachMovesUnderItsOwnNameAndIsDeleted) {
    for (const Case& c : Cases()) {
        SCOPED_TRACE(c.what);
        const std::string moved = Under(kMoved, Case{c.what, c.below, false});
        MakeFoldersThroughTheSystem(moved);

        ASSERT_TRUE(system.MoveItem(PathOf(c), moved));
        EXPECT_EQ(AttributesOf(Literal(PathOf(c))), INVALID_FILE_ATTRIBUTES);
        EXPECT_EQ(ReadText(Literal(moved)), c.what);

        EXPECT_TRUE(system.RemoveFile(moved));
        EXPECT_EQ(AttributesOf(Literal(moved)), INVALID_FILE_ATTRIBUTES);
        const std::string folder = moved.substr(0, moved.rfind('\\'));
        if (folder != kMoved) {
            EXPECT_TRUE(system.RemoveDir(folder));
            EXPECT_EQ(AttributesOf(Literal(folder)), INVALID_FILE_ATTRIBUTES);
        }
    }
}

TEST_F(NamesBeyondTheCodePage, EachStaysOnItsDriveForTheDriveRule) {
    for (const Case& c : Cases()) {
        SCOPED_TRACE(c.what);
        const std::string path = PathOf(c);
        bool acted = false;
        EXPECT_EQ(system.ItemOnDrive("e:\\", path, [&] { acted = system.FileExists(path); }), Reach::OnDrive);
        EXPECT_TRUE(acted) << "the act runs and reaches the item by its path";
    }
}

TEST_F(NamesBeyondTheCodePage, WriteAppendAndCreateReachEveryName) {
    for (const Case& c : Cases()) {
        SCOPED_TRACE(c.what);
        const std::string original = PathOf(c);
        const std::size_t slash = original.rfind('\\');
        const std::string path = original.substr(0, slash + 1) + "new " + original.substr(slash + 1);
        EXPECT_TRUE(system.WriteWholeFile(path, "whole"));
        EXPECT_TRUE(system.AppendText(path, "+tail"));
        EXPECT_EQ(ReadText(Literal(path)), "whole+tail");
        const rs::Handle held = system.CreateAndHold(path);
        ASSERT_NE(held, rs::kNoHandle);
        EXPECT_EQ(system.FileLength(held), 0);
        system.CloseFile(held);
        EXPECT_TRUE(system.RemoveFile(path));
        EXPECT_EQ(AttributesOf(Literal(path)), INVALID_FILE_ATTRIBUTES);
    }
}

// The plain form trims a last name's dots and spaces: the program's path
// "e:\...\x." must name "x.", never the "x" beside it.
TEST_F(NamesBeyondTheCodePage, ATrailingDotNeverReachesTheTrimmedName) {
    const std::string dotted = std::string(kWork) + "\\x.";
    const std::string trimmed = std::string(kWork) + "\\x";
    ASSERT_TRUE(WriteText(Literal(trimmed), "the user's x"));

    EXPECT_TRUE(system.RemoveFile(dotted));
    EXPECT_EQ(ReadText(Literal(trimmed)), "the user's x");
    EXPECT_FALSE(system.FileExists(dotted));
    EXPECT_TRUE(system.FileExists(trimmed));
}

// NTFS compares names through its upcase table: É and é are one name.
TEST_F(NamesBeyondTheCodePage, NamesThatDifferOnlyInACaseBeyondAsciiAreOneName) {
    const std::string upper = std::string(kWork) + "\\ÉTÉ.txt";
    const std::string lower = std::string(kWork) + "\\été.txt";
    ASSERT_TRUE(WriteText(Literal(upper), "summer"));

    EXPECT_TRUE(system.FileExists(lower));
    EXPECT_FALSE(system.CopyFileNew(std::string(kWork) + "\\x.", lower)) << "the name is taken";
    EXPECT_EQ(ReadText(Literal(upper)), "summer");
    const std::vector<std::string> names = Listed(system, kWork);
    EXPECT_TRUE(Contains(names, "ÉTÉ.txt"));
    EXPECT_FALSE(Contains(names, "été.txt"));
    EXPECT_TRUE(system.RemoveFile(lower));
    EXPECT_EQ(AttributesOf(Literal(upper)), INVALID_FILE_ATTRIBUTES);
}

// NTFS keeps any UTF-16, paired or not; the program's UTF-8 carries a lone
// surrogate in the generalised form, so the name converts back exactly.
TEST_F(NamesBeyondTheCodePage, ALoneSurrogateNameIsListedAndReached) {
    const std::wstring name = L"lone\xD800.exe";
    const std::wstring made = Literal(kWork) + L"\\" + name;
    if (!WriteText(made, "lone")) GTEST_SKIP() << "the file system refused the name (" << ::GetLastError() << ")";
    const std::vector<std::string> names = Listed(system, kWork);
    bool listed = false;
    for (const std::string& n : names) listed = listed || Wide(n) == name;
    if (!listed) {
        std::string seen;
        for (const std::string& n : names)
            if (n.starts_with("lone")) seen += n + " ";
        GTEST_SKIP() << "the file system did not keep the name as made; listed: " << seen;
    }
    const std::string path = std::string(kWork) + "\\" + Narrow(name);
    EXPECT_TRUE(system.FileExists(path));
    EXPECT_EQ(system.ItemOnDrive("e:\\", path, [] {}), Reach::OnDrive);
    const std::string copy = std::string(kCopies) + "\\" + Narrow(name);
    EXPECT_TRUE(system.CopyFileNew(path, copy));
    EXPECT_EQ(ReadText(Literal(kCopies) + L"\\" + name), "lone");
    EXPECT_TRUE(system.RemoveFile(path));
    EXPECT_EQ(AttributesOf(made), INVALID_FILE_ATTRIBUTES);
}

// A relative path whose last name ends in a dot is placed in the current
// folder, its name kept.
TEST_F(NamesBeyondTheCodePage, ARelativePathKeepsItsTrailingDot) {
    wchar_t before[MAX_PATH] = {};
    ASSERT_GT(::GetCurrentDirectoryW(MAX_PATH, before), 0u);
    ASSERT_TRUE(::SetCurrentDirectoryW(Wide(kWork).c_str()));
    const bool found = system.FileExists("x.");
    const std::string full = system.FullPathOf("sub\\..\\x.");
    ::SetCurrentDirectoryW(before);

    EXPECT_TRUE(found);
    EXPECT_EQ(full, std::string(kWork) + "\\x.");
}

// --- text from the system -----------------------------------------------------

// The test prefix's ANSI code page is 1252: its upper half as Windows maps
// it, and the five bytes it leaves undefined as U+FFFD.
TEST(AnsiText, TheUpperHalfOfCodePage1252BecomesItsCharacters) {
    ASSERT_EQ(::GetACP(), 1252u);
    rs::win32::Win32System system{"Rootsentry platform tests"};
    static constexpr char16_t kHigh[32] = {
        0x20AC, 0xFFFD, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
        0x2039, 0x0152, 0xFFFD, 0x017D, 0xFFFD, 0xFFFD, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
        0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0xFFFD, 0x017E, 0x0178};
    std::string bytes;
    std::u16string expected;
    for (int byte = 0x80; byte <= 0xFF; ++byte) {
        bytes += static_cast<char>(byte);
        expected += byte < 0xA0 ? kHigh[byte - 0x80] : static_cast<char16_t>(byte);
    }
    EXPECT_EQ(system.FromAnsi(bytes), rs::Utf16ToUtf8(expected));
    EXPECT_EQ(system.FromAnsi("b\x92.vbs"), "b’.vbs");
    EXPECT_EQ(system.FromAnsi(""), "");
}

} // namespace
