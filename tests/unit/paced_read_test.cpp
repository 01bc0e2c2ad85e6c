// What the callers of the autorun reader do with a read the person
// cancels: nothing that was not read whole is copied, emptied or deleted,
// and files read whole are handled as they always were.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/sha256.h"
#include "store/backup.h"
#include "autorun/linked_files.h"
#include "app/autorun_scan.h"
#include "fake_system.h"
#include "monitor/alert.h"
#include "monitor/monitor.h"
#include "protect/lock.h"
#include "scripted_pacer.h"

namespace rs {
namespace {

// What a payload's first line adds: no antivirus answers here.
const std::string kWords = "  - Antivirus : No Answer  - SHA-256 : " + Sha256Hex("payload");

using test::FakeSystem;

// Records every event line in the order it is added, so a test can compare the whole sequence the
// scanners report or look up one line by its index.
struct Lines : EventList {
    void Add(const std::string& line) override { lines.push_back(line); }
    std::vector<std::string> lines;
};

// A monitor view whose every method does nothing, so TickTimeTimer can run its automatic removal
// without any window being shown.
struct QuietWindows : MonitorView {
    void ShowCounts() override {}
    void ShowAlertModal(const Path&) override {}
    void TrayChanged() override {}
};

// kHuge lies on e:, the removable drive, and is the only file the pacer is told to cancel; kSmall
// lies on g:, whose read always runs to its end.
const Path kHuge = "e:\\Autorun.inf";
const Path kSmall = "g:\\Autorun.inf";

// e: holds a sparse Autorun.inf of several GB whose first line names a real
// program; the reader takes it in many chunks. g: holds the small file a
// worm writes. The pacer cancels the read of e: at its third question.
class CancelledRead : public ::testing::Test {
protected:
    // The program path and backup tree are set up before any drive is added, and the pacer is
    // hooked into state so every reader that takes state is paced; the snapshot of e: is taken
    // last so it holds every file added here.
    CancelledRead() {
        state.programPath = system.ProgramPath();
        state.backupRoot = BackupRootFor(state.programPath);
        CreateBackupTree(system, state.backupRoot);
        system.AddDrive('e', kDriveRemovable);
        system.AddDrive('g', kDriveFixed);
        // Only the first open= line, virus.exe, comes before 1 MiB of zero bytes; late.exe comes
        // after them, so a read that stops early never reaches it.
        system.AddFile(kHuge, "[autorun]\r\nopen=virus.exe\r\n" + std::string(1 << 20, '\0') +
                                  "\r\nopen=late.exe\r\n");
        // An apparent length of 8 << 30, which is 8 GiB, makes the reader go through many chunks,
        // although only about 1 MiB of content is stored.
        system.SetApparentLength(kHuge, std::int64_t{8} << 30);
        system.AddFile("e:\\virus.exe", "payload", kAttrHidden);
        system.AddFile("e:\\late.exe", "payload", kAttrHidden);
        system.AddFile(kSmall, "[autorun]\r\nopen=worm.exe\r\n");
        system.AddFile("g:\\worm.exe", "payload", kAttrHidden);
        pacer.cancelAt = 3;
        // Cancelling is limited to kHuge, so the pacer lets g:'s Autorun.inf be read whole.
        pacer.only = kHuge;
        state.readPacer = &pacer;
        driveE = system.Tree("e:\\");
    }
    // A cancelled read must leave e:'s tree equal to the snapshot, leave no paced read open
    // (pacer.open is 0) and leave no file handle open in the fake system.
    void ExpectDriveEUntouched() {
        EXPECT_EQ(system.Tree("e:\\"), driveE);
        EXPECT_EQ(pacer.open, 0);
        EXPECT_EQ(system.OpenHandleCount(), 0);
    }

    FakeSystem system;
    ProgramState state;
    test::ScriptedPacer pacer;
    Lines events;
    std::vector<std::string> driveE; // e:'s tree before the test
};

// With protect on, g:'s Autorun.inf is replaced by a folder once its worm is removed. The
// rfind(..., 0) == 0 test checks only the prefix, because the backup line goes on with the saved
// path.
TEST_F(CancelledRead, LeavesTheScannedDriveAsItWasAndCleansTheOthers) {
    ScanAutorunFiles(system, state, /*protect=*/true, /*onlySearch=*/false, true, true, true, true,
                     &events);

    ExpectDriveEUntouched();
    EXPECT_FALSE(system.Exists("g:\\worm.exe"));
    EXPECT_TRUE(system.IsFolder(kSmall)); // protected
    ASSERT_FALSE(events.lines.empty());
    EXPECT_EQ(events.lines[0], "Reading Cancelled, File Kept : e:\\Autorun.inf");
    EXPECT_EQ(events.lines[1].rfind("BackUp Created : g:\\worm.exe", 0), 0u) << events.lines[1];
    // Only g:'s two backup names were shown.
    EXPECT_EQ(system.messages.size(), 2u);
}

// In search-only mode the cancel line stands where e:'s findings would be, and g:'s linked file is
// still reported with its antivirus words and digest.
TEST_F(CancelledRead, OnlySearchReportsTheCancelInsteadOfTheFile) {
    ScanAutorunFiles(system, state, false, /*onlySearch=*/true, false, false, false, false, &events);

    EXPECT_EQ(events.lines, (std::vector<std::string>{
                                "Reading Cancelled, File Kept : e:\\Autorun.inf",
                                "Linked File Found : g:\\worm.exe" + kWords,
                                "Autorun.inf File Founded : g:\\Autorun.inf"}));
}

// With cancelAt at 0 nothing is cancelled. late.exe, which lies past the 1 MiB of filler, is
// deleted too, and this shows the whole file was read.
TEST_F(CancelledRead, ReadToItsEndTheHugeFileIsHandledAsAnyOther) {
    pacer.cancelAt = 0;
    ScanAutorunFiles(system, state, false, false, true, true, false, false, &events);

    EXPECT_EQ(events.lines, (std::vector<std::string>{
                                "File Deleted : e:\\virus.exe" + kWords, "File Deleted : e:\\late.exe" + kWords,
                                "Autorun.inf File Deleted : e:\\Autorun.inf",
                                "File Deleted : g:\\worm.exe" + kWords,
                                "Autorun.inf File Deleted : g:\\Autorun.inf"}));
}

// Removing from the alert for e: with a backup asked for gives only the cancel line, and the drive
// is still opened in the shell once.
TEST_F(CancelledRead, TheAlertRemovesNothingAndSaysWhy) {
    RemoveFromAlert(system, state, "e:\\", {.makeBackup = true}, &events);

    ExpectDriveEUntouched();
    EXPECT_EQ(events.lines,
              std::vector<std::string>{"Reading Cancelled, File Kept : e:\\Autorun.inf"});
    ASSERT_EQ(system.shellOpens.size(), 1u); // the drive is still opened
}

// ProgramsStartedBy takes the pacer itself, not state, and reports the cancel in
// started.cancelled; StartsLine turns that into "not known".
TEST_F(CancelledRead, TheStartsLineSaysTheReadWasCancelled) {
    const StartedPrograms started = ProgramsStartedBy(system, "e:\\", &pacer);

    EXPECT_TRUE(started.cancelled);
    EXPECT_EQ(StartsLine(started), "Starts : not known, Reading Cancelled");
    // The same pacer is used again with cancelling turned off, so the second read runs to its end
    // and both programs are listed, joined by " , ".
    pacer.cancelAt = 0;
    EXPECT_EQ(StartsLine(ProgramsStartedBy(system, "e:\\", &pacer)),
              "Starts : e:\\virus.exe , e:\\late.exe");
}

// With the alert windows off and both automatic removals on, one timer tick removes g:'s
// Autorun.inf and worm outright; kSmall is gone rather than made a folder, yet e: stays as it was.
TEST_F(CancelledRead, TheAutomaticRemovalTakesNothingFromTheDrive) {
    state.showAlert = false;
    state.tray.showAlertWindows = false;
    state.tray.autoRemoveLinked = true;
    state.tray.autoRemoveAutorun = true;
    QuietWindows windows;

    TickTimeTimer(system, state, windows);

    ExpectDriveEUntouched();
    EXPECT_FALSE(system.Exists(kSmall));
    EXPECT_FALSE(system.Exists("g:\\worm.exe"));
}

// The lock must not empty virus.exe on e:, and the first linked entry of the lock table belongs to
// g:'s worm, so e:'s files took no entry. The cancel line may appear anywhere among the events.
TEST_F(CancelledRead, TheLockEmptiesNothingOfTheDrive) {
    LockLinkedFiles(system, state, LockVariant::Command, &events);

    EXPECT_EQ(system.Contents("e:\\virus.exe"), "payload");
    EXPECT_EQ(state.lockTable[kFirstLinkedEntry].path, "g:\\worm.exe");
    EXPECT_NE(std::find(events.lines.begin(), events.lines.end(),
                        "Reading Cancelled, File Kept : e:\\Autorun.inf"),
              events.lines.end());
    // Releases every lock taken, so the test ends with none held.
    ReleaseAllLocks(system, state);
}

// The same huge file saved as UTF-16 (and a UTF-16 worm's file on g:): a
// cancelled read leaves e: as it was, and read to its end it is handled as
// the ANSI one is.
std::string Utf16Le(const std::string& text) {
    // Starts with the byte-order mark FF FE and follows each char with a zero byte, so it gives
    // valid UTF-16LE only for ASCII text; "ab" becomes FF FE 61 00 62 00.
    std::string bytes = "\xFF\xFE";
    for (const char c : text) {
        bytes += c;
        bytes += '\0';
    }
    return bytes;
}

class CancelledUtf16Read : public CancelledRead {
protected:
    // Runs after the base constructor and replaces both Autorun.inf files. The apparent length is
    // set again for the new contents, and driveE is taken again so the snapshot matches e: as this
    // fixture leaves it.
    CancelledUtf16Read() {
        system.AddFile(kHuge, Utf16Le("[autorun]\r\nopen=virus.exe\r\n" + std::string(1 << 20, ';') +
                                      "\r\nopen=late.exe\r\n"));
        system.SetApparentLength(kHuge, std::int64_t{8} << 30);
        // Here the worm's name is quoted, so the UTF-16 path must also take a quoted open= value.
        system.AddFile(kSmall, Utf16Le("[autorun]\r\nopen=\"worm.exe\"\r\n"));
        driveE = system.Tree("e:\\");
    }
};

TEST_F(CancelledUtf16Read, LeavesTheScannedDriveAsItWasAndCleansTheOthers) {
    // Protect is off here, so g:'s Autorun.inf is removed rather than made a folder; only the
    // worm's removal and the cancel line come first are checked.
    ScanAutorunFiles(system, state, false, false, true, true, true, true, &events);

    ExpectDriveEUntouched();
    EXPECT_FALSE(system.Exists("g:\\worm.exe"));
    ASSERT_FALSE(events.lines.empty());
    EXPECT_EQ(events.lines[0], "Reading Cancelled, File Kept : e:\\Autorun.inf");
}

TEST_F(CancelledUtf16Read, ReadToItsEndTheHugeFileIsHandledAsAnyOther) {
    pacer.cancelAt = 0;
    ScanAutorunFiles(system, state, false, false, true, true, false, false, &events);

    EXPECT_EQ(events.lines, (std::vector<std::string>{
                                "File Deleted : e:\\virus.exe" + kWords, "File Deleted : e:\\late.exe" + kWords,
                                "Autorun.inf File Deleted : e:\\Autorun.inf",
                                "File Deleted : g:\\worm.exe" + kWords,
                                "Autorun.inf File Deleted : g:\\Autorun.inf"}));
}

// --- the visits once read whole ------------------------------------------------------

class WholeRead : public ::testing::Test {
protected:
    // Only e: is added; each test writes its own kHuge, and no pacer is set in state.
    WholeRead() { system.AddDrive('e', kDriveRemovable); }
    // Fails the test unless VisitLinkedFiles reports ReadEnd::AtEnd; returns each visited path in
    // the order the callback saw it.
    std::vector<Path> Visits() {
        std::vector<Path> visited;
        EXPECT_EQ(VisitLinkedFiles(system, state, "e:\\", kHuge,
                                   [&](const Path& linked) { visited.push_back(linked); }),
                  ReadEnd::AtEnd);
        return visited;
    }
    FakeSystem system;
    ProgramState state;
};

// Trace: the open= lines name a, b, a and gone. The callback deletes a on its first visit, so its
// second naming is skipped; gone.exe never existed, which leaves {a, b}. Once a is added back,
// every naming of an existing file is visited.
TEST_F(WholeRead, VisitsInTheReadersOrderEachFileThatStillExists) {
    system.AddFile("e:\\a.exe", "x");
    system.AddFile("e:\\b.bat", "x");
    system.AddFile(kHuge, "open=a.exe\r\nopen=b.bat\r\nopen=a.exe\r\nopen=gone.exe\r\n");
    std::vector<Path> visited;

    // The first visit deletes a.exe: it is not visited again.
    VisitLinkedFiles(system, state, "e:\\", kHuge, [&](const Path& linked) {
        visited.push_back(linked);
        if (linked == "e:\\a.exe") system.RemoveFile(linked);
    });
    EXPECT_EQ(visited, (std::vector<Path>{"e:\\a.exe", "e:\\b.bat"}));

    // Left in place, it is visited at each naming.
    system.AddFile("e:\\a.exe", "x");
    EXPECT_EQ(Visits(), (std::vector<Path>{"e:\\a.exe", "e:\\b.bat", "e:\\a.exe"}));
}

// There are kMaxListedVisits + 1000 lines naming a.exe, then b.exe, then a.exe again. a.exe is
// visited only kMaxListedVisits times and later repeats are dropped, but b.exe, a new name, is
// still visited and is last, because the final a.exe is dropped too.
TEST_F(WholeRead, KeepsEveryNameButNotEveryRepeatOfAFileOfManyLines) {
    system.AddFile("e:\\a.exe", "x");
    system.AddFile("e:\\b.exe", "x");
    std::string inf;
    for (std::size_t i = 0; i < kMaxListedVisits + 1000; ++i) inf += "open=a.exe\r\n";
    inf += "open=b.exe\r\nopen=a.exe\r\n";
    system.AddFile(kHuge, inf);

    const std::vector<Path> visited = Visits();

    ASSERT_EQ(visited.size(), kMaxListedVisits + 1);
    EXPECT_EQ(std::count(visited.begin(), visited.end(), "e:\\a.exe"),
              static_cast<std::ptrdiff_t>(kMaxListedVisits));
    EXPECT_EQ(visited.back(), "e:\\b.exe");
}

} // namespace
} // namespace rs
