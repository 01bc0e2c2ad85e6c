/*
 * Tests the autorun protection: a folder named Autorun.inf with a con subfolder, hidden by
 * launching attrib. The page commands, the tray item and ProtectDrive put it on drives, and
 * RemoveProtection takes it off. The tests run against FakeSystem and check the drive trees, the
 * questions asked, the messages shown, the lines given to an EventList and the commands launched.
 * LoggingSystem records folder creations and launches in one list, so the order "folder, con,
 * attrib" can be checked. The parameterised cases print by their labels.
 */
#include "protect/protection.h"

#include <gtest/gtest.h>

#include <ostream>

#include <functional>
#include <string>
#include <vector>

#include "fake_system.h"

namespace rs {
namespace {

using test::FakeSystem;
using test::Launched;
using test::Question;

struct Lines : EventList {
    // Collects each line in order, as the event list would show them.
    void Add(const std::string& line) override { lines.push_back(line); }
    std::vector<std::string> lines;
};

// The fake machine, with folder creations and launches logged in one
// sequence, so that their order shows.
class LoggingSystem : public FakeSystem {
public:
    // Logs, then delegates, so the fake's behaviour stays the same while the order of operations
    // is recorded.
    bool CreateDir(const Path& path) override {
        log.push_back("mkdir " + path);
        return FakeSystem::CreateDir(path);
    }
    bool Launch(const std::string& commandLine, int show) override {
        log.push_back("run " + commandLine);
        return FakeSystem::Launch(commandLine, show);
    }
    std::vector<std::string> log;
};

// The launch expected when a folder is hidden: attrib +h +s on its path, started with kShowHide.
Launched Attrib(const Path& autorunPath) { return {"attrib +h +s " + autorunPath, kShowHide}; }

bool IsProtected(FakeSystem& system, const Path& root) {
    return system.IsFolder(root + "Autorun.inf") && system.IsFolder(root + "Autorun.inf\\con\\");
}

// --- the folder ---------------------------------------------------------------

TEST(ProtectionFolder, IsMadeWithItsConSubFolderAndThenHidden) {
    LoggingSystem system;
    system.AddDrive('e', kDriveRemovable);

    EXPECT_TRUE(MakeProtectionFolder(system, "e:\\Autorun.inf", false));

    EXPECT_EQ(system.log, (std::vector<std::string>{"mkdir e:\\Autorun.inf",
                                                    "mkdir e:\\Autorun.inf\\.\\con\\",
                                                    "run attrib +h +s e:\\Autorun.inf"}));
    EXPECT_EQ(system.launched, std::vector<Launched>{Attrib("e:\\Autorun.inf")});
    EXPECT_TRUE(IsProtected(system, "e:\\"));
}

struct FolderCase {
    const char* label;
    std::function<void(FakeSystem&)> setUp;
    // When true, attrib is started even when this call made nothing new.
    bool alwaysHide;
    // The expected return of MakeProtectionFolder: true only when this call created the con
    // subfolder.
    bool conMade;
    bool hidden; // the attrib command started
};

// Cases print as their label, so test names carry no byte dump.
void PrintTo(const FolderCase& c, std::ostream* out) { *out << c.label; }

// The cases show that hiding happens when the folder is newly made or alwaysHide is set. An
// existing folder that only gains con returns true but is not hidden. A file in the way, no medium
// or write protection all return false. Even then, alwaysHide still starts attrib.
const std::vector<FolderCase> kFolderCases = {
    {"FolderAndConThereAlready",
     [](FakeSystem& s) { s.AddFolder("e:\\Autorun.inf\\con\\"); }, false, false, false},
    {"FolderAndConThereAlreadyAlwaysHidden",
     [](FakeSystem& s) { s.AddFolder("e:\\Autorun.inf\\con\\"); }, true, false, true},
    {"FolderThereWithoutCon", [](FakeSystem& s) { s.AddFolder("e:\\Autorun.inf"); }, false,
     true, false},
    {"FileInTheWayAlwaysHidden", [](FakeSystem& s) { s.AddFile("e:\\Autorun.inf", "x"); },
     true, false, true},
    {"FileInTheWay", [](FakeSystem& s) { s.AddFile("e:\\Autorun.inf", "x"); }, false, false,
     false},
    {"NoMedium", [](FakeSystem& s) { s.SetNoMedium('e'); }, false, false, false},
    {"WriteProtectedAlwaysHidden", [](FakeSystem& s) { s.SetWriteProtected('e'); }, true, false,
     true},
};

class ProtectionFolderCase : public ::testing::TestWithParam<FolderCase> {};

TEST_P(ProtectionFolderCase, ReportsOnlyTheConSubFolderAndHidesAsTold) {
    const FolderCase& c = GetParam();
    FakeSystem system;
    system.AddDrive('e', kDriveRemovable);
    c.setUp(system);

    EXPECT_EQ(MakeProtectionFolder(system, "e:\\Autorun.inf", c.alwaysHide), c.conMade);
    EXPECT_EQ(system.launched.size(), c.hidden ? 1u : 0u);
}

// The name generator uses each case's label, so test names read as the labels.
INSTANTIATE_TEST_SUITE_P(Cases, ProtectionFolderCase, ::testing::ValuesIn(kFolderCases),
                         [](const auto& info) { return std::string(info.param.label); });

TEST(ProtectDrive, ReplacesAPlainAutorunFileByTheFolder) {
    // A hidden plain Autorun.inf file is deleted and replaced by the protected folder, which is
    // then hidden. The root is given in upper case.
    FakeSystem system;
    system.AddDrive('e', kDriveRemovable);
    system.AddFile("E:\\Autorun.inf", "[autorun]\r\nopen=virus.exe\r\n", kAttrHidden);

    EXPECT_TRUE(ProtectDrive(system, "E:\\"));
    EXPECT_TRUE(IsProtected(system, "E:\\"));
    EXPECT_EQ(system.launched, std::vector<Launched>{Attrib("E:\\Autorun.inf")});
}

TEST(ProtectDrive, LeavesADriveUnprotectedWhoseAutorunFileCannotBeDeleted) {
    // A read-only Autorun.inf on e: and one held open on f: both block deletion. ProtectDrive
    // returns false, no folder takes their place and nothing is hidden.
    FakeSystem system;
    system.AddDrive('e', kDriveRemovable);
    system.AddDrive('f', kDriveRemovable);
    system.AddFile("e:\\Autorun.inf", "read-only", kAttrReadOnly);
    system.AddFile("f:\\Autorun.inf", "locked");
    const Handle lock = system.CreateAndHold("f:\\Autorun.inf");
    ASSERT_NE(lock, kNoHandle);

    EXPECT_FALSE(ProtectDrive(system, "E:\\"));
    EXPECT_FALSE(ProtectDrive(system, "F:\\"));

    EXPECT_FALSE(system.IsFolder("e:\\Autorun.inf"));
    EXPECT_FALSE(system.IsFolder("f:\\Autorun.inf"));
    EXPECT_TRUE(system.launched.empty());
    system.CloseFile(lock);
}

// --- the four commands ------------------------------------------------------------

// c: fixed, d: CD-ROM, e: and f: removable (e: with an Autorun.inf), and
// a: and b: removable too, which no sweep visits.
class ProtectCommand : public ::testing::Test {
protected:
    ProtectCommand() {
        for (const char letter : {'a', 'b', 'e', 'f'}) system.AddDrive(letter, kDriveRemovable);
        system.AddDrive('d', kDriveCdRom);
        system.AddFile("e:\\Autorun.inf", "[autorun]\r\nopen=virus.exe\r\n");
        // Every question is answered yes unless a test changes this.
        system.defaultAnswer = true;
    }

    // A snapshot of every drive's tree, a: through f:, used to prove that a cancelled or refused
    // command changed nothing.
    std::vector<std::vector<std::string>> Trees() {
        std::vector<std::vector<std::string>> trees;
        for (const char* root : {"a:\\", "b:\\", "c:\\", "d:\\", "e:\\", "f:\\"}) {
            trees.push_back(system.Tree(root));
        }
        return trees;
    }

    FakeSystem system;
    Lines events;
};

struct PageCommand {
    const char* label;
    std::function<void(System&, EventList*)> run;
    const char* question;
    std::vector<std::string> lines;
};

// Cases print as their label, so test names carry no byte dump.
void PrintTo(const PageCommand& c, std::ostream* out) { *out << c.label; }

// The removable sweep covers e: and f:. The all-drives sweep adds the fixed c: but skips the
// CD-ROM, and neither sweep visits a: or b:. A selected letter is echoed in the case it was typed
// in, and the CD-ROM gives a Can,t Access line.
const std::vector<PageCommand> kPageCommands = {
    {"AllRemovable", ProtectRemovableDrives, "Protect Removable Drive ?",
     {"Drive Protected : E:\\", "Drive Protected : F:\\"}},
    {"All", ProtectAllDrives, "Protect All Drive ?",
     {"Drive Protected : C:\\", "Drive Protected : E:\\", "Drive Protected : F:\\"}},
    {"SelectedUpperCase",
     [](System& s, EventList* e) { ProtectSelectedDrive(s, "E", e); },
     "Protect Selected Drive ?", {"Drive Protected : E:\\"}},
    {"SelectedLowerCase",
     [](System& s, EventList* e) { ProtectSelectedDrive(s, "f", e); },
     "Protect Selected Drive ?", {"Drive Protected : f:\\"}},
    {"SelectedCdRom", [](System& s, EventList* e) { ProtectSelectedDrive(s, "D", e); },
     "Protect Selected Drive ?", {"Can,t Access : D:\\"}},
};

class ProtectPageCommand : public ProtectCommand,
                           public ::testing::WithParamInterface<PageCommand> {};

TEST_P(ProtectPageCommand, AsksThenProtectsItsDrivesAndWritesALineForEach) {
    const PageCommand& c = GetParam();
    // A snapshot of the CD-ROM tree, to show the command left it untouched.
    const auto cd = system.Tree("d:\\");

    c.run(system, &events);

    EXPECT_EQ(system.questions, (std::vector<Question>{{c.question, "Protect Drive"}}));
    EXPECT_EQ(events.lines, c.lines);
    std::vector<Launched> hidden;
    for (const std::string& line : c.lines) {
        if (!line.starts_with("Drive Protected : ")) continue;
        // The root is the line's last three characters: "E:\" from "Drive Protected : E:\".
        const Path root = line.substr(line.size() - 3);
        EXPECT_TRUE(IsProtected(system, root)) << root;
        hidden.push_back(Attrib(root + "Autorun.inf"));
    }
    // Each protected drive is hidden once, in line order, and nothing else is launched.
    EXPECT_EQ(system.launched, hidden);
    EXPECT_EQ(system.Tree("d:\\"), cd);
    EXPECT_FALSE(system.Exists("a:\\Autorun.inf"));
    EXPECT_FALSE(system.Exists("b:\\Autorun.inf"));
}

TEST_P(ProtectPageCommand, ChangesNothingWhenTheQuestionIsCancelled) {
    // Cancelling: one question is asked and then nothing is changed, written or launched.
    system.defaultAnswer = false;
    const auto before = Trees();

    GetParam().run(system, &events);

    EXPECT_EQ(system.questions.size(), 1u);
    EXPECT_EQ(Trees(), before);
    EXPECT_TRUE(events.lines.empty());
    EXPECT_TRUE(system.launched.empty());
}

TEST_P(ProtectPageCommand, RunTwiceWritesNothingAndHidesNothingTheSecondTime) {
    // A second run finds its drives already protected, so it writes no new Drive Protected line
    // and hides nothing.
    GetParam().run(system, &events);
    const auto lines = events.lines;
    const auto launches = system.launched.size();

    GetParam().run(system, &events);

    std::vector<std::string> expected = lines;
    for (const std::string& line : lines) {
        // Only Can,t Access lines repeat, so for SelectedCdRom the expected list is that line
        // twice.
        if (line.starts_with("Can,t Access : ")) expected.push_back(line);
    }
    EXPECT_EQ(events.lines, expected);
    EXPECT_EQ(system.launched.size(), launches);
}

INSTANTIATE_TEST_SUITE_P(Commands, ProtectPageCommand, ::testing::ValuesIn(kPageCommands),
                         [](const auto& info) { return std::string(info.param.label); });

TEST_F(ProtectCommand, SelectedDriveWritesNoEventListWhenNoneIsGiven) {
    // A null event list is accepted both for a drive that gets protected and for the CD-ROM.
    ProtectSelectedDrive(system, "e", nullptr);
    ProtectSelectedDrive(system, "d", nullptr);

    EXPECT_TRUE(IsProtected(system, "e:\\"));
}

// The combo box is free text that would end up in paths and in the attrib
// command line: only a single drive letter is acted on.
TEST_F(ProtectCommand, SelectedDriveActsOnNothingButASingleLetter) {
    system.AddFolder("e:\\x");
    const auto before = Trees();
    // The texts include an empty string, forms with a colon or a backslash, two letters, shell and
    // parent-path text, a digit and a UNC path.
    for (const char* text : {"", " ", "E:", "E:\\", "e:\\x", "ee", "E & calc", "e:\\x\\..",
                             "1", "?", "\\\\server\\share"}) {
        SCOPED_TRACE(text);
        system.questions.clear();

        ProtectSelectedDrive(system, text, &events);

        // Each text still gets the one question, which comes before the letter is checked, but
        // nothing else happens.
        EXPECT_EQ(system.questions.size(), 1u);
        EXPECT_EQ(Trees(), before);
        EXPECT_TRUE(events.lines.empty());
        EXPECT_TRUE(system.launched.empty());
    }
}

TEST_F(ProtectCommand, TrayItemProtectsTheRemovableDrivesWithoutAskingAndNamesThemOnce) {
    // The tray item asks nothing. It shows one message joining the protected roots with " , " and
    // gives the event list one line per drive.
    ProtectAllRemovableFromTray(system, &events);

    EXPECT_TRUE(system.questions.empty());
    EXPECT_EQ(system.messages, std::vector<std::string>{"Protected Drive : E:\\ , F:\\"});
    // The lines the Event Log is given, one per drive.
    EXPECT_EQ(events.lines, (std::vector<std::string>{"Drive Protected : E:\\", "Drive Protected : F:\\"}));
    EXPECT_TRUE(IsProtected(system, "E:\\"));
    EXPECT_TRUE(IsProtected(system, "F:\\"));
    EXPECT_FALSE(system.Exists("c:\\Autorun.inf"));
    EXPECT_FALSE(system.Exists("a:\\Autorun.inf"));

    ProtectAllRemovableFromTray(system); // all protected now: nothing to name

    // The second call finds both drives protected, so no message is added and nothing more is
    // launched.
    EXPECT_EQ(system.messages.size(), 1u);
    EXPECT_EQ(system.launched.size(), 2u);
}

TEST(ProtectTray, ShowsNothingWithoutARemovableDrive) {
    // With only a CD-ROM there is no removable drive, so there is no question, no message, and c:
    // is unchanged.
    FakeSystem system;
    system.AddDrive('d', kDriveCdRom);
    const auto before = system.Tree("c:\\");

    ProtectAllRemovableFromTray(system);

    EXPECT_TRUE(system.questions.empty());
    EXPECT_TRUE(system.messages.empty());
    EXPECT_EQ(system.Tree("c:\\"), before);
}

// --- removing the protection ------------------------------------------------------

class RemoveProtectionFolder : public ::testing::Test {
protected:
    RemoveProtectionFolder() {
        system.AddDrive('e', kDriveRemovable);
        system.AddDrive('d', kDriveCdRom);
        // Every question is answered yes unless a test changes this.
        system.defaultAnswer = true;
    }
    void Protect() { ASSERT_TRUE(ProtectDrive(system, "E:\\")); }
    FakeSystem system;
    Lines events;
};

TEST_F(RemoveProtectionFolder, RemovesConAndTheFolderSoAnAutorunFileCanBeWrittenAgain) {
    Protect();
    // Hidden, system and read-only attributes are set first, so the removal must work despite
    // them. Afterwards the drive is empty and an Autorun.inf file can be created again.
    system.SetAttributes("e:\\Autorun.inf", kAttrHidden | kAttrSystem | kAttrReadOnly);

    RemoveProtection(system, "E", &events);

    EXPECT_EQ(events.lines, std::vector<std::string>{"Protection Removed : E:\\Autorun.inf"});
    EXPECT_TRUE(system.Tree("e:\\").empty());
    const Handle file = system.CreateAndHold("e:\\Autorun.inf");
    EXPECT_NE(file, kNoHandle);
    system.CloseFile(file);
}

TEST_F(RemoveProtectionFolder, LeavesAFolderThatHoldsAnythingElse) {
    Protect();
    system.AddFile("e:\\Autorun.inf\\photo.jpg", "mine");
    system.AddFolder("e:\\Autorun.inf\\.\\hidden\\", kAttrHidden);
    system.AddFolder("e:\\protected\\Autorun.inf");

    RemoveProtection(system, "e", &events);

    EXPECT_EQ(events.lines, std::vector<std::string>{
                                "Protection Not Removed, Folder Not Empty : e:\\Autorun.inf"});
    EXPECT_EQ(system.Contents("e:\\Autorun.inf\\photo.jpg"), "mine");
    EXPECT_TRUE(system.IsFolder("\\\\?\\e:\\Autorun.inf\\con"));
}

// A hidden file is not listed, but the folder's removal finds it; the
// protection is then put back as it was.
TEST_F(RemoveProtectionFolder, AHiddenFileInsideLeavesTheProtectionWhole) {
    Protect();
    system.AddFile("e:\\Autorun.inf\\worm.exe", "x", kAttrHidden | kAttrSystem);

    RemoveProtection(system, "E", &events);

    EXPECT_EQ(events.lines, std::vector<std::string>{
                                "Protection Not Removed, Folder Not Empty : E:\\Autorun.inf"});
    // The protection is whole again: con exists and the hidden file is kept.
    EXPECT_TRUE(system.IsFolder("\\\\?\\e:\\Autorun.inf\\con"));
    EXPECT_TRUE(system.Exists("e:\\Autorun.inf\\worm.exe"));
}

TEST_F(RemoveProtectionFolder, AnswersForADriveWithoutFolderACdRomAndTextThatIsNoLetter) {
    // A plain Autorun.inf file gives "No Protection Folder" and stays, and the CD-ROM gives "Can,t
    // Access". Text that is not a single letter writes no line at all.
    system.AddFile("e:\\Autorun.inf", "a file is no protection");
    RemoveProtection(system, "E", &events);
    RemoveProtection(system, "D", &events);
    for (const char* text : {"", "E:", "e:\\", "..", "EE"}) RemoveProtection(system, text, &events);
    EXPECT_EQ(events.lines, (std::vector<std::string>{"No Protection Folder : E:\\Autorun.inf",
                                                      "Can,t Access : D:\\"}));
    EXPECT_TRUE(system.Exists("e:\\Autorun.inf"));
    EXPECT_TRUE(system.launched.empty());
}

TEST_F(RemoveProtectionFolder, AFolderWithoutConIsRemovedToo) {
    // An Autorun.inf folder without con is still removed, and reported as removed.
    system.AddFolder("e:\\Autorun.inf");
    RemoveProtection(system, "e", &events);
    EXPECT_EQ(events.lines, std::vector<std::string>{"Protection Removed : e:\\Autorun.inf"});
    EXPECT_FALSE(system.Exists("e:\\Autorun.inf"));
}

} // namespace
} // namespace rs
