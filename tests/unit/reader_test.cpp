#include "autorun/reader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <ostream>
#include <random>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "autorun_junk.h"
#include "core/utf.h"
#include "fake_system.h"
#include "scripted_pacer.h"

namespace rs {
namespace {

using test::FakeSystem;
using test::Op;

const Path kRoot = "e:\\";
const Path kAutorun = "e:\\Autorun.inf";

// The fake machine, with every path the reader tests for existence logged:
// the candidates in the order the reader reaches them, visited or not.
// Reads can be cut short, as a file system may hand a file out in pieces.
class ProbedSystem : public FakeSystem {
public:
    bool FileExists(const Path& path) override {
        probed.push_back(path);
        return FakeSystem::FileExists(path);
    }
    std::int64_t ReadBytes(Handle handle, char* buffer, std::int64_t size) override {
        return FakeSystem::ReadBytes(handle, buffer, readCap > 0 ? std::min(size, readCap) : size);
    }
    std::vector<Path> probed;
    std::int64_t readCap = 0; // 0: as many bytes as asked
};

class AutorunReader : public ::testing::Test {
protected:
    AutorunReader() { system.AddDrive('e', kDriveRemovable); }

    // Runs the reader with a visitor that only records.
    std::vector<Path> Visit() {
        std::vector<Path> visited;
        FindLinkedFiles(system, kRoot, kAutorun,
                        [&visited](const Path& candidate) { visited.push_back(candidate); });
        return visited;
    }

    ProbedSystem system;
};

// --- the lines and what they yield ---------------------------------------------

struct LineCase {
    const char* label;
    std::string contents;            // the whole Autorun.inf
    std::vector<Path> files;         // files present on e: besides it
    std::vector<Path> folders;       // folders present on e:
    std::vector<Path> candidates;    // in the order the reader reaches them
    std::vector<Path> visited;
};

// Cases print as their label, so test names carry no byte dump.
void PrintTo(const LineCase& c, std::ostream* out) { *out << c.label; }

const std::vector<LineCase> kLineCases = {
    {"EmptyFile", "", {"e:\\virus.exe"}, {}, {}, {}},
    {"SectionHeader", "[autorun]\r\n", {}, {}, {}, {}},
    {"OpenKeyWithFolderPart", "[autorun]\r\nOPEN=Sys\\Run.EXE\r\n", {"e:\\sys\\run.exe"}, {},
     {"e:\\sys\\run.exe"}, {"e:\\sys\\run.exe"}},
    {"SpacesAroundTheEqualsSign", "shellexecute = x.js\r\n", {"e:\\x.js"}, {}, {"e:\\x.js"},
     {"e:\\x.js"}},
    {"TwoExtensionsOnOneLineInTableOrder", "open=run.bat /c start virus.exe\r\n",
     {"e:\\run.bat"}, {},
     {"e:\\run.bat /c start virus.exe", "e:\\run.bat"}, {"e:\\run.bat"}},
    {"IconKeyWithIndex", "icon=virus.exe,0\r\n", {"e:\\virus.exe"}, {}, {"e:\\virus.exe"},
     {"e:\\virus.exe"}},
    {"NoEqualsSign", "shell\\virus.exe\\command\r\n", {"e:\\virus.exe"}, {}, {}, {}},
    {"LastOccurrenceInsideALongerExtension", "open=x.jsp\r\n", {"e:\\x.js"}, {}, {"e:\\x.js"},
     {"e:\\x.js"}},
    {"UpperCaseIsLowered", "OPEN=VIRUS.EXE\r\n", {"e:\\virus.exe"}, {}, {"e:\\virus.exe"},
     {"e:\\virus.exe"}},
    // 0xC4 is Ä in code page 1252; the name is converted, then lowered.
    {"OnlyAsciiLettersAreLowered", "open=\xC4X.exe\r\n", {}, {}, {"e:\\\xC3\x84x.exe"}, {}},
    {"AnsiNameInTheCodePage", "open=b\x92.vbs\r\n", {"e:\\b\xE2\x80\x99.vbs"}, {},
     {"e:\\b\xE2\x80\x99.vbs"}, {"e:\\b\xE2\x80\x99.vbs"}},
    {"Utf8WithoutMarkIsAnsi", "open=\xC3\xA9.exe\r\n", {}, {}, {"e:\\\xC3\x83\xC2\xA9.exe"}, {}},
    {"QuotedNameIsTakenWithoutItsQuotes", "open=\"virus.exe\"\r\n", {"e:\\virus.exe"}, {},
     {"e:\\virus.exe"}, {"e:\\virus.exe"}},
    {"BlanksAndTabsAfterTheEqualsSignAreDropped", "open= \t \tvirus.exe \t\r\n", {"e:\\virus.exe"},
     {}, {"e:\\virus.exe"}, {"e:\\virus.exe"}},
    {"QuotedProgramWithSpacesAndArguments", "open = \t\"my prog.exe\" /arg\r\n",
     {"e:\\my prog.exe"}, {}, {"e:\\my prog.exe"}, {"e:\\my prog.exe"}},
    {"OnlyTheOpeningQuoteIsDropped", "open=\"run.bat\" /c start virus.exe\r\n", {"e:\\run.bat"},
     {}, {"e:\\run.bat\" /c start virus.exe", "e:\\run.bat"}, {"e:\\run.bat"}},
    {"BlanksInsideTheQuotesStay", "open=\" virus.exe\"\r\n", {"e:\\virus.exe"}, {},
     {"e:\\ virus.exe"}, {}},
    {"ValueInSingleQuotes", "open= 'virus.exe' \t\r\n", {"e:\\virus.exe"}, {}, {"e:\\virus.exe"},
     {"e:\\virus.exe"}},
    {"SingleQuoteNotClosingTheValueStays", "open='virus.exe /x\r\nicon='a.exe'b\r\n", {}, {},
     {"e:\\'virus.exe", "e:\\'a.exe"}, {}},
    {"EqualsSignOnlyAfterTheExtension", "virus.exe =x\r\n", {"e:\\virus.exe"}, {}, {}, {}},
    {"FirstEqualsSignStartsTheName", "a=b=c.exe\r\n", {"e:\\b=c.exe"}, {}, {"e:\\b=c.exe"},
     {"e:\\b=c.exe"}},
    {"NameRunsToTheLastOccurrence", "open=a.exe b.exe\r\n", {"e:\\a.exe"}, {},
     {"e:\\a.exe b.exe"}, {}},
    {"KeyAndSectionDoNotMatter", "[strings]\r\nfoo=a.scr\r\n", {"e:\\a.scr"}, {},
     {"e:\\a.scr"}, {"e:\\a.scr"}},
    {"LinesInFileOrder", "open=b.exe\r\nicon=a.exe\r\n", {"e:\\a.exe", "e:\\b.exe"}, {},
     {"e:\\b.exe", "e:\\a.exe"}, {"e:\\b.exe", "e:\\a.exe"}},
    {"BareLineFeeds", "[autorun]\nopen=a.cmd\n", {"e:\\a.cmd"}, {}, {"e:\\a.cmd"},
     {"e:\\a.cmd"}},
    {"LastLineWithoutBreak", "[autorun]\r\nopen=a.vbs", {"e:\\a.vbs"}, {}, {"e:\\a.vbs"},
     {"e:\\a.vbs"}},
    {"ZeroByteEndsTheLine", std::string("open=a\0.exe\r\nopen=b.exe\0=c.bat\r\n", 32),
     {"e:\\b.exe", "e:\\c.bat"}, {}, {"e:\\b.exe"}, {"e:\\b.exe"}},
    {"MissingCandidateIsSkipped", "open=gone.exe\r\n", {}, {}, {"e:\\gone.exe"}, {}},
    {"FolderAtTheCandidateIsSkipped", "open=dir.exe\r\n", {}, {"e:\\dir.exe"},
     {"e:\\dir.exe"}, {}},
    // One candidate per extension, each cut from the line as read.
    {"AllFifteenExtensions",
     "a=x.wsh.wsf.vbs.vbe.lnk.scr.reg.pif.msi.js.jar.bat.com.cmd.exe\r\n", {}, {},
     {"e:\\x.wsh.wsf.vbs.vbe.lnk.scr.reg.pif.msi.js.jar.bat.com.cmd.exe",
      "e:\\x.wsh.wsf.vbs.vbe.lnk.scr.reg.pif.msi.js.jar.bat.com.cmd",
      "e:\\x.wsh.wsf.vbs.vbe.lnk.scr.reg.pif.msi.js.jar.bat.com",
      "e:\\x.wsh.wsf.vbs.vbe.lnk.scr.reg.pif.msi.js.jar.bat",
      "e:\\x.wsh.wsf.vbs.vbe.lnk.scr.reg.pif.msi.js.jar",
      "e:\\x.wsh.wsf.vbs.vbe.lnk.scr.reg.pif.msi.js",
      "e:\\x.wsh.wsf.vbs.vbe.lnk.scr.reg.pif.msi",
      "e:\\x.wsh.wsf.vbs.vbe.lnk.scr.reg.pif",
      "e:\\x.wsh.wsf.vbs.vbe.lnk.scr.reg",
      "e:\\x.wsh.wsf.vbs.vbe.lnk.scr",
      "e:\\x.wsh.wsf.vbs.vbe.lnk",
      "e:\\x.wsh.wsf.vbs.vbe",
      "e:\\x.wsh.wsf.vbs",
      "e:\\x.wsh.wsf",
      "e:\\x.wsh"},
     {}},
};

class AutorunReaderLine : public AutorunReader,
                          public ::testing::WithParamInterface<LineCase> {};

TEST_P(AutorunReaderLine, YieldsTheCandidatesOfTheLineAndVisitsThoseThatExist) {
    const LineCase& c = GetParam();
    system.AddFile(kAutorun, c.contents);
    for (const Path& file : c.files) system.AddFile(file, "program");
    for (const Path& folder : c.folders) system.AddFolder(folder);

    const std::vector<Path> visited = Visit();

    EXPECT_EQ(system.probed, c.candidates);
    EXPECT_EQ(visited, c.visited);
    EXPECT_EQ(system.OpenHandleCount(), 0);
}

INSTANTIATE_TEST_SUITE_P(Cases, AutorunReaderLine, ::testing::ValuesIn(kLineCases),
                         [](const auto& info) { return std::string(info.param.label); });

// --- visits and their effects ----------------------------------------------------

TEST_F(AutorunReader, VisitsAProgramNamedTwiceTwiceWhenTheFirstVisitLeavesItInPlace) {
    system.AddFile(kAutorun, "[autorun]\r\nopen=Virus.exe\r\nicon=virus.exe,0\r\n");
    system.AddFile("e:\\virus.exe", "program");

    EXPECT_EQ(Visit(), (std::vector<Path>{"e:\\virus.exe", "e:\\virus.exe"}));
}

TEST_F(AutorunReader, VisitsAProgramNamedTwiceOnceWhenTheFirstVisitDeletesIt) {
    system.AddFile(kAutorun, "[autorun]\r\nopen=Virus.exe\r\nicon=virus.exe,0\r\n");
    system.AddFile("e:\\virus.exe", "program");
    std::vector<Path> visited;

    FindLinkedFiles(system, kRoot, kAutorun, [&](const Path& candidate) {
        visited.push_back(candidate);
        system.RemoveFile(candidate);
    });

    EXPECT_EQ(visited, std::vector<Path>{"e:\\virus.exe"});
    EXPECT_EQ(system.probed, (std::vector<Path>{"e:\\virus.exe", "e:\\virus.exe"}));
}

// --- the forms of the file -------------------------------------------------------

// The literal model of the reader (below).
std::vector<Path> LiteralCandidates(const std::string& file);

// `text` (UTF-8, a lone surrogate in its generalised form) as UTF-16 bytes
// with the byte-order mark of that order.
std::string Utf16(std::string_view text, bool bigEndian) {
    std::string bytes = bigEndian ? "\xFE\xFF" : "\xFF\xFE";
    for (const char16_t unit : Utf8ToUtf16(text)) {
        const char low = static_cast<char>(unit & 0xFF), high = static_cast<char>(unit >> 8);
        bytes += bigEndian ? high : low;
        bytes += bigEndian ? low : high;
    }
    return bytes;
}
std::string Utf16Le(std::string_view text) { return Utf16(text, false); }
std::string Utf16Be(std::string_view text) { return Utf16(text, true); }
std::string Utf8WithMark(std::string_view text) { return "\xEF\xBB\xBF" + std::string(text); }

const std::string kCjk = "\xE7\x97\x85\xE6\xAF\x92\xF0\x9F\x98\x80"; // 病毒😀
const std::string kWorm = "[autorun]\r\nopen=" + kCjk + ".exe\r\nicon = \t\"x.EXE\",0\r\n";

struct FormCase {
    const char* label;
    std::string contents;
    std::vector<Path> files;
    std::vector<Path> candidates;
};

void PrintTo(const FormCase& c, std::ostream* out) { *out << c.label; }

const std::vector<FormCase> kFormCases = {
    {"Utf16LittleEndian", Utf16Le(kWorm), {"e:\\" + kCjk + ".exe", "e:\\x.exe"},
     {"e:\\" + kCjk + ".exe", "e:\\x.exe"}},
    {"Utf16BigEndian", Utf16Be(kWorm), {"e:\\" + kCjk + ".exe", "e:\\x.exe"},
     {"e:\\" + kCjk + ".exe", "e:\\x.exe"}},
    {"Utf8WithMark", Utf8WithMark(kWorm), {"e:\\" + kCjk + ".exe", "e:\\x.exe"},
     {"e:\\" + kCjk + ".exe", "e:\\x.exe"}},
    {"Utf16OfTheCurlyApostrophe", Utf16Le("open=b\xE2\x80\x99.vbs"), {"e:\\b\xE2\x80\x99.vbs"},
     {"e:\\b\xE2\x80\x99.vbs"}},
    {"AnsiOfTheCurlyApostrophe", "open=b\x92.vbs", {"e:\\b\xE2\x80\x99.vbs"}, {"e:\\b\xE2\x80\x99.vbs"}},
    // The mark alone, or cut short: no text, or ANSI text.
    {"Utf16LittleEndianMarkAlone", "\xFF\xFE", {}, {}},
    {"Utf16BigEndianMarkAlone", "\xFE\xFF", {}, {}},
    {"Utf8MarkAlone", "\xEF\xBB\xBF", {}, {}},
    {"Utf8MarkCutShortIsAnsi", "\xEF\xBB", {}, {}},
    {"Utf16MarkThenHalfAUnit", "\xFF\xFE=", {}, {}},
    // An odd last byte is U+FFFD at the end of the text; the lines stand.
    {"Utf16OddByteCount", Utf16Le("open=x.exe\r\nicon=a.bat") + "a", {"e:\\x.exe", "e:\\a.bat"},
     {"e:\\x.exe", "e:\\a.bat"}},
    {"Utf16OddByteCountAfterABreak", Utf16Le("open=x.exe\r\n") + "\n", {"e:\\x.exe"}, {"e:\\x.exe"}},
    // Unpaired surrogates, kept as themselves: a name NTFS can hold.
    {"Utf16UnpairedSurrogates",
     Utf16Le("open=a\xED\xA0\x80.exe\nopen=\xED\xBF\xBF.js\nopen=z.js\xED\xA0\xBD"),
     {"e:\\a\xED\xA0\x80.exe"},
     {"e:\\a\xED\xA0\x80.exe", "e:\\\xED\xBF\xBF.js", "e:\\z.js"}},
    // A surrogate pair is one character, whichever its order.
    {"Utf16BigEndianPair", Utf16Be("open=\xF0\x9F\x98\x80.exe"), {}, {"e:\\\xF0\x9F\x98\x80.exe"}},
    // A zero character ends the line, as a zero byte does.
    {"Utf16ZeroCharacterEndsTheLine", Utf16Le(std::string("open=a\0.exe\r\nopen=b.exe\0=c.bat", 29)), {},
     {"e:\\b.exe"}},
    // Bytes that are not UTF-8 in a UTF-8 file: U+FFFD each.
    {"Utf8WithMarkAndStrayBytes", Utf8WithMark("open=\xFF\xC3.exe"), {}, {"e:\\\xEF\xBF\xBD\xEF\xBF\xBD.exe"}},
    // Only the mark at the start counts.
    {"MarkNotAtTheStartIsText", "open=a.exe\r\n\xFF\xFEopen=b.exe", {}, {"e:\\a.exe", "e:\\b.exe"}},
    // Upper case beyond ASCII is not lowered, in any form.
    {"Utf16UpperCaseBeyondAscii", Utf16Le("OPEN=\xC3\x84X.EXE"), {}, {"e:\\\xC3\x84x.exe"}},
};

class AutorunReaderForm : public AutorunReader, public ::testing::WithParamInterface<FormCase> {};

// Each form read whole and in reads of 1, 2, 3 and 4093 bytes, which split
// the mark, a UTF-16 unit and a surrogate pair anywhere: the same
// candidates, and what the literal model of the form finds.
TEST_P(AutorunReaderForm, IsReadAsWindowsReadsIt) {
    const FormCase& c = GetParam();
    system.AddFile(kAutorun, c.contents);
    for (const Path& file : c.files) system.AddFile(file, "program");
    for (const std::int64_t cap : {0, 1, 2, 3, 4093}) {
        SCOPED_TRACE(cap);
        system.probed.clear();
        system.readCap = cap;
        std::vector<Path> visited = Visit();
        EXPECT_EQ(system.probed, c.candidates);
        EXPECT_EQ(system.probed, LiteralCandidates(c.contents));
        std::vector<Path> existing;
        for (const Path& p : c.candidates)
            if (std::find(c.files.begin(), c.files.end(), p) != c.files.end()) existing.push_back(p);
        EXPECT_EQ(visited, existing);
        EXPECT_EQ(system.OpenHandleCount(), 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Forms, AutorunReaderForm, ::testing::ValuesIn(kFormCases),
                         [](const auto& info) { return std::string(info.param.label); });

// The 999-byte rule on the decoded text: a line holds 999 bytes of UTF-8,
// whatever the form. 病 is three bytes of UTF-8 (two of UTF-16).
TEST_F(AutorunReader, CountsTheLineLimitInBytesOfTheDecodedText) {
    const std::string cjk = "\xE7\x97\x85";
    std::string fits, cut;
    for (int i = 0; i < 331; ++i) fits += cjk; // 993 bytes
    cut = fits + cjk;                          // 996 bytes
    system.AddFile("e:\\a.exe", "program");
    for (const auto& encode : {Utf16Le, Utf16Be, Utf8WithMark}) {
        // 993 + "=a.exe" is 999 bytes: read whole.
        system.AddFile(kAutorun, encode(fits + "=a.exe\r\n"));
        EXPECT_EQ(Visit(), std::vector<Path>{"e:\\a.exe"});
        // 996 + "=a.exe" is 1002: the piece ends after "=a.", the next has no "=".
        system.AddFile(kAutorun, encode(cut + "=a.exe\r\n"));
        EXPECT_TRUE(Visit().empty());
        // A piece cut inside a character: the next piece is a line of its own.
        system.AddFile(kAutorun, encode("x" + cut + cjk + "=a.exe\r\n"));
        EXPECT_EQ(Visit(), std::vector<Path>{"e:\\a.exe"});
    }
}

// A piece that ends inside a character ends in no quote: the closing
// single quote before the cut halves does not close the value.
TEST_F(AutorunReader, TakesAPieceCutInsideACharacterAsEndingInThatCharacter) {
    const std::string cjk = "\xE7\x97\x85";
    system.AddFile("e:\\a.exe", "program");
    system.AddFile("e:\\'a.exe", "program");
    for (const bool bigEndian : {false, true}) {
        // 985 + 12 bytes, then the first two bytes of the character.
        system.AddFile(kAutorun, Utf16(std::string(985, 'x') + "open='a.exe'" + cjk + "\r\n", bigEndian));
        EXPECT_EQ(Visit(), std::vector<Path>{"e:\\'a.exe"});
        // The character wholly in the next piece: this one ends in the quote
        // and a blank.
        system.AddFile(kAutorun, Utf16(std::string(986, 'x') + "open='a.exe' " + cjk + "\r\n", bigEndian));
        EXPECT_EQ(Visit(), std::vector<Path>{"e:\\a.exe"});
    }
}

// A surrogate pair is one character of four bytes even where a read ends
// between its two units in a line too long to wait for: here the pair
// straddles the end of a piece, and the key after it ends on the last byte
// of the next piece only when the pair counts four bytes.
TEST_F(AutorunReader, CountsASurrogatePairSplitBetweenReadsAsOneCharacter) {
    // The first read gives 32 767 units after the mark, the second 32 768:
    // the pair's first unit is the last of the second read. 398 two-byte
    // characters put the pair at byte 997 of its piece.
    std::string text;
    for (int i = 0; i < 398; ++i) text += "\xC3\x84";
    text += std::string(65534 - 398, 'x') + "\xF0\x9F\x98\x80" + std::string(991, 'x') + "=a.exe\r\n";
    system.AddFile("e:\\a.exe", "program");
    for (const bool bigEndian : {false, true}) {
        const std::string file = Utf16(text, bigEndian);
        ASSERT_EQ(file.substr(2 + 2 * 65534, 2), bigEndian ? "\xD8\x3D" : "\x3D\xD8");
        system.AddFile(kAutorun, file);
        EXPECT_EQ(Visit(), std::vector<Path>{"e:\\a.exe"});
        EXPECT_EQ(LiteralCandidates(file), std::vector<Path>{"e:\\a.exe"});
    }
}

// UTF-16 files of every kind of character against the literal model, read
// whole and in short reads of odd and even sizes, across the read buffer.
TEST_F(AutorunReader, FindsWhatTheLiteralSearchFindsInGeneratedUtf16Files) {
    const std::vector<std::string> pieces = {
        "open=", "icon = ", "=", " ", "\t", "virus.exe", ".EXE", ".js", ".Bat", "\r\n", "\n", "\r",
        std::string(1, '\0'), "\"", "'", ".", kCjk, "\xE2\x80\x99", "\xC3\x84", "\xED\xA0\x80",
        "\xED\xB0\x80", "\xF0\x9F\x98\x80", std::string(330, 'x'), std::string(20000, ';'),
    };
    std::mt19937 random(1016);
    for (int round = 0; round < 120; ++round) {
        std::string text;
        const std::size_t target = round % 10 == 0 ? 40000 + random() % 70000 : random() % 4000;
        while (text.size() < target) text += pieces[random() % pieces.size()];
        std::string file = round % 2 ? Utf16Be(text) : Utf16Le(text);
        if (round % 3 == 0) file += "\x41"; // an odd byte count
        const std::vector<Path> literal = LiteralCandidates(file);
        system.AddFile(kAutorun, file);
        const std::int64_t caps[] = {0, static_cast<std::int64_t>(1 + random() % 7),
                                     static_cast<std::int64_t>(1 + random() % 70001)};
        for (const std::int64_t cap : caps) {
            system.probed.clear();
            system.readCap = cap;
            Visit();
            ASSERT_EQ(system.probed, literal) << "round " << round << ", reads of " << cap;
        }
    }
    EXPECT_EQ(system.OpenHandleCount(), 0);
}

// --- line length ----------------------------------------------------------------

TEST_F(AutorunReader, ReadsALineOfExactly999BytesWhole) {
    const std::string tail = "=virus.exe";
    const std::string line = std::string(999 - tail.size(), 'x') + tail;
    ASSERT_EQ(line.size(), 999u);
    system.AddFile("e:\\virus.exe", "program");
    for (const std::string breakBytes : {"\r\n", "\n"}) {
        SCOPED_TRACE(breakBytes.size());
        system.AddFile(kAutorun, line + breakBytes + "icon=a.bat\r\n");
        system.AddFile("e:\\a.bat", "program");

        EXPECT_EQ(Visit(), (std::vector<Path>{"e:\\virus.exe", "e:\\a.bat"}));
    }
}

TEST_F(AutorunReader, TakesALongerLineInPiecesOf999Bytes) {
    system.AddFile("e:\\virus.exe", "program");
    system.AddFile("e:\\a.bat", "program");
    // The second piece begins at byte 1000 of the line and is a line of its own.
    system.AddFile(kAutorun, std::string(999, 'x') + "=virus.exe\r\nicon=a.bat\r\n");

    EXPECT_EQ(Visit(), (std::vector<Path>{"e:\\virus.exe", "e:\\a.bat"}));

    // Cut between the "=" and the name: neither piece yields anything.
    system.AddFile(kAutorun, std::string(998, 'x') + "=virus.exe\r\nicon=a.bat\r\n");

    EXPECT_EQ(Visit(), std::vector<Path>{"e:\\a.bat"});

    // The fourth piece of a line begins at byte 2997.
    system.AddFile(kAutorun, std::string(3 * 999, 'x') + "=virus.exe\r\n");

    EXPECT_EQ(Visit(), std::vector<Path>{"e:\\virus.exe"});
    EXPECT_EQ(system.OpenHandleCount(), 0);
}

TEST_F(AutorunReader, ComesToAnEndOnAHugeLineWithoutBreakAndClosesTheFile) {
    system.AddFile("e:\\virus.exe", "program");
    system.AddFile(kAutorun, "open=virus.exe\r\n" + std::string(3 * 1024 * 1024, 'x'));

    EXPECT_EQ(Visit(), std::vector<Path>{"e:\\virus.exe"});
    EXPECT_EQ(system.OpenHandleCount(), 0);
}

// A line that straddles the reader's read buffer, its CR LF split or not,
// is the same line as anywhere else.
TEST_F(AutorunReader, ReadsLinesThatCrossTheReadBufferWhole) {
    system.AddFile("e:\\virus.exe", "program");
    const std::string line = "open=virus.exe\r\n";
    for (std::size_t start = 65536 - line.size(); start <= 65536 + 1; ++start) {
        SCOPED_TRACE(start);
        // Padding of short lines with no "=", so that the real line starts at `start`.
        std::string padding;
        while (padding.size() + 101 <= start) padding += std::string(98, ';') + "\r\n";
        padding += std::string(start - padding.size() - 1, ';') + "\n";
        ASSERT_EQ(padding.size(), start);
        system.AddFile(kAutorun, padding + line + "[end]\r\n");
        system.probed.clear();

        EXPECT_EQ(Visit(), std::vector<Path>{"e:\\virus.exe"});
        EXPECT_EQ(system.probed, std::vector<Path>{"e:\\virus.exe"});
    }
}

// The reader against the search of a line taken literally on the reversed
// line, with the lines cut as a text-mode line reader with a 1000-byte
// buffer cuts them, on generated files that mix names, extensions, breaks,
// zero bytes and long runs across the read buffer. The file is first taken
// as text by its byte-order mark: UTF-16 of either order decoded whole
// (an odd last byte as U+FFFD), UTF-8 without its mark, else ANSI, whose
// names are converted from code page 1252. The name is what follows the
// first "=", less blanks and tabs and an opening double quote (or a single
// one that the line's last non-blank byte closes).
std::string DecodedText(const std::string& file, bool& ansi) {
    ansi = false;
    const bool little = file.starts_with("\xFF\xFE");
    if (little || file.starts_with("\xFE\xFF")) {
        std::u16string units;
        for (std::size_t i = 2; i + 1 < file.size(); i += 2) {
            const auto a = static_cast<unsigned char>(file[i]), b = static_cast<unsigned char>(file[i + 1]);
            units.push_back(static_cast<char16_t>(little ? (b << 8 | a) : (a << 8 | b)));
        }
        return Utf16ToUtf8(units) + (file.size() % 2 ? "\xEF\xBF\xBD" : "");
    }
    if (file.starts_with("\xEF\xBB\xBF")) return file.substr(3);
    ansi = true;
    return file;
}

std::vector<Path> LiteralCandidates(const std::string& file) {
    static FakeSystem cp1252;
    bool ansi = false;
    const std::string decoded = DecodedText(file, ansi);
    std::string text; // CR LF read as LF
    for (std::size_t i = 0; i < decoded.size(); ++i) {
        if (decoded[i] == '\r' && i + 1 < decoded.size() && decoded[i + 1] == '\n') continue;
        text.push_back(decoded[i]);
    }
    std::vector<std::string> lines(1);
    for (const char c : text) {
        if (c == '\n') {
            lines.emplace_back();
            continue;
        }
        if (lines.back().size() == 999) lines.emplace_back();
        lines.back().push_back(c);
    }
    const auto lower = [](std::string t) {
        for (char& c : t) c = (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
        return t;
    };
    std::vector<Path> candidates;
    for (std::string line : lines) {
        line = line.substr(0, line.find('\0'));
        const std::string lowered = lower(line);
        const std::string reversed(lowered.rbegin(), lowered.rend());
        for (const std::string_view entry : ReversedExtensions) {
            const std::size_t at = reversed.find(entry);
            if (at == std::string::npos) continue;
            const std::size_t length = reversed.size() - at; // of the forward part
            const std::size_t equals = line.substr(0, length).find('=');
            if (equals == std::string::npos) continue;
            std::size_t start = equals + 1;
            while (line[start] == ' ' || line[start] == '\t') ++start;
            if (line[start] == '"') {
                ++start;
            } else if (line[start] == '\'') {
                const std::size_t last = line.find_last_not_of(" \t\r");
                if (last > start && line[last] == '\'') ++start;
            }
            const std::string name = line.substr(start, length - start);
            const std::string converted =
                ansi ? cp1252.FromAnsi(name) : (IsUtf8(name) ? name : Utf16ToUtf8(Utf8ToUtf16(name)));
            candidates.push_back(kRoot + lower(converted));
        }
    }
    return candidates;
}

TEST_F(AutorunReader, FindsWhatTheLiteralReversedSearchFindsOnGeneratedFiles) {
    const std::vector<std::string> pieces = {
        "open=", "icon = ", "=", " ", "\t", "virus.exe", ".EXE", ".js", ".jsp", ".Bat",
        "Run.Cmd", "\r\n", "\n", "\r", std::string(1, '\0'), "x", "\"", "'", "\x92", "\xC4X", ".",
        "[autorun]",
        std::string(997, 'x'), std::string(999, 'x'), std::string(1500, 'y'),
        std::string(20000, ';'),
    };
    std::mt19937 random(2024);
    for (int round = 0; round < 300; ++round) {
        std::string file;
        const std::size_t target = round % 10 == 0 ? 70000 + random() % 70000 : random() % 4000;
        while (file.size() < target) file += pieces[random() % pieces.size()];
        system.AddFile(kAutorun, file);
        system.probed.clear();

        Visit();

        ASSERT_EQ(system.probed, LiteralCandidates(file)) << "round " << round;
    }
    EXPECT_EQ(system.OpenHandleCount(), 0);
}

// --- generated files against the literal search -----------------------------------

// Whole reads and short ones, against the literal reversed-line search.
class GeneratedAutorun : public AutorunReader {
protected:
    std::vector<Path> Probed(const std::string& file, std::int64_t readCap = 0) {
        system.AddFile(kAutorun, file);
        system.probed.clear();
        system.readCap = readCap;
        FindLinkedFiles(system, kRoot, kAutorun, [](const Path&) {});
        system.readCap = 0;
        EXPECT_EQ(system.OpenHandleCount(), 0);
        return system.probed;
    }
};

TEST_F(GeneratedAutorun, FindsWhatTheLiteralReversedSearchFindsOnGeneratedFiles) {
    const std::vector<std::string> pieces = {
        "open=", "icon = ", "=", " ", "\t", "virus.exe", ".EXE", ".js", ".jsp", ".Bat",
        "Run.Cmd", "\r\n", "\n", "\r", std::string(1, '\0'), "x", "\"", "'", "\x92", ".", "..",
        "[autorun]",
        ".ex", ".j", ".ba", std::string(997, 'x'), std::string(999, 'x'), std::string(1500, 'y'),
        std::string(20000, ';'),
    };
    std::mt19937 random(4048);
    for (int round = 0; round < 200; ++round) {
        std::string file;
        const std::size_t target = round % 10 == 0 ? 70000 + random() % 70000 : random() % 4000;
        while (file.size() < target) file += pieces[random() % pieces.size()];
        const std::vector<Path> literal = LiteralCandidates(file);

        ASSERT_EQ(Probed(file), literal) << "round " << round;
        // Reads of 1 to 5 bytes put a read's end inside every "=", dot walk
        // and CR LF; longer ones cross the 999-byte pieces anywhere.
        const std::int64_t cap = round % 3 == 0 ? 1 + random() % 5 : 1 + random() % 2100;
        ASSERT_EQ(Probed(file, cap), literal) << "round " << round << ", reads of " << cap;
    }
}

TEST_F(GeneratedAutorun, FindsWhatTheLiteralReversedSearchFindsInEveryKindOfJunk) {
    for (const test::JunkKind kind : test::kJunkKinds) {
        for (const std::uint32_t seed : {1u, 2u}) {
            SCOPED_TRACE(std::string(test::JunkKindName(kind)) + " seed " + std::to_string(seed));
            const std::string file = test::MakeJunkAutorun(kind, 300 * 1024, seed);
            const std::vector<Path> literal = LiteralCandidates(file);
            // Every kind ends in the keys of the programs.
            ASSERT_GE(literal.size(), test::kJunkPrograms.size());
            EXPECT_EQ(literal.back(), kRoot + test::kJunkPrograms.back());

            EXPECT_EQ(Probed(file), literal);
            EXPECT_EQ(Probed(file, 4093), literal);
        }
    }
}

// The letters of the comment lines (those starting with ";"), each at
// random turned into a CJK letter (three bytes of UTF-8, one UTF-16 unit)
// or a letter beyond the BMP (four bytes, a surrogate pair).
std::string WithLettersBeyondAscii(const std::string& text, std::uint32_t seed) {
    std::mt19937 random(seed);
    std::string out;
    out.reserve(3 * text.size());
    bool comment = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (i == 0 || text[i - 1] == '\n') comment = c == ';';
        const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        const unsigned pick = random() % 16;
        if (!comment || !letter || pick < 8) {
            out += c;
        } else if (pick < 15) {
            const char32_t cjk = 0x4E00 + random() % 0x5000;
            out += static_cast<char>(0xE0 | (cjk >> 12));
            out += static_cast<char>(0x80 | ((cjk >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cjk & 0x3F));
        } else {
            out += "\xF0\x9F\x98\x80";
        }
    }
    return out;
}

// Every kind of padding as UTF-16 of either order, of ASCII and with
// letters beyond it, against the literal search on the decoded text.
TEST_F(GeneratedAutorun, FindsWhatTheLiteralSearchOfTheDecodedTextFindsInUtf16Junk) {
    for (const test::JunkKind kind : test::kJunkKinds) {
        for (const bool beyondAscii : {false, true}) {
            const std::string text = test::MakeJunkAutorun(kind, 200 * 1024, 3);
            const std::string letters = beyondAscii ? WithLettersBeyondAscii(text, 5) : text;
            for (const bool bigEndian : {false, true}) {
                SCOPED_TRACE(std::string(test::JunkKindName(kind)) + (beyondAscii ? " beyond ASCII" : "") +
                             (bigEndian ? " big-endian" : " little-endian"));
                const std::string file = Utf16(letters, bigEndian);
                const std::vector<Path> literal = LiteralCandidates(file);
                ASSERT_GE(literal.size(), test::kJunkPrograms.size());
                EXPECT_EQ(literal.back(), kRoot + test::kJunkPrograms.back());

                EXPECT_EQ(Probed(file), literal);
                EXPECT_EQ(Probed(file, 4093), literal);
            }
        }
    }
}

// UTF-16 lines longer than a read and than the reader's room for an
// unfinished line, mixing ASCII, two- and three-byte characters and pairs,
// with keys in their pieces: the pieces are cut inside characters, a pair
// is split between reads, and a piece is searched before its line ends.
TEST_F(GeneratedAutorun, CutsUtf16LinesLongerThanAReadAsTheDecodedText) {
    const std::vector<std::string> pieces = {
        "x", "xxxxxxxxxxxxxxxx", "\xC3\x84", "\xE7\x97\x85", "\xF0\x9F\x98\x80", "\xED\xA0\x80",
        "=", "open=", "a.exe", ".js", "'", " ", std::string(1, '\0'), "\r\n",
    };
    std::mt19937 random(77);
    for (int round = 0; round < 12; ++round) {
        std::string text;
        while (text.size() < 150000) {
            const std::size_t pick = random() % (pieces.size() + 4);
            // Mostly plain letters and characters beyond ASCII; breaks rare.
            text += pick >= pieces.size() ? pieces[pick % 5] : (pick == pieces.size() - 1 && random() % 8) ? "x" : pieces[pick];
        }
        const std::string file = Utf16(text, round % 2 == 1);
        const std::vector<Path> literal = LiteralCandidates(file);
        ASSERT_FALSE(literal.empty());
        ASSERT_EQ(Probed(file), literal) << "round " << round;
        const std::int64_t cap = 1 + static_cast<std::int64_t>(random() % 70001);
        ASSERT_EQ(Probed(file, cap), literal) << "round " << round << ", reads of " << cap;
    }
}

// Lines placed so that the end of the reader's 64 KB read falls at every
// byte of them: inside the "=", the dot walk of a line with several dots,
// the CR LF, and around lines of exactly 999 and 1000 bytes.
TEST_F(GeneratedAutorun, ReadsEveryLineWholeWhereverTheReadEnds) {
    const std::string lines = "icon=A.b.Exe.js.bat\r\n" + std::string(994, 'x') + "=a.js\r\n" +
                              std::string(995, 'x') + "=a.js\r\n" + "open=a.b\r\n";
    for (std::size_t start = 65536 - lines.size(); start <= 65536 + 1; ++start) {
        SCOPED_TRACE(start);
        std::string padding;
        while (padding.size() + 101 <= start) padding += std::string(98, ';') + "\r\n";
        padding += std::string(start - padding.size() - 1, ';') + "\n";
        const std::string file = padding + lines;

        // Table order within a line: exe, bat, js.
        ASSERT_EQ(Probed(file),
                  (std::vector<Path>{"e:\\a.b.exe", "e:\\a.b.exe.js.bat", "e:\\a.b.exe.js",
                                     "e:\\a.js"}));
    }
}

// A file of carriage returns only has one line, taken in pieces.
TEST_F(GeneratedAutorun, TakesAFileOfCarriageReturnsAsOneLine) {
    std::string file;
    for (int i = 0; i < 3000; ++i) file += i % 7 == 0 ? "open=v.exe\r" : "\r";
    const std::vector<Path> literal = LiteralCandidates(file);
    ASSERT_FALSE(literal.empty());

    EXPECT_EQ(Probed(file), literal);
    EXPECT_EQ(Probed(file, 1), literal);
}


// --- failures ----------------------------------------------------------------------

TEST_F(AutorunReader, VisitsNothingWhenTheFileCannotBeOpened) {
    system.AddFile("e:\\virus.exe", "program");

    EXPECT_TRUE(Visit().empty()); // missing

    system.AddFile(kAutorun, "open=virus.exe\r\n");
    const Handle held = system.OpenExclusive(kAutorun);
    ASSERT_NE(held, kNoHandle);
    EXPECT_TRUE(Visit().empty()); // held by another handle
    system.CloseFile(held);

    system.Fail(Op::OpenForRead, 1);
    EXPECT_TRUE(Visit().empty()); // access denied
    EXPECT_TRUE(system.probed.empty());
    EXPECT_EQ(system.OpenHandleCount(), 0);
}

TEST_F(AutorunReader, StopsAtAReadFailureInTheMiddleAndClosesTheFile) {
    system.AddFile("e:\\a.exe", "program");
    system.AddFile("e:\\b.exe", "program");
    // b.exe stands beyond the first read of the file.
    system.AddFile(kAutorun, "open=a.exe\r\n" + std::string(200000, ';') + "\r\nopen=b.exe\r\n");
    std::vector<Path> visited;

    FindLinkedFiles(system, kRoot, kAutorun, [&](const Path& candidate) {
        visited.push_back(candidate);
        system.Fail(Op::ReadBytes);
    });

    EXPECT_EQ(visited, std::vector<Path>{"e:\\a.exe"});
    EXPECT_EQ(system.OpenHandleCount(), 0);
}

TEST_F(AutorunReader, ClosesTheFileWhenAVisitThrows) {
    system.AddFile("e:\\virus.exe", "program");
    system.AddFile(kAutorun, "open=virus.exe\r\n");

    EXPECT_THROW(FindLinkedFiles(system, kRoot, kAutorun,
                                 [](const Path&) { throw std::runtime_error("visit"); }),
                 std::runtime_error);
    EXPECT_EQ(system.OpenHandleCount(), 0);
}

TEST_F(AutorunReader, LeavesTheFileFreeForTheCallerToDeleteAfterwards) {
    system.AddFile("e:\\virus.exe", "program");
    system.AddFile(kAutorun, "open=virus.exe\r\n");

    Visit();

    EXPECT_FALSE(system.IsHeld(kAutorun));
    EXPECT_TRUE(system.RemoveFile(kAutorun));
}


// --- pacing -------------------------------------------------------------------------

// A file the reader takes in several chunks: a.exe in the first, b.exe far
// beyond it, FileLength claiming several GB as a sparse file would.
class PacedAutorunReader : public AutorunReader {
protected:
    PacedAutorunReader() {
        system.AddFile("e:\\a.exe", "program");
        system.AddFile("e:\\b.exe", "program");
        system.AddFile(kAutorun, kContents);
        system.SetApparentLength(kAutorun, kApparent);
    }
    ReadEnd VisitPaced(std::vector<Path>& visited) {
        return FindLinkedFiles(
            system, kRoot, kAutorun, [&](const Path& candidate) { visited.push_back(candidate); },
            &pacer);
    }

    static constexpr std::int64_t kApparent = std::int64_t{6} << 30;
    inline static const std::string kContents =
        "open=a.exe\r\n" + std::string(300000, ';') + "\r\nopen=b.exe\r\n";
    test::ScriptedPacer pacer;
};

TEST_F(PacedAutorunReader, TellsThePacerOfTheReadAndAsksItAfterEveryChunk) {
    std::vector<Path> visited;

    EXPECT_EQ(VisitPaced(visited), ReadEnd::AtEnd);

    EXPECT_EQ(visited, (std::vector<Path>{"e:\\a.exe", "e:\\b.exe"}));
    ASSERT_EQ(pacer.reads.size(), 1u);
    EXPECT_EQ(pacer.reads[0].path, kAutorun);
    EXPECT_EQ(pacer.reads[0].total, kApparent);
    EXPECT_TRUE(pacer.reads[0].ended);
    // Each chunk adds what it read; the last one is the whole file.
    const std::vector<std::int64_t>& done = pacer.reads[0].done;
    ASSERT_GE(done.size(), 4u);
    EXPECT_TRUE(std::is_sorted(done.begin(), done.end()));
    EXPECT_EQ(std::adjacent_find(done.begin(), done.end()), done.end());
    EXPECT_EQ(done.back(), static_cast<std::int64_t>(kContents.size()));
    EXPECT_EQ(system.OpenHandleCount(), 0);
}

TEST_F(PacedAutorunReader, StopsWhereThePacerSaysAndKeepsTheVisitsMadeSoFar) {
    pacer.cancelAt = 2;
    std::vector<Path> visited;

    EXPECT_EQ(VisitPaced(visited), ReadEnd::Cancelled);

    EXPECT_EQ(visited, std::vector<Path>{"e:\\a.exe"});
    ASSERT_EQ(pacer.reads.size(), 1u);
    EXPECT_EQ(pacer.reads[0].done.size(), 2u); // not asked again once it said no
    EXPECT_TRUE(pacer.reads[0].ended);
    EXPECT_EQ(system.OpenHandleCount(), 0);
    EXPECT_TRUE(system.RemoveFile(kAutorun)); // closed, free for the caller
}

TEST_F(PacedAutorunReader, GivesTheSameVisitsAsAnUnpacedReadAndEndsThePacerOnEveryWayOut) {
    // A small file: one chunk, one question, the same visits.
    system.AddFile(kAutorun, "[autorun]\r\nopen=a.exe\r\nicon=b.exe,0\r\n");
    std::vector<Path> visited;
    EXPECT_EQ(VisitPaced(visited), ReadEnd::AtEnd);
    EXPECT_EQ(visited, Visit());
    EXPECT_EQ(pacer.reads.back().done.size(), 1u);

    // A read failure ends the read as it always did; the pacer is told.
    system.AddFile(kAutorun, kContents);
    visited.clear();
    EXPECT_EQ(FindLinkedFiles(
                  system, kRoot, kAutorun,
                  [&](const Path& candidate) {
                      visited.push_back(candidate);
                      system.Fail(Op::ReadBytes);
                  },
                  &pacer),
              ReadEnd::AtEnd);
    system.Heal(Op::ReadBytes);
    EXPECT_EQ(visited, std::vector<Path>{"e:\\a.exe"});

    // A visit that throws.
    EXPECT_THROW(FindLinkedFiles(
                     system, kRoot, kAutorun, [](const Path&) { throw std::runtime_error("visit"); },
                     &pacer),
                 std::runtime_error);

    // A file that cannot be opened is no read at all.
    const std::size_t reads = pacer.reads.size();
    system.Fail(Op::OpenForRead, 1);
    EXPECT_EQ(VisitPaced(visited), ReadEnd::AtEnd);
    EXPECT_EQ(pacer.reads.size(), reads);

    EXPECT_EQ(pacer.open, 0);
    EXPECT_EQ(system.OpenHandleCount(), 0);
}

// The pacer of a UTF-16 read is told of the file's bytes as they are read
// (not of the text they give), asked after every read, and stops it as it
// stops an ANSI one.
TEST_F(PacedAutorunReader, PacesAUtf16ReadByItsBytes) {
    for (const bool bigEndian : {false, true}) {
        SCOPED_TRACE(bigEndian);
        const std::string file = Utf16(kContents, bigEndian);
        system.AddFile(kAutorun, file);
        system.SetApparentLength(kAutorun, kApparent);
        pacer.reads.clear();
        pacer.continues = 0;
        pacer.cancelAt = 0;
        std::vector<Path> visited;
        EXPECT_EQ(VisitPaced(visited), ReadEnd::AtEnd);
        EXPECT_EQ(visited, (std::vector<Path>{"e:\\a.exe", "e:\\b.exe"}));
        ASSERT_EQ(pacer.reads.size(), 1u);
        const std::vector<std::int64_t>& done = pacer.reads[0].done;
        ASSERT_GE(done.size(), 8u);
        EXPECT_TRUE(std::is_sorted(done.begin(), done.end()));
        EXPECT_EQ(std::adjacent_find(done.begin(), done.end()), done.end());
        EXPECT_EQ(done.back(), static_cast<std::int64_t>(file.size()));

        pacer.reads.clear();
        pacer.continues = 0;
        pacer.cancelAt = 2;
        visited.clear();
        EXPECT_EQ(VisitPaced(visited), ReadEnd::Cancelled);
        EXPECT_EQ(visited, std::vector<Path>{"e:\\a.exe"});
        EXPECT_EQ(pacer.reads[0].done.size(), 2u);
        EXPECT_TRUE(pacer.reads[0].ended);
        EXPECT_EQ(system.OpenHandleCount(), 0);
    }
}

} // namespace
} // namespace rs
