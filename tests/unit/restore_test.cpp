/*
 * Exercises RestoreFiles, which puts three kinds of journaled items back: copies the scanner
 * deleted, items the unhiding moved out of a blank-named folder, and attributes the unhiding
 * cleared. Each test starts from a FakeSystem with a backup store under the program's path, a
 * removable drive e: holding an autorun file and a hidden program, and a Lines sink that records
 * RestoreFiles' events in order. The input is either the journal's restorable rows, read back
 * through ReadJournal, ParseJournal and RestorableCopies or ReadRestoreRows, or hand-built
 * JournalEntry lines. Tests then compare the events, the files left on the fake drives and the
 * lines RestoreFiles appended to the journal. The refusals covered are obstacles at the target,
 * paths outside the store, system and program folders, links, a swap during the restore, two
 * journal encodings and an oversized journal.
 */
#include "store/restore.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <string>
#include <vector>

#include "store/backup.h"
#include "app/autorun_scan.h"
#include "fake_system.h"

namespace rs {
namespace {

using test::FakeSystem;
using test::Op;

// Records each event line in the order RestoreFiles emits it, for comparison as a whole vector.
struct Lines : EventList {
    void Add(const std::string& line) override { lines.push_back(line); }
    std::vector<std::string> lines;
};

class Restore : public ::testing::Test {
protected:
    // The store path is derived from the fake's program path, and its two folders are made up
    // front. defaultAnswer true answers every confirmation with yes unless a test changes it.
    Restore() {
        state.programPath = system.ProgramPath();
        state.backupRoot = BackupRootFor(state.programPath);
        system.AddFolder(state.backupRoot + "\\LinkedFile");
        system.AddFolder(state.backupRoot + "\\Autorun.inf");
        system.AddDrive('e', kDriveRemovable);
        system.AddFile("e:\\Autorun.inf", "[autorun]\r\nopen=Virus.exe\r\n");
        system.AddFile("e:\\Virus.exe", "payload", kAttrHidden);
        system.defaultAnswer = true;
    }

    // The journal as the restore page shows it.
    std::vector<JournalEntry> Copies() {
        std::string text;
        // With no journal yet ReadJournal fails and the result is empty; otherwise only the
        // entries RestorableCopies keeps are returned, so restore lines never appear.
        if (!ReadJournal(system, JournalPath(state.backupRoot), text)) return {};
        return RestorableCopies(ParseJournal(text));
    }

    FakeSystem system;
    ProgramState state;
    Lines events;
};

TEST_F(Restore, BringsBackWhatTheScannerRemovedAndKeepsTheCopy) {
    // The scan removes e:\Autorun.inf and the hidden program and journals a copy of each.
    ScanAutorunFiles(system, state, false, false, true, true, true, true, nullptr);
    ASSERT_FALSE(system.Exists("e:\\virus.exe"));
    const auto copies = Copies();
    ASSERT_EQ(copies.size(), 2u); // newest first: the Autorun.inf, then the program

    RestoreFiles(system, state, copies, &events);

    // One question covers the whole batch and states its count.
    EXPECT_EQ(system.questions.size(), 1u);
    EXPECT_EQ(system.questions[0].text,
              "Restore 2 file(s) to the place they were taken from? A restored program can run "
              "again.");
    // Events follow the order of the rows, and the program comes back under the name the journal
    // recorded.
    EXPECT_EQ(events.lines, (std::vector<std::string>{"File Restored : e:\\Autorun.inf",
                                                      "File Restored : e:\\virus.exe"}));
    EXPECT_EQ(system.Contents("e:\\virus.exe"), "payload");
    EXPECT_EQ(system.Contents("e:\\Autorun.inf"), "[autorun]\r\nopen=Virus.exe\r\n");
    // The store copies remain after restoring.
    for (const JournalEntry& c : copies) EXPECT_TRUE(system.Exists(c.copy)) << c.copy;

    // Journaled as restores, which are not offered again.
    std::string text;
    ASSERT_TRUE(ReadJournal(system, JournalPath(state.backupRoot), text));
    const auto all = ParseJournal(text);
    // Two scanner lines and two restore lines; the last one is the program's restore.
    ASSERT_EQ(all.size(), 4u);
    EXPECT_EQ(all[3].operation, "restore");
    EXPECT_EQ(all[3].fate, "restored");
    EXPECT_EQ(all[3].original, "e:\\virus.exe");
    // The restore lines are not counted as copies, so the page still offers the same two.
    EXPECT_EQ(Copies().size(), 2u);
}

TEST_F(Restore, NeverReplacesAFileAndReportsEveryOtherObstacle) {
    system.AddDrive('g', kDriveFixed);
    const Path copy = state.backupRoot + "\\LinkedFile\\copy";
    const Path vanished = state.backupRoot + "\\LinkedFile\\vanished";
    system.AddFile(copy, "copy");
    system.AddFile("e:\\there.exe", "newer");
    system.AddFolder("e:\\folder.exe");
    system.AddFolder("e:\\ro");
    system.AddFile("e:\\ro\\block", "x");
    // Each case stops at a different check, in list order: an existing file, then a folder at the
    // target, a missing target folder, a drive the fake lacks, a missing copy, and finally a write
    // that fails.
    const std::vector<JournalEntry> chosen = {
        {"t", "scanner", "e:\\there.exe", copy, "4", "deleted"},
        {"t", "scanner", "e:\\folder.exe", copy, "4", "deleted"},
        {"t", "scanner", "e:\\gone\\x.exe", copy, "4", "deleted"},
        {"t", "scanner", "h:\\x.exe", copy, "4", "deleted"},
        {"t", "scanner", "e:\\x.exe", vanished, "4", "deleted"},
        {"t", "scanner", "g:\\y.exe", copy, "4", "deleted"},
    };
    // Only the g: case reaches the copy step, because every earlier case stops before it, so the
    // single refused CopyFileNew lands on that case.
    system.Fail(Op::CopyFileNew, 1); // g: refuses the write

    RestoreFiles(system, state, chosen, &events);

    EXPECT_EQ(events.lines, (std::vector<std::string>{
                                "Not Restored, File Exists : e:\\there.exe",
                                "Not Restored, File Exists : e:\\folder.exe",
                                "Not Restored, Folder Missing : e:\\gone\\x.exe",
                                "Not Restored, Folder Missing : h:\\x.exe",
                                "Not Restored, Copy Missing : " + vanished,
                                "Not Restored, Copy Failed : g:\\y.exe",
                            }));
    // The existing file is not replaced, no missing folder is created, and the copy stays in the
    // store.
    EXPECT_EQ(system.Contents("e:\\there.exe"), "newer");
    EXPECT_FALSE(system.Exists("e:\\gone"));
    EXPECT_FALSE(system.Exists("g:\\y.exe"));
    EXPECT_TRUE(system.Exists(copy));
}

TEST_F(Restore, CancelChangesNothingAndNothingChosenAsksNothing) {
    system.AddFile(state.backupRoot + "\\LinkedFile\\copy", "copy");
    // The question is answered no, so nothing is restored and no event is written. The empty call
    // that follows must ask nothing, which keeps the question count at one.
    system.defaultAnswer = false;
    RestoreFiles(system, state,
                 {{"t", "scanner", "e:\\x.exe", state.backupRoot + "\\LinkedFile\\copy", "4",
                   "deleted"}},
                 &events);
    RestoreFiles(system, state, {}, &events);
    EXPECT_EQ(system.questions.size(), 1u);
    EXPECT_TRUE(events.lines.empty());
    EXPECT_FALSE(system.Exists("e:\\x.exe"));
}

TEST_F(Restore, ASecondRestoreOfTheSameCopyFindsItsFileThere) {
    ScanAutorunFiles(system, state, false, false, false, true, false, true, nullptr);
    const auto copies = Copies();
    ASSERT_EQ(copies.size(), 1u);
    // The second call finds the file the first one put back and reports it instead of replacing
    // it.
    RestoreFiles(system, state, copies, &events);
    RestoreFiles(system, state, copies, &events);
    EXPECT_EQ(events.lines, (std::vector<std::string>{"File Restored : e:\\virus.exe",
                                                      "Not Restored, File Exists : e:\\virus.exe"}));
}

// A journal may lie on a stick, where a worm writes what it likes: a copy
// line is restored only from the store's own folders, never into the
// Windows folder or the program's folder, and never through a link.
TEST_F(Restore, PutsBackOnlyCopiesOfTheStoreAndNeverIntoASystemFolder) {
    const Path store = state.backupRoot;
    const Path copy = store + "\\LinkedFile\\worm-1";
    const Path startup = "c:\\Users\\u\\Start Menu\\Programs\\Startup";
    system.AddFile(copy, "worm");
    system.AddFile(store + "\\ExeFile\\x-1", "worm");
    system.AddFile(store + "\\loose.exe", "worm");
    system.AddFile("c:\\tools\\BackUP2\\LinkedFile\\w", "worm");
    system.AddFile(store + "\\LinkedFile2\\w", "worm");
    system.AddFile("e:\\worm.exe", "worm");
    system.AddFile("c:\\worm.exe", "worm");
    system.AddFile("e:\\stash\\worm.exe", "worm");
    system.AddFolder(startup);
    system.AddFolder("C:\\Windows\\System32");
    system.AddLink(store + "\\LinkedFile\\j", "e:\\stash");
    system.AddLink(store + "\\LinkedFile\\k", store + "\\ExeFile");
    system.AddLink("e:\\d", startup, /*shown=*/false);
    system.AddLink("e:\\s", startup);
    // A snapshot of c: lets the end of the test prove that nothing changed there except the
    // journal.
    const std::vector<std::string> cBefore = system.Tree("c:\\");

    // The first four copies are accepted even when written in other case, with forward slashes, or
    // with a .. that stays inside the store's folders. The others are refused as not in the store:
    // they lie outside it, climb out with .., sit in a folder whose name only starts like the
    // store's or a store folder's, lie loose in the store root, are a store folder itself, or go
    // through a link in the store, even one pointing back into it. Targets in the Windows folder,
    // the program's folder or the store are refused as system folders, and a link on the target
    // path is reported with its folder.
    const struct {
        const char* original;
        Path copy;
        std::string line;
    } cases[] = {
        {"e:\\a.exe", copy, "File Restored : e:\\a.exe"},
        {"e:\\b.exe", "C:\\TOOLS\\backup\\LINKEDFILE\\WORM-1", "File Restored : e:\\b.exe"},
        {"e:\\c.exe", "c:/tools/BackUP/LinkedFile/worm-1", "File Restored : e:\\c.exe"},
        {"e:\\e.exe", store + "\\LinkedFile\\..\\ExeFile\\x-1", "File Restored : e:\\e.exe"},
        {"c:\\Users\\u\\Start Menu\\Programs\\Startup\\w1.exe", "e:\\worm.exe",
         "Not Restored, Not In The Store : e:\\worm.exe"},
        {"c:\\Users\\u\\Start Menu\\Programs\\Startup\\w2.exe", store + "\\LinkedFile\\..\\..\\..\\worm.exe",
         "Not Restored, Not In The Store : " + store + "\\LinkedFile\\..\\..\\..\\worm.exe"},
        {"c:\\Users\\u\\Start Menu\\Programs\\Startup\\w3.exe", "c:\\tools\\BackUP2\\LinkedFile\\w",
         "Not Restored, Not In The Store : c:\\tools\\BackUP2\\LinkedFile\\w"},
        {"c:\\Users\\u\\Start Menu\\Programs\\Startup\\w4.exe", store + "\\LinkedFile2\\w",
         "Not Restored, Not In The Store : " + store + "\\LinkedFile2\\w"},
        {"c:\\Users\\u\\Start Menu\\Programs\\Startup\\w5.exe", store + "\\loose.exe",
         "Not Restored, Not In The Store : " + store + "\\loose.exe"},
        {"c:\\Users\\u\\Start Menu\\Programs\\Startup\\w6.exe", store + "\\LinkedFile",
         "Not Restored, Not In The Store : " + store + "\\LinkedFile"},
        {"c:\\Users\\u\\Start Menu\\Programs\\Startup\\w7.exe", store + "\\LinkedFile\\j\\worm.exe",
         "Not Restored, Not In The Store : " + store + "\\LinkedFile\\j\\worm.exe"},
        {"c:\\Users\\u\\Start Menu\\Programs\\Startup\\w8.exe", store + "\\LinkedFile\\k\\x-1",
         "Not Restored, Not In The Store : " + store + "\\LinkedFile\\k\\x-1"},
        {"C:\\Windows\\System32\\evil.dll", copy,
         "Not Restored, System Folder : C:\\Windows\\System32\\evil.dll"},
        {"c:\\WINDOWS\\..\\windows\\evil.exe", copy,
         "Not Restored, System Folder : c:\\WINDOWS\\..\\windows\\evil.exe"},
        {"c:\\windows/evil.exe", copy, "Not Restored, System Folder : c:\\windows/evil.exe"},
        {"c:\\tools\\worm.exe", copy, "Not Restored, System Folder : c:\\tools\\worm.exe"},
        {"c:\\tools\\BackUP\\LinkedFile\\planted", copy,
         "Not Restored, System Folder : c:\\tools\\BackUP\\LinkedFile\\planted"},
        {"e:\\d\\w9.exe", copy, "Link Not Followed : e:\\d\\"},
        {"e:\\s\\w10.exe", copy, "Link Not Followed : e:\\s\\"},
    };
    for (const auto& c : cases) {
        events.lines.clear();
        // Each case runs alone with a single line, so the event list holds just that case's
        // verdict.
        RestoreFiles(system, state, {{"t", "scanner", c.original, c.copy, "4", "deleted"}}, &events);
        EXPECT_EQ(events.lines, std::vector<std::string>{c.line}) << c.original << " from " << c.copy;
    }
    EXPECT_EQ(system.Contents("e:\\a.exe"), "worm");
    EXPECT_EQ(system.Contents("e:\\e.exe"), "worm");
    // Nothing reached Startup, whether through a shown link or a hidden one.
    EXPECT_EQ(system.Tree(startup), std::vector<std::string>{});
    std::vector<std::string> cAfter = system.Tree("c:\\");
    // Each restore appends a journal line, the only change allowed on c:.
    std::erase(cAfter, "c:\\tools\\BackUP\\journal.tsv");
    EXPECT_EQ(cAfter, cBefore);
    // Every hold the restores took on the fake has been released.
    EXPECT_EQ(system.HoldCount(), 0);
}

// A store on a stick: the copy's folder turned into a link to C: between
// the look and the copy is not followed.
TEST_F(Restore, ACopyWhoseWayBecomesALinkMeanwhileIsNotRestored) {
    const Path copy = state.backupRoot + "\\LinkedFile\\worm-1";
    system.AddFile(copy, "worm");
    system.AddFile("e:\\other\\worm-1", "other");
    bool swapped = false;
    // The hook runs as the fake is about to open an item. On the first open of the copy it moves
    // the real LinkedFile folder to c: and puts a hidden link to e:\other, which holds a different
    // worm-1, in its place.
    system.beforeItemOpen = [&](const Path& path) {
        // `swapped` limits the swap to a single time.
        if (swapped || path != copy) return;
        swapped = true;
        system.AddFolder("c:\\moved");
        ASSERT_TRUE(system.MoveItem(state.backupRoot + "\\LinkedFile", "c:\\moved\\LinkedFile"));
        system.AddLink(state.backupRoot + "\\LinkedFile", "e:\\other", /*shown=*/false);
    };
    RestoreFiles(system, state, {{"t", "scanner", "e:\\a.exe", copy, "4", "deleted"}}, &events);
    EXPECT_TRUE(swapped);
    // The restore must notice that the copy's path now runs through a link and refuse it, so the
    // other file is never restored.
    EXPECT_EQ(events.lines, std::vector<std::string>{"Not Restored, Not In The Store : " + copy});
    EXPECT_FALSE(system.Exists("e:\\a.exe"));
}

// Builds a line the way the shortcut scanner journals a move: original is where the item was, the
// copy field is where it went, and the fate is "moved".
JournalEntry Move(const Path& from, const Path& to) {
    return {"t", "shortcut scanner", from, to, "", "moved"};
}
// Builds an attribute line whose fate text comes from AttributesFate, so it takes the journal's
// own form.
JournalEntry Attributes(const Path& path, std::uint32_t before, std::uint32_t after) {
    return {"t", "shortcut scanner", path, "", "", AttributesFate(before, after)};
}

// The unhiding moved the contents of a blank-named folder into the root and
// removed the emptied folder: a move line puts an item back, and only that
// move; every other line a worm could write is refused.
TEST_F(Restore, MovesBackOnlyWhatTheUnhidingMovedOutOfABlankFolder) {
    system.AddFolder("e:\\docs");
    system.AddFile("e:\\docs\\thesis.docx", "mine");
    system.AddFile("e:\\a.txt", "a");
    system.AddFile("e:\\z.txt", "z root");
    // A second folder, named by these bytes rather than a space, already holds a z.txt.
    system.AddFile("e:\\\xC2\xA0\\z.txt", "z blank");
    system.AddFile("c:\\x", "c");
    system.AddFile("c:\\Users\\u\\thesis.docx", "c thesis");
    system.AddFolder("C:\\Windows\\System32");
    system.AddFolder("c:\\Users\\u\\Profile");
    system.AddFile("c:\\Users\\u\\Profile\\notes.txt", "notes");
    // A hidden link and a shown link on e: both point into a profile folder on c:.
    system.AddLink("e:\\lnk", "c:\\Users\\u\\Profile", /*shown=*/false);
    system.AddLink("e:\\lnk2", "c:\\Users\\u\\Profile");
    const struct {
        JournalEntry line;
        std::string event;
    } cases[] = {
        {Move("e:\\ \\docs", "e:\\docs"), "Item Moved Back : e:\\ \\docs"},
        {Move("e:\\ \\a.txt", "E:\\A.TXT"), "Item Moved Back : e:\\ \\a.txt"},
        {Move("c:\\ \\thesis.docx", "c:\\Users\\u\\thesis.docx"),
         "Not Restored, Not A Move Of The Unhiding : c:\\ \\thesis.docx"},
        {Move("e:\\ \\x", "c:\\x"), "Not Restored, Not A Move Of The Unhiding : e:\\ \\x"},
        {Move("e:\\sub\\a.txt", "e:\\a.txt"), "Not Restored, Not A Move Of The Unhiding : e:\\sub\\a.txt"},
        {Move("e:\\ \\ \\a.txt", "e:\\a.txt"), "Not Restored, Not A Move Of The Unhiding : e:\\ \\ \\a.txt"},
        {Move("e:\\ \\..\\..\\x", "e:\\x"), "Not Restored, Not A Move Of The Unhiding : e:\\ \\..\\..\\x"},
        {Move("c:\\ \\Windows", "C:\\Windows"), "Not Restored, System Folder : c:\\ \\Windows"},
        {Move("c:\\tools\\ \\Rootsentry.exe", "c:\\tools\\Rootsentry.exe"),
         "Not Restored, System Folder : c:\\tools\\ \\Rootsentry.exe"},
        {Move("e:\\ \\y.txt", "e:\\y.txt"), "Not Restored, Item Missing : e:\\y.txt"},
        {Move("e:\\\xC2\xA0\\z.txt", "e:\\z.txt"), "Not Restored, Item Exists : e:\\\xC2\xA0\\z.txt"},
        {Move("e:\\ \\lnk", "e:\\lnk"), "Link Not Followed : e:\\lnk"},
        {Move("e:\\ \\lnk2", "e:\\lnk2"), "Link Not Followed : e:\\lnk2"},
    };
    for (const auto& c : cases) {
        events.lines.clear();
        RestoreFiles(system, state, {c.line}, &events);
        EXPECT_EQ(events.lines, std::vector<std::string>{c.event}) << c.line.original;
    }
    // The blank folder was made for the moves back and now holds their items.
    EXPECT_TRUE(system.IsFolder("e:\\ \\"));
    EXPECT_EQ(system.Contents("e:\\ \\docs\\thesis.docx"), "mine");
    EXPECT_EQ(system.Contents("e:\\ \\a.txt"), "a");
    EXPECT_FALSE(system.Exists("e:\\docs"));
    EXPECT_EQ(system.Contents("e:\\z.txt"), "z root");
    // Items named by refused lines stay where they were.
    EXPECT_EQ(system.Contents("c:\\x"), "c");
    EXPECT_EQ(system.Contents("c:\\Users\\u\\thesis.docx"), "c thesis");
    EXPECT_EQ(system.Contents("c:\\Users\\u\\Profile\\notes.txt"), "notes");
    EXPECT_FALSE(system.Exists("c:\\ \\"));
    EXPECT_TRUE(system.Exists("c:\\tools\\Rootsentry.exe"));
    EXPECT_EQ(system.HoldCount(), 0);

    // Journaled as a restore's move, the way back, and not offered again.
    const auto all = [&] {
        std::string text;
        EXPECT_TRUE(ReadJournal(system, JournalPath(state.backupRoot), text));
        return ParseJournal(text);
    }();
    // Only the two successful moves back are journaled.
    ASSERT_EQ(all.size(), 2u);
    // The restore line records the way back, from the root item into the blank folder.
    EXPECT_EQ(all[0], (JournalEntry{all[0].time, "restore", "e:\\docs", "e:\\ \\docs", "", "moved"}));
    EXPECT_TRUE(Copies().empty());
}

TEST_F(Restore, AFailedMoveBackLeavesNoBlankFolderBehind) {
    system.AddFile("e:\\a.txt", "a");
    // The only move fails, so the blank folder made for it is removed again and the item stays in
    // the root.
    system.Fail(Op::MoveItem, 1);
    RestoreFiles(system, state, {Move("e:\\ \\a.txt", "e:\\a.txt")}, &events);
    EXPECT_EQ(events.lines, std::vector<std::string>{"Not Restored, Move Failed : e:\\ \\a.txt"});
    EXPECT_FALSE(system.Exists("e:\\ \\"));
    EXPECT_EQ(system.Contents("e:\\a.txt"), "a");
}

// An attribute line gives back read-only, hidden, system and archive as
// they were, only where the item still has what the line left it with.
TEST_F(Restore, PutsBackTheAttributesTheUnhidingCleared) {
    system.AddFolder("e:\\secret");
    system.AddFolder("e:\\ \\");
    system.AddFile("e:\\f.txt", "f", kAttrArchive);
    system.AddFile("e:\\g.txt", "g", kAttrArchive | kAttrReadOnly);
    system.AddFile("e:\\h.txt", "h", kAttrArchive);
    system.AddFolder("C:\\Windows\\System32");
    system.AddFolder("c:\\Users\\u\\Docs");
    system.AddLink("e:\\lnk", "c:\\Users\\u\\Docs", /*shown=*/false);
    // The link line's after value is read from the link target, so only the link check can refuse
    // it, and the target's attributes are checked unchanged at the end.
    const std::uint32_t docs = system.AttributesOf("c:\\Users\\u\\Docs");
    // A line puts its before value back only where the item's present attributes equal its after
    // value, so g.txt, which has gained read-only since, is refused. The trailing-space path
    // reaches the blank folder. h.txt's before value has every bit set, yet only the bits the
    // restore handles are applied, so it ends like f.txt. The drive root counts as missing.
    const struct {
        JournalEntry line;
        std::string event;
    } cases[] = {
        {Attributes("e:\\secret", kAttrDirectory | kAttrHidden | kAttrSystem, kAttrDirectory),
         "Attributes Restored : e:\\secret"},
        {Attributes("e:\\ ", kAttrDirectory | kAttrHidden, kAttrDirectory), "Attributes Restored : e:\\ "},
        {Attributes("e:\\f.txt", 0x27, kAttrArchive), "Attributes Restored : e:\\f.txt"},
        {Attributes("e:\\g.txt", 0x27, kAttrArchive), "Not Restored, Attributes Changed : e:\\g.txt"},
        {Attributes("e:\\h.txt", 0xFFFFFFFFu, kAttrArchive), "Attributes Restored : e:\\h.txt"},
        {Attributes("e:\\nothing", 0x27, kAttrArchive), "Not Restored, Item Missing : e:\\nothing"},
        {Attributes("e:\\", 0x16, 0x10), "Not Restored, Item Missing : e:\\"},
        {Attributes("C:\\Windows\\System32", 0x16, 0x10),
         "Not Restored, System Folder : C:\\Windows\\System32"},
        {Attributes("e:\\lnk", 0x16, docs), "Link Not Followed : e:\\lnk"},
    };
    for (const auto& c : cases) {
        events.lines.clear();
        RestoreFiles(system, state, {c.line}, &events);
        EXPECT_EQ(events.lines, std::vector<std::string>{c.event}) << c.line.original;
    }
    EXPECT_EQ(system.AttributesOf("e:\\secret"), kAttrDirectory | kAttrHidden | kAttrSystem);
    EXPECT_EQ(system.AttributesOf("e:\\ \\"), kAttrDirectory | kAttrHidden);
    EXPECT_EQ(system.AttributesOf("e:\\f.txt"), 0x27u);
    EXPECT_EQ(system.AttributesOf("e:\\g.txt"), kAttrArchive | kAttrReadOnly);
    EXPECT_EQ(system.AttributesOf("e:\\h.txt"), 0x27u); // no folder, link or other bit taken
    EXPECT_EQ(system.AttributesOf("c:\\Users\\u\\Docs"), docs);
    EXPECT_EQ(system.HoldCount(), 0);

    std::string text;
    ASSERT_TRUE(ReadJournal(system, JournalPath(state.backupRoot), text));
    const auto all = ParseJournal(text);
    // The four restored lines are journaled; the third is f.txt's, and its fate records the change
    // from the present value back to the before value.
    ASSERT_EQ(all.size(), 4u);
    EXPECT_EQ(all[2].operation, "restore");
    EXPECT_EQ(all[2].original, "e:\\f.txt");
    EXPECT_EQ(all[2].fate, "attributes 00000020 -> 00000027");
    EXPECT_TRUE(Copies().empty());
}

// The undo of a whole unhiding, as the page offers it: newest first, so
// the attributes go back on the item before it moves back into its folder.
TEST_F(Restore, UndoesAnUnhidingFromItsJournalLines) {
    system.AddFile("e:\\thesis.docx", "mine", kAttrArchive);
    // These calls write the lines an unhiding leaves, the move first; ReadRestoreRows returns them
    // newest first, so the attribute line leads.
    JournalMove(system, state, BackupOperation::ShortcutScanner, "e:\\ \\thesis.docx", "e:\\thesis.docx");
    JournalAttributes(system, state, BackupOperation::ShortcutScanner, "e:\\thesis.docx",
                      kAttrArchive | kAttrHidden, kAttrArchive);
    std::vector<JournalEntry> rows;
    ASSERT_TRUE(ReadRestoreRows(system, state, rows));
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(KindOf(rows[0]), JournalKind::Attributes);
    EXPECT_EQ(KindOf(rows[1]), JournalKind::Move);

    // The attributes are set while the item is still in the root, and the move then carries them
    // into the blank folder.
    RestoreFiles(system, state, rows, &events);

    EXPECT_EQ(events.lines, (std::vector<std::string>{"Attributes Restored : e:\\thesis.docx",
                                                      "Item Moved Back : e:\\ \\thesis.docx"}));
    EXPECT_EQ(system.AttributesOf("e:\\ \\thesis.docx"), kAttrArchive | kAttrHidden);
    ASSERT_TRUE(ReadRestoreRows(system, state, rows));
    EXPECT_EQ(rows.size(), 2u); // the undos themselves are not offered
}

// A journal written by the earlier program (the ANSI code page, no mark)
// and one of this program (UTF-8 with its mark) both restore their files
// to the names they had: b’.vbs (0x92 in code page 1252) and 病毒😀.exe.
TEST_F(Restore, RestoresFromAnOldAnsiJournalAndFromAUtf8One) {
    const std::string quote = "b\xE2\x80\x99.vbs";
    const std::string cjk = "\xE7\x97\x85\xE6\xAF\x92\xF0\x9F\x98\x80.exe";
    struct Case {
        const char* what;
        std::string journal;
        Path original;
    };
    // The old journal has no mark and keeps the name in a single code-page byte, while the new one
    // starts with the mark and holds UTF-8; both must yield the same UTF-8 names.
    const std::string header = std::string(kJournalHeader) + "\r\n";
    const Path store = state.backupRoot + "\\LinkedFile\\";
    const Case cases[] = {
        {"old", header + "2020-01-01 00:00:00\tscanner\te:\\b\x92.vbs\t" + state.backupRoot +
                    "\\LinkedFile\\b\x92.vbs-1-1\t7\tdeleted\r\n",
         "e:\\" + quote},
        {"new", "\xEF\xBB\xBF" + header + "2026-01-01 00:00:00\tscanner\te:\\" + cjk + "\t" + store + cjk +
                    "-1-1\t7\tdeleted\r\n",
         "e:\\" + cjk},
    };
    // The store copies exist under the UTF-8 names, so the old line's copy path must be converted
    // before it can find its copy.
    system.AddFile(store + quote + "-1-1", "payload");
    system.AddFile(store + cjk + "-1-1", "payload");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case replaces the journal, so it holds one source line and, after the restore, that
        // restore's own line.
        system.AddFile(JournalPath(state.backupRoot), c.journal);
        events.lines.clear();
        const auto copies = Copies();
        ASSERT_EQ(copies.size(), 1u);
        EXPECT_EQ(copies[0].original, c.original);

        RestoreFiles(system, state, copies, &events);

        EXPECT_EQ(events.lines, std::vector<std::string>{"File Restored : " + c.original});
        EXPECT_EQ(system.Contents(c.original), "payload");
        // The restore's own line is UTF-8 in the same journal.
        std::string text;
        ASSERT_TRUE(ReadJournal(system, JournalPath(state.backupRoot), text));
        const auto all = ParseJournal(text);
        ASSERT_EQ(all.size(), 2u);
        EXPECT_EQ(all[1].operation, "restore");
        EXPECT_EQ(all[1].original, c.original);
    }
}

// The page reads the journal's last 4 MiB: a journal blown up to many MiB
// costs it no more, and its newest lines are there.
TEST_F(Restore, ThePageReadsOnlyTheJournalsEnd) {
    std::string text = std::string(kJournalHeader) + "\r\n";
    const std::string copy = state.backupRoot + "\\LinkedFile\\c";
    int lines = 0;
    // Lines are added until the journal passes 9 MiB (9 << 20 = 9437184 bytes), more than twice
    // the part the page reads.
    while (text.size() < (9u << 20)) {
        text += FormatJournalLine({"t", "scanner", "e:\\" + std::to_string(lines++) + ".exe", copy, "1",
                                   "deleted"});
    }
    system.AddFile(JournalPath(state.backupRoot), text);
    std::vector<JournalEntry> rows;
    ASSERT_TRUE(ReadRestoreRows(system, state, rows));
    ASSERT_FALSE(rows.empty());
    // Rows are newest first, so the first row is the last line written; `lines` was
    // post-incremented, so that line is numbered lines - 1.
    EXPECT_EQ(rows.front().original, "e:\\" + std::to_string(lines - 1) + ".exe");
    // Every whole line of the last 4 MiB, and nothing before.
    const std::size_t cut = text.size() - static_cast<std::size_t>(kRestorePageJournalBytes);
    // The search starts one byte before the cut, so a line that begins exactly at the cut (its
    // newline at cut - 1) is counted and a line split by the cut is skipped; counting newlines
    // from there gives the number of whole lines.
    const std::size_t first = text.find('\n', cut - 1) + 1;
    EXPECT_EQ(rows.size(), static_cast<std::size_t>(std::count(text.begin() + first, text.end(), '\n')));
}

} // namespace
} // namespace rs
