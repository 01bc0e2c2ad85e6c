#include "shortcut/shell_link.h"
#include "shortcut/shortcut_scanner.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "fake_system.h"
#include "shell_link_builder.h"

namespace rs {
namespace {

using test::BuildShellLink;
using test::FakeSystem;
using test::LinkParts;
using test::Op;

const LinkParts kWorm{
    .localPath = "C:\\Windows\\System32\\cmd.exe",
    .idListPath = "C:\\Windows\\System32\\cmd.exe",
    .name = "Photos",
    .relativePath = "..\\Windows\\System32\\cmd.exe",
    .workingDir = "e:\\",
    .arguments = "/c start x.vbs&start explorer Photos&exit",
    .iconLocation = "%SystemRoot%\\system32\\SHELL32.dll",
};

TEST(ShellLinkReader, ReadsEveryStringInAnsiAndInUtf16) {
    for (const bool unicode : {false, true}) {
        SCOPED_TRACE(unicode ? "UTF-16" : "ANSI");
        LinkParts parts = kWorm;
        parts.unicode = unicode;
        const auto link = ParseShellLink(BuildShellLink(parts));
        ASSERT_TRUE(link.has_value());
        EXPECT_EQ(link->linkInfoPath, parts.localPath);
        EXPECT_EQ(link->idListPath, parts.idListPath);
        EXPECT_EQ(link->name, parts.name);
        EXPECT_EQ(link->relativePath, parts.relativePath);
        EXPECT_EQ(link->workingDir, parts.workingDir);
        EXPECT_EQ(link->arguments, parts.arguments);
        EXPECT_EQ(link->iconLocation, parts.iconLocation);
        EXPECT_EQ(TargetOf(*link), parts.localPath);
    }
}

TEST(ShellLinkReader, TheTargetFallsBackFromLinkInfoToTheEnvironmentBlockTheIdListAndTheRelativePath) {
    struct Case {
        LinkParts parts;
        std::string target;
    };
    const Case cases[] = {
        {{.idListPath = "C:\\WINDOWS\\SYSTEM32\\WSCRIPT.EXE", .expandable = "%windir%\\system32\\wscript.exe"},
         "%windir%\\system32\\wscript.exe"},
        {{.idListPath = "E:\\ \\X.EXE", .relativePath = ".\\ \\x.exe"}, "E:\\ \\X.EXE"},
        {{.relativePath = ".\\ \\x.exe"}, ".\\ \\x.exe"},
        {{.arguments = "no target at all"}, ""},
    };
    for (const Case& c : cases) {
        const auto link = ParseShellLink(BuildShellLink(c.parts));
        ASSERT_TRUE(link.has_value());
        EXPECT_EQ(TargetOf(*link), c.target);
    }
}

TEST(ShellLinkReader, Utf16CharactersBeyondTheCodePageReadAsQuestionMarks) {
    std::string bytes = BuildShellLink({.arguments = "ab", .unicode = true});
    // "ab" as UTF-16 is the last 4 bytes before the terminal block.
    const std::size_t at = bytes.size() - 4 - 4;
    bytes[at] = '\x3A';
    bytes[at + 1] = '\x04'; // U+043A
    bytes[at + 2] = '\xA0';
    bytes[at + 3] = '\x00'; // U+00A0, the no-break space
    const auto link = ParseShellLink(bytes);
    ASSERT_TRUE(link.has_value());
    EXPECT_EQ(link->arguments, "?\xA0");
}

// Offsets into the bytes of BuildShellLink(kWorm) without the ID list.
std::string Plain() {
    LinkParts parts = kWorm;
    parts.idListPath.clear();
    return BuildShellLink(parts);
}

TEST(ShellLinkReader, RefusesWhatIsMalformedAndSaysWhy) {
    const std::string good = BuildShellLink(kWorm);
    const std::string plain = Plain();
    const auto with = [](std::string bytes, std::size_t at, std::string patch) {
        bytes.replace(at, patch.size(), patch);
        return bytes;
    };
    const std::size_t idList = 0x4C;
    const std::size_t linkInfo = 0x4C;                  // in Plain(), right after the header
    const std::size_t infoSize = test::BuildShellLink({.localPath = "C:\\Windows\\System32\\cmd.exe"}).size() - 0x4C - 4;
    const std::size_t strings = linkInfo + infoSize;    // the first counted string in Plain()
    struct Case {
        const char* what;
        std::string bytes;
        LinkFault fault;
    };
    const Case cases[] = {
        {"empty", "", LinkFault::TooShort},
        {"a header cut short", good.substr(0, 75), LinkFault::TooShort},
        {"a wrong header size", with(good, 0, std::string("\x4D", 1)), LinkFault::NotAShortcut},
        {"a wrong class id", with(good, 4, "X"), LinkFault::NotAShortcut},
        {"an ID list larger than the file", with(good, idList, "\xFF\xFF"), LinkFault::BadIdList},
        {"an ID list that never ends", with(good, idList, std::string("\x14\x00", 2)), LinkFault::BadIdList},
        {"an ID item of size 1", with(good, idList + 2, std::string("\x01\x00", 2)), LinkFault::BadIdList},
        {"an ID item past the list", with(good, idList + 2, std::string("\xF0\x00", 2)), LinkFault::BadIdList},
        {"link info larger than the file", with(plain, linkInfo, "\xFF\xFF\xFF\x7F"), LinkFault::BadLinkInfo},
        {"link info smaller than its header", with(plain, linkInfo, std::string("\x10\0\0\0", 4)),
         LinkFault::BadLinkInfo},
        {"a base path offset outside the link info", with(plain, linkInfo + 16, "\xFF\xFF\0\0"),
         LinkFault::BadLinkInfo},
        {"a suffix offset outside the link info", with(plain, linkInfo + 24, "\xFF\xFF\0\0"),
         LinkFault::BadLinkInfo},
        {"a base path with no end inside the link info",
         with(plain, linkInfo + infoSize - 2, std::string("xx", 2)), LinkFault::BadLinkInfo},
        {"a string count of 65535", with(plain, strings, "\xFF\xFF"), LinkFault::BadStrings},
        {"strings cut off", plain.substr(0, strings + 3), LinkFault::BadStrings},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LinkFault fault = LinkFault::None;
        EXPECT_FALSE(ParseShellLink(c.bytes, &fault).has_value());
        EXPECT_EQ(fault, c.fault);
    }
}

TEST(ShellLinkReader, AUtf16StringWithAnOddNumberOfBytesLeftIsRefused) {
    LinkParts parts{.arguments = "abc", .unicode = true};
    std::string bytes = BuildShellLink(parts);
    bytes.resize(bytes.size() - 4 - 1); // no terminal block, and half a character
    LinkFault fault = LinkFault::None;
    EXPECT_FALSE(ParseShellLink(bytes, &fault).has_value());
    EXPECT_EQ(fault, LinkFault::BadStrings);
}

TEST(ShellLinkReader, EveryCutOfAGoodShortcutParsesOrIsRefusedWithoutReadingPastIt) {
    for (const bool unicode : {false, true}) {
        LinkParts parts = kWorm;
        parts.unicode = unicode;
        parts.expandable = "%windir%\\system32\\cmd.exe";
        const std::string good = BuildShellLink(parts);
        for (std::size_t length = 0; length <= good.size(); ++length) {
            // A copy of exactly that length: the sanitizers see any read past it.
            const std::vector<char> cut(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(length));
            const auto link = ParseShellLink(std::string_view(cut.data(), cut.size()));
            if (link) EXPECT_EQ(link->iconLocation, parts.iconLocation) << length;
        }
    }
}

TEST(ShellLinkReader, ExtraDataThatDoesNotFitEndsTheBlocksAndKeepsTheLink) {
    std::string bytes = BuildShellLink({.localPath = "e:\\x.exe", .expandable = "%cd%\\x.exe"});
    bytes.resize(bytes.size() - 4 - 100); // the environment block cut short
    const auto link = ParseShellLink(bytes);
    ASSERT_TRUE(link.has_value());
    EXPECT_EQ(link->expandableTarget, "");
    EXPECT_EQ(link->linkInfoPath, "e:\\x.exe");
}

class ShortcutFile : public ::testing::Test {
protected:
    ShortcutFile() { system.AddDrive('e', kDriveRemovable); }
    FakeSystem system;
};

TEST_F(ShortcutFile, ALargeShortcutIsReadOnlyAsFarAsTheReadLimit) {
    std::string bytes = BuildShellLink(kWorm);
    bytes.resize(50u << 20, 'p'); // padding after the terminal block
    system.AddFile("e:\\Big.lnk", bytes);
    const auto link = ReadShortcut(system, "e:\\Big.lnk");
    ASSERT_TRUE(link.has_value());
    EXPECT_EQ(link->arguments, kWorm.arguments);
    EXPECT_EQ(system.OpenHandleCount(), 0);
    EXPECT_LE(system.Calls(Op::ReadBytes), 2);
}

TEST_F(ShortcutFile, AFolderAHeldFileAndAFailedReadGiveNoLinkAndLeaveNoHandle) {
    system.AddFolder("e:\\Folder.lnk");
    system.AddFile("e:\\Held.lnk", BuildShellLink(kWorm));
    system.AddFile("e:\\Broken.lnk", BuildShellLink(kWorm));
    const Handle held = system.OpenExclusive("e:\\Held.lnk");
    LinkFault fault = LinkFault::None;
    EXPECT_FALSE(ReadShortcut(system, "e:\\Folder.lnk", &fault).has_value());
    EXPECT_EQ(fault, LinkFault::Unreadable);
    EXPECT_FALSE(ReadShortcut(system, "e:\\Held.lnk", &fault).has_value());
    EXPECT_EQ(fault, LinkFault::Unreadable);
    system.CloseFile(held);
    system.Fail(Op::ReadBytes, 1);
    EXPECT_FALSE(ReadShortcut(system, "e:\\Broken.lnk").has_value());
    EXPECT_EQ(system.OpenHandleCount(), 0);
    EXPECT_TRUE(ReadShortcut(system, "e:\\Broken.lnk").has_value());
}

std::string Fixture(const std::string& name) {
    std::ifstream in(std::string(RS_TEST_DATA) + "/" + name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Shortcuts the shell wrote under Wine, through IShellLinkA and
// IPersistFile (tests/platform/shortcut_platform_test.cpp makes them the
// same way).
TEST(ShellWrittenFixtures, ReadAsTheShellWroteThem) {
    struct Case {
        const char* file;
        const char* target;
        const char* arguments;
    };
    const Case cases[] = {
        {"worm-cmd.lnk", "C:\\windows\\system32\\cmd.exe",
         "/c start wscript /e:VBScript.Encode x.vbe&start explorer Photos&exit"},
        {"program-on-c.lnk", "C:\\windows\\notepad.exe", ""},
        {"document-on-stick.lnk", "e:\\platform\\shortcut\\Report.docx", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string bytes = Fixture(c.file);
        ASSERT_FALSE(bytes.empty());
        const auto link = ParseShellLink(bytes);
        ASSERT_TRUE(link.has_value());
        EXPECT_EQ(TargetOf(*link), c.target);
        EXPECT_EQ(link->arguments, c.arguments);
    }
}

// The same shortcuts on a stick: the worm's is found with its payload, the
// document's and the program's are left alone.
TEST(ShellWrittenFixtures, OnAStickOnlyTheWormsShortcutIsFound) {
    FakeSystem system;
    ProgramState state;
    system.AddDrive('e', kDriveRemovable);
    system.AddFile("e:\\x.vbe", "payload", kAttrHidden | kAttrSystem);
    system.AddFile("e:\\platform\\shortcut\\Report.docx", "doc", kAttrHidden);
    system.AddFile("e:\\Photos.lnk", Fixture("worm-cmd.lnk"));
    system.AddFile("e:\\Report.docx.lnk", Fixture("document-on-stick.lnk"));
    system.AddFile("e:\\Notepad.lnk", Fixture("program-on-c.lnk"));
    struct Lines : EventList {
        void Add(const std::string& line) override { lines.push_back(line); }
        std::vector<std::string> lines;
    } events;
    ScanShortcutWorms(system, state, {.onlySearch = true}, &events);
    EXPECT_EQ(events.lines,
              (std::vector<std::string>{"Shortcut Worm Found : e:\\Photos.lnk  - Starts : "
                                        "C:\\windows\\system32\\cmd.exe /c start wscript "
                                        "/e:VBScript.Encode x.vbe&start explorer Photos&exit",
                                        "Payload Found : e:\\x.vbe"}));
}

} // namespace
} // namespace rs
