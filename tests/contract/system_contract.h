// The contract of System (platform/system.h): each rule its callers rely on,
// stated once and checked against both implementations, FakeSystem
// natively (tests/unit/system_contract_fake_test.cpp) and Win32System under
// Wine (tests/platform/system_contract_win32_test.cpp). What only one side
// can show (a drive without its medium, a hive that refuses writes, the
// launched command running on its own) stays in that side's own suite.
//
// Include this header in one file of a test program, define a Machine for
// the System under test and instantiate the suite with a factory of it:
//
//   INSTANTIATE_TEST_SUITE_P(Fake, SystemContract, ::testing::Values(&MakeFakeMachine));
//
// The machine is laid out as the Wine test prefix: c: fixed (the running
// program's drive), e: removable, f: CD-ROM, g: fixed, and no q:. The tests
// work in kWork on e:, empty at the start of every test, and below
// kScratchKey of the current user's registry, missing at the start. Everything a test sets up or checks beside the call it
// tests goes through the machine's own means (the fake's inspectors, the
// plain Win32 API), so that a fault of the System cannot hide itself.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/utf.h"
#include "platform/system.h"

namespace rs::contract {

// e: is the removable drive of the layout. In() builds every test path below this folder.
inline const Path kWork = "e:\\contract";
// Relative to the current user's root. Tests add "\\Name" to it for their sub-keys.
inline const std::string kScratchKey = "Software\\RootsentryContract";

// The fixture builds a new one for each test through the factory. It owns the System it hands out,
// so that reference lives only as long as the machine.
class Machine {
public:
    virtual ~Machine() = default;
    // The System under test.
    virtual System& system() = 0;
    // False when the work folder could not be made afresh.
    virtual bool Ready() = 0;

    // Set-up and checks by the machine's own means. Paths are absolute and
    // plain (no "." steps, backslashes), any name a file system holds.
    // A file with its contents and attributes (kAttrNormal: none), its
    // missing folders made; it replaces a file that stands there.
    virtual void MakeFile(const Path& path, const std::string& contents = {},
                          std::uint32_t attributes = kAttrNormal) = 0;
    // A folder with its missing parents.
    virtual void MakeFolder(const Path& path) = 0;
    // Sets the attributes as given. Passing kAttrNormal clears the read-only, hidden and system
    // marks.
    virtual void SetAttributesOf(const Path& path, std::uint32_t attributes) = 0;
    // kInvalidAttributes when nothing is there.
    virtual std::uint32_t AttributesOf(const Path& path) = 0;
    // "(missing)" when no file is there.
    virtual std::string ContentsOf(const Path& path) = 0;
    // The names in `folder`, hidden and system ones too, without "." and
    // "..", sorted.
    virtual std::vector<std::string> NamesIn(const Path& folder) = 0;
    // The process's current folder, for relative paths.
    virtual void SetCurrentFolder(const Path& folder) = 0;
    // Takes a path below the current user's root, written like kScratchKey.
    virtual bool RegKeyExists(const std::string& path) = 0;

    // The task service's block: an environment variable of the process,
    // set, or removed for an empty value.
    virtual void SetEnvironmentOf(const std::string& name, const std::string& value) = 0;

    // True for a file or a folder alike, since any attributes count.
    bool Exists(const Path& path) { return AttributesOf(path) != kInvalidAttributes; }
};

using MachineFactory = std::unique_ptr<Machine> (*)();

// Closes a handle at the end of the scope, so that a failed assertion
// leaves no file held for the clean-up.
class HeldHandle {
public:
    // Does not own the System. A kNoHandle handle is fine to hold: closing it is a no-op by the
    // contract (see the handle and key tests).
    HeldHandle(System& system, Handle handle) : system_(system), handle_(handle) {}
    ~HeldHandle() { Close(); }
    HeldHandle(const HeldHandle&) = delete;
    HeldHandle& operator=(const HeldHandle&) = delete;
    Handle get() const { return handle_; }
    // Can be called early, for example to release a reader before a check. The handle then becomes
    // kNoHandle, so the destructor's second close is harmless.
    void Close() {
        system_.CloseFile(handle_);
        handle_ = kNoHandle;
    }

private:
    System& system_;
    Handle handle_;
};

class SystemContract : public ::testing::TestWithParam<MachineFactory> {
protected:
    // GetParam() is the factory and the extra call builds the machine. `system` binds to the
    // machine's System, which works because `machine` is declared first and so is initialised
    // first.
    SystemContract() : machine(GetParam()()), system(machine->system()) {}
    // A failed assertion in SetUp skips the test body, so no test runs on a stale or missing work
    // folder.
    void SetUp() override { ASSERT_TRUE(machine->Ready()) << "the work folder cannot be made"; }

    // For example In("a.txt") is "e:\\contract\\a.txt".
    static Path In(const std::string& name) { return kWork + "\\" + name; }
    // Whether an open gave a handle; closes it, so that an open that should
    // have failed holds nothing once the check is done.
    bool Opened(Handle handle) {
        // Closing kNoHandle is harmless, so a failed open can pass through here too. The result
        // depends only on the handle's value, read before the close.
        system.CloseFile(handle);
        return handle != kNoHandle;
    }
    // Names as a listing of `pattern` gives them, sorted.
    std::vector<std::string> Listed(const Path& pattern, bool everything = false) {
        std::vector<std::string> names;
        const auto visit = [&names](const DirEntry& entry) {
            names.push_back(entry.name);
            return true;
        };
        if (everything)
            system.ListEverything(pattern, visit);
        else
            system.ListDirectory(pattern, visit);
        // Sorted by byte, so capitals come before small letters and UTF-8 beyond ASCII comes last:
        // "Holiday", "Photos.exe", "both.exe".
        std::sort(names.begin(), names.end());
        return names;
    }

    std::unique_ptr<Machine> machine;
    System& system;
};

using Names = std::vector<std::string>;

// A string value's data as stored: the text and its terminating zero.
inline std::string Sz(const std::string& text) { return text + '\0'; }

// --- drives ----------------------------------------------------------------------

TEST_P(SystemContract, DrivesReportTheirTypesAndAnAbsentLetterHasNoRoot) {
    // Letters are given in either case. q: stands for a letter with no drive in the layout.
    const struct {
        const char* root;
        int type;
        bool present;
    } cases[] = {
        {"c:\\", kDriveFixed, true},     {"G:\\", kDriveFixed, true},
        {"e:\\", kDriveRemovable, true}, {"f:\\", kDriveCdRom, true},
        {"q:\\", kDriveNoRootDir, false},
    };
    const std::uint32_t letters = system.LogicalDrives();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.root);
        EXPECT_EQ(system.DriveType(c.root), c.type);
        // Lowering the letter with | 0x20 gives its bit: 'G' (0x47) becomes 'g', which is bit 6 of
        // the mask.
        EXPECT_EQ((letters >> ((c.root[0] | 0x20) - 'a')) & 1u, c.present ? 1u : 0u);
        EXPECT_EQ(system.DirectoryExists(c.root), c.present);
        EXPECT_FALSE(system.FileExists(c.root)) << "a root is no file";
    }
    // -1 reports a drive that is not there, as opposed to one that has no room.
    EXPECT_GT(system.FreeBytes("e:\\"), 0);
    EXPECT_EQ(system.FreeBytes("q:\\"), -1);
}

// --- paths -----------------------------------------------------------------------

TEST_P(SystemContract, PathsResolveAsWindowsResolvesThem) {
    // The current folder is Photos, so the relative cases resolve against it. "e:virus.exe" uses
    // e:'s current folder, and "\\contract" starts at e:'s root.
    machine->MakeFile(In("Photos\\Virus.exe"), "MZ");
    machine->SetCurrentFolder(In("Photos"));
    // Each path is exactly one of these. The loop checks all three queries against that single
    // answer.
    enum Is { kNothing, kFile, kFolder };
    const struct {
        const char* path;
        Is is;
    } cases[] = {
        {"e:\\contract\\Photos\\Virus.exe", kFile},
        {"E:\\CONTRACT\\PHOTOS\\virus.EXE", kFile},
        {"e:/contract/photos/virus.exe", kFile},
        {"e:\\\\contract\\\\photos\\\\\\virus.exe", kFile},
        {"e:\\contract\\photos\\.\\..\\photos\\virus.exe", kFile},
        {"e:\\..\\..\\contract\\photos\\virus.exe", kFile},
        {"virus.exe", kFile},
        {".\\virus.exe", kFile},
        {"..\\Photos\\virus.exe", kFile},
        {"\\contract\\Photos\\virus.exe", kFile},
        {"e:virus.exe", kFile},
        // A name that ends in a dot or a space is taken as written.
        {"e:\\contract\\photos\\virus.exe. ..", kNothing},
        {"e:\\contract\\photos\\virus.exe.", kNothing},
        {"e:\\contract\\photos\\virus.exe ", kNothing},
        {"e:\\contract\\photos\\virus.exe\\", kNothing},
        {"e:\\contract\\photos\\virus.exe\\.\\", kNothing},
        {"e:\\contract\\photos\\virus.exe:zone", kNothing},
        {"e:\\contract\\photos", kFolder},
        {"e:\\contract\\photos\\", kFolder},
        {"e:", kFolder},
        {"..", kFolder},
        {"E:/", kFolder},
        {"e:\\contract\\photos\\vi?us.exe", kNothing},
        {"e:\\contract\\photos\\*", kNothing},
        {"e:\\contract\\photos\\virus.exe|", kNothing},
        {"e:\\contract\\photos\\virus\x01.exe", kNothing},
        {"e:\\contract\\missing\\virus.exe", kNothing},
        {"q:\\contract\\photos\\virus.exe", kNothing},
        {"", kNothing},
        // The literal form: no "/" read as "\", no "." steps, no trailing dots dropped.
        {"\\\\?\\e:\\contract\\photos\\virus.exe", kFile},
        {"\\\\?\\E:\\CONTRACT\\PHOTOS", kFolder},
        {"\\\\?\\e:\\contract\\photos\\.\\virus.exe", kNothing},
        {"\\\\?\\e:/contract/photos/virus.exe", kNothing},
        {"\\\\?\\e:\\contract\\photos\\virus.exe.", kNothing},
    };
    // A path that is nothing must fail FileExists, DirectoryExists and GetAttributes alike.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(system.FileExists(c.path), c.is == kFile);
        EXPECT_EQ(system.DirectoryExists(c.path), c.is == kFolder);
        EXPECT_EQ(system.GetAttributes(c.path) == kInvalidAttributes, c.is == kNothing);
    }
}

// Each refused name is tried through every call that can create an item. None of them may leave
// anything behind.
TEST_P(SystemContract, NamesWindowsRefusesAreNeverCreated) {
    machine->MakeFile(In("source.exe"), "MZ");
    // In() adds a separator to the 256-character name, but only the last component counts against
    // the limit.
    const std::string tooLongAName = In(std::string(256, 'a')); // 255 UTF-16 units at most
    const std::vector<std::string> refused = {
        In("a<b"), In("a>b"), In("a\"b"), In("a|b"), In("a?b"), In("a*b"), In("a\tb"), tooLongAName,
    };
    for (const std::string& path : refused) {
        SCOPED_TRACE(path);
        EXPECT_FALSE(system.CreateDir(path));
        EXPECT_FALSE(Opened(system.CreateAndHold(path)));
        EXPECT_FALSE(system.CopyFileTo(In("source.exe"), path));
        EXPECT_FALSE(system.FileExists(path));
    }
    // Only the copy source is left, which shows that no call made a partial item.
    EXPECT_EQ(machine->NamesIn(kWork), Names{"source.exe"});
}

// The protection folder's "con": a device name in the plain form, a folder
// through a "." step and a trailing backslash or in the literal form.
TEST_P(SystemContract, ADotStepAndATrailingBackslashMakeAFolderNamedLikeADevice) {
    // The parent folder is made through the System itself. Later removals must go through it too.
    ASSERT_TRUE(system.CreateDir(In("Autorun.inf")));

    EXPECT_FALSE(system.CreateDir(In("Autorun.inf\\con")));
    EXPECT_TRUE(system.CreateDir(In("Autorun.inf\\.\\con\\")));

    EXPECT_EQ(machine->NamesIn(In("Autorun.inf")), Names{"con"});
    EXPECT_TRUE(system.DirectoryExists(In("Autorun.inf\\con\\")));
    EXPECT_TRUE(system.DirectoryExists("\\\\?\\" + In("Autorun.inf\\con")));
    EXPECT_EQ(Listed(In("Autorun.inf\\*")), (Names{".", "..", "con"}));
    EXPECT_FALSE(system.RemoveDir(In("Autorun.inf"))) << "not empty";
    // The plain form would name the device, so the folder is removed in the literal form. Only
    // then is its parent empty.
    EXPECT_TRUE(system.RemoveDir("\\\\?\\" + In("Autorun.inf\\con")));
    EXPECT_TRUE(system.RemoveDir(In("Autorun.inf")));
    EXPECT_FALSE(machine->Exists(In("Autorun.inf")));
    // A name that only starts like a device is an ordinary name.
    EXPECT_TRUE(system.CreateDir(In("com0")));
    EXPECT_TRUE(system.CreateDir(In("console")));
}

// A lookup in any case reaches the stored item. A new item keeps the case of the call that made it
// ("LinkedFile"), not the case of later lookups.
TEST_P(SystemContract, CreatedNamesKeepTheCallersCaseAndAreFoundInAnyCase) {
    ASSERT_TRUE(system.CreateDir(In("BackUp")));
    machine->MakeFile(In("source.exe"), "MZ");

    // Refused because "BackUp" already exists in another case.
    EXPECT_FALSE(system.CreateDir(In("BACKUP")));
    EXPECT_TRUE(system.CreateDir(In("backup\\LinkedFile")));
    EXPECT_TRUE(system.CopyFileTo(In("source.exe"), In("BACKUP\\linkedfile\\T-1")));
    EXPECT_EQ(machine->NamesIn(kWork), (Names{"BackUp", "source.exe"}));
    EXPECT_EQ(machine->NamesIn(In("BackUp")), Names{"LinkedFile"});
    EXPECT_EQ(machine->ContentsOf(In("BackUp\\LinkedFile\\T-1")), "MZ");
}

// Win32System passes a path with a name that ends in a dot or a space in
// the literal form, which keeps the name: a worm's "x." is not the "x"
// beside it, and "con." is a file.
TEST_P(SystemContract, NamesEndingInADotOrASpaceAreTakenAsWritten) {
    // The trimmed neighbours are made first. Later checks show that the dotted and spaced names
    // never reached them.
    machine->MakeFile(In("x"), "the user's x");
    machine->MakeFile(In("Photos\\Virus.exe"), "MZ");
    const struct {
        std::string made;
        const char* listed;
    } cases[] = {
        {In("x."), "x."},
        {In("Photos "), "Photos "},
        {In("con."), "con."},
        {In("Photos\\virus.exe "), "virus.exe "},
    };
    // Each name must answer in both the plain and the literal form and show up exactly once in its
    // folder's listing.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.made);
        EXPECT_TRUE(Opened(system.CreateAndHold(c.made)));
        EXPECT_TRUE(system.FileExists(c.made));
        EXPECT_TRUE(system.FileExists("\\\\?\\" + c.made)) << "the same name in the literal form";
        // The listing pattern is the parent folder plus "\\*". For In("Photos\\virus.exe ") that
        // is "e:\\contract\\Photos\\*".
        const Names names = Listed(c.made.substr(0, c.made.rfind('\\')) + "\\*");
        EXPECT_EQ(std::count(names.begin(), names.end(), c.listed), 1) << ::testing::PrintToString(names);
    }
    EXPECT_EQ(machine->ContentsOf(In("x")), "the user's x");
    EXPECT_EQ(machine->ContentsOf(In("Photos\\Virus.exe")), "MZ");
    EXPECT_TRUE(system.RemoveFile(In("x.")));
    EXPECT_TRUE(machine->Exists(In("x"))) << "the trimmed name is another file";
    EXPECT_TRUE(system.CreateDir(In("Music ")));
    // The copy lands below "Music " with its space. The spaceless path shows that no "Music"
    // folder was involved.
    EXPECT_TRUE(system.CopyFileNew(In("Photos\\Virus.exe"), In("Music \\song.mp3")));
    EXPECT_TRUE(machine->Exists(In("Music \\song.mp3")));
    EXPECT_FALSE(system.FileExists(In("Music\\song.mp3")));
}

// NTFS compares names through its upcase table, not only in ASCII.
TEST_P(SystemContract, NamesCompareWithoutCaseBeyondAscii) {
    // `same` says whether the asked name finds the made file. When it does not, the same calls
    // create and then remove a second, separate file.
    const struct {
        const char* made;
        const char* asked;
        bool same;
    } cases[] = {
        {"ÉTÉ.txt", "été.txt", true},     // Latin-1 Supplement
        {"ÿ.txt", "Ÿ.txt", true},         // its one letter whose capital lies elsewhere
        {"Őrség.txt", "őRSÉG.TXT", true}, // Latin Extended-A
        {"ŁÓDŹ", "łódź", true},
        {"ΣΟΦΊΑ.doc", "σοφία.doc", true}, // Greek, with an accent
        {"ВИРУС.exe", "вирус.EXE", true}, // Cyrillic
        {"Ёж.exe", "ёЖ.exe", true},
        {"ı.txt", "I.txt", false}, // a dotless i is not an ASCII I
        {"İ.txt", "i.txt", false},
        {"ß.txt", "SS.txt", false}, // no letter becomes two
        {"病毒.exe", "病毒.exe", true},
        {"e\xCC\x81.txt", "é.txt", false}, // a combining accent is its own character
    };
    machine->MakeFile(In("source.exe"), "MZ");
    // Each round has to end with no file left. A wrong answer shows up as a stray or missing name
    // in a later round.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.made);
        const std::string made = In(c.made);
        const std::string asked = In(c.asked);
        machine->MakeFile(made, "payload");
        EXPECT_EQ(system.FileExists(asked), c.same);
        // CopyFileNew fails exactly when the asked name already finds the made file.
        EXPECT_EQ(system.CopyFileNew(In("source.exe"), asked), !c.same) << "the name is taken";
        // If the names match, the listing returns the stored spelling. Otherwise it returns the
        // new copy under the asked spelling.
        EXPECT_EQ(Listed(asked), Names{c.same ? c.made : c.asked});
        EXPECT_TRUE(system.RemoveFile(asked));
        EXPECT_EQ(machine->Exists(made), !c.same);
        // Otherwise the made file was not touched by the removal, so it is removed here before the
        // next round.
        if (!c.same) {
            EXPECT_TRUE(system.RemoveFile(made));
        }
    }
    // MakeFile's contents default to empty. Only the name matters for the patterns.
    machine->MakeFile(In("Фото.jpg"));
    EXPECT_EQ(Listed(In("ф*")), Names{"Фото.jpg"}) << "a pattern matches without case too";
    EXPECT_EQ(Listed(In("?ото.JPG")), Names{"Фото.jpg"});
}

// Win32System passes long paths in the literal form, so every call takes
// them, deep folders on a stick included.
TEST_P(SystemContract, PathsOf260CharactersAndMoreWork) {
    // Adds 60-character components until the path reaches at least 400 characters.
    std::string folder = In("deep");
    while (folder.size() < 400) folder += "\\" + std::string(60, 'f');
    const std::string file = folder + "\\病毒😀.exe";
    // CreateDir makes no parents, so each level is made in turn. The search starts past kWork's
    // own separator, so the first prefix made is In("deep"). The last level is made on the line
    // below.
    for (std::size_t slash = folder.find('\\', kWork.size() + 1); slash != std::string::npos;
         slash = folder.find('\\', slash + 1))
        ASSERT_TRUE(system.CreateDir(folder.substr(0, slash))) << slash;
    ASSERT_TRUE(system.CreateDir(folder));
    EXPECT_TRUE(system.WriteWholeFile(file, "MZ"));
    EXPECT_EQ(machine->ContentsOf(file), "MZ");
    EXPECT_TRUE(system.FileExists(file));
    EXPECT_TRUE(system.FileExists("\\\\?\\" + file));
    EXPECT_EQ(Listed(folder + "\\*"), (Names{".", "..", "病毒😀.exe"}));
    const std::string last = folder.substr(folder.rfind('\\') + 1);
    // FoldCase on both sides because only the resolved path is compared, not its case.
    EXPECT_EQ(FoldCase(system.FullPathOf(folder + "\\.\\..\\" + last + "\\病毒😀.exe")), FoldCase(file));
    EXPECT_TRUE(system.CopyFileTo(file, In("short.exe")));
    EXPECT_EQ(machine->ContentsOf(In("short.exe")), "MZ");
    EXPECT_TRUE(system.RemoveFile(file));
    EXPECT_FALSE(machine->Exists(file));

    // Up to 32767 UTF-16 units, the literal prefix included.
    std::string longest = "e:";
    while (longest.size() + 4 + 201 <= 32767) longest += "\\" + std::string(200, 'l');
    // 2 + 162 × 201 = 32565 characters after the loop, plus "\\" and a last name of 197, makes
    // 32763. With the 4-character literal prefix that is exactly 32767.
    longest += "\\" + std::string(32767 - 4 - longest.size() - 1, 'n');
    ASSERT_EQ(longest.size() + 4, 32767u);
    EXPECT_FALSE(system.FileExists(longest)) << "valid, but its folders are missing";
    EXPECT_EQ(system.FullPathOf(longest), longest);
    // One more unit goes past the limit, so the result is the empty string.
    EXPECT_EQ(system.FullPathOf(longest + "x"), "") << "one unit too many";
}

// Resolution is purely textual: "." and ".." are applied, slashes are taken as separators, and the
// target need not exist.
TEST_P(SystemContract, FullPathOfTakesStepsAndSlashes) {
    machine->MakeFile(In("a.txt"), "x");
    machine->SetCurrentFolder(kWork);
    EXPECT_EQ(FoldCase(system.FullPathOf(kWork + "/sub/../a.txt")), FoldCase(In("a.txt")));
    EXPECT_EQ(FoldCase(system.FullPathOf("sub\\..\\.\\b.txt")), FoldCase(In("b.txt")))
        << "a missing item as placed";
    EXPECT_EQ(FoldCase(system.FullPathOf("x.")), FoldCase(In("x."))) << "its name kept";
    EXPECT_EQ(system.FullPathOf(""), "");
}

// --- files and folders -----------------------------------------------------------

TEST_P(SystemContract, CreateDirSucceedsOnlyForTheCallThatMakesTheFolder) {
    // A file stands at the path, so the CreateDir cases can also show that no folder replaces a
    // file.
    machine->MakeFile(In("file"), "x");

    EXPECT_TRUE(system.CreateDir(In("New")));
    // Only the marks are compared; other bits such as archive or not-indexed are left open.
    EXPECT_EQ(machine->AttributesOf(In("New")) & (kAttrDirectory | kAttrHidden | kAttrSystem | kAttrReadOnly),
              kAttrDirectory);
    EXPECT_FALSE(system.CreateDir(In("New"))) << "the folder is already there";
    EXPECT_FALSE(system.CreateDir(In("file"))) << "a file stands at the path";
    EXPECT_FALSE(system.CreateDir(In("Missing\\Child"))) << "the parent is missing";
    // A drive root already exists and can never be made.
    EXPECT_FALSE(system.CreateDir("e:\\"));
    EXPECT_FALSE(machine->Exists(In("Missing")));
    EXPECT_EQ(machine->ContentsOf(In("file")), "x");
}

// Each refusal must leave every item and its contents as it was.
TEST_P(SystemContract, RemoveFileDeletesPlainFilesOnly) {
    machine->MakeFolder(In("Empty"));
    machine->MakeFile(In("Full\\inside.txt"), "x");
    machine->MakeFile(In("locked.exe"), "", kAttrReadOnly);
    machine->MakeFile(In("Autorun.inf"), "[autorun]");

    EXPECT_FALSE(system.RemoveFile(In("Empty")));
    EXPECT_FALSE(system.RemoveFile(In("Full")));
    EXPECT_FALSE(system.RemoveFile(In("locked.exe")));
    // A trailing backslash asks for a folder, so it never names the file.
    EXPECT_FALSE(system.RemoveFile(In("Autorun.inf\\")));
    EXPECT_FALSE(system.RemoveFile(In("missing.exe")));
    EXPECT_EQ(machine->NamesIn(kWork), (Names{"Autorun.inf", "Empty", "Full", "locked.exe"}));
    EXPECT_EQ(machine->ContentsOf(In("Full\\inside.txt")), "x");
    EXPECT_TRUE(machine->AttributesOf(In("locked.exe")) & kAttrReadOnly) << "the delete clears no attribute";

    // Only after the read-only mark is cleared can the same file be deleted.
    ASSERT_TRUE(system.SetAttributes(In("locked.exe"), kAttrNormal));
    EXPECT_TRUE(system.RemoveFile(In("locked.exe")));
    // Case and slash direction do not matter for the delete.
    EXPECT_TRUE(system.RemoveFile("E:/CONTRACT/AUTORUN.INF"));
    EXPECT_FALSE(system.RemoveFile(In("Autorun.inf"))) << "nothing is left to delete";
    EXPECT_EQ(machine->NamesIn(kWork), (Names{"Empty", "Full"}));
}

TEST_P(SystemContract, AttributesReadAndSetAsWindowsHasThem) {
    machine->MakeFile(In("Autorun.inf"), "x");
    machine->MakeFolder(In("Folder"));
    // The three marks a set can both add and clear.
    constexpr std::uint32_t kMarks = kAttrReadOnly | kAttrHidden | kAttrSystem;

    EXPECT_EQ(system.GetAttributes(In("Autorun.inf")) & (kMarks | kAttrDirectory), 0u);
    EXPECT_TRUE(system.GetAttributes(In("Folder")) & kAttrDirectory);
    EXPECT_TRUE(system.GetAttributes("e:\\") & kAttrDirectory);

    ASSERT_TRUE(system.SetAttributes(In("Autorun.inf"), kAttrHidden | kAttrReadOnly));
    EXPECT_EQ(machine->AttributesOf(In("Autorun.inf")) & kMarks, kAttrHidden | kAttrReadOnly);
    // The System reports every bit the machine sees, not only the marks.
    EXPECT_EQ(system.GetAttributes(In("Autorun.inf")), machine->AttributesOf(In("Autorun.inf")));
    ASSERT_TRUE(system.SetAttributes(In("Autorun.inf"), kMarks));
    // The file goes from all three marks to kAttrNormal in one set.
    ASSERT_TRUE(system.SetAttributes(In("Autorun.inf"), kAttrNormal));
    EXPECT_EQ(machine->AttributesOf(In("Autorun.inf")) & kMarks, 0u) << "normal clears all three";
    EXPECT_EQ(machine->ContentsOf(In("Autorun.inf")), "x");

    EXPECT_EQ(system.GetAttributes(In("missing")), kInvalidAttributes);
    EXPECT_EQ(system.GetAttributes(In("missing\\missing.txt")), kInvalidAttributes);
    EXPECT_FALSE(system.SetAttributes(In("missing"), kAttrNormal));
}

// A new copy is checked for the source's attributes; Wine carries them to
// a new copy only, not onto a file it replaces as Windows does, so that
// case is the fake's own.
TEST_P(SystemContract, CopyFileToOverwritesAPlainFileAndCarriesTheAttributes) {
    // The target starts longer than the source, so a copy that kept the old tail would show in the
    // contents.
    machine->MakeFile(In("virus.exe"), "MZ virus", kAttrHidden | kAttrSystem);
    machine->MakeFile(In("Backup\\old"), "old copy that is longer");
    machine->MakeFile(In("plain.exe"), "plain");

    ASSERT_TRUE(system.CopyFileTo(In("virus.exe"), In("Backup\\old")));
    EXPECT_EQ(machine->ContentsOf(In("Backup\\old")), "MZ virus");
    EXPECT_EQ(machine->ContentsOf(In("virus.exe")), "MZ virus");
    ASSERT_TRUE(system.CopyFileTo(In("virus.exe"), In("Backup\\fresh")));
    EXPECT_EQ(machine->AttributesOf(In("Backup\\fresh")) & (kAttrHidden | kAttrSystem), kAttrHidden | kAttrSystem);
    ASSERT_TRUE(system.CopyFileTo(In("plain.exe"), In("Backup\\new")));
    EXPECT_EQ(machine->ContentsOf(In("Backup\\new")), "plain");
    EXPECT_EQ(machine->AttributesOf(In("Backup\\new")) & (kAttrHidden | kAttrSystem | kAttrReadOnly), 0u);
}

// The source is held by CreateAndHold, which lets no other open in. That refusal covers the copy's
// read as well.
TEST_P(SystemContract, CopyFailsWithoutASourceOrATargetFolderOrWithTheSourceHeld) {
    machine->MakeFile(In("Autorun.inf"), "[autorun]");
    machine->MakeFile(In("Backup\\kept"), "kept");
    machine->MakeFolder(In("Backup\\folder"));
    machine->MakeFile(In("held.inf"), "x");
    HeldHandle onSource(system, system.CreateAndHold(In("held.inf")));
    ASSERT_NE(onSource.get(), kNoHandle);

    const struct {
        std::string source;
        std::string target;
    } cases[] = {
        {In("Autorun.inf"), In("Backup\\folder")},
        {In("Autorun.inf"), In("Missing\\copy")},
        {In("Autorun.inf"), In("Autorun.inf")},
        {In("missing.exe"), In("Backup\\copy")},
        {In("held.inf"), In("Backup\\copy")},
        {In("Backup"), In("copy")},
    };
    // Both copy calls share each failure. The checks after the loop show that no failure harmed
    // the source, the target or the target's folder.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.source + " -> " + c.target);
        EXPECT_FALSE(system.CopyFileTo(c.source, c.target));
        EXPECT_FALSE(system.CopyFileNew(c.source, c.target));
    }
    EXPECT_EQ(machine->ContentsOf(In("Backup\\kept")), "kept");
    EXPECT_EQ(machine->ContentsOf(In("Autorun.inf")), "[autorun]");
    EXPECT_EQ(machine->NamesIn(In("Backup")), (Names{"folder", "kept"}));
    EXPECT_FALSE(machine->Exists(In("Missing")));
}

// A name that exists in any case, file or folder, blocks the copy.
TEST_P(SystemContract, CopyFileNewNeverReplacesAFileOrAFolder) {
    machine->MakeFile(In("source.txt"), "new content");
    machine->MakeFile(In("target.txt"), "old content");
    machine->MakeFolder(In("folder"));

    EXPECT_FALSE(system.CopyFileNew(In("source.txt"), In("target.txt")));
    EXPECT_FALSE(system.CopyFileNew(In("source.txt"), In("TARGET.TXT")));
    EXPECT_EQ(machine->ContentsOf(In("target.txt")), "old content");
    EXPECT_FALSE(system.CopyFileNew(In("source.txt"), In("folder")));
    EXPECT_TRUE(system.CopyFileNew(In("source.txt"), In("fresh.txt")));
    EXPECT_EQ(machine->ContentsOf(In("fresh.txt")), "new content");
}

// The file is made on the first call. A missing folder is never made.
TEST_P(SystemContract, AppendTextCreatesThenAppendsWhileReadersShareTheFile) {
    EXPECT_TRUE(system.AppendText(In("journal.tsv"), "one\r\n"));
    EXPECT_TRUE(system.AppendText(In("journal.tsv"), "two\r\n"));
    EXPECT_EQ(machine->ContentsOf(In("journal.tsv")), "one\r\ntwo\r\n");
    EXPECT_FALSE(system.AppendText(In("missing\\journal.tsv"), "x"));
    EXPECT_FALSE(machine->Exists(In("missing")));
    // An open reader must not stop the append. The contents are checked only after the reader is
    // released.
    HeldHandle reader(system, system.OpenForRead(In("journal.tsv")));
    ASSERT_NE(reader.get(), kNoHandle);
    EXPECT_TRUE(system.AppendText(In("journal.tsv"), "three\r\n"));
    reader.Close();
    EXPECT_EQ(machine->ContentsOf(In("journal.tsv")), "one\r\ntwo\r\nthree\r\n");
}

TEST_P(SystemContract, WriteWholeFileReplacesAllContentButNotAMarkedFile) {
    machine->MakeFile(In("script.js"), std::string(500, 'x'));
    machine->MakeFolder(In("folder"));
    EXPECT_TRUE(system.WriteWholeFile(In("script.js"), "short"));
    EXPECT_EQ(machine->ContentsOf(In("script.js")), "short");
    // The length of 10 keeps the embedded zero, which a plain C string would cut off.
    EXPECT_TRUE(system.WriteWholeFile(In("fresh.js"), std::string("new\0line\r\n", 10)));
    EXPECT_EQ(machine->ContentsOf(In("fresh.js")), std::string("new\0line\r\n", 10)) << "bytes as they are";
    EXPECT_FALSE(system.WriteWholeFile(In("missing\\script.js"), "x"));
    EXPECT_FALSE(system.WriteWholeFile(In("folder"), "x"));
    // Each mark alone blocks the write. The file keeps its contents and its mark.
    for (const std::uint32_t marks : {kAttrReadOnly, kAttrHidden, kAttrSystem}) {
        SCOPED_TRACE(marks);
        machine->MakeFile(In("marked.js"), "old", marks);
        EXPECT_FALSE(system.WriteWholeFile(In("marked.js"), "x"));
        EXPECT_EQ(machine->ContentsOf(In("marked.js")), "old");
        EXPECT_EQ(machine->AttributesOf(In("marked.js")) & marks, marks);
        // Clears the mark so the next round starts from a plain file.
        machine->SetAttributesOf(In("marked.js"), kAttrNormal);
    }
}

// A full folder, a file and a missing path are all refused without a change.
TEST_P(SystemContract, RemoveDirTakesOnlyAnEmptyFolder) {
    machine->MakeFolder(In("empty"));
    machine->MakeFile(In("full\\inside.txt"), "x");
    machine->MakeFile(In("file.txt"), "x");

    EXPECT_FALSE(system.RemoveDir(In("full")));
    EXPECT_FALSE(system.RemoveDir(In("file.txt")));
    EXPECT_FALSE(system.RemoveDir(In("missing")));
    EXPECT_TRUE(system.RemoveDir(In("empty")));
    EXPECT_EQ(machine->NamesIn(kWork), (Names{"file.txt", "full"}));
    EXPECT_EQ(machine->ContentsOf(In("full\\inside.txt")), "x");
}

TEST_P(SystemContract, MoveItemTakesAFolderWithItsContentsAndNeverReplaces) {
    // Out of a folder named with a no-break space, as a worm hides things.
    const std::string hiding = In("\u00A0");
    // MakeFile makes the hidden folder and Music below it.
    machine->MakeFile(hiding + "\\Music\\song.mp3", "mp3");
    machine->MakeFile(In("taken.txt"), "stays");
    machine->MakeFile(hiding + "\\taken.txt", "moves not");
    machine->MakeFile(hiding + "\\held.txt", "held");

    EXPECT_TRUE(system.MoveItem(hiding + "\\Music", In("Music")));
    EXPECT_EQ(machine->ContentsOf(In("Music\\song.mp3")), "mp3");
    EXPECT_FALSE(machine->Exists(hiding + "\\Music"));
    // A target that exists in another case also blocks the move, and nothing is replaced.
    EXPECT_FALSE(system.MoveItem(hiding + "\\taken.txt", In("TAKEN.txt"))) << "a target that exists";
    EXPECT_EQ(machine->ContentsOf(In("taken.txt")), "stays");
    EXPECT_FALSE(system.MoveItem(In("Music"), In("Music\\inside"))) << "into itself";
    EXPECT_FALSE(system.MoveItem(In("missing"), In("found")));
    EXPECT_FALSE(system.MoveItem(hiding + "\\taken.txt", In("missing\\taken.txt"))) << "no folder there";
    {
        HeldHandle held(system, system.OpenForRead(hiding + "\\held.txt"));
        ASSERT_NE(held.get(), kNoHandle);
        EXPECT_FALSE(system.MoveItem(hiding + "\\held.txt", In("held.txt"))) << "an open file";
    }
    EXPECT_TRUE(system.MoveItem(hiding + "\\held.txt", In("held.txt")));
    // Only the file that could not move stays in the hidden folder.
    EXPECT_EQ(machine->NamesIn(hiding), Names{"taken.txt"});
    EXPECT_EQ(machine->ContentsOf(In("held.txt")), "held");
}

// --- handles and sharing ---------------------------------------------------------

TEST_P(SystemContract, HandlesShareAsTheirOpenModesAllow) {
    // Each row names the first open and, for each second operation, whether it succeeds while the
    // first handle is held.
    enum First { kExclusive, kReader, kHeld };
    const struct {
        const char* name;
        First first;
        bool exclusive, reader, hold, remove, move, copyFrom;
    } cases[] = {
        {"open exclusive", kExclusive, false, false, false, false, false, false},
        {"open for read", kReader, false, true, false, false, false, true},
        {"create and hold", kHeld, false, false, false, false, false, false},
    };
    const std::string file = In("Autorun.inf");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Restores the file for each row. The previous row ends by deleting it.
        machine->MakeFile(file, "x");
        HeldHandle first(system, c.first == kExclusive ? system.OpenExclusive(file)
                                 : c.first == kReader  ? system.OpenForRead(file)
                                                       : system.CreateAndHold(file));
        ASSERT_NE(first.get(), kNoHandle);

        EXPECT_EQ(Opened(system.OpenExclusive(file)), c.exclusive);
        HeldHandle reader(system, system.OpenForRead(file));
        EXPECT_EQ(reader.get() != kNoHandle, c.reader);
        EXPECT_EQ(Opened(system.CreateAndHold(file)), c.hold);
        EXPECT_EQ(system.CopyFileTo(file, In("copy")), c.copyFrom);
        EXPECT_EQ(system.RemoveFile(file), c.remove);
        EXPECT_EQ(system.MoveItem(file, In("moved.inf")), c.move);
        // Attributes are no part of sharing.
        EXPECT_TRUE(system.SetAttributes(file, kAttrNormal));
        EXPECT_NE(system.GetAttributes(file), kInvalidAttributes);

        reader.Close();
        first.Close();
        EXPECT_TRUE(machine->Exists(file));
        EXPECT_FALSE(machine->Exists(In("moved.inf")));
        // "copy" exists only after the reader's row, so the result is not checked.
        system.RemoveFile(In("copy"));
        // Every removal and move failed while the file was held. Once both handles are closed, the
        // same file is still there and can be deleted.
        EXPECT_TRUE(system.RemoveFile(file)) << "nothing holds it any more";
    }
}

// Readers share with each other but keep out an exclusive open until every one of them is closed.
TEST_P(SystemContract, AReaderLetsOtherReadersInButNoExclusiveOpen) {
    machine->MakeFile(In("Autorun.inf"), "[autorun]\r\n");
    HeldHandle first(system, system.OpenForRead(In("Autorun.inf")));
    ASSERT_NE(first.get(), kNoHandle);

    HeldHandle second(system, system.OpenForRead(In("Autorun.inf")));
    EXPECT_NE(second.get(), kNoHandle);
    EXPECT_FALSE(Opened(system.OpenExclusive(In("Autorun.inf"))));

    first.Close();
    second.Close();
    EXPECT_TRUE(Opened(system.OpenExclusive(In("Autorun.inf")))) << "no other handle is open any more";
}

TEST_P(SystemContract, AHandleReadsFromItsPositionAndReportsTheLength) {
    // 9 + 2 + 14 + 2 = 27 bytes.
    machine->MakeFile(In("Autorun.inf"), "[autorun]\r\nopen=virus.exe\r\n");
    HeldHandle handle(system, system.OpenExclusive(In("Autorun.inf")));
    ASSERT_NE(handle.get(), kNoHandle);

    EXPECT_EQ(system.FileLength(handle.get()), 27);
    char buffer[20] = {};
    // Each read advances the position: 20 bytes, then the 7 that remain, then 0 at the end.
    ASSERT_EQ(system.ReadBytes(handle.get(), buffer, 20), 20);
    EXPECT_EQ(std::string(buffer, 20), "[autorun]\r\nopen=viru");
    ASSERT_EQ(system.ReadBytes(handle.get(), buffer, 20), 7);
    EXPECT_EQ(std::string(buffer, 7), "s.exe\r\n");
    EXPECT_EQ(system.ReadBytes(handle.get(), buffer, 20), 0);
    EXPECT_EQ(system.FileLength(handle.get()), 27);

    // Calls on kNoHandle return -1 rather than a length or a count.
    EXPECT_EQ(system.FileLength(kNoHandle), -1);
    EXPECT_EQ(system.ReadBytes(kNoHandle, buffer, 20), -1);
    system.CloseFile(kNoHandle);
}

TEST_P(SystemContract, OpeningAFolderOrAMissingFileGivesNoHandleAndMakesNothing) {
    machine->MakeFolder(In("Folder"));
    machine->MakeFile(In("Autorun.inf"), "x");
    // A trailing backslash on a file and a bare drive root both name no file to open.
    for (const std::string& path : {In("Folder"), In("missing"), In("Autorun.inf\\"), std::string("e:\\")}) {
        SCOPED_TRACE(path);
        EXPECT_FALSE(Opened(system.OpenExclusive(path)));
        EXPECT_FALSE(Opened(system.OpenForRead(path)));
    }
    EXPECT_EQ(machine->NamesIn(kWork), (Names{"Autorun.inf", "Folder"}));
}

// The stored name keeps its case even when it is opened in capitals, and the old contents are cut
// to nothing.
TEST_P(SystemContract, CreateAndHoldCutsOrMakesAPlainFileAndHoldsIt) {
    machine->MakeFile(In("Autorun.inf"), "[autorun]\r\nopen=worm.exe\r\n");
    {
        HeldHandle held(system, system.CreateAndHold(In("AUTORUN.INF")));
        ASSERT_NE(held.get(), kNoHandle);
        EXPECT_EQ(system.FileLength(held.get()), 0);
        // While the handle is held, the file can be neither deleted nor read.
        EXPECT_FALSE(system.RemoveFile(In("Autorun.inf")));
        EXPECT_FALSE(Opened(system.OpenForRead(In("Autorun.inf")))) << "the file is held";
    }
    EXPECT_EQ(machine->ContentsOf(In("Autorun.inf")), "");
    EXPECT_EQ(machine->NamesIn(kWork), Names{"Autorun.inf"}) << "the name as it was";

    // A new file gets no marks and starts empty.
    HeldHandle fresh(system, system.CreateAndHold(In("new.exe")));
    ASSERT_NE(fresh.get(), kNoHandle);
    EXPECT_EQ(system.FileLength(fresh.get()), 0);
    EXPECT_EQ(machine->AttributesOf(In("new.exe")) & (kAttrReadOnly | kAttrHidden | kAttrSystem | kAttrDirectory),
              0u);
}

// Windows refuses CREATE_ALWAYS over a read-only, hidden or system file and
// Wine does not: the refusal holds on both, with the file left as it was.
TEST_P(SystemContract, CreateAndHoldRefusesWhereWindowsRefuses) {
    machine->MakeFile(In("readonly.inf"), "kept", kAttrReadOnly);
    machine->MakeFile(In("hidden.inf"), "kept", kAttrHidden);
    machine->MakeFile(In("system.inf"), "kept", kAttrSystem);
    machine->MakeFolder(In("Folder"));
    machine->MakeFile(In("Autorun.inf"), "[autorun]");
    machine->MakeFile(In("held.inf"), "[autorun]");
    // These two handles keep their files open through the loop. The opens below fail because of
    // sharing, not because of the path.
    HeldHandle reader(system, system.OpenForRead(In("Autorun.inf")));
    HeldHandle holder(system, system.CreateAndHold(In("held.inf")));
    ASSERT_NE(reader.get(), kNoHandle);
    ASSERT_NE(holder.get(), kNoHandle);

    // Marked files, a folder, missing folders, held files, a trailing backslash, an absent drive
    // and a root each fail with no change.
    for (const std::string& path : {In("readonly.inf"), In("hidden.inf"), In("system.inf"), In("Folder"),
                                    In("Missing\\Autorun.inf"), In("Autorun.inf"), In("held.inf"),
                                    In("new.inf\\"), std::string("q:\\Autorun.inf"), std::string("e:\\")}) {
        SCOPED_TRACE(path);
        EXPECT_FALSE(Opened(system.CreateAndHold(path)));
    }
    // Autorun.inf is released before its contents are read by the machine.
    reader.Close();
    EXPECT_EQ(machine->ContentsOf(In("readonly.inf")), "kept");
    EXPECT_EQ(machine->ContentsOf(In("hidden.inf")), "kept");
    EXPECT_EQ(machine->ContentsOf(In("system.inf")), "kept");
    EXPECT_EQ(machine->AttributesOf(In("hidden.inf")) & kAttrHidden, kAttrHidden);
    EXPECT_EQ(machine->ContentsOf(In("Autorun.inf")), "[autorun]");
    EXPECT_EQ(machine->NamesIn(kWork),
              (Names{"Autorun.inf", "Folder", "held.inf", "hidden.inf", "readonly.inf", "system.inf"}));
}

// --- listing ---------------------------------------------------------------------

TEST_P(SystemContract, ListingKeepsFoldersAndTheFilesNeitherHiddenNorSystem) {
    // A file with both marks shows that either mark alone is enough to hide it.
    machine->MakeFile(In("Photos.exe"), "MZ");
    machine->MakeFile(In("readonly.jpg"), "", kAttrReadOnly);
    machine->MakeFile(In("hidden.jpg"), "", kAttrHidden);
    machine->MakeFile(In("system.jpg"), "", kAttrSystem);
    machine->MakeFile(In("both.exe"), "", kAttrHidden | kAttrSystem);
    machine->MakeFolder(In("Holiday"));
    machine->MakeFile(In("Holiday\\deep.jpg"));

    // Read-only files stay in the listing; hidden and system ones drop out. Byte order puts
    // capitals first.
    EXPECT_EQ(Listed(In("*")), (Names{".", "..", "Holiday", "Photos.exe", "readonly.jpg"}));
    EXPECT_EQ(Listed(In("*"), true),
              (Names{".", "..", "Holiday", "Photos.exe", "both.exe", "hidden.jpg", "readonly.jpg", "system.jpg"}));
    // A pattern matches in any case, slashes included.
    EXPECT_EQ(Listed("E:/CONTRACT/*.EXE"), Names{"Photos.exe"});
    EXPECT_EQ(Listed(In("h*Y")), Names{"Holiday"});
    EXPECT_EQ(Listed(In("Holiday\\*")), (Names{".", "..", "deep.jpg"}));
    const Names root = Listed("e:\\*");
    EXPECT_EQ(std::count(root.begin(), root.end(), "contract"), 1);
    EXPECT_EQ(std::count(root.begin(), root.end(), ".."), 0) << "a root has no parent";
}

// The listed attributes must equal the machine's, not only their directory and read-only bits.
TEST_P(SystemContract, ListingReportsEachEntrysAttributesAndStopsWhenAsked) {
    machine->MakeFile(In("a.txt"), "x", kAttrReadOnly);
    machine->MakeFile(In("b.txt"), "x");
    machine->MakeFolder(In("sub"));

    std::uint32_t file = 0, folder = 0;
    EXPECT_TRUE(system.ListDirectory(In("*"), [&](const DirEntry& entry) {
        if (entry.name == "a.txt") file = entry.attributes;
        if (entry.name == "sub") folder = entry.attributes;
        return true;
    }));
    EXPECT_EQ(file, machine->AttributesOf(In("a.txt")));
    EXPECT_EQ(file & (kAttrReadOnly | kAttrDirectory), kAttrReadOnly);
    EXPECT_TRUE(folder & kAttrDirectory);

    for (const bool everything : {false, true}) {
        int visits = 0;
        // Returning false stops the listing after the first entry, and the call still reports
        // success.
        const auto stop = [&visits](const DirEntry&) {
            ++visits;
            return false;
        };
        EXPECT_TRUE(everything ? system.ListEverything(In("*"), stop) : system.ListDirectory(In("*"), stop));
        EXPECT_EQ(visits, 1);
    }
}

// No folder exists to search: missing, a file used as a folder, an absent drive, or a root with no
// name to match. The visitor must never be called.
TEST_P(SystemContract, ListingFailsWithoutAFolderToSearch) {
    machine->MakeFile(In("Autorun.inf"), "x");
    const auto never = [](const DirEntry&) {
        ADD_FAILURE() << "nothing to visit";
        return true;
    };
    for (const std::string& pattern :
         {In("Missing\\*"), In("Autorun.inf\\*"), std::string("q:\\*"), std::string("e:\\")}) {
        SCOPED_TRACE(pattern);
        EXPECT_FALSE(system.ListDirectory(pattern, never));
        EXPECT_FALSE(system.ListEverything(pattern, never));
    }
}

// --- registry backend ------------------------------------------------------------

TEST_P(SystemContract, RegistryKeysAreMadeWithEveryLevelAndFoundInAnyCase) {
    RegKey key = kNoKey;
    // Without create, a missing key gives kErrFileNotFound and leaves `key` as kNoKey.
    EXPECT_EQ(system.RegOpen(RegRoot::CurrentUser, kScratchKey + "\\A\\B", false, key), kErrFileNotFound);
    EXPECT_EQ(key, kNoKey);
    // A path that starts with a backslash is refused even with create, and it makes nothing.
    EXPECT_NE(system.RegOpen(RegRoot::CurrentUser, "\\" + kScratchKey, true, key), kErrSuccess)
        << "a key path that starts with a backslash";
    EXPECT_EQ(key, kNoKey);
    EXPECT_FALSE(machine->RegKeyExists(kScratchKey));

    // One call makes every missing level down to B.
    ASSERT_EQ(system.RegOpen(RegRoot::CurrentUser, kScratchKey + "\\A\\B", true, key), kErrSuccess);
    EXPECT_NE(key, kNoKey);
    EXPECT_EQ(system.RegSet(key, "Value", kRegSz, std::string("x\0", 2)), kErrSuccess);
    system.RegClose(key);
    EXPECT_TRUE(machine->RegKeyExists(kScratchKey + "\\A"));

    // Beyond ASCII too, and the text is kept as written.
    ASSERT_EQ(system.RegOpen(RegRoot::CurrentUser, kScratchKey + "\\Ёлка", true, key), kErrSuccess);
    EXPECT_EQ(system.RegSet(key, "Путь", kRegSz, Sz("c:\\用户\\病毒😀.exe")), kErrSuccess);
    system.RegClose(key);

    // Each read goes through a path and name spelled in another case, Cyrillic included. The data
    // comes back byte for byte with its terminating zero.
    const struct {
        std::string key, name, data;
    } reads[] = {
        {"SOFTWARE\\rootsentrycontract\\a\\b", "VALUE", std::string("x\0", 2)},
        {kScratchKey + "\\ёЛКА", "пУТЬ", Sz("c:\\用户\\病毒😀.exe")},
    };
    for (const auto& r : reads) {
        SCOPED_TRACE(r.key);
        ASSERT_EQ(system.RegOpen(RegRoot::CurrentUser, r.key, false, key), kErrSuccess);
        std::uint32_t type = 0;
        std::string data;
        EXPECT_EQ(system.RegQuery(key, r.name, type, data), kErrSuccess);
        EXPECT_EQ(type, kRegSz);
        EXPECT_EQ(data, r.data);
        system.RegClose(key);
    }
}

// Each value comes back with the type it was written with. The bytes include zeros and values
// above 0x7F.
TEST_P(SystemContract, RegistryValuesKeepTheirTypeAndData) {
    RegKey key = kNoKey;
    ASSERT_EQ(system.RegOpen(RegRoot::CurrentUser, kScratchKey, true, key), kErrSuccess);
    const struct {
        const char* name;
        std::uint32_t type;
        std::string data;
    } cases[] = {
        {"Path", kRegSz, std::string("c:\\rs\\Rootsentry.exe /tray\0", 27)},
        {"Shell", kRegExpandSz, std::string("%SystemRoot%\\explorer.exe\0", 26)},
        {"Blob", kRegBinary, std::string("\x00\xFF\x80\xD8\x00\x01\x02", 7)},
        {"Flag", kRegDword, std::string("\xFE\xFF\xFF\xFF", 4)},
        {"", kRegSz, std::string("default\0", 8)},
    };
    // An empty name sets the key's default value.
    for (const auto& c : cases) EXPECT_EQ(system.RegSet(key, c.name, c.type, c.data), kErrSuccess) << c.name;
    // Overwrites Path. The read loop expects the new data for it alone.
    EXPECT_EQ(system.RegSet(key, "Path", kRegSz, std::string("c:\\rs\\new.exe\0", 14)), kErrSuccess);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::uint32_t type = 0;
        std::string data;
        EXPECT_EQ(system.RegQuery(key, c.name, type, data), kErrSuccess);
        EXPECT_EQ(type, c.type);
        EXPECT_EQ(data, std::string(c.name) == "Path" ? std::string("c:\\rs\\new.exe\0", 14) : c.data);
    }
    std::uint32_t type = 0;
    std::string data;
    EXPECT_EQ(system.RegQuery(key, "Missing", type, data), kErrFileNotFound);
    EXPECT_EQ(system.RegRemoveValue(key, "Missing"), kErrFileNotFound);
    // The removal finds "Path" through "PATH".
    EXPECT_EQ(system.RegRemoveValue(key, "PATH"), kErrSuccess);
    EXPECT_EQ(system.RegQuery(key, "Path", type, data), kErrFileNotFound);
    system.RegClose(key);
}

// The start-up keys' entries are read by name: every value's name, as
// written, and none of a sub-key's.
TEST_P(SystemContract, RegValueNamesListsEveryValueOfTheKeyAsWritten) {
    // The value below in Sub must not show up among the key's own names.
    RegKey key = kNoKey;
    ASSERT_EQ(system.RegOpen(RegRoot::CurrentUser, kScratchKey + "\\Sub", true, key), kErrSuccess);
    EXPECT_EQ(system.RegSet(key, "below", kRegSz, Sz("x")), kErrSuccess);
    system.RegClose(key);
    ASSERT_EQ(system.RegOpen(RegRoot::CurrentUser, kScratchKey, true, key), kErrSuccess);
    std::vector<std::string> names{"left over"};
    // The key has no values yet, and the leftover entry is cleared. Names replace the vector's
    // contents rather than adding to them.
    EXPECT_EQ(system.RegValueNames(key, names), kErrSuccess);
    EXPECT_TRUE(names.empty());
    for (const char* name : {"Updater", "Путь", "with space"})
        EXPECT_EQ(system.RegSet(key, name, kRegExpandSz, Sz("%AppData%\\x.exe")), kErrSuccess);
    EXPECT_EQ(system.RegValueNames(key, names), kErrSuccess);
    // Byte order puts the Cyrillic name after the ASCII ones.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"Updater", "with space", "Путь"}));
    system.RegClose(key);
    // kNoKey gives an error of some kind; the exact code is not checked.
    EXPECT_NE(system.RegValueNames(kNoKey, names), kErrSuccess);
}

TEST_P(SystemContract, RegRemoveTreeTakesTheKeyWithAllBelowIt) {
    RegKey key = kNoKey;
    // "exefilex" shares a prefix with "exefile" but is a sibling key, not a child of it.
    for (const char* path : {"\\exefile\\shell\\open\\command", "\\exefilex"}) {
        ASSERT_EQ(system.RegOpen(RegRoot::CurrentUser, kScratchKey + path, true, key), kErrSuccess);
        EXPECT_EQ(system.RegSet(key, "", kRegSz, std::string("x\0", 2)), kErrSuccess);
        system.RegClose(key);
    }

    // Removed through the key's name in capitals, with all the levels below it.
    EXPECT_EQ(system.RegRemoveTree(RegRoot::CurrentUser, kScratchKey + "\\EXEFILE"), kErrSuccess);

    EXPECT_FALSE(machine->RegKeyExists(kScratchKey + "\\exefile"));
    EXPECT_FALSE(machine->RegKeyExists(kScratchKey + "\\exefile\\shell\\open"));
    EXPECT_TRUE(machine->RegKeyExists(kScratchKey + "\\exefilex"));
    // A second removal of the same tree gives kErrFileNotFound.
    EXPECT_EQ(system.RegRemoveTree(RegRoot::CurrentUser, kScratchKey + "\\exefile"), kErrFileNotFound)
        << "already gone";
}

// A closed key behaves like kNoKey for queries, sets and removals alike, and closing kNoKey does
// nothing.
TEST_P(SystemContract, NoKeyAndAClosedKeyAreInvalidHandles) {
    RegKey key = kNoKey;
    ASSERT_EQ(system.RegOpen(RegRoot::CurrentUser, kScratchKey, true, key), kErrSuccess);
    system.RegClose(key);
    std::uint32_t type = 0;
    std::string data;

    for (const RegKey k : {kNoKey, key}) {
        SCOPED_TRACE(k);
        EXPECT_EQ(system.RegQuery(k, "v", type, data), kErrInvalidHandle);
        EXPECT_EQ(system.RegSet(k, "v", kRegSz, std::string("x\0", 2)), kErrInvalidHandle);
        EXPECT_EQ(system.RegRemoveValue(k, "v"), kErrInvalidHandle);
    }
    system.RegClose(kNoKey);
}

// --- the process -----------------------------------------------------------------

TEST_P(SystemContract, KnowsItsProgramTheWindowsFolderAndTheLocalTime) {
    // The program path must exist and already be a full path; only case is left out of the
    // comparison.
    const Path program = system.ProgramPath();
    EXPECT_TRUE(system.FileExists(program)) << program;
    EXPECT_EQ(FoldCase(system.FullPathOf(program)), FoldCase(program)) << "a full path";
    EXPECT_TRUE(system.DirectoryExists(system.WindowsFolder())) << system.WindowsFolder();
    // The first three characters, such as "c:\\", are the Windows folder's drive root.
    EXPECT_EQ(system.DriveType(system.WindowsFolder().substr(0, 3)), kDriveFixed);

    // Only ranges are checked: second 60 is allowed, and the year only has to be 2023 or later.
    const LocalTime now = system.LocalNow();
    EXPECT_GE(now.year, 2023);
    EXPECT_TRUE(now.month >= 1 && now.month <= 12 && now.day >= 1 && now.day <= 31);
    EXPECT_TRUE(now.hour >= 0 && now.hour < 24 && now.minute >= 0 && now.minute < 60 && now.second >= 0 &&
                now.second < 61);
    // Seconds of some epoch that must be past 1,600,000,000.
    EXPECT_GT(system.Now(), 1'600'000'000);
}

// --- the task service's: the environment ---------------------------------------

TEST_P(SystemContract, AnEnvironmentVariableIsReadWithoutCaseAndAnUnsetOneIsEmpty) {
    // A value beyond ASCII, read back under the lowercase name, must come back unchanged.
    machine->SetEnvironmentOf("RS_CONTRACT_VALUE", "C:\\Users\\x\\\xE7\x97\x85 b\xE2\x80\x99");
    EXPECT_EQ(system.EnvironmentValue("rs_contract_value"), "C:\\Users\\x\\\xE7\x97\x85 b\xE2\x80\x99");
    // Setting an empty value removes the variable, so the name then reads as empty, like one that
    // was never set.
    machine->SetEnvironmentOf("RS_CONTRACT_VALUE", "");
    EXPECT_EQ(system.EnvironmentValue("RS_CONTRACT_VALUE"), "");
    EXPECT_EQ(system.EnvironmentValue("RS_CONTRACT_NEVER_SET"), "");
}

} // namespace rs::contract
