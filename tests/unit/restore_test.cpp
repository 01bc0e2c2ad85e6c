#include "autorun/restore.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "autorun/backup.h"
#include "autorun/scanner.h"
#include "fake_system.h"

namespace rs {
namespace {

using test::FakeSystem;
using test::Op;

struct Lines : EventList {
    void Add(const std::string& line) override { lines.push_back(line); }
    std::vector<std::string> lines;
};

class Restore : public ::testing::Test {
protected:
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
        if (!ReadJournal(system, JournalPath(state.backupRoot), text)) return {};
        return RestorableCopies(ParseJournal(text));
    }

    FakeSystem system;
    ProgramState state;
    Lines events;
};

TEST_F(Restore, BringsBackWhatTheScannerRemovedAndKeepsTheCopy) {
    ScanAutorunFiles(system, state, false, false, true, true, true, true, nullptr);
    ASSERT_FALSE(system.Exists("e:\\virus.exe"));
    const auto copies = Copies();
    ASSERT_EQ(copies.size(), 2u); // newest first: the Autorun.inf, then the program

    RestoreFiles(system, state, copies, &events);

    EXPECT_EQ(system.questions.size(), 1u);
    EXPECT_EQ(system.questions[0].text,
              "Restore 2 file(s) to the place they were taken from? A restored program can run "
              "again.");
    EXPECT_EQ(events.lines, (std::vector<std::string>{"File Restored : e:\\Autorun.inf",
                                                      "File Restored : e:\\virus.exe"}));
    EXPECT_EQ(system.Contents("e:\\virus.exe"), "payload");
    EXPECT_EQ(system.Contents("e:\\Autorun.inf"), "[autorun]\r\nopen=Virus.exe\r\n");
    for (const JournalEntry& c : copies) EXPECT_TRUE(system.Exists(c.copy)) << c.copy;

    // Journaled as restores, which are not offered again.
    std::string text;
    ASSERT_TRUE(ReadJournal(system, JournalPath(state.backupRoot), text));
    const auto all = ParseJournal(text);
    ASSERT_EQ(all.size(), 4u);
    EXPECT_EQ(all[3].operation, "restore");
    EXPECT_EQ(all[3].fate, "restored");
    EXPECT_EQ(all[3].original, "e:\\virus.exe");
    EXPECT_EQ(Copies().size(), 2u);
}

TEST_F(Restore, NeverReplacesAFileAndReportsEveryOtherObstacle) {
    system.AddDrive('g', kDriveFixed);
    system.AddFile("c:\\s\\copy", "copy");
    system.AddFile("e:\\there.exe", "newer");
    system.AddFolder("e:\\folder.exe");
    system.AddFolder("e:\\ro");
    system.AddFile("e:\\ro\\block", "x");
    const std::vector<JournalEntry> chosen = {
        {"t", "scanner", "e:\\there.exe", "c:\\s\\copy", "4", "deleted"},
        {"t", "scanner", "e:\\folder.exe", "c:\\s\\copy", "4", "deleted"},
        {"t", "scanner", "e:\\gone\\x.exe", "c:\\s\\copy", "4", "deleted"},
        {"t", "scanner", "h:\\x.exe", "c:\\s\\copy", "4", "deleted"},
        {"t", "scanner", "e:\\x.exe", "c:\\s\\vanished", "4", "deleted"},
        {"t", "scanner", "g:\\y.exe", "c:\\s\\copy", "4", "deleted"},
    };
    system.Fail(Op::CopyFileNew, 1); // g: refuses the write

    RestoreFiles(system, state, chosen, &events);

    EXPECT_EQ(events.lines, (std::vector<std::string>{
                                "Not Restored, File Exists : e:\\there.exe",
                                "Not Restored, File Exists : e:\\folder.exe",
                                "Not Restored, Folder Missing : e:\\gone\\x.exe",
                                "Not Restored, Folder Missing : h:\\x.exe",
                                "Not Restored, Copy Missing : c:\\s\\vanished",
                                "Not Restored, Copy Failed : g:\\y.exe",
                            }));
    EXPECT_EQ(system.Contents("e:\\there.exe"), "newer");
    EXPECT_FALSE(system.Exists("e:\\gone"));
    EXPECT_FALSE(system.Exists("g:\\y.exe"));
    EXPECT_TRUE(system.Exists("c:\\s\\copy"));
}

TEST_F(Restore, CancelChangesNothingAndNothingChosenAsksNothing) {
    system.AddFile("c:\\s\\copy", "copy");
    system.defaultAnswer = false;
    RestoreFiles(system, state, {{"t", "scanner", "e:\\x.exe", "c:\\s\\copy", "4", "deleted"}},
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
    RestoreFiles(system, state, copies, &events);
    RestoreFiles(system, state, copies, &events);
    EXPECT_EQ(events.lines, (std::vector<std::string>{"File Restored : e:\\virus.exe",
                                                      "Not Restored, File Exists : e:\\virus.exe"}));
}

} // namespace
} // namespace rs
