// Names no narrow call can hold, shown by the pages exactly: a CJK name with
// a character beyond the BMP, a curly apostrophe and a no-break space, on
// the removable test drive, found by the autorun scanner's "Only Search",
// by the executable scanner and its directory picker, and read back from the
// list boxes with the W messages. The program's own captions stay what they
// were.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app/ui/main_ids.h"
#include "autorun/ui/scan_page.h"
#include "e2e/harness.h"
#include "exescan/ui/directory_picker.h"
#include "exescan/ui/exe_scan_page.h"

namespace rs::e2e {
namespace {

namespace ep = exepage;

// U+75C5 U+6BD2 (outside 1252 and 1251) and U+1F600 (a surrogate pair).
const std::string kVirus = Utf8(L"\u75c5\u6bd2\U0001F600");
// U+2019, the curly apostrophe.
const std::string kScript = Utf8(L"b\u2019.vbs");
// A folder name with U+00A0 in it.
const std::string kAlbum = Utf8(L"Album\u00a02024");

std::vector<std::string> Sorted(std::vector<std::string> lines) {
    std::sort(lines.begin(), lines.end());
    return lines;
}

// The file's bytes as an editor saves them in UTF-16, byte-order mark first.
std::string Utf16File(const std::string& utf8) {
    std::string bytes = "\xFF\xFE";
    for (const wchar_t unit : Wide(utf8)) {
        bytes += static_cast<char>(unit & 0xFF);
        bytes += static_cast<char>((unit >> 8) & 0xFF);
    }
    return bytes;
}

class NamesOutsideTheCodePage : public ::testing::Test {
protected:
    void SetUp() override {
        ResetDrives();
        DeleteSettings();
        // Alerts off: nothing but the pages acts.
        SetSetting("ShowAlertWindows", 0);
        ASSERT_TRUE(program.Start());
        ASSERT_NE(program.WaitMain(), nullptr);
        program.Command(ids::kOpen1);
        program.ClickTab(ids::kTabScan);
    }
    void TearDown() override { ResetDrives(); }

    void OpenPage(int button) {
        Click(program.Control(ids::Button(button)));
        program.Settle();
    }
    void MakeFolder(const std::string& path) {
        ASSERT_TRUE(::CreateDirectoryW(Wide(path).c_str(), nullptr)) << path;
    }

    Program program;
};

TEST_F(NamesOutsideTheCodePage, TheAutorunScannerListsTheLinkedFilesByTheirExactNames) {
    WriteFileBytes("e:\\Autorun.inf",
                   Utf16File("[autorun]\r\nopen=" + kVirus + ".exe\r\nshellexecute=" + kScript + "\r\n"),
                   FILE_ATTRIBUTE_HIDDEN);
    WriteFileBytes("e:\\" + kVirus + ".exe", "MZ not really a program", FILE_ATTRIBUTE_HIDDEN);
    WriteFileBytes("e:\\" + kScript, "WScript.Echo 1");
    ASSERT_TRUE(IsFile("e:\\" + kVirus + ".exe"));
    OpenPage(2);
    const auto control = [&](int id) { return program.PageControl("Tscan_autorun", id); };
    Click(control(scanpage::kCheckBox7)); // "Only Search"
    Click(control(scanpage::kButton1));
    const auto events = [&] { return ListBoxLines(control(scanpage::kListBox1)); };
    ASSERT_TRUE(WaitUntil([&] { return events().size() >= 3; })) << ::testing::PrintToString(events());
    EXPECT_EQ(events(), (std::vector<std::string>{"Linked File Found : e:\\" + kVirus + ".exe" +
                                                      NoAnswerWords("MZ not really a program"),
                                                  "Linked File Found : e:\\" + kScript + NoAnswerWords("WScript.Echo 1"),
                                                  "Autorun.inf File Founded : e:\\Autorun.inf"}));
    EXPECT_TRUE(IsFile("e:\\" + kVirus + ".exe")) << "a search changes nothing";
    EXPECT_TRUE(IsFile("e:\\" + kScript));
}

TEST_F(NamesOutsideTheCodePage, TheExecutableScannerFindsAndRemovesThemAndLeavesTheFolders) {
    for (const std::string& name : {kVirus, kAlbum}) {
        MakeFolder("e:\\" + name);
        WriteFileBytes("e:\\" + name + ".exe", std::string(3000, 'x'), FILE_ATTRIBUTE_HIDDEN);
    }
    OpenPage(3);
    const auto control = [&](int id) { return program.PageControl("Tscan_exefile", id); };
    const auto events = [&] { return ListBoxLines(control(ep::kListBox1)); };
    Click(control(ep::kCheckBox3)); // "Only Search"
    Click(control(ep::kButton1));
    ASSERT_TRUE(WaitUntil([&] { return events().size() >= 2; })) << ::testing::PrintToString(events());
    // The listing's order is the file system's.
    EXPECT_EQ(Sorted(events()),
              Sorted({"Executive File Found : e:\\" + kVirus + ".exe  - File Size : 2 KB .",
                      "Executive File Found : e:\\" + kAlbum + ".exe  - File Size : 2 KB ."}));

    Click(control(ep::kCheckBox3)); // removal this time
    Click(control(ep::kButton1));
    ASSERT_TRUE(WaitUntil([&] { return events().size() >= 4; })) << ::testing::PrintToString(events());
    const std::vector<std::string> all = events();
    EXPECT_EQ(Sorted({all[2], all[3]}),
              Sorted({"Executive File Deleted : e:\\" + kVirus + ".exe",
                      "Executive File Deleted : e:\\" + kAlbum + ".exe"}));
    for (const std::string& name : {kVirus, kAlbum}) {
        EXPECT_FALSE(IsFile("e:\\" + name + ".exe")) << name;
        EXPECT_TRUE(IsFolder("e:\\" + name)) << name;
    }
}

TEST_F(NamesOutsideTheCodePage, ThePickerShowsTheFolderAndItsChoiceReachesTheScan) {
    MakeFolder("e:\\" + kVirus);
    MakeFolder("e:\\" + kVirus + "\\" + kAlbum);
    WriteFileBytes("e:\\" + kVirus + "\\" + kAlbum + ".exe", "MZ");
    OpenPage(3);
    const auto control = [&](int id) { return program.PageControl("Tscan_exefile", id); };
    Click(control(ep::kButton2)); // "Select Directory ..."
    const HWND picker = program.WaitTopLevel(pickerwindow::kPickerClass);
    ASSERT_NE(picker, nullptr);
    ASSERT_TRUE(WaitUntil([&] { return ::IsWindowVisible(picker) != FALSE; }));

    const HWND drives = ::GetDlgItem(picker, pickerwindow::kDriveComboBox1);
    const LRESULT e = ::SendMessageW(drives, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                                     reinterpret_cast<LPARAM>(L"e:"));
    ASSERT_GE(e, 0);
    ::SendMessageW(drives, CB_SETCURSEL, e, 0);
    ::PostMessageW(picker, WM_COMMAND, MAKEWPARAM(pickerwindow::kDriveComboBox1, CBN_SELCHANGE),
                   reinterpret_cast<LPARAM>(drives));
    // The folder is listed under its name, indented one step below e:\.
    const HWND list = ::GetDlgItem(picker, pickerwindow::kDlst);
    int row = -1;
    ASSERT_TRUE(WaitUntil([&] {
        const auto lines = ListBoxLines(list);
        const auto found = std::find(lines.begin(), lines.end(), "   " + kVirus);
        row = found == lines.end() ? -1 : static_cast<int>(found - lines.begin());
        return row >= 0;
    })) << ::testing::PrintToString(ListBoxLines(list));
    ::SendMessageW(list, LB_SETCURSEL, row, 0);
    ::PostMessageW(picker, WM_COMMAND, MAKEWPARAM(pickerwindow::kDlst, LBN_DBLCLK),
                   reinterpret_cast<LPARAM>(list));
    ASSERT_TRUE(WaitUntil([&] {
        const auto lines = ListBoxLines(list);
        return std::find(lines.begin(), lines.end(), "      " + kAlbum) != lines.end();
    })) << ::testing::PrintToString(ListBoxLines(list));
    ::PostMessageW(picker, WM_CLOSE, 0, 0); // the close box counts as OK
    ASSERT_TRUE(WaitUntil([&] { return ControlText(control(ep::kEdit1)) == "e:\\" + kVirus; }))
        << ControlText(control(ep::kEdit1));

    Click(control(ep::kRadioButton2)); // "Scan a selected directory"
    Click(control(ep::kButton1));
    const auto events = [&] { return ListBoxLines(control(ep::kListBox1)); };
    ASSERT_TRUE(WaitUntil([&] { return !events().empty(); }));
    EXPECT_EQ(events(), std::vector<std::string>{"Executive File Deleted : e:\\" + kVirus + "\\" +
                                                 kAlbum + ".exe"});
    EXPECT_TRUE(IsFolder("e:\\" + kVirus + "\\" + kAlbum));
}

TEST_F(NamesOutsideTheCodePage, TheProgramsOwnCaptionsAreUnchanged) {
    EXPECT_EQ(TextOf(program.Main()), ids::kMainCaption);
    EXPECT_EQ(TextOf(program.Control(ids::kRibbon)), "Rootsentry 2");
    EXPECT_EQ(TextOf(program.Control(ids::Button(3))),
              "Scan For Executive File Have Same Name Folders");
    // The tray menu's captions, by their length and first letter: the window
    // is shown, so its first item reads "Close".
    for (const auto& [id, caption] : std::vector<std::pair<int, std::string>>{
             {ids::kOpen1, "Close"},
             {ids::kQuickAutoruninfCountReport1, "Quick Autorun.inf Count Report"},
             {0, "Settings For \"Alert\""},
             {ids::kExit1, "Exit"}}) {
        const long answer = program.TrayItem(id);
        ASSERT_NE(answer, -1) << caption;
        EXPECT_EQ(ids::TrayCaptionLength(answer), static_cast<int>(caption.size())) << caption;
        EXPECT_EQ(ids::TrayCaptionStart(answer), caption[0]) << caption;
    }
}

} // namespace
} // namespace rs::e2e
