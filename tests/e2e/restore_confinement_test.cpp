// The program run from a stick keeps its store and journal on the stick,
// where a worm can write lines of its own. A copy of the program on the
// removable drive e:, with a journal planted beside it in e:\BackUP whose
// lines would "restore" a worm into c:'s Startup folder and into the
// Windows folder: every line is listed, "Restore Selected" refuses each one
// with its reason, and nothing is written there.
#include <windows.h>
#include <commctrl.h>
#include <shlobj.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "app/ui/main_ids.h"
#include "store/ui/restore_page.h"
#include "e2e/harness.h"
#include "e2e/links.h"

namespace rs::e2e {
namespace {

constexpr const char* kStickProgram = "e:\\Rootsentry.exe";
constexpr const char* kStickStore = "e:\\BackUP";
constexpr const char* kHome = "c:\\restore-home"; // a folder of c: a link on the stick leads to
constexpr const char* kWorm = "MZ a worm";
const std::wstring kStoreLink = L"e:\\BackUP\\LinkedFile\\lnk";

std::string Folder(int csidl) {
    char path[MAX_PATH] = {};
    if (FAILED(::SHGetFolderPathA(nullptr, csidl | CSIDL_FLAG_CREATE, nullptr, 0, path))) return {};
    return path;
}

std::string Line(const std::string& operation, const std::string& original, const std::string& copy,
                 const std::string& size, const std::string& fate) {
    return "2026-12-18 08:00:00\t" + operation + "\t" + original + "\t" + copy + "\t" + size + "\t" +
           fate + "\r\n";
}

class RestoreFromAStick : public ::testing::Test {
protected:
    void SetUp() override {
        ResetDrives();
        DeleteSettings();
        SetSetting("ShowAlertWindows", 0);
        startup = Folder(CSIDL_STARTUP);
        windows = Folder(CSIDL_WINDOWS);
        ASSERT_FALSE(startup.empty());
        ASSERT_FALSE(windows.empty());
        winIni = windows + "\\win.ini";
        if (!IsFile(winIni)) WriteFileBytes(winIni, "[windows]\r\n");
        winIniAttributes = ::GetFileAttributesA(winIni.c_str());

        ASSERT_TRUE(::CopyFileA(ProgramFile().c_str(), kStickProgram, FALSE));
        ::CreateDirectoryA(kStickStore, nullptr);
        ::CreateDirectoryA((std::string(kStickStore) + "\\LinkedFile").c_str(), nullptr);
        WriteFileBytes("e:\\worm.exe", kWorm);
        WriteFileBytes(std::string(kStickStore) + "\\LinkedFile\\worm.exe-1-1", kWorm);
        ::CreateDirectoryA(kHome, nullptr);
        WriteFileBytes(std::string(kHome) + "\\worm.exe", kWorm);
        ASSERT_TRUE(MakeLinkToFolder(kStoreLink, L"c:\\restore-home"));

        journal = "time\toperation\toriginal\tcopy\tsize\toriginal afterwards\r\n" +
                  Line("scanner", startup + "\\worm.exe", "e:\\worm.exe", "9", "deleted") +
                  Line("scanner", windows + "\\worm.exe", "e:\\BackUP\\LinkedFile\\worm.exe-1-1", "9",
                       "deleted") +
                  Line("scanner", startup + "\\worm2.exe", "e:\\BackUP\\LinkedFile\\..\\..\\worm.exe", "9",
                       "deleted") +
                  Line("scanner", "e:\\fromlink.exe", "e:\\BackUP\\LinkedFile\\lnk\\worm.exe", "9",
                       "deleted") +
                  Line("shortcut scanner", startup + "\\worm3.exe", "e:\\worm.exe", "", "moved") +
                  Line("shortcut scanner", winIni, "", "", "attributes 00000027 -> 00000020") +
                  Line("scanner", windows + "\\system32\\worm.dll", "E:\\backup\\LINKEDFILE\\WORM.EXE-1-1",
                       "9", "deleted");
        WriteFileBytes(std::string(kStickStore) + "\\journal.tsv", journal);

        // The copy on the stick is the one started.
        ASSERT_EQ(_putenv_s("RS_EXE", kStickProgram), 0);
        ASSERT_TRUE(program.Start());
        ASSERT_NE(program.WaitMain(), nullptr);
        program.Command(ids::kOpen1);
    }

    void TearDown() override {
        program.Stop();
        _putenv_s("RS_EXE", "");
        RemoveLink(kStoreLink); // before the stick is emptied: never what it leads to
        EmptyFolder(kHome);
        ::RemoveDirectoryA(kHome);
        for (const char* name : {"\\worm.exe", "\\worm2.exe", "\\worm3.exe"})
            ::DeleteFileA((startup + name).c_str());
        ResetDrives();
    }

    HWND Restore(int id) const { return program.PageControl("Trestore", id); }
    std::vector<std::string> Events() const { return ListBoxLines(Restore(restorepage::kListBox1)); }
    int Rows() const {
        return static_cast<int>(::SendMessageA(Restore(restorepage::kListView1), LVM_GETITEMCOUNT, 0, 0));
    }
    void Key(WPARAM key) const {
        const HWND list = Restore(restorepage::kListView1);
        ::PostMessageA(list, WM_KEYDOWN, key, 1);
        ::PostMessageA(list, WM_KEYUP, key, 0xC0000001);
    }
    // Home goes to the first row, each Down one further, and space selects
    // the row that has the focus.
    void SelectRow(int row) const {
        Key(VK_HOME);
        for (int i = 0; i < row; ++i) Key(VK_DOWN);
        Key(VK_SPACE);
        program.Settle();
    }

    Program program;
    std::string startup, windows, winIni, journal;
    DWORD winIniAttributes = 0;
};

TEST_F(RestoreFromAStick, APlantedJournalIsListedButRestoresNothingIntoStartupOrWindows) {
    program.ClickTab(ids::kTabBackup);
    Click(program.Control(ids::Button(22)));
    program.Settle();
    ASSERT_TRUE(::IsWindowVisible(program.Page("Trestore")));
    ASSERT_EQ(Rows(), 7);

    // One row at a time, newest first, as the list shows them.
    for (int row = 0; row < 7; ++row) {
        SelectRow(row);
        Click(Restore(restorepage::kButton1));
        const HWND box = WaitMessageBox(program.Id(), "Restore Files");
        ASSERT_NE(box, nullptr) << row;
        Answer(box);
        ASSERT_TRUE(WaitUntil([&] { return static_cast<int>(Events().size()) > row; })) << row;
    }

    EXPECT_EQ(Events(), (std::vector<std::string>{
                            "Not Restored, System Folder : " + windows + "\\system32\\worm.dll",
                            "Not Restored, System Folder : " + winIni,
                            "Not Restored, Not A Move Of The Unhiding : " + startup + "\\worm3.exe",
                            "Not Restored, Not In The Store : e:\\BackUP\\LinkedFile\\lnk\\worm.exe",
                            "Not Restored, Not In The Store : e:\\BackUP\\LinkedFile\\..\\..\\worm.exe",
                            "Not Restored, System Folder : " + windows + "\\worm.exe",
                            "Not Restored, Not In The Store : e:\\worm.exe",
                        }));
    for (const char* name : {"\\worm.exe", "\\worm2.exe", "\\worm3.exe"})
        EXPECT_FALSE(IsFile(startup + name)) << name;
    EXPECT_FALSE(IsFile(windows + "\\worm.exe"));
    EXPECT_FALSE(IsFile(windows + "\\system32\\worm.dll"));
    EXPECT_EQ(::GetFileAttributesA(winIni.c_str()), winIniAttributes);
    EXPECT_FALSE(IsFile("e:\\fromlink.exe"));
    EXPECT_EQ(ReadFileBytes("e:\\worm.exe"), kWorm);
    EXPECT_EQ(ReadFileBytes(std::string(kHome) + "\\worm.exe"), kWorm);
    EXPECT_EQ(ReadFileBytes(std::string(kStickStore) + "\\journal.tsv"), journal); // nothing restored
}

} // namespace
} // namespace rs::e2e
