// The in-memory machine's own rules: what it keeps that the real system
// under Wine cannot show (no medium, write-protected and pulled drives,
// hidden folders, device names, a hive that refuses writes, the creation
// order of listings), its inspectors, and failure on demand. The rules it
// shares with Win32System are the System contract
// (tests/contract/system_contract.h), run against both.
#include "fake_system.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace rs {
namespace {

using test::FakeSystem;
using test::Op;

// Collects entry names in the order the listing yields them; the callback returns true so every
// entry is visited.
std::vector<std::string> Names(FakeSystem& system, const std::string& pattern) {
    std::vector<std::string> names;
    system.ListDirectory(pattern, [&names](const DirEntry& entry) {
        names.push_back(entry.name);
        return true;
    });
    return names;
}

// A removable stick e: with a folder, a program in it, and e:\Photos as the
// current folder.
class FakePaths : public ::testing::Test {
protected:
    // With e:\Photos as the current folder, relative paths such as the bare con below resolve
    // inside it.
    FakePaths() {
        system.AddDrive('e', kDriveRemovable);
        system.AddFile("e:\\Photos\\Virus.exe", "MZ");
        system.SetCurrentDir("e:\\Photos");
    }

    FakeSystem system;
};

// Paths in the network and device namespaces name nothing here (Windows
// reaches a drive's files through "\\.\e:\" as well; the logic never makes
// such a path).
TEST_F(FakePaths, PathsInTheNetworkAndDeviceNamespacesNameNothing) {
    // Neither existence check may resolve either form, and the attributes come back as invalid.
    for (const char* path : {"\\\\server\\e\\photos\\virus.exe", "\\\\.\\e:\\photos\\virus.exe"}) {
        SCOPED_TRACE(path);
        EXPECT_FALSE(system.FileExists(path));
        EXPECT_FALSE(system.DirectoryExists(path));
        EXPECT_EQ(system.GetAttributes(path), kInvalidAttributes);
    }
}

TEST_F(FakePaths, DeviceNamesAndNamesNoSystemHoldsAreNeverCreated) {
    // Appends 201-character components until the length reaches 32767: 163 steps give 32763, so a
    // 164th runs, ending at 32964, or 32966 with the e: prefix.
    const std::string tooLongAPath = "e:" + [] {
        std::string path;
        while (path.size() < 32767) path += "\\" + std::string(200, 'd');
        return path;
    }();
    // Refused are a colon inside a name, the over-long path, names whose bytes are not valid
    // UTF-8, and reserved device names in any case, with an extension or a trailing space, reached
    // through a . component, or given bare and relative.
    const std::vector<std::string> refused = {
        "e:\\a:b", tooLongAPath, "e:\\a\xFF.exe", "e:\\\xC3(.exe",
        "e:\\Photos\\con", "e:\\Photos\\CON.txt", "e:\\Photos\\nul", "e:\\Photos\\aux .inf",
        "e:\\Photos\\prn", "e:\\Photos\\com1", "e:\\Photos\\LPT9", "e:\\Photos\\.\\con", "con",
    };
    // The snapshot taken before the loop and the handle count show that no refused call left an
    // entry or an open handle behind.
    const auto before = system.Tree("e:\\");
    for (const std::string& path : refused) {
        SCOPED_TRACE(path);
        EXPECT_FALSE(system.CreateDir(path));
        EXPECT_EQ(system.CreateAndHold(path), kNoHandle);
        EXPECT_FALSE(system.CopyFileTo("e:\\Photos\\Virus.exe", path));
        EXPECT_FALSE(system.FileExists(path));
    }
    EXPECT_EQ(system.Tree("e:\\"), before);
    EXPECT_EQ(system.OpenHandleCount(), 0);
}

// A name of dots alone is a name as well (Wine does not list it).
TEST_F(FakePaths, ANameOfDotsAloneIsListed) {
    const Handle held = system.CreateAndHold("e:\\...");
    ASSERT_NE(held, kNoHandle);
    system.CloseFile(held);
    EXPECT_TRUE(system.FileExists("\\\\?\\e:\\..."));
    EXPECT_EQ(Names(system, "e:\\*"), (std::vector<std::string>{"Photos", "..."}));
}

// NTFS's upcase table takes the final sigma to the capital sigma (Wine
// does not).
TEST_F(FakePaths, TheFinalSigmaIsTheSameNameAsTheCapital) {
    // A lookup with either the capital or the ordinary small sigma finds the file created with ς.
    system.AddFile("e:\\Photos\\ς.doc", "payload");
    EXPECT_TRUE(system.FileExists("e:\\Photos\\Σ.doc"));
    EXPECT_TRUE(system.FileExists("e:\\Photos\\σ.doc"));
}

// Bit n of the mask stands for the letter n places after A, so 1 << 2 is c: alone; the relative
// program path resolves on c:.
TEST(FakeMachine, StartsWithDriveCHoldingTheProgramAsTheCurrentDrive) {
    FakeSystem system;

    EXPECT_EQ(system.DriveType("c:\\"), kDriveFixed);
    EXPECT_TRUE(system.FileExists(system.ProgramPath()));
    EXPECT_TRUE(system.FileExists("tools\\Rootsentry.exe"));
    EXPECT_EQ(system.LogicalDrives(), 1u << 2);
}

// --- files and folders -------------------------------------------------------

class FakeFiles : public ::testing::Test {
protected:
    // Autorun.inf is created with no attributes given, which the fake stores as archive.
    FakeFiles() {
        system.AddDrive('e', kDriveRemovable);
        system.AddFile("e:\\Autorun.inf", "[autorun]\r\nopen=virus.exe\r\n");
    }

    FakeSystem system;
};

// Exact values, and folders that keep their marks (under Wine they keep
// none).
TEST_F(FakeFiles, AttributesAreStoredAsWindowsReportsThem) {
    // A file with nothing given reads back as archive; folders and the root always carry the
    // directory flag, which setting normal does not remove.
    system.AddFolder("e:\\Hidden", kAttrHidden | kAttrSystem);

    EXPECT_EQ(system.GetAttributes("e:\\Autorun.inf"), kAttrArchive);
    EXPECT_EQ(system.GetAttributes("e:\\Hidden"), kAttrDirectory | kAttrHidden | kAttrSystem);
    EXPECT_EQ(system.GetAttributes("e:\\"), kAttrDirectory);

    ASSERT_TRUE(system.SetAttributes("e:\\Autorun.inf", kAttrHidden | kAttrReadOnly));
    EXPECT_EQ(system.GetAttributes("e:\\Autorun.inf"), kAttrHidden | kAttrReadOnly);
    ASSERT_TRUE(system.SetAttributes("e:\\Autorun.inf", kAttrNormal));
    EXPECT_EQ(system.GetAttributes("e:\\Autorun.inf"), kAttrNormal);
    ASSERT_TRUE(system.SetAttributes("e:\\Hidden", kAttrNormal));
    EXPECT_EQ(system.GetAttributes("e:\\Hidden"), kAttrDirectory);
}

// Onto a file it replaces too, where Wine carries no attribute.
TEST_F(FakeFiles, CopyOverwritesAndCarriesContentsAndAttributesWithArchive) {
    system.AddFile("e:\\virus.exe", "MZ virus", kAttrHidden | kAttrSystem);
    system.AddFile("e:\\Backup\\old", "old copy");

    // The target already exists and is replaced; it takes the source's contents, its hidden and
    // system marks, and archive on top.
    ASSERT_TRUE(system.CopyFileTo("e:\\virus.exe", "e:\\Backup\\old"));
    EXPECT_EQ(system.Contents("e:\\Backup\\old"), "MZ virus");
    EXPECT_EQ(system.AttributesOf("e:\\Backup\\old"), kAttrHidden | kAttrSystem | kAttrArchive);

    // A source with only the normal attribute yields a copy marked archive alone.
    system.AddFile("e:\\plain.exe", "", kAttrNormal);
    ASSERT_TRUE(system.CopyFileTo("e:\\plain.exe", "e:\\Backup\\new"));
    EXPECT_EQ(system.AttributesOf("e:\\Backup\\new"), kAttrArchive);
}

// CopyFileA overwrites a plain file that nothing holds, and only that;
// Wine's copy replaces these too.
TEST_F(FakeFiles, CopyRefusesAMarkedOrHeldTarget) {
    system.AddFile("e:\\Backup\\readonly", "kept", kAttrReadOnly);
    system.AddFile("e:\\Backup\\hidden", "kept", kAttrHidden);
    system.AddFile("e:\\Backup\\system", "kept", kAttrSystem);
    system.AddFile("e:\\Backup\\heldtarget", "kept");
    // An open read handle on the target is enough to make the copy fail.
    const Handle onTarget = system.OpenForRead("e:\\Backup\\heldtarget");

    const struct {
        const char* source;
        const char* target;
    } cases[] = {
        {"e:\\Autorun.inf", "e:\\Backup\\readonly"},
        {"e:\\Autorun.inf", "e:\\Backup\\hidden"},
        {"e:\\Autorun.inf", "e:\\Backup\\system"},
        {"e:\\Autorun.inf", "e:\\Backup\\heldtarget"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.source) + " -> " + c.target);
        EXPECT_FALSE(system.CopyFileTo(c.source, c.target));
    }
    // Each refused copy left its target's contents as they were.
    EXPECT_EQ(system.Contents("e:\\Backup\\readonly"), "kept");
    EXPECT_EQ(system.Contents("e:\\Backup\\hidden"), "kept");
    EXPECT_EQ(system.Contents("e:\\Backup\\system"), "kept");
    EXPECT_EQ(system.Contents("e:\\Backup\\heldtarget"), "kept");
    // The handle stays open through every case and is closed only at the end.
    system.CloseFile(onTarget);
}

// --- handles -----------------------------------------------------------------

TEST_F(FakeFiles, MoveItemNeverCrossesDrives) {
    // Wine moves between two letters whose folders share a Linux file system.
    system.AddDrive('g', kDriveFixed);
    system.AddFile("e:\\Music\\song.mp3", "mp3");
    // Neither a folder nor a single file moves to g:, and the source stays where it was.
    EXPECT_FALSE(system.MoveItem("e:\\Music", "g:\\Music"));
    EXPECT_FALSE(system.MoveItem("e:\\Music\\song.mp3", "g:\\song.mp3"));
    EXPECT_EQ(system.Contents("e:\\Music\\song.mp3"), "mp3");
    EXPECT_FALSE(system.Exists("g:\\Music"));
}

TEST_F(FakeFiles, TheInspectorsTellWhichFilesAreHeld) {
    // IsHeld matches the path regardless of case, and a file made by CreateAndHold starts marked
    // archive.
    const Handle reader = system.OpenForRead("e:\\Autorun.inf");
    const Handle held = system.CreateAndHold("e:\\new.inf");
    EXPECT_TRUE(system.IsHeld("E:\\autorun.INF"));
    EXPECT_TRUE(system.IsHeld("e:\\new.inf"));
    EXPECT_EQ(system.OpenHandleCount(), 2);
    EXPECT_EQ(system.AttributesOf("e:\\new.inf"), kAttrArchive);
    // Closing both handles releases both files and returns the count to zero.
    system.CloseFile(reader);
    system.CloseFile(held);
    EXPECT_FALSE(system.IsHeld("e:\\Autorun.inf"));
    EXPECT_EQ(system.OpenHandleCount(), 0);
}

TEST_F(FakeFiles, AClosedHandleHasNoLengthAndReadsNothing) {
    const Handle handle = system.OpenExclusive("e:\\Autorun.inf");
    ASSERT_NE(handle, kNoHandle);
    // Closing twice is accepted; afterwards the handle's length and reads return -1 and the open
    // count stays at zero.
    system.CloseFile(handle);
    system.CloseFile(handle);

    char buffer[20] = {};
    EXPECT_EQ(system.FileLength(handle), -1);
    EXPECT_EQ(system.ReadBytes(handle, buffer, 20), -1);
    EXPECT_EQ(system.OpenHandleCount(), 0);
}

TEST_F(FakeFiles, APulledDriveLeavesItsHandlesOpenOnNothing) {
    const Handle handle = system.CreateAndHold("e:\\Autorun.inf");
    ASSERT_NE(handle, kNoHandle);

    // Removing the drive does not close the handle: it still counts as open, while reading or
    // measuring it fails.
    system.RemoveDrive('e');

    char buffer[4];
    EXPECT_EQ(system.ReadBytes(handle, buffer, 4), -1);
    EXPECT_EQ(system.FileLength(handle), -1);
    EXPECT_EQ(system.OpenHandleCount(), 1);
    // The stick comes back with a new Autorun.inf that the old handle does not hold.
    system.AddDrive('e', kDriveRemovable);
    system.AddFile("e:\\Autorun.inf");
    // The returning drive's new file is not held by the old handle, so it can be removed.
    EXPECT_FALSE(system.IsHeld("e:\\Autorun.inf"));
    EXPECT_TRUE(system.RemoveFile("e:\\Autorun.inf"));
    // Only CloseFile releases the stale handle.
    system.CloseFile(handle);
    EXPECT_EQ(system.OpenHandleCount(), 0);
}

TEST_F(FakeFiles, CreateAndHoldRefusesMediaThatCannotBeWritten) {
    system.AddDrive('f', kDriveCdRom);
    system.AddDrive('g', kDriveRemovable);
    system.SetWriteProtected('g');
    system.AddDrive('h', kDriveRemovable);
    system.SetNoMedium('h');

    // A CD-ROM, a write-protected stick, a removable drive without a medium and a letter with no
    // drive all refuse; none leaves a handle open.
    for (const char* path : {"f:\\Autorun.inf", "g:\\Autorun.inf", "h:\\Autorun.inf", "x:\\Autorun.inf"}) {
        SCOPED_TRACE(path);
        EXPECT_EQ(system.CreateAndHold(path), kNoHandle);
    }
    EXPECT_EQ(system.OpenHandleCount(), 0);
}

// --- listing -----------------------------------------------------------------

TEST_F(FakeFiles, ListingKeepsEveryFolderAndTheVisibleFilesInCreationOrder) {
    system.AddFolder("e:\\Photos");
    system.AddFile("e:\\Photos\\Photos.exe", "MZ");
    system.AddFolder("e:\\Photos\\Holiday", kAttrHidden | kAttrSystem);
    system.AddFile("e:\\Photos\\hidden.jpg", "", kAttrHidden);
    system.AddFile("e:\\Photos\\system.jpg", "", kAttrSystem);
    system.AddFile("e:\\Photos\\normal.jpg", "", kAttrNormal);
    system.AddFolder("e:\\Photos\\Aaa");
    system.AddFile("e:\\Photos\\Holiday\\deep.jpg");

    // The listing starts with . and .., then follows creation order rather than name order. The
    // hidden folder Holiday is listed, the hidden and system files are not, and nothing inside
    // Holiday appears.
    EXPECT_EQ(Names(system, "e:\\Photos\\*"),
              (std::vector<std::string>{".", "..", "Photos.exe", "Holiday", "normal.jpg", "Aaa"}));
    // The root lists no . or .. entries.
    EXPECT_EQ(Names(system, "e:\\*"), (std::vector<std::string>{"Autorun.inf", "Photos"}));
    EXPECT_EQ(Names(system, "E:/PHOTOS/*.EXE"), std::vector<std::string>{"Photos.exe"});
    EXPECT_EQ(Names(system, "e:\\Photos\\h*Y"), std::vector<std::string>{"Holiday"});
    EXPECT_EQ(Names(system, "e:\\Photos\\???"), std::vector<std::string>{"Aaa"});
}

TEST_F(FakeFiles, ListingReportsEachEntrysAttributesAndStopsWhenAsked) {
    system.AddFolder("e:\\Holiday", kAttrHidden);
    std::vector<DirEntry> seen;
    // The callback returns false after the first entry; the listing stops there and still reports
    // success.
    EXPECT_TRUE(system.ListDirectory("e:\\*", [&seen](const DirEntry& entry) {
        seen.push_back(entry);
        return false;
    }));
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].name, "Autorun.inf");
    EXPECT_EQ(seen[0].attributes, kAttrArchive);

    std::uint32_t holiday = 0;
    // Each entry carries its attributes, Holiday's with the directory flag added to hidden.
    system.ListDirectory("e:\\*", [&holiday](const DirEntry& entry) {
        if (entry.name == "Holiday") holiday = entry.attributes;
        return true;
    });
    EXPECT_EQ(holiday, kAttrDirectory | kAttrHidden);
}

TEST_F(FakeFiles, ListingFailsWithoutAMedium) {
    system.AddDrive('h', kDriveRemovable);
    system.SetNoMedium('h');
    // The callback fails the test if it is ever called, proving a failed listing visits no entry.
    const auto never = [](const DirEntry&) {
        ADD_FAILURE() << "nothing to visit";
        return true;
    };
    // A drive without a medium and a letter without a drive both make the listing fail.
    for (const char* pattern : {"h:\\*", "x:\\*"}) {
        SCOPED_TRACE(pattern);
        EXPECT_FALSE(system.ListDirectory(pattern, never));
    }
}

// --- drives ------------------------------------------------------------------

TEST(FakeDrives, AnswerTypesMediaAndFreeSpaceAsWindowsDoes) {
    FakeSystem system;
    system.AddDrive('e', kDriveRemovable, 4096);
    // Drive letters are accepted in either case.
    system.AddDrive('F', kDriveCdRom);
    system.AddDrive('h', kDriveRemovable);
    system.SetNoMedium('h');

    EXPECT_EQ(system.DriveType("e:\\"), kDriveRemovable);
    EXPECT_EQ(system.DriveType("F:\\"), kDriveCdRom);
    EXPECT_EQ(system.DriveType("h:\\"), kDriveRemovable);
    // A letter with no drive and a path that is not a bare root both read as having no root
    // directory.
    EXPECT_EQ(system.DriveType("x:\\"), kDriveNoRootDir);
    EXPECT_EQ(system.DriveType("e:\\Folder"), kDriveNoRootDir);
    // The mask sets bit 2 for c:, 4 for e:, 5 for F: and 7 for h:; a drive without a medium still
    // counts.
    EXPECT_EQ(system.LogicalDrives(), (1u << 2) | (1u << 4) | (1u << 5) | (1u << 7));

    EXPECT_TRUE(system.DirectoryExists("e:\\"));
    EXPECT_TRUE(system.DirectoryExists("f:\\"));
    // The root of a drive without a medium is not an existing folder, and its free space, like a
    // missing drive's, reads as -1.
    EXPECT_FALSE(system.DirectoryExists("h:\\"));
    EXPECT_FALSE(system.DirectoryExists("x:\\"));
    EXPECT_EQ(system.FreeBytes("e:\\"), 4096);
    EXPECT_EQ(system.FreeBytes("h:\\"), -1);
    EXPECT_EQ(system.FreeBytes("x:\\"), -1);

    // RemoveDrive clears both the drive's type and its bit in the mask.
    system.RemoveDrive('e');
    EXPECT_EQ(system.DriveType("e:\\"), kDriveNoRootDir);
    EXPECT_EQ(system.LogicalDrives() & (1u << 4), 0u);
}

TEST(FakeDrives, AMediumWithoutItsCardHidesItsFilesUntilItReturns) {
    FakeSystem system;
    system.AddDrive('h', kDriveRemovable);
    system.AddFile("h:\\Autorun.inf", "x");

    // While the medium is absent its files are not seen, no folder can be made and no file opened.
    system.SetNoMedium('h');
    EXPECT_FALSE(system.FileExists("h:\\Autorun.inf"));
    EXPECT_FALSE(system.CreateDir("h:\\New"));
    EXPECT_EQ(system.OpenForRead("h:\\Autorun.inf"), kNoHandle);

    // Putting the medium back shows the same file again.
    system.SetNoMedium('h', false);
    EXPECT_TRUE(system.FileExists("h:\\Autorun.inf"));
}

TEST(FakeDrives, ReadOnlyMediaRefuseEveryChangeButCanBeRead) {
    // Runs once for a CD-ROM and once for a removable drive marked write-protected; both must
    // behave the same.
    for (const bool cdRom : {true, false}) {
        SCOPED_TRACE(cdRom ? "CD-ROM" : "write-protected stick");
        FakeSystem system;
        system.AddDrive('e', kDriveRemovable);
        system.AddDrive('f', cdRom ? kDriveCdRom : kDriveRemovable);
        if (!cdRom) system.SetWriteProtected('f');
        system.AddFile("f:\\Autorun.inf", "[autorun]");
        system.AddFile("e:\\file.txt");
        const auto before = system.Tree("f:\\");

        // Creating a folder, removing, changing attributes, creating over or beside a file and
        // copying in are all refused, leaving the tree and the contents unchanged.
        EXPECT_FALSE(system.CreateDir("f:\\New"));
        EXPECT_FALSE(system.RemoveFile("f:\\Autorun.inf"));
        EXPECT_FALSE(system.SetAttributes("f:\\Autorun.inf", kAttrNormal));
        EXPECT_EQ(system.CreateAndHold("f:\\Autorun.inf"), kNoHandle);
        EXPECT_EQ(system.CreateAndHold("f:\\new.inf"), kNoHandle);
        EXPECT_FALSE(system.CopyFileTo("e:\\file.txt", "f:\\file.txt"));
        EXPECT_EQ(system.Tree("f:\\"), before);
        EXPECT_EQ(system.Contents("f:\\Autorun.inf"), "[autorun]");

        // Reading still works: the file copies out to e: and opens exclusively, with a length of
        // 9, the characters in [autorun].
        EXPECT_TRUE(system.CopyFileTo("f:\\Autorun.inf", "e:\\copy.inf"));
        const Handle handle = system.OpenExclusive("f:\\Autorun.inf");
        EXPECT_EQ(system.FileLength(handle), 9);
        system.CloseFile(handle);
    }
}

// --- registry backend --------------------------------------------------------

TEST(FakeRegistry, TheInspectorsFindKeysInAnyCaseAndAKeyPathTheRegistryRejectsOpensNothing) {
    FakeSystem system;
    RegKey key = kNoKey;
    // Opening with create set makes both missing levels of Software\A\B.
    ASSERT_EQ(system.RegOpen(RegRoot::CurrentUser, "Software\\A\\B", true, key), kErrSuccess);
    // The value is stored with a trailing NUL, and GetRegString below reads it back as x without
    // it.
    ASSERT_EQ(system.RegSet(key, "Value", kRegSz, std::string("x\0", 2)), kErrSuccess);
    system.RegClose(key);

    // Key paths and value names compare without case, while the same path under LocalMachine is a
    // separate key that does not exist.
    EXPECT_TRUE(system.RegKeyExists(RegRoot::CurrentUser, "software\\a"));
    EXPECT_FALSE(system.RegKeyExists(RegRoot::LocalMachine, "Software\\A"));
    EXPECT_EQ(system.GetRegString(RegRoot::CurrentUser, "SOFTWARE\\a\\b", "VALUE"), "x");
    // Caseless matching covers Cyrillic key and value names, and a value holding CJK characters
    // and an emoji reads back unchanged.
    system.SetRegString(RegRoot::CurrentUser, "Software\\Ёлка", "Путь", "c:\\用户\\病毒😀.exe");
    EXPECT_TRUE(system.RegKeyExists(RegRoot::CurrentUser, "SOFTWARE\\ёЛКА"));
    EXPECT_EQ(system.GetRegString(RegRoot::CurrentUser, "software\\ЁЛКА", "пУТЬ"), "c:\\用户\\病毒😀.exe");
    // A key path with a leading backslash or an empty component is refused, and the key count
    // shows neither failed open left a key open.
    EXPECT_NE(system.RegOpen(RegRoot::CurrentUser, "\\Software", true, key), kErrSuccess);
    EXPECT_NE(system.RegOpen(RegRoot::CurrentUser, "Software\\\\A", true, key), kErrSuccess);
    EXPECT_EQ(system.OpenKeyCount(), 0);
}

TEST(FakeRegistry, AReadOnlyHiveRefusesCreatesAndWritesButReadsExistingKeys) {
    FakeSystem system;
    system.SetRegDword(RegRoot::LocalMachine, "System\\Key", "ErrorMode", 0);
    // The hive turns read-only after the value is written, so System\Key already exists.
    system.SetHiveReadOnly(RegRoot::LocalMachine);
    RegKey key = kNoKey;

    EXPECT_EQ(system.RegOpen(RegRoot::LocalMachine, "System\\Key", true, key), kErrAccessDenied);
    EXPECT_EQ(system.RegOpen(RegRoot::LocalMachine, "System\\New", true, key), kErrAccessDenied);
    // Removing an existing tree is denied, while removing a missing one reports not found.
    EXPECT_EQ(system.RegRemoveTree(RegRoot::LocalMachine, "System\\Key"), kErrAccessDenied);
    EXPECT_EQ(system.RegRemoveTree(RegRoot::LocalMachine, "System\\New"), kErrFileNotFound);
    // Opening without write access still succeeds and allows queries; a missing value reads as not
    // found.
    ASSERT_EQ(system.RegOpen(RegRoot::LocalMachine, "System\\Key", false, key), kErrSuccess);
    std::uint32_t type = 0;
    std::string data;
    EXPECT_EQ(system.RegQuery(key, "ErrorMode", type, data), kErrSuccess);
    EXPECT_EQ(system.RegQuery(key, "Other", type, data), kErrFileNotFound);
    // Setting and removing values through the read-only key are both denied.
    EXPECT_EQ(system.RegSet(key, "ErrorMode", kRegDword, std::string(4, '\2')), kErrAccessDenied);
    EXPECT_EQ(system.RegRemoveValue(key, "ErrorMode"), kErrAccessDenied);
    system.RegClose(key);

    // The DWORD is still 0 and no New key appeared; once the hive is writable again the tree can
    // be removed.
    EXPECT_EQ(system.GetRegDword(RegRoot::LocalMachine, "System\\Key", "ErrorMode"), 0u);
    EXPECT_TRUE(system.RegKeyExists(RegRoot::LocalMachine, "System\\Key"));
    EXPECT_FALSE(system.RegKeyExists(RegRoot::LocalMachine, "System\\New"));
    system.SetHiveReadOnly(RegRoot::LocalMachine, false);
    EXPECT_EQ(system.RegRemoveTree(RegRoot::LocalMachine, "System\\Key"), kErrSuccess);
}

TEST(FakeRegistry, ClosedOrUnknownKeysAreInvalidHandles) {
    FakeSystem system;
    RegKey key = kNoKey;
    ASSERT_EQ(system.RegOpen(RegRoot::CurrentUser, "Software", true, key), kErrSuccess);
    system.RegClose(key);
    // A second close of the same key is accepted.
    system.RegClose(key);
    std::uint32_t type = 0;
    std::string data;

    // The closed key, kNoKey and a number never handed out all give invalid handle for query, set
    // and value removal.
    for (const RegKey k : {key, kNoKey, RegKey{12345}}) {
        EXPECT_EQ(system.RegQuery(k, "v", type, data), kErrInvalidHandle);
        EXPECT_EQ(system.RegSet(k, "v", kRegSz, "x"), kErrInvalidHandle);
        EXPECT_EQ(system.RegRemoveValue(k, "v"), kErrInvalidHandle);
    }
    EXPECT_EQ(system.OpenKeyCount(), 0);
}

// --- people, processes, time -------------------------------------------------

TEST(FakePeople, QuestionsAreRecordedAnsweredFromTheScriptAndRunTheModalHook) {
    FakeSystem system;
    int ticks = 0;
    // The hook runs with each modal call; its own ShowMessage does not start the hook again, so it
    // cannot recurse.
    system.duringModal = [&] {
        ++ticks;
        system.ShowMessage("from inside"); // does not run the hook again
    };
    // Scripted answers are used in order, and defaultAnswer covers questions after they run out:
    // true, false, then true.
    system.answers = {true, false};
    system.defaultAnswer = true;

    EXPECT_TRUE(system.AskOkCancel("first", "Caption"));
    EXPECT_FALSE(system.AskOkCancel("second", "Caption"));
    EXPECT_TRUE(system.AskOkCancel("third", "Caption"));
    system.ShowMessage("Done");

    // Four modal calls run the hook four times. Each question adds the hook's message, and for
    // ShowMessage Done is recorded before the hook adds its own.
    EXPECT_EQ(ticks, 4);
    EXPECT_EQ(system.questions.size(), 3u);
    EXPECT_EQ(system.questions[1], (test::Question{"second", "Caption"}));
    EXPECT_EQ(system.messages, (std::vector<std::string>{"from inside", "from inside",
                                                          "from inside", "Done", "from inside"}));
}

TEST(FakePeople, LaunchesAndShellOpensAreRecordedInOrder) {
    FakeSystem system;
    // now fixes what Now returns.
    system.now = 42;

    // Launch records the command with its show mode, and ShellOpen records target and parameters
    // in a list of its own.
    EXPECT_TRUE(system.Launch("attrib +h +s e:\\Autorun.inf", kShowHide));
    system.ShellOpen("msconfig", "-6");

    EXPECT_EQ(system.launched,
              (std::vector<test::Launched>{{"attrib +h +s e:\\Autorun.inf", kShowHide}}));
    EXPECT_EQ(system.shellOpens, (std::vector<test::ShellOpened>{{"msconfig", "-6"}}));
    EXPECT_EQ(system.Now(), 42);
}

// --- faults and counts -------------------------------------------------------

// Each row makes one call that succeeds on a healthy machine and returns
// true when the call reported its operation's failure value.
struct FailureCase {
    // The operation made to fail, a label for the trace, and the call that reports whether it got
    // the failure value.
    Op op;
    const char* name;
    std::function<bool(FakeSystem&)> callFails;
};

// CloseFile is called even when creation failed, with kNoHandle then, so neither outcome leaves a
// handle open.
bool HoldFails(FakeSystem& s) {
    const Handle h = s.CreateAndHold("e:\\held.inf");
    s.CloseFile(h);
    return h == kNoHandle;
}

// Opens Autorun.inf for reading and closes it after use, so a failure injected into FileLength or
// ReadBytes meets a valid handle; when OpenForRead itself fails, use gets kNoHandle.
bool WithFile(FakeSystem& s, const std::function<bool(Handle)>& use) {
    const Handle h = s.OpenForRead("e:\\Autorun.inf");
    const bool failed = use(h);
    s.CloseFile(h);
    return failed;
}

// Opens or creates Software\Key for writing and closes it after use, so the value calls receive a
// real key.
bool WithKey(FakeSystem& s, const std::function<bool(RegKey)>& use) {
    RegKey key = kNoKey;
    s.RegOpen(RegRoot::CurrentUser, "Software\\Key", true, key);
    const bool failed = use(key);
    s.RegClose(key);
    return failed;
}

// Built once on first use. Each row's call succeeds on a machine set up by Prepare and checks its
// operation's failure value: false, -1, 0, kNoHandle, kDriveUnknown, an empty path or access
// denied.
const std::vector<FailureCase>& FailureCases() {
    static const std::vector<FailureCase> cases = {
        {Op::DriveType, "DriveType",
         [](FakeSystem& s) { return s.DriveType("e:\\") == kDriveUnknown; }},
        {Op::LogicalDrives, "LogicalDrives", [](FakeSystem& s) { return s.LogicalDrives() == 0; }},
        {Op::DirectoryExists, "DirectoryExists",
         [](FakeSystem& s) { return !s.DirectoryExists("e:\\"); }},
        {Op::FileExists, "FileExists",
         [](FakeSystem& s) { return !s.FileExists("e:\\Autorun.inf"); }},
        {Op::CreateDir, "CreateDir", [](FakeSystem& s) { return !s.CreateDir("e:\\New"); }},
        {Op::RemoveFile, "RemoveFile",
         [](FakeSystem& s) { return !s.RemoveFile("e:\\virus.exe"); }},
        {Op::CopyFileTo, "CopyFileTo",
         [](FakeSystem& s) { return !s.CopyFileTo("e:\\Autorun.inf", "e:\\copy"); }},
        {Op::GetAttributes, "GetAttributes",
         [](FakeSystem& s) { return s.GetAttributes("e:\\Autorun.inf") == kInvalidAttributes; }},
        {Op::SetAttributes, "SetAttributes",
         [](FakeSystem& s) { return !s.SetAttributes("e:\\Autorun.inf", kAttrNormal); }},
        {Op::OpenExclusive, "OpenExclusive",
         [](FakeSystem& s) {
             const Handle h = s.OpenExclusive("e:\\Autorun.inf");
             s.CloseFile(h);
             return h == kNoHandle;
         }},
        {Op::OpenForRead, "OpenForRead",
         [](FakeSystem& s) { return WithFile(s, [](Handle h) { return h == kNoHandle; }); }},
        {Op::CreateAndHold, "CreateAndHold", HoldFails},
        {Op::FileLength, "FileLength",
         [](FakeSystem& s) {
             return WithFile(s, [&s](Handle h) { return s.FileLength(h) == -1; });
         }},
        {Op::ReadBytes, "ReadBytes",
         [](FakeSystem& s) {
             return WithFile(s, [&s](Handle h) {
                 char buffer[4];
                 return s.ReadBytes(h, buffer, 4) == -1;
             });
         }},
        {Op::ListDirectory, "ListDirectory",
         [](FakeSystem& s) {
             return !s.ListDirectory("e:\\*", [](const DirEntry&) { return true; });
         }},
        {Op::FreeBytes, "FreeBytes", [](FakeSystem& s) { return s.FreeBytes("e:\\") == -1; }},
        {Op::RegOpen, "RegOpen",
         [](FakeSystem& s) {
             // A failed open must report access denied and leave key as kNoKey; RegClose is called
             // either way.
             RegKey key = kNoKey;
             const long code = s.RegOpen(RegRoot::CurrentUser, "Software\\New", true, key);
             s.RegClose(key);
             return code == kErrAccessDenied && key == kNoKey;
         }},
        {Op::RegQuery, "RegQuery",
         [](FakeSystem& s) {
             return WithKey(s, [&s](RegKey key) {
                 std::uint32_t type = 0;
                 std::string data;
                 return s.RegQuery(key, "Value", type, data) == kErrAccessDenied;
             });
         }},
        {Op::RegSet, "RegSet",
         [](FakeSystem& s) {
             return WithKey(s, [&s](RegKey key) {
                 return s.RegSet(key, "Value", kRegSz, "x") == kErrAccessDenied;
             });
         }},
        {Op::RegRemoveValue, "RegRemoveValue",
         [](FakeSystem& s) {
             return WithKey(s, [&s](RegKey key) {
                 return s.RegRemoveValue(key, "Value") == kErrAccessDenied;
             });
         }},
        {Op::RegRemoveTree, "RegRemoveTree",
         [](FakeSystem& s) {
             return s.RegRemoveTree(RegRoot::CurrentUser, "Software\\Key") == kErrAccessDenied;
         }},
        {Op::Launch, "Launch", [](FakeSystem& s) { return !s.Launch("attrib", kShowHide); }},
        {Op::AskOkCancel, "AskOkCancel", [](FakeSystem& s) { return !s.AskOkCancel("?", "?"); }},
        {Op::Now, "Now", [](FakeSystem& s) { return s.Now() == -1; }},
        {Op::ProgramPath, "ProgramPath", [](FakeSystem& s) { return s.ProgramPath().empty(); }},
    };
    return cases;
}

// Gives every row what its call needs: drive e:, Autorun.inf, virus.exe to remove, the registry
// value, and a default yes so AskOkCancel returns true when healthy.
void Prepare(FakeSystem& s) {
    s.AddDrive('e', kDriveRemovable);
    s.AddFile("e:\\Autorun.inf", "[autorun]");
    s.AddFile("e:\\virus.exe", "MZ");
    s.SetRegString(RegRoot::CurrentUser, "Software\\Key", "Value", "x");
    s.defaultAnswer = true;
}

TEST(FakeFailures, EachOperationFailsOnDemandWithItsOwnFailureValue) {
    for (const FailureCase& c : FailureCases()) {
        SCOPED_TRACE(c.name);
        FakeSystem system;
        Prepare(system);
        // A count of 1 fails only the next call of that operation.
        system.Fail(c.op, 1);

        EXPECT_TRUE(c.callFails(system)) << "the failing call";
        EXPECT_FALSE(c.callFails(system)) << "the next call, healthy again";
        // Both calls are counted, the failing one included.
        EXPECT_EQ(system.Calls(c.op), 2);
        // Neither the failing nor the healthy call leaves a file handle or registry key open.
        EXPECT_EQ(system.OpenHandleCount(), 0);
        EXPECT_EQ(system.OpenKeyCount(), 0);
    }
}

TEST(FakeFailures, AFailureWithoutCountLastsUntilHealed) {
    FakeSystem system;
    Prepare(system);
    // Without a count the failure lasts until Heal.
    system.Fail(Op::CreateDir);

    for (int i = 0; i < 3; ++i) EXPECT_FALSE(system.CreateDir("e:\\New"));
    system.Heal(Op::CreateDir);

    EXPECT_TRUE(system.CreateDir("e:\\New"));
    // Three failed attempts and the successful one make four; other operations stay at zero, and
    // ResetCalls clears the counts.
    EXPECT_EQ(system.Calls(Op::CreateDir), 4);
    EXPECT_EQ(system.Calls(Op::RemoveFile), 0);
    system.ResetCalls();
    EXPECT_EQ(system.Calls(Op::CreateDir), 0);
}

TEST(FakeFailures, AFailedQuestionIsNeverShown) {
    FakeSystem system;
    bool hookRan = false;
    system.duringModal = [&hookRan] { hookRan = true; };
    system.answers = {true};
    system.Fail(Op::AskOkCancel, 1);

    // A failed question returns false without being recorded or running the hook, and the next
    // call is answered true.
    EXPECT_FALSE(system.AskOkCancel("Remove?", "Caption"));
    EXPECT_TRUE(system.questions.empty());
    EXPECT_FALSE(hookRan);
    EXPECT_TRUE(system.AskOkCancel("Remove?", "Caption"));
}

TEST(FakeFailures, CallsWithoutAResultAreCounted) {
    FakeSystem system;
    // Calls with nothing to return, even closing kNoHandle or kNoKey, are each counted once.
    system.CloseFile(kNoHandle);
    system.RegClose(kNoKey);
    system.ShellOpen("e:\\", "");
    system.ShowMessage("text");

    for (const Op op : {Op::CloseFile, Op::RegClose, Op::ShellOpen, Op::ShowMessage})
        EXPECT_EQ(system.Calls(op), 1);
}

} // namespace
} // namespace rs
