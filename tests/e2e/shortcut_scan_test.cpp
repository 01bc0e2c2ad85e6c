// The shortcut-worm scanner page on the removable test drive laid out as
// such a worm leaves it: shortcuts written through the shell's own
// interface, a hidden payload script, the user's file hidden and a folder
// moved into a hidden folder named with one space.
#include <windows.h>
#include <commctrl.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app/ui/main_ids.h"
#include "store/ui/restore_page.h"
#include "e2e/harness.h"
#include "e2e/links.h"
#include "platform/make_shortcut.h"
#include "shortcut/ui/shortcut_page.h"

namespace rs::e2e {
namespace {

namespace sp = shortcutpage;

// Each shortcut runs cmd to start a payload and then open the user's hidden item, so a click on it
// looks like opening the item.
const std::string kCmd = "C:\\windows\\system32\\cmd.exe";
const std::string kPhotosArgs = "/c start x.vbs&start explorer Photos&exit";
const std::string kReportArgs = "/c start x.vbs&start report.txt&exit";
// This one reaches into the folder named with one space, both for its script and for the folder it
// opens.
const std::string kMusicArgs = "/c start wscript \"%cd%\\ \\run.js\"&start explorer \"%cd%\\ \\Music\"&exit";

// Lay builds the drive before the program starts, and subclasses override it to build other
// drives; SetUp then opens the shortcut scanner page on the scan tab.
class ShortcutWorm : public ::testing::Test {
protected:
    void SetUp() override {
        ResetDrives();
        DeleteSettings();
        SetSetting("ShowAlertWindows", 0);
        Lay();
        ASSERT_TRUE(program.Start());
        ASSERT_NE(program.WaitMain(), nullptr);
        program.Command(ids::kOpen1);
        program.ClickTab(ids::kTabScan);
        Click(program.Control(ids::Button(23)));
        program.Settle();
    }
    virtual void Lay() {
        ASSERT_TRUE(::CreateDirectoryA("e:\\Photos", nullptr));
        WriteFileBytes("e:\\Photos\\a.jpg", "jpg");
        ::SetFileAttributesA("e:\\Photos", FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM);
        WriteFileBytes("e:\\report.txt", "the user's report", FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM);
        ASSERT_TRUE(::CreateDirectoryA("e:\\ \\", nullptr));
        ASSERT_TRUE(::CreateDirectoryA("e:\\ \\Music", nullptr));
        WriteFileBytes("e:\\ \\Music\\song.mp3", "mp3");
        WriteFileBytes("e:\\ \\run.js", "WScript.Echo(1)", FILE_ATTRIBUTE_HIDDEN);
        WriteFileBytes("e:\\x.vbs", "payload",
                       FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_READONLY);
        ASSERT_TRUE(test::MakeShortcut("e:\\Photos.lnk", {.target = kCmd, .arguments = kPhotosArgs}));
        ASSERT_TRUE(test::MakeShortcut("e:\\report.txt.lnk", {.target = kCmd, .arguments = kReportArgs}));
        ASSERT_TRUE(test::MakeShortcut("e:\\Music.lnk", {.target = kCmd, .arguments = kMusicArgs}));
    }
    // Controls of the shortcut scanner page by id.
    HWND Control(int id) const { return program.PageControl("Tscan_shortcut", id); }
    std::vector<std::string> Events() const { return ListBoxLines(Control(sp::kListBox1)); }
    // Sorted because the scan's events need not arrive in a fixed order.
    std::vector<std::string> SortedEvents() const {
        auto lines = Events();
        std::sort(lines.begin(), lines.end());
        return lines;
    }
    // Starts the scan and waits until at least `lines` events are shown; more may follow after the
    // wait ends.
    void StartScan(std::size_t lines) {
        Click(Control(sp::kButton1));
        program.Settle();
        ASSERT_TRUE(WaitUntil([&] { return Events().size() >= lines; })) << Events().size();
    }
    // The root's entries plus those of the one-space folder, prefixed " \\", so a change in either
    // shows up in one sorted list.
    static std::vector<std::string> Drive() {
        auto root = FolderEntries("e:\\");
        for (const std::string& name : FolderEntries("e:\\ ")) root.push_back(" \\" + name);
        std::sort(root.begin(), root.end());
        return root;
    }
    Program program;
};

// Kept in byte order, because it is compared with SortedEvents: a space sorts before "x",
// "Payload" before "Shortcut", and an uppercase "P" before "r".
const std::vector<std::string> kFound = {
    "Payload Found : e:\\ \\run.js" + NoAnswerWords("WScript.Echo(1)"),
    "Payload Found : e:\\x.vbs" + NoAnswerWords("payload"),
    "Shortcut Worm Found : e:\\Music.lnk  - Starts : " + kCmd + " " + kMusicArgs,
    "Shortcut Worm Found : e:\\Photos.lnk  - Starts : " + kCmd + " " + kPhotosArgs,
    "Shortcut Worm Found : e:\\report.txt.lnk  - Starts : " + kCmd + " " + kReportArgs,
};

TEST_F(ShortcutWorm, ThePageStartsInOnlySearchWithABackupOnAllRemovableDrives) {
    EXPECT_TRUE(::IsWindowVisible(program.Page("Tscan_shortcut")));
    EXPECT_TRUE(IsCheckedBox(Control(sp::kCheckBox1)));
    EXPECT_TRUE(IsCheckedBox(Control(sp::kCheckBox2)));
    EXPECT_FALSE(IsCheckedBox(Control(sp::kCheckBox3)));
    EXPECT_FALSE(::IsWindowEnabled(Control(sp::kCheckBox3)));
    EXPECT_EQ(ControlText(Control(sp::kComboBox1)), sp::kAllRemovableDrives);
    const LRESULT e = ::SendMessageA(Control(sp::kComboBox1), CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                                     reinterpret_cast<LPARAM>("E:\\"));
    EXPECT_GT(e, 0) << "each present drive is offered";
}

// The drive's names, the report's hidden attribute and the absent journal show that a search
// writes nothing.
TEST_F(ShortcutWorm, OnlySearchReportsTheShortcutsAndPayloadsAndChangesNothing) {
    const auto before = Drive();
    StartScan(kFound.size());
    EXPECT_EQ(SortedEvents(), kFound);
    EXPECT_EQ(Drive(), before);
    EXPECT_NE(::GetFileAttributesA("e:\\report.txt") & FILE_ATTRIBUTE_HIDDEN, 0u);
    EXPECT_FALSE(IsFile("c:\\rs\\BackUP\\journal.tsv"));
}

// 13 events are expected: the 5 finds, 5 deletions (three shortcuts, two payloads) and 3 unhidden
// items.
TEST_F(ShortcutWorm, TheRepairShowsTheUsersItemsAndLeavesCopiesOfShortcutsAndPayloadsInTheStore) {
    Click(Control(sp::kCheckBox1)); // off: remove
    program.Settle();
    EXPECT_TRUE(::IsWindowEnabled(Control(sp::kCheckBox3)));
    Click(Control(sp::kCheckBox3)); // unhide
    StartScan(kFound.size() + 5 + 3);
    auto expected = kFound;
    for (const char* line : {"Shortcut Deleted : e:\\Music.lnk", "Shortcut Deleted : e:\\Photos.lnk",
                             "Shortcut Deleted : e:\\report.txt.lnk", "Payload Deleted : e:\\x.vbs",
                             "Payload Deleted : e:\\ \\run.js", "Item Unhidden : e:\\report.txt",
                             "Item Unhidden : e:\\Photos", "Item Unhidden : e:\\Music"})
        expected.push_back(line);
    std::sort(expected.begin(), expected.end());
    // Its result is not checked; it only gives late events time to arrive before the exact
    // comparison below.
    WaitUntil([&] { return SortedEvents() == expected; }, 3000);
    EXPECT_EQ(SortedEvents(), expected);

    // Photos, report.txt and Music, the last moved up out of the one-space folder, are all that
    // remain at the root.
    EXPECT_EQ(FolderEntries("e:\\").size(), 3u);
    EXPECT_TRUE(IsFolder("e:\\Photos"));
    EXPECT_TRUE(IsFile("e:\\Photos\\a.jpg"));
    EXPECT_TRUE(IsFile("e:\\Music\\song.mp3")) << "moved out of the hidden folder";
    EXPECT_EQ(ReadFileBytes("e:\\report.txt"), "the user's report");
    EXPECT_EQ(::GetFileAttributesA("e:\\report.txt") & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM), 0u);
    EXPECT_FALSE(IsFolder("e:\\ \\")) << "the emptied hidden folder is gone";

    // One copy for each of the five deleted items, and a journal line naming the scanner and each
    // original path between tabs.
    const auto copies = FolderEntries("c:\\rs\\BackUP\\LinkedFile");
    EXPECT_EQ(copies.size(), 5u);
    const std::string journal = ReadFileBytes("c:\\rs\\BackUP\\journal.tsv");
    for (const char* original : {"e:\\Photos.lnk", "e:\\report.txt.lnk", "e:\\Music.lnk", "e:\\x.vbs",
                                 "e:\\ \\run.js"})
        EXPECT_NE(journal.find(std::string("\tshortcut scanner\t") + original + "\t"), std::string::npos)
            << original;
}

// Removal only, without unhide: the five deletions leave five copies on the restore page, opened
// through the backup tab's button.
TEST_F(ShortcutWorm, TheRestorePageBringsARemovedShortcutBack) {
    Click(Control(sp::kCheckBox1));
    StartScan(kFound.size() + 5);
    ASSERT_TRUE(WaitUntil([] { return !IsFile("e:\\Photos.lnk") && !IsFile("e:\\Music.lnk"); }));

    program.ClickTab(ids::kTabBackup);
    Click(program.Control(ids::Button(22)));
    program.Settle();
    const HWND list = program.PageControl("Trestore", restorepage::kListView1);
    ASSERT_EQ(::SendMessageA(list, LVM_GETITEMCOUNT, 0, 0), 5);
    // The newest copy is a shortcut: every payload went with the shortcut
    // that named it first.
    for (const WPARAM key : {VK_HOME, VK_SPACE}) {
        ::PostMessageA(list, WM_KEYDOWN, key, 1);
        ::PostMessageA(list, WM_KEYUP, key, 0xC0000001);
    }
    program.Settle();
    Click(program.PageControl("Trestore", restorepage::kButton1));
    const HWND box = WaitMessageBox(program.Id(), "Restore Files");
    ASSERT_NE(box, nullptr);
    Answer(box);
    program.Settle();
    const HWND events = program.PageControl("Trestore", restorepage::kListBox1);
    ASSERT_TRUE(WaitUntil([&] { return !ListBoxLines(events).empty(); }));
    const std::string line = ListBoxLines(events)[0];
    // A prefix test: rfind from position 0 matches only at the start.
    ASSERT_EQ(line.rfind("File Restored : e:\\", 0), 0u) << line;
    const std::string restored = line.substr(std::string("File Restored : ").size());
    EXPECT_EQ(restored.substr(restored.size() - 4), ".lnk");
    EXPECT_TRUE(IsFile(restored));
    // A restored shortcut must again begin with the four bytes every shell link file starts with.
    EXPECT_EQ(ReadFileBytes(restored).substr(0, 4), std::string("L\0\0\0", 4)) << "a shortcut again";
}

// A worm's stick whose folders lead into C: through symbolic links: the
// user's documents there stay as they are, and the page says which path
// it did not follow.
const std::string kDocuments = "c:\\rs-linked\\Documents";
// A blank name that survives as a link's name: U+00A0, in UTF-8 as the
// pages show it and the harness takes it, and in the code page for the
// shortcut maker, which takes narrow strings.
const std::string kNbsp = "\xC2\xA0";
const std::string kNbspInCodePage = "\xA0";

// Its drives lead into a folder on C: through links; the C: documents are recorded in documents_
// after laying, so any later change to a name, an attribute or a content shows.
class ShortcutWormLink : public ShortcutWorm {
protected:
    void TearDown() override {
        // The links must still be there to remove: the scan is expected to leave them in place.
        for (const wchar_t* link : {L"e:\\\u00A0", L"e:\\d"}) EXPECT_TRUE(RemoveLink(link));
    }
    void Lay() override {
        // Leftover links from an earlier run are removed first, without checking the results. The
        // base layout is not laid here.
        for (const wchar_t* link : {L"e:\\\u00A0", L"e:\\d"}) RemoveLink(link);
        ::CreateDirectoryA("c:\\rs-linked", nullptr);
        ::CreateDirectoryA(kDocuments.c_str(), nullptr);
        EmptyFolder(kDocuments);
        WriteFileBytes(kDocuments + "\\thesis.docx", "the user's thesis", FILE_ATTRIBUTE_HIDDEN);
        WriteFileBytes(kDocuments + "\\run.js", "the user's script", FILE_ATTRIBUTE_HIDDEN);
        documents_ = Documents();
    }
    // Name, attribute value and content of each entry, so both an unhide and a rewrite count as a
    // change.
    static std::vector<std::string> Documents() {
        std::vector<std::string> files;
        for (const std::string& name : FolderEntries(kDocuments)) {
            const std::string path = kDocuments + "\\" + name;
            files.push_back(name + " " + std::to_string(::GetFileAttributesA(path.c_str())) + " " +
                            ReadFileBytes(path));
        }
        return files;
    }
    // Turns removal and unhide on, then scans, the settings under which following a link could do
    // harm.
    void Repair(std::size_t lines) {
        Click(Control(sp::kCheckBox1)); // off: remove
        program.Settle();
        Click(Control(sp::kCheckBox3)); // unhide
        StartScan(lines);
    }
    bool Shown(const std::string& line) const {
        const auto events = Events();
        return std::find(events.begin(), events.end(), line) != events.end();
    }
    std::vector<std::string> documents_;
};

// The worm's blank-named folder is a link into the documents, and a shortcut runs the script
// through it.
class BlankFolderLink : public ShortcutWormLink {
protected:
    void Lay() override {
        ShortcutWormLink::Lay();
        ASSERT_TRUE(MakeLinkToFolder(L"e:\\\u00A0", std::wstring(kDocuments.begin(), kDocuments.end())));
        // The argument names the script through the blank folder, relative and in quotes.
        ASSERT_TRUE(test::MakeShortcut("e:\\thesis.docx.lnk",
                                       {.target = "C:\\windows\\system32\\wscript.exe",
                                        .arguments = "\"" + kNbspInCodePage + "\\run.js\""}));
    }
};

// The blank folder and the script inside it are each reported as not followed. The shortcut on the
// stick is still deleted and copied alone, while the hidden documents keep their attributes and
// content.
TEST_F(BlankFolderLink, TheWormsBlankFolderLeadingIntoCIsNotFollowed) {
    Repair(4);
    ASSERT_TRUE(WaitUntil([&] { return Shown("Link Not Followed : e:\\" + kNbsp + "\\"); }, 3000))
        << ::testing::PrintToString(Events());
    EXPECT_TRUE(Shown("Link Not Followed : e:\\" + kNbsp + "\\run.js"));
    EXPECT_TRUE(Shown("Shortcut Deleted : e:\\thesis.docx.lnk")) << "the stick's own shortcut still goes";
    EXPECT_EQ(Documents(), documents_);
    EXPECT_TRUE(IsFolder("e:\\" + kNbsp)) << "the link stays";
    EXPECT_EQ(FolderEntries("c:\\rs\\BackUP\\LinkedFile").size(), 1u) << "the shortcut's copy alone";
}

// A visible Photos folder and a shortcut whose payload path runs through the link e:\d into the
// documents.
class PayloadFolderLink : public ShortcutWormLink {
protected:
    void Lay() override {
        ShortcutWormLink::Lay();
        ASSERT_TRUE(MakeLinkToFolder(L"e:\\d", std::wstring(kDocuments.begin(), kDocuments.end())));
        ASSERT_TRUE(::CreateDirectoryA("e:\\Photos", nullptr));
        ASSERT_TRUE(test::MakeShortcut(
            "e:\\Photos.lnk", {.target = kCmd, .arguments = "/c start d\\run.js&start explorer Photos&exit"}));
    }
};

// The payload is reported as found, yet neither deleted nor copied: the script behind the link
// stays.
TEST_F(PayloadFolderLink, APayloadWhoseFolderLeadsIntoCIsNotFollowed) {
    Repair(3);
    ASSERT_TRUE(WaitUntil([&] { return Shown("Link Not Followed : e:\\d\\run.js"); }, 3000))
        << ::testing::PrintToString(Events());
    EXPECT_TRUE(Shown("Payload Found : e:\\d\\run.js" + NoAnswerWords("the user's script")));
    EXPECT_TRUE(Shown("Shortcut Deleted : e:\\Photos.lnk"));
    EXPECT_EQ(Documents(), documents_);
    EXPECT_TRUE(IsFile("e:\\d\\run.js")) << "the link stays, and what it leads to";
}

// The user's own stick: a shortcut to a visible script, another to a
// program on C:, a folder and a file hidden on purpose, desktop.ini.
class UsersOwnStick : public ShortcutWorm {
protected:
    void Lay() override {
        WriteFileBytes("e:\\backup.vbs", "WScript.Echo(1)");
        ASSERT_TRUE(test::MakeShortcut("e:\\Backup.lnk", {.target = "C:\\windows\\system32\\wscript.exe",
                                                          .arguments = "e:\\backup.vbs"}));
        ASSERT_TRUE(test::MakeShortcut("e:\\Notes.lnk",
                                       {.target = "C:\\windows\\notepad.exe", .arguments = "e:\\notes.txt"}));
        WriteFileBytes("e:\\notes.txt", "notes", FILE_ATTRIBUTE_HIDDEN);
        ASSERT_TRUE(::CreateDirectoryA("e:\\Private", nullptr));
        WriteFileBytes("e:\\Private\\diary.txt", "diary", FILE_ATTRIBUTE_HIDDEN);
        ::SetFileAttributesA("e:\\Private", FILE_ATTRIBUTE_HIDDEN);
        WriteFileBytes("e:\\desktop.ini", "[.ShellClassInfo]", FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM);
    }
};

// Even with removal and unhide on, the scan shows no events and writes no journal. It also leaves
// every item's attributes, content and the root's entries unchanged.
TEST_F(UsersOwnStick, IsLeftExactlyAsItWas) {
    // For each item, its path, attribute value and content ("folder" for a folder).
    const auto state = [] {
        std::vector<std::string> items;
        for (const char* path : {"e:\\backup.vbs", "e:\\Backup.lnk", "e:\\Notes.lnk", "e:\\notes.txt", "e:\\Private",
                                 "e:\\Private\\diary.txt", "e:\\desktop.ini"})
            items.push_back(std::string(path) + " " + std::to_string(::GetFileAttributesA(path)) + " " +
                            (IsFile(path) ? ReadFileBytes(path) : std::string("folder")));
        return items;
    };
    const auto before = state();
    const auto entries = FolderEntries("e:\\");
    Click(Control(sp::kCheckBox1));
    program.Settle();
    Click(Control(sp::kCheckBox3));
    // Clicked directly instead of through StartScan, since no event is expected to wait for.
    Click(Control(sp::kButton1));
    program.Settle();
    EXPECT_EQ(Events(), std::vector<std::string>{});
    EXPECT_EQ(state(), before);
    EXPECT_EQ(FolderEntries("e:\\"), entries);
    EXPECT_FALSE(IsFile("c:\\rs\\BackUP\\journal.tsv"));
}

} // namespace
} // namespace rs::e2e
