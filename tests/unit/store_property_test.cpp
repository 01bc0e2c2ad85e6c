// The store's promise, checked over thousands of random machines and fault
// schedules: no file the user had is gone unless an identical copy of it
// stands in the store, nothing in the Windows folder or the program's
// folder is ever deleted, no earlier copy is replaced, and every journal
// line that was written tells the truth.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "store/backup.h"
#include "store/journal.h"
#include "app/autorun_scan.h"
#include "exescan/exe_scanner.h"
#include "fake_system.h"
#include "monitor/alert.h"
#include "monitor/monitor.h"
#include "protect/lock.h"
#include "safemode/safe_mode.h"
#include "shell_link_builder.h"
#include "shortcut/shortcut_scanner.h"

namespace rs {
namespace {

using test::FakeSystem;
using test::Op;

std::string Lower(std::string text) {
    for (char& c : text) c = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    return text;
}

// A random machine: drives d: to h: of random types with programs, a few in
// sub-folders, and Autorun.inf files that name them, plainly, through
// folder steps and through ".." steps; c: with an Autorun.inf naming files
// of Windows and of the store.
class RandomMachine {
public:
    explicit RandomMachine(unsigned seed) : random_(seed) {
        state.programPath = system.ProgramPath();
        state.backupRoot = BackupRootFor(state.programPath);
        CreateBackupTree(system, state.backupRoot);
        system.AddFile("c:\\Windows\\system32\\userinit.exe", "windows userinit");
        system.AddFile(state.backupRoot + "\\LinkedFile\\old.exe", "an earlier copy");
        system.AddFile(state.backupRoot + "\\LinkedFile\\old.exe-1700000000-1", "earlier 1");
        system.AddFile(state.backupRoot + "\\Autorun.inf\\1700000000-2.inf", "earlier 2");
        system.AddFile("c:\\Autorun.inf",
                       "[autorun]\r\nopen=Windows\\system32\\userinit.exe\r\n"
                       "icon=tools\\BackUP\\LinkedFile\\old.exe\r\n"
                       "shellexecute=tools\\Rootsentry.exe\r\n");
        const int types[] = {kDriveRemovable, kDriveFixed, kDriveCdRom, kDriveRemovable};
        for (char letter = 'd'; letter <= 'h'; ++letter) {
            if (Chance(0.3)) continue;
            system.AddDrive(letter, types[Pick(4)]);
            const Path root = std::string(1, letter) + ":\\";
            system.AddFolder(root + "sys");
            std::string inf = Chance(0.5) ? "[autorun]\r\n" : "";
            for (int i = 0; i < 1 + Pick(4); ++i) {
                static const char* const kNames[] = {"virus.exe", "sys\\run.exe", "x.vbs",
                                                     "a.bat", "Photos.exe"};
                const std::string name = kNames[Pick(5)];
                const std::uint32_t attributes =
                    kAttrArchive | (Chance(0.5) ? kAttrHidden | kAttrSystem : 0) |
                    (Chance(0.3) ? kAttrReadOnly : 0);
                if (!system.Exists(root + name)) {
                    system.AddFile(root + name, "content of " + root + name, attributes);
                }
                static const char* const kForms[] = {"open=", "shellexecute=..\\..\\",
                                                     "shell\\x\\command=", "icon=.\\"};
                inf += kForms[Pick(4)] + name + "\r\n";
            }
            if (Chance(0.1)) inf += "open=missing.exe\r\n";
            system.AddFile(root + "Autorun.inf", inf, Chance(0.5) ? kAttrHidden : kAttrArchive);
        }
    }

    // Reparse points on the drives that lead off them: into the user's
    // documents, the Windows folder, the store and another drive, shown as
    // links or hidden as Wine hides them, with Autorun.inf lines and
    // disguised programs that name what lies behind them.
    void AddLinks() {
        system.AddFile("c:\\Users\\me\\Documents\\tool.exe", "a user's program", kAttrHidden);
        system.AddFile("c:\\Users\\me\\Documents\\Photos.exe", "a user's photos program");
        system.AddFolder("c:\\Users\\me\\Documents\\Photos", kAttrHidden);
        system.AddFile("c:\\Users\\me\\notes.inf", "[autorun]\r\nopen=tool.exe\r\n");
        const Path targets[] = {"c:\\Users\\me\\Documents", "c:\\Windows\\system32",
                                state.backupRoot + "\\LinkedFile", "c:\\Users\\me"};
        for (char letter = 'd'; letter <= 'h'; ++letter) {
            const Path root = std::string(1, letter) + ":\\";
            if (!system.Exists(root) || system.DriveType(root) == kDriveCdRom) continue;
            for (const char* name : {"d", "e"}) {
                if (Chance(0.4)) continue;
                const Path link = root + name;
                if (system.Exists(link)) continue;
                system.AddLink(link, targets[Pick(4)], Chance(0.5));
            }
            if (system.DriveType(root) == kDriveRemovable && Chance(0.5)) {
                // A shortcut worm: its blank folder and its payload's folder
                // real, or links into c:.
                const std::string blank = "\u00A0";
                if (Chance(0.5)) {
                    system.AddFile(root + blank + "\\Docs\\letter.doc", "a letter on " + root);
                    system.AddFolder(root + blank, kAttrHidden | kAttrSystem);
                } else if (!system.Exists(root + blank)) {
                    system.AddLink(root + blank, "c:\\Users\\me", Chance(0.5));
                }
                const std::string payload = Chance(0.5) ? "x.vbs" : "d\\tool.exe";
                if (payload == "x.vbs") system.AddFile(root + payload, "worm script", kAttrHidden);
                system.AddFile(root + "Docs.lnk",
                               test::BuildShellLink(
                                   {.localPath = "C:\\Windows\\System32\\cmd.exe",
                                    .arguments = "/c start " + payload + "&start explorer \"" + blank +
                                                 "\\Docs\"&exit"}));
            }
            if (Chance(0.2)) {
                const Path inf = root + "Autorun.inf";
                system.AddLink(root + "x.exe", "c:\\Users\\me\\Documents\\tool.exe", Chance(0.5));
                const std::string text = system.Contents(inf);
                system.AddFile(inf, text + "open=x.exe\r\nicon=d\\tool.exe\r\n"
                                          "shellexecute=e\\userinit.exe\r\nopen=d\\old.exe\r\n"
                                          "open=e\\Documents\\Photos.exe\r\n");
            }
        }
    }

    bool Chance(double p) { return std::bernoulli_distribution(p)(random_); }
    int Pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(random_); }

    // Every file on every drive, full path (lower case) to contents.
    std::map<std::string, std::string> Files() const {
        std::map<std::string, std::string> files;
        for (char letter = 'c'; letter <= 'h'; ++letter) {
            for (const std::string& path : system.Tree(std::string(1, letter) + ":\\")) {
                if (!system.IsFolder(path)) files[Lower(path)] = system.Contents(path);
            }
        }
        return files;
    }

    FakeSystem system;
    ProgramState state;

private:
    std::mt19937 random_;
};

bool InStore(const std::string& path, const ProgramState& state) {
    return path.starts_with(Lower(state.backupRoot) + "\\");
}

// Which store file holds exactly these contents.
std::vector<std::string> CopiesOf(const std::map<std::string, std::string>& files,
                                  const ProgramState& state, const std::string& contents) {
    std::vector<std::string> copies;
    for (const auto& [path, data] : files)
        if (InStore(path, state) && data == contents) copies.push_back(path);
    return copies;
}

void CheckPromise(RandomMachine& m, const std::map<std::string, std::string>& before,
                  bool linkedBackedUp, bool autorunBackedUp, int journalFailures,
                  bool emptiedWithCopy = false, bool movesOnTheDrive = false) {
    const auto after = m.Files();
    for (const auto& [path, contents] : before) {
        SCOPED_TRACE(path);
        const auto now = after.find(path);
        if (now != after.end()) {
            // Nothing is ever changed in place, store copies included; the
            // lock empties a file only once its copy stands in the store.
            if (emptiedWithCopy && now->second.empty() && !contents.empty()) {
                EXPECT_FALSE(CopiesOf(after, m.state, contents).empty()) << "emptied without a copy";
                continue;
            }
            EXPECT_EQ(now->second, contents);
            continue;
        }
        EXPECT_FALSE(path.starts_with("c:\\windows\\")) << "a Windows file was deleted";
        EXPECT_FALSE(path.starts_with("c:\\tools\\")) << "a file of the program folder was deleted";
        const bool isAutorun = path.ends_with("\\autorun.inf");
        if (movesOnTheDrive) {
            // The unhiding moves items out of a blank folder: the same bytes
            // stand elsewhere on the same drive.
            bool moved = false;
            for (const auto& [other, data] : after)
                moved |= other[0] == path[0] && data == contents && before.count(other) == 0;
            if (moved) continue;
        }
        if (isAutorun ? autorunBackedUp : linkedBackedUp) {
            EXPECT_FALSE(CopiesOf(after, m.state, contents).empty()) << "gone without a copy";
        }
    }

    // The journal: every line written tells the truth, and a line is
    // missing only where its write failed.
    std::string text;
    const bool readable = ReadJournal(m.system, JournalPath(m.state.backupRoot), text);
    const auto entries = readable ? ParseJournal(text) : std::vector<JournalEntry>{};
    EXPECT_EQ(static_cast<int>(entries.size()), m.system.Calls(Op::AppendText) - journalFailures);
    for (const JournalEntry& e : entries) {
        SCOPED_TRACE(e.original + " -> " + e.copy + " : " + e.fate);
        if (e.fate == "moved" || e.fate.starts_with("attributes ")) continue; // the unhiding's own lines
        const std::string original = Lower(m.system.FullPathOf(e.original));
        const auto was = before.find(original);
        ASSERT_NE(was, before.end());
        if (!e.copy.empty()) {
            const auto copy = after.find(Lower(e.copy));
            ASSERT_NE(copy, after.end()) << "the journal names a copy that is not there";
            EXPECT_EQ(copy->second, was->second);
            EXPECT_EQ(before.count(Lower(e.copy)), 0u) << "a copy replaced an earlier file";
        } else {
            EXPECT_NE(e.fate, "deleted") << "deleted without a copy";
        }
    }
    // The last line of each original says what became of it (a file named
    // twice may be kept by its first visit and deleted by the second).
    std::map<std::string, std::string> lastFate;
    for (const JournalEntry& e : entries)
        if (e.fate != "moved" && !e.fate.starts_with("attributes "))
            lastFate[Lower(m.system.FullPathOf(e.original))] = e.fate;
    for (const auto& [original, fate] : lastFate) {
        SCOPED_TRACE(original + " : " + fate);
        if (fate == "deleted") {
            EXPECT_EQ(after.count(original), 0u);
        }
        if (fate.starts_with("kept") && journalFailures == 0) {
            EXPECT_EQ(after.count(original), 1u);
        }
    }
}

TEST(StorePromise, HoldsForTheScannerOverRandomDrivesAndFaults) {
    constexpr Op kFaulty[] = {Op::CopyFileNew, Op::RemoveFile, Op::SetAttributes, Op::CreateDir,
                              Op::AppendText};
    for (unsigned seed = 1; seed <= 2000; ++seed) {
        SCOPED_TRACE(seed);
        RandomMachine m(seed);
        const bool protect = m.Chance(0.5);
        const bool deleteAutorun = m.Chance(0.8);
        const bool deleteLinked = m.Chance(0.8);
        const bool backupAutorun = m.Chance(0.7);
        const bool backupLinked = m.Chance(0.7);
        const double faultRate = m.Chance(0.2) ? 0.0 : 0.25;
        const auto before = m.Files();
        std::mt19937 faults(seed * 7919u);
        int journalFailures = 0;
        m.system.faultHook = [&](Op op) {
            if (std::find(std::begin(kFaulty), std::end(kFaulty), op) == std::end(kFaulty))
                return false;
            const bool fail = std::bernoulli_distribution(faultRate)(faults);
            if (fail && op == Op::AppendText) ++journalFailures;
            return fail;
        };
        m.system.now += seed % 3; // now and then the names of the earlier copies

        ScanAutorunFiles(m.system, m.state, protect, false, deleteAutorun, deleteLinked,
                         backupAutorun, backupLinked, nullptr);

        m.system.faultHook = nullptr;
        CheckPromise(m, before, backupLinked, backupAutorun, journalFailures);
        EXPECT_EQ(m.system.OpenHandleCount(), 0);
        if (::testing::Test::HasFailure()) break; // one seed's story is enough
    }
}

TEST(StorePromise, HoldsForTakeOutWithEveryKindAndOperation) {
    constexpr Op kFaulty[] = {Op::CopyFileNew, Op::RemoveFile, Op::SetAttributes, Op::AppendText};
    constexpr BackupKind kKinds[] = {BackupKind::LinkedFile, BackupKind::Autorun,
                                     BackupKind::ExeFile, BackupKind::StartupItem};
    constexpr BackupOperation kOperations[] = {BackupOperation::Alert, BackupOperation::Monitor,
                                               BackupOperation::ExecutableScanner,
                                               BackupOperation::StartupCleanup};
    for (unsigned seed = 1; seed <= 1000; ++seed) {
        SCOPED_TRACE(seed);
        RandomMachine m(seed);
        const auto before = m.Files();
        std::mt19937 faults(seed * 104729u);
        int journalFailures = 0;
        m.system.faultHook = [&](Op op) {
            if (std::find(std::begin(kFaulty), std::end(kFaulty), op) == std::end(kFaulty))
                return false;
            const bool fail = std::bernoulli_distribution(0.25)(faults);
            if (fail && op == Op::AppendText) ++journalFailures;
            return fail;
        };
        // Every file on the machine, store and Windows included, asked to go
        // with a backup; the alert's own number starts at 1 on every press.
        for (const auto& [path, contents] : before) {
            const int pick = m.Pick(4);
            TakeOut(m.system, m.state, path,
                    {.operation = kOperations[pick],
                     .kind = kKinds[pick],
                     .name = "item.lnk",
                     .number = kOperations[pick] == BackupOperation::Alert
                                   ? std::optional<std::int32_t>(1)
                                   : std::nullopt,
                     .backup = true,
                     .remove = true});
        }
        m.system.faultHook = nullptr;
        CheckPromise(m, before, true, true, journalFailures);
        if (::testing::Test::HasFailure()) break;
    }
}

class Quiet : public MonitorView {
public:
    void ShowCounts() override {}
    void ShowAlertModal(const Path&) override {}
    void TrayChanged() override {}
};

// Every file that lies off the drives the roads act on (the user's, the
// Windows folder's, the store's earlier copies) as it was, contents and
// attributes; new copies in the store aside.
std::map<std::string, std::string> OffTheSticks(const RandomMachine& m) {
    std::map<std::string, std::string> files;
    for (const std::string& path : m.system.Tree("c:\\")) {
        if (m.system.IsFolder(path) || Lower(path).starts_with("c:\\autorun.inf")) continue;
        files[Lower(path)] =
            m.system.Contents(path) + "|" + std::to_string(m.system.AttributesOf(path));
    }
    return files;
}

TEST(StorePromise, HoldsForEveryRoadOverLinksThatLeadOffTheDrive) {
    constexpr Op kFaulty[] = {Op::CopyFileNew, Op::RemoveFile, Op::SetAttributes, Op::AppendText,
                              Op::ItemOnDrive, Op::CreateAndHold};
    for (unsigned seed = 1; seed <= 600; ++seed) {
        SCOPED_TRACE(seed);
        RandomMachine m(seed);
        m.AddLinks();
        const auto before = m.Files();
        const auto offBefore = OffTheSticks(m);
        std::mt19937 faults(seed * 15485863u);
        int journalFailures = 0;
        m.system.faultHook = [&](Op op) {
            if (std::find(std::begin(kFaulty), std::end(kFaulty), op) == std::end(kFaulty))
                return false;
            const bool fail = std::bernoulli_distribution(0.15)(faults);
            if (fail && op == Op::AppendText) ++journalFailures;
            return fail;
        };
        // Now and then a folder on the way turns into a link between the
        // check and the act, as a stick swapped or a folder renamed would.
        std::vector<Path> swapped;
        m.system.beforeItemOpen = [&](const Path& path) {
            if (Lower(path).starts_with("c:") || !m.Chance(0.05)) return;
            const auto slash = path.find('\\', 3);
            if (slash == std::string::npos) return;
            const Path folder = path.substr(0, slash);
            if (!m.system.MoveItem(folder, folder + "-moved")) return;
            m.system.AddLink(folder, "c:\\Users\\me\\Documents", m.Chance(0.5));
            swapped.push_back(folder);
        };
        bool backedUp = true;
        const int road = m.Pick(7);
        switch (road) {
        case 0: ScanAutorunFiles(m.system, m.state, true, false, true, true, true, true, nullptr); break;
        case 1:
            for (char letter = 'd'; letter <= 'h'; ++letter)
                RemoveFromAlert(m.system, m.state, std::string(1, letter) + ":\\",
                                {.makeBackup = true, .dontOpenDrive = true});
            break;
        case 2: {
            Quiet view;
            m.state.showAlert = false;
            m.state.tray = {.makeBackUp = true, .autoRemoveLinked = true, .autoRemoveAutorun = true};
            TickTimeTimer(m.system, m.state, view);
            break;
        }
        case 3:
            LockCommand(m.system, m.state, {.lockLinked = true}, nullptr);
            UnlockCommand(m.system, m.state, nullptr);
            break;
        case 4:
            ScanDisguisedExecutables(m.system, m.state,
                                     {.makeBackup = true, .limitSize = false, .rootsOnly = true},
                                     nullptr);
            break;
        case 6:
            ScanShortcutWorms(m.system, m.state,
                              {.onlySearch = false, .makeBackup = true, .unhideItems = true}, nullptr);
            break;
        case 5:
            backedUp = false; // the safe-mode fix deletes without copies
            m.system.defaultAnswer = true;
            try {
                RunSafeModeFix(m.system, m.state, false);
            } catch (const std::exception&) {
                // A registry write the faults refused ends the fix after its scan.
            }
            break;
        }
        m.system.faultHook = nullptr;
        m.system.beforeItemOpen = nullptr;
        SCOPED_TRACE("road " + std::to_string(road));
        // The swapped folders back in their places, for comparing.
        for (auto it = swapped.rbegin(); it != swapped.rend(); ++it) {
            m.system.RemoveLink(*it);
            ASSERT_TRUE(m.system.MoveItem(*it + "-moved", *it));
        }
        // Off the sticks nothing changed; the lock's own Autorun.inf on c:
        // is made and released, and the safe-mode fix may clean c: itself.
        auto offAfter = OffTheSticks(m);
        for (auto it = offAfter.begin(); it != offAfter.end();)
            it = Lower(it->first).starts_with(Lower(m.state.backupRoot)) &&
                         offBefore.count(it->first) == 0
                     ? offAfter.erase(it)
                     : std::next(it);
        EXPECT_EQ(offAfter, offBefore);
        // The monitor repairs a shortcut worm with the unhiding, as the scanner does.
        CheckPromise(m, before, backedUp, backedUp, journalFailures, road == 3, road == 6 || road == 2);
        EXPECT_EQ(m.system.OpenHandleCount(), 0);
        EXPECT_EQ(m.system.HoldCount(), 0);
        if (::testing::Test::HasFailure()) break;
    }
}

} // namespace
} // namespace rs
