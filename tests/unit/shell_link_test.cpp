/*
 * Tests the shell-link reader and the reading of shortcut files. ParseShellLink turns the bytes
 * BuildShellLink lays out into a link, and the tests compare its fields with the parts given.
 * TargetOf picks one target from those fields, and the optional LinkFault out-parameter says why
 * bytes were refused. ANSI strings go through the converter the caller passes, here the fake
 * machine's code page 1252, while UTF-16 strings are taken as they stand. ReadShortcut reads
 * through a FakeSystem, whose call counts and open handles show how much it read and that it
 * closed what it opened. The last tests read shortcuts the shell wrote, kept as fixture files.
 */
#include "shortcut/shell_link.h"
#include "shortcut/shortcut_scanner.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "core/sha256.h"
#include "fake_system.h"
#include "shell_link_builder.h"

namespace rs {
namespace {

using test::BuildShellLink;
using test::FakeSystem;
using test::LinkParts;
using test::Op;

// ANSI strings in code page 1252, as the fake machine converts them.
std::string Ansi1252(std::string_view bytes) {
    // A function-local static is built on the first call only, so one fake machine converts the
    // strings of every parse in this file.
    static FakeSystem system;
    return system.FromAnsi(bytes);
}

// A shortcut as a worm leaves it: cmd.exe is the target in both the link information and the ID
// list, and the arguments start a script and then open the folder Photos. The tests take it whole
// or change one part.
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
    // Both encodings of the counted strings are built from the same parts, so a field that differs
    // between them shows under the trace's name.
    for (const bool unicode : {false, true}) {
        SCOPED_TRACE(unicode ? "UTF-16" : "ANSI");
        LinkParts parts = kWorm;
        parts.unicode = unicode;
        const auto link = ParseShellLink(BuildShellLink(parts), Ansi1252);
        ASSERT_TRUE(link.has_value());
        EXPECT_EQ(link->linkInfoPath, parts.localPath);
        EXPECT_EQ(link->idListPath, parts.idListPath);
        EXPECT_EQ(link->name, parts.name);
        EXPECT_EQ(link->relativePath, parts.relativePath);
        EXPECT_EQ(link->workingDir, parts.workingDir);
        EXPECT_EQ(link->arguments, parts.arguments);
        EXPECT_EQ(link->iconLocation, parts.iconLocation);
        // With link information present, TargetOf takes its local path before any other field.
        EXPECT_EQ(TargetOf(*link), parts.localPath);
    }
}

TEST(ShellLinkReader, TheTargetFallsBackFromLinkInfoToTheEnvironmentBlockTheIdListAndTheRelativePath) {
    struct Case {
        LinkParts parts;
        std::string target;
    };
    // Each case leaves out the fields ahead of the one expected. An environment target beats the
    // ID list and is returned unexpanded, the ID list beats the relative path and keeps its own
    // case, and with none of them the target is empty.
    const Case cases[] = {
        {{.idListPath = "C:\\WINDOWS\\SYSTEM32\\WSCRIPT.EXE", .expandable = "%windir%\\system32\\wscript.exe"},
         "%windir%\\system32\\wscript.exe"},
        {{.idListPath = "E:\\ \\X.EXE", .relativePath = ".\\ \\x.exe"}, "E:\\ \\X.EXE"},
        {{.relativePath = ".\\ \\x.exe"}, ".\\ \\x.exe"},
        {{.arguments = "no target at all"}, ""},
    };
    for (const Case& c : cases) {
        const auto link = ParseShellLink(BuildShellLink(c.parts), Ansi1252);
        ASSERT_TRUE(link.has_value());
        EXPECT_EQ(TargetOf(*link), c.target);
    }
}

// Every UTF-16 string exactly: characters of no code page, one beyond the
// BMP, a combining mark, and unpaired surrogates (kept as themselves).
TEST(ShellLinkReader, ReadsUtf16StringsExactly) {
    // Each text is UTF-8 here. BuildShellLink writes it as UTF-16, and the reader must give back
    // the same UTF-8 bytes, with a lone surrogate written as its three-byte form rather than
    // refused or replaced.
    const std::string texts[] = {
        "\xE7\x97\x85\xE6\xAF\x92\xF0\x9F\x98\x80.exe", // 病毒😀.exe
        "b\xE2\x80\x99.vbs",                               // b’.vbs
        "\xD0\xBA\xC2\xA0" "e\xCC\x81",                   // к, U+00A0, e and U+0301
        "\xED\xA0\x80x\xED\xBF\xBF",                       // U+D800 x U+DFFF, each alone
        "\xF0\x9F\x98\x80\xED\xA0\xBD",                   // a pair, then a high surrogate at the end
    };
    for (const std::string& text : texts) {
        SCOPED_TRACE(testing::PrintToString(text));
        const auto link = ParseShellLink(
            BuildShellLink({.name = text, .arguments = "/c start " + text, .unicode = true}), Ansi1252);
        ASSERT_TRUE(link.has_value());
        EXPECT_EQ(link->name, text);
        EXPECT_EQ(link->arguments, "/c start " + text);
    }
    // A zero character ends a string, as the shell reads it.
    const auto link = ParseShellLink(
        BuildShellLink({.arguments = std::string("a\xE2\x80\x99\0b", 6), .unicode = true}), Ansi1252);
    // The length 6 keeps the zero and the b in the built string, so it is the reader, not the
    // literal, that drops them.
    ASSERT_TRUE(link.has_value());
    EXPECT_EQ(link->arguments, "a\xE2\x80\x99");
}

// ANSI strings in the code page the caller gives (the system's): every
// ANSI string of the format, asked only for those that are not ASCII.
TEST(ShellLinkReader, ReadsAnsiStringsInTheCodePageItIsGiven) {
    // Records every byte string the reader hands to the converter, so the test can count and check
    // what it asked for.
    std::vector<std::string> asked;
    // Converts as code page 1251 would for the one byte used here. 0xEA becomes the two UTF-8
    // bytes of к, and every other byte is copied as it is.
    const auto cyrillic = [&asked](std::string_view bytes) { // 1251: 0xEA is к
        asked.emplace_back(bytes);
        std::string out;
        for (const char c : bytes) out += c == '\xEA' ? std::string("\xD0\xBA") : std::string(1, c);
        return out;
    };
    // With noWideExpandable the environment block has no UTF-16 form, so its ANSI form has to go
    // through the converter too.
    const auto link = ParseShellLink(BuildShellLink({.localPath = "e:\\\xEA.exe",
                                                     .idListPath = "E:\\\xEA\\X.EXE",
                                                     .expandable = "%cd%\\\xEA.exe",
                                                     .name = "plain",
                                                     .arguments = "/c start \xEA.vbs",
                                                     .noWideExpandable = true}),
                                     cyrillic);
    ASSERT_TRUE(link.has_value());
    EXPECT_EQ(link->linkInfoPath, "e:\\\xD0\xBA.exe");
    EXPECT_EQ(link->idListPath, "E:\\\xD0\xBA\\X.EXE");
    EXPECT_EQ(link->expandableTarget, "%cd%\\\xD0\xBA.exe");
    EXPECT_EQ(link->arguments, "/c start \xD0\xBA.vbs");
    EXPECT_EQ(link->name, "plain");
    // No ASCII-only string may reach the converter: each recorded string must hold the one
    // non-ASCII byte.
    for (const std::string& bytes : asked) EXPECT_NE(bytes.find('\xEA'), std::string::npos) << bytes;
    // Four asks: the link-information path, the ID-list path, the environment target and the
    // arguments. The ASCII name "plain" is never asked.
    EXPECT_EQ(asked.size(), 4u);
}

// Windows writes the target of a path its code page cannot spell twice:
// in ANSI with "?" and in UTF-16. The UTF-16 forms stand for the target.
TEST(ShellLinkReader, TakesTheUtf16FormsOfTheTargetWhereTheShortcutHasThem) {
    const std::string exact = "e:\\\xE7\x97\x85\xE6\xAF\x92\xF0\x9F\x98\x80.exe"; // e:\病毒😀.exe
    // The ANSI forms spell the non-ASCII characters as "?", and the UTF-16 forms carry them
    // exactly. The reader must return the UTF-16 forms.
    const auto link = ParseShellLink(
        BuildShellLink({.localPath = "e:\\???.exe", .expandable = "%cd%\\???.exe", .wideLocalPath = exact,
                        .wideExpandable = "%cd%\\b\xE2\x80\x99.vbs"}),
        Ansi1252);
    ASSERT_TRUE(link.has_value());
    EXPECT_EQ(link->linkInfoPath, exact);
    EXPECT_EQ(TargetOf(*link), exact);
    EXPECT_EQ(link->expandableTarget, "%cd%\\b\xE2\x80\x99.vbs");

    // The UTF-16 base path past the link information is refused with it.
    std::string bytes = BuildShellLink({.localPath = "e:\\???.exe", .wideLocalPath = exact});
    // The link information starts right after the 0x4C-byte header. Byte 0x1C of it is set to
    // 0x7F, which moves the UTF-16 base path's offset past the link information. The whole link is
    // then refused, not read from its ANSI path.
    bytes[0x4C + 0x1C] = '\x7F';
    LinkFault fault = LinkFault::None;
    EXPECT_FALSE(ParseShellLink(bytes, Ansi1252, &fault).has_value());
    EXPECT_EQ(fault, LinkFault::BadLinkInfo);
}

// Offsets into the bytes of BuildShellLink(kWorm) without the ID list.
std::string Plain() {
    LinkParts parts = kWorm;
    // Without the ID list, the link information starts at 0x4C, so the offsets in the malformed
    // cases can be counted from there.
    parts.idListPath.clear();
    return BuildShellLink(parts);
}

TEST(ShellLinkReader, RefusesWhatIsMalformedAndSaysWhy) {
    const std::string good = BuildShellLink(kWorm);
    const std::string plain = Plain();
    // Returns a copy of the bytes with the patch written over them at the offset. The size stays
    // the same.
    const auto with = [](std::string bytes, std::size_t at, std::string patch) {
        bytes.replace(at, patch.size(), patch);
        return bytes;
    };
    // In the full worm link, the ID list starts right after the header with its two-byte size. Its
    // first item's size follows at idList + 2.
    const std::size_t idList = 0x4C;
    const std::size_t linkInfo = 0x4C;                  // in Plain(), right after the header
    // A link with only a local path is the header, the link information and the four-byte terminal
    // block. Taking 0x4C and 4 from its size leaves the size of the link information. kWorm has
    // the same local path, so Plain() has link information of this size.
    const std::size_t infoSize = test::BuildShellLink({.localPath = "C:\\Windows\\System32\\cmd.exe"}).size() - 0x4C - 4;
    const std::size_t strings = linkInfo + infoSize;    // the first counted string in Plain()
    struct Case {
        const char* what;
        std::string bytes;
        LinkFault fault;
    };
    // The cases run outwards from the header, and each breaks one structure and expects that
    // structure's fault. 75 bytes is one short of the 0x4C = 76-byte header, and the class id
    // starts at offset 4, after the four-byte size.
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
        // The fault starts as None, so a reader that refused without writing it would fail the
        // second check.
        EXPECT_FALSE(ParseShellLink(c.bytes, Ansi1252, &fault).has_value());
        EXPECT_EQ(fault, c.fault);
    }
}

TEST(ShellLinkReader, AUtf16StringWithAnOddNumberOfBytesLeftIsRefused) {
    // The arguments are the only counted string here, so a cut from the end falls inside them.
    LinkParts parts{.arguments = "abc", .unicode = true};
    std::string bytes = BuildShellLink(parts);
    bytes.resize(bytes.size() - 4 - 1); // no terminal block, and half a character
    LinkFault fault = LinkFault::None;
    EXPECT_FALSE(ParseShellLink(bytes, Ansi1252, &fault).has_value());
    EXPECT_EQ(fault, LinkFault::BadStrings);
}

// Every prefix length, from zero to the whole file, is tried in both encodings. A prefix may still
// parse, as cuts inside the extra-data blocks do in the next test. When it parses, the icon
// location must still be whole.
TEST(ShellLinkReader, EveryCutOfAGoodShortcutParsesOrIsRefusedWithoutReadingPastIt) {
    for (const bool unicode : {false, true}) {
        LinkParts parts = kWorm;
        parts.unicode = unicode;
        parts.expandable = "%windir%\\system32\\cmd.exe";
        const std::string good = BuildShellLink(parts);
        for (std::size_t length = 0; length <= good.size(); ++length) {
            // A copy of exactly that length: the sanitizers see any read past it.
            const std::vector<char> cut(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(length));
            // A string_view over the vector rather than a std::string, so no terminating zero
            // follows the bytes to hide a read past their end.
            const auto link = ParseShellLink(std::string_view(cut.data(), cut.size()), Ansi1252);
            if (link) {
                EXPECT_EQ(link->iconLocation, parts.iconLocation) << length;
            }
        }
    }
}

TEST(ShellLinkReader, ExtraDataThatDoesNotFitEndsTheBlocksAndKeepsTheLink) {
    std::string bytes = BuildShellLink({.localPath = "e:\\x.exe", .expandable = "%cd%\\x.exe"});
    // With 100 bytes cut besides the terminal block, the environment block claims more bytes than
    // remain. The reader stops there, keeps the fields it read before and leaves the environment
    // target empty.
    bytes.resize(bytes.size() - 4 - 100); // the environment block cut short
    const auto link = ParseShellLink(bytes, Ansi1252);
    ASSERT_TRUE(link.has_value());
    EXPECT_EQ(link->expandableTarget, "");
    EXPECT_EQ(link->linkInfoPath, "e:\\x.exe");
}

class ShortcutFile : public ::testing::Test {
protected:
    // Each test of this fixture gets a removable drive e: to put its shortcut files on.
    ShortcutFile() { system.AddDrive('e', kDriveRemovable); }
    FakeSystem system;
};

TEST_F(ShortcutFile, ALargeShortcutIsReadOnlyAsFarAsTheReadLimit) {
    std::string bytes = BuildShellLink(kWorm);
    // The parse below still succeeds, because the worm's structures all lie well inside the read
    // limit and only padding is left unread.
    bytes.resize(2 * kMaxShortcutRead, 'p'); // padding after the terminal block, twice the limit
    system.AddFile("e:\\Big.lnk", bytes);
    const auto link = ReadShortcut(system, "e:\\Big.lnk");
    ASSERT_TRUE(link.has_value());
    EXPECT_EQ(link->arguments, kWorm.arguments);
    // ReadShortcut closes what it opened on success as well as on failure.
    EXPECT_EQ(system.OpenHandleCount(), 0);
    EXPECT_LE(system.Calls(Op::ReadBytes), 2);
    // At most kMaxShortcutRead bytes are read in all, whatever the file's size.
    EXPECT_LE(system.bytesRead, static_cast<std::int64_t>(kMaxShortcutRead));
}

TEST_F(ShortcutFile, AFolderAHeldFileAndAFailedReadGiveNoLinkAndLeaveNoHandle) {
    system.AddFolder("e:\\Folder.lnk");
    system.AddFile("e:\\Held.lnk", BuildShellLink(kWorm));
    system.AddFile("e:\\Broken.lnk", BuildShellLink(kWorm));
    // A file held open exclusively can't be opened by the reader, which must report it as
    // Unreadable, just like the folder.
    const Handle held = system.OpenExclusive("e:\\Held.lnk");
    LinkFault fault = LinkFault::None;
    EXPECT_FALSE(ReadShortcut(system, "e:\\Folder.lnk", &fault).has_value());
    EXPECT_EQ(fault, LinkFault::Unreadable);
    EXPECT_FALSE(ReadShortcut(system, "e:\\Held.lnk", &fault).has_value());
    EXPECT_EQ(fault, LinkFault::Unreadable);
    system.CloseFile(held);
    // Only the next read fails. The second ReadShortcut of the same file succeeds, which shows the
    // refusal came from the read and not from the file.
    system.Fail(Op::ReadBytes, 1);
    EXPECT_FALSE(ReadShortcut(system, "e:\\Broken.lnk").has_value());
    EXPECT_EQ(system.OpenHandleCount(), 0);
    EXPECT_TRUE(ReadShortcut(system, "e:\\Broken.lnk").has_value());
}

std::string Fixture(const std::string& name) {
    std::ifstream in(std::string(RS_TEST_DATA) + "/" + name, std::ios::binary);
    // A file that failed to open reads as an empty string, and the test stops on that.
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
    // The targets keep the lowercase "windows" the shell wrote, so the comparison is exact.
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
        const auto link = ParseShellLink(bytes, Ansi1252);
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
    // The payload x.vbe is hidden and system, and the worm's arguments name it. The document is
    // only hidden, and its shortcut names it as the target.
    system.AddFile("e:\\x.vbe", "payload", kAttrHidden | kAttrSystem);
    system.AddFile("e:\\platform\\shortcut\\Report.docx", "doc", kAttrHidden);
    system.AddFile("e:\\Photos.lnk", Fixture("worm-cmd.lnk"));
    system.AddFile("e:\\Report.docx.lnk", Fixture("document-on-stick.lnk"));
    system.AddFile("e:\\Notepad.lnk", Fixture("program-on-c.lnk"));
    struct Lines : EventList {
        void Add(const std::string& line) override { lines.push_back(line); }
        std::vector<std::string> lines;
    } events;
    // onlySearch reports without changing anything. Only the worm's shortcut and then its payload
    // give lines, and the payload's line ends with the hash of its contents.
    ScanShortcutWorms(system, state, {.onlySearch = true}, &events);
    EXPECT_EQ(events.lines,
              (std::vector<std::string>{"Shortcut Worm Found : e:\\Photos.lnk  - Starts : "
                                        "C:\\windows\\system32\\cmd.exe /c start wscript "
                                        "/e:VBScript.Encode x.vbe&start explorer Photos&exit",
                                        "Payload Found : e:\\x.vbe  - Antivirus : No Answer  - SHA-256 : " +
                                            Sha256Hex("payload")}));
}

// A worm whose payload is b’.vbs: a UTF-16 shortcut names it exactly, an
// ANSI one by the code page's byte (0x92 in 1252); either way the payload
// is found by its name on the drive.
TEST(ShellLinkReader, AWormsPayloadOutsideAsciiIsFoundFromAUtf16AndAnAnsiShortcut) {
    struct Case {
        const char* what;
        std::string arguments;
        bool unicode;
    };
    const Case cases[] = {
        {"UTF-16", "/c start b\xE2\x80\x99.vbs&start explorer Photos&exit", true},
        {"ANSI", "/c start b\x92.vbs&start explorer Photos&exit", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FakeSystem system;
        ProgramState state;
        system.AddDrive('e', kDriveRemovable);
        // The hidden folder Photos is the item the shortcut stands for, by its name without .lnk.
        system.AddFolder("e:\\Photos", kAttrHidden | kAttrSystem);
        system.AddFile("e:\\b\xE2\x80\x99.vbs", "payload", kAttrHidden | kAttrSystem);
        // Both encodings must reach the same UTF-8 arguments, and through them the payload's name
        // on the drive.
        system.AddFile("e:\\Photos.lnk", BuildShellLink({.localPath = "C:\\Windows\\System32\\cmd.exe",
                                                         .arguments = c.arguments,
                                                         .unicode = c.unicode}));
        const auto link = ReadShortcut(system, "e:\\Photos.lnk");
        ASSERT_TRUE(link.has_value());
        EXPECT_EQ(link->arguments, "/c start b\xE2\x80\x99.vbs&start explorer Photos&exit");
        struct Lines : EventList {
            void Add(const std::string& line) override { lines.push_back(line); }
            std::vector<std::string> lines;
        } events;
        ScanShortcutWorms(system, state, {.onlySearch = true}, &events);
        // Exactly two lines: the shortcut found, then its payload.
        ASSERT_EQ(events.lines.size(), 2u);
        EXPECT_EQ(events.lines[1], "Payload Found : e:\\b\xE2\x80\x99.vbs  - Antivirus : No Answer  - SHA-256 : " +
                                       Sha256Hex("payload"));
    }
}

} // namespace
} // namespace rs

namespace rs {
namespace {

// What today's worms put in a shortcut: arguments of 64 KB, an environment
// block whose strings never end, a target of whitespace. Each field comes
// back whole or bounded, never read past its block.
TEST(ShellLinkReader, HugeArgumentsEndlessEnvironmentBlocksAndBlankTargetsStayInTheirBounds) {
    test::FakeSystem system;
    // The same code-page conversion as Ansi1252, over a local fake machine.
    const AnsiToUtf8 ansi = [&system](std::string_view bytes) { return system.FromAnsi(bytes); };
    // 65 000 spaces, the 14-character command and 500 letters make 65 514 bytes, all of which must
    // come back unchanged.
    const std::string arguments = std::string(65000, ' ') + "/c start x.vbs" + std::string(500, 'a');
    const auto huge = ParseShellLink(
        test::BuildShellLink({.localPath = "C:\\Windows\\System32\\cmd.exe", .arguments = arguments, .unicode = true}),
        ansi);
    ASSERT_TRUE(huge.has_value());
    EXPECT_EQ(huge->arguments, arguments);

    std::string endless = test::BuildShellLink({.expandable = "%ComSpec%", .unicode = true});
    // The four bytes are the environment block's signature as stored. After them come 260 bytes of
    // ANSI field and 520 of UTF-16 field.
    const std::size_t block = endless.find(std::string("\x01\x00\x00\xA0", 4));
    ASSERT_NE(block, std::string::npos);
    // Overwriting both fields leaves neither with a terminating zero, so each string runs to the
    // end of its field.
    for (std::size_t i = block + 4; i < block + 4 + 260; ++i) endless[i] = 'A';
    // These 520 bytes of 'B' read as 260 UTF-16 units of 0x4242, each three bytes in UTF-8. That
    // gives the 780 expected below.
    for (std::size_t i = block + 4 + 260; i < block + 4 + 780; ++i) endless[i] = 'B';
    const auto unending = ParseShellLink(std::string_view(endless), ansi);
    ASSERT_TRUE(unending.has_value());
    EXPECT_EQ(unending->expandableTarget.size(), 260u * 3); // 260 units of U+4242, no more

    // A local path of three spaces is kept as written, neither trimmed nor taken for an absent
    // one.
    const auto blank = ParseShellLink(test::BuildShellLink({.localPath = "   ", .relativePath = "\t"}), ansi);
    ASSERT_TRUE(blank.has_value());
    EXPECT_EQ(blank->linkInfoPath, "   ");
}

} // namespace
} // namespace rs
