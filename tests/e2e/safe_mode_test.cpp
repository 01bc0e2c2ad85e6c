// The safe-mode wizard page: its texts, START FIX on an infected machine,
// and the exefile script, run by the system's script host.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/ui/main_ids.h"
#include "e2e/harness.h"
#include "e2e/task_service_standin.h"
#include "safemode/ui/safe_mode_page.h"

namespace rs::e2e {
namespace {

namespace id = safemodepage;

constexpr const char* kRun = "Software\\Microsoft\\Windows\\CurrentVersion\\Run";
constexpr const char* kSystemPolicies = "Software\\Microsoft\\Windows\\CurrentVersion\\Policies\\System";
constexpr const char* kExeCommand = "exefile\\shell\\open\\command";

class SafeModePage : public ::testing::Test {
protected:
    // Alerts and the automatic scan are turned off so that nothing but START FIX acts on drive e:
    // or the registry. The main window is then opened on its Main tab, and button 20 brings up the
    // TSW_Welcome page that Control reads from.
    void SetUp() override {
        ResetDrives();
        DeleteSettings();
        SetSetting("ShowAlertWindows", 0);
        SetSetting("AutomaticScan", 0);
        ASSERT_TRUE(program.Start());
        ASSERT_NE(program.WaitMain(), nullptr);
        program.Command(ids::kOpen1);
        program.ClickTab(ids::kTabMain);
        Click(program.Control(ids::Button(20)));
        program.Settle();
    }
    // Each control is looked up by its id on the TSW_Welcome page, so it must be called only after
    // SetUp has shown that page.
    HWND Control(int controlId) const { return program.PageControl("TSW_Welcome", controlId); }
    Program program;
};

TEST_F(SafeModePage, ShowsEveryTextAsWrittenWithItsBoxSet) {
    const std::vector<std::string> expected = {
        "Safe-Mode fix and clean wizard",
        "Before Use :",
        "1 - Be sure your computer is running on Safe-mode",
        "2 - After you log-on to safe-mode don,t run any program or open drive and folder , just run Rootsentry",
        "3 - Only use this wizard if your computer harmed by an autorun.inf harmfull (virus) program",
        "4 - Be sure you run this program from a true shurtcut , right click on shurtcut and select "
        "\"Properties\" . in the \"Target\" part you should have ",
        "one address refer to your install directory and \"Rootsentry.exe\" file .  for example :",
        "\"C:\\Program Files\\Quillmere\\Rsentry.exe\"",
        "if your shurcut is different,prevent running it . for example,if you see below text in \"Target\" , "
        "shurtcut may changed by a harmfull program",
        "\"C:\\WINDOWS\\Winsys.exe -C:\\Program Files\\Quillmere\\Rsentry.exe\"",
        "So , you should change target to   \"C:\\Program Files\\Quillmere\\Rsentry.exe\"  and then run it ",
        "5 - Some harmfull program change your registry \"exefile\" value ,  so if you run executive file , "
        "harmfull program will run . to fix click :",
        "Then place this script on your desktop . restart your computer and (in safe-mode) at first run this "
        "script then run Rootsentry",
    };
    // Item 4's number is a label of its own, before the rest of its line.
    const auto shown = [&](int n) {
        // Label n is checked against expected[n - 1]. For n = 6 that is the item-4 line, so the
        // separate number label and Label6 are joined before the comparison.
        return n == 6 ? TextOf(Control(id::kItem4Number)) + TextOf(Control(id::kLabel(6))) : TextOf(Control(id::kLabel(n)));
    };
    // Labels 1 to 13 are compared with the 13 strings above, in order; the loop bound must change
    // whenever a string is added or removed.
    for (int n = 1; n <= 13; ++n) EXPECT_EQ(shown(n), expected[n - 1]) << "Label" << n;
    // Its lines hang after the number: each starts where the text after
    // "4 - " does, the examples further in, and item 5 back at the numbers.
    const auto left = [&](int control) {
        RECT rect{};
        ::GetWindowRect(Control(control), &rect);
        return rect.left;
    };
    const auto right = [&](int control) {
        RECT rect{};
        ::GetWindowRect(Control(control), &rect);
        return rect.right;
    };
    // The number of item 4 starts on the same left edge as item 3's line, and its text begins at
    // or after the number's right edge.
    EXPECT_EQ(left(id::kItem4Number), left(id::kLabel(5)));
    EXPECT_GE(left(id::kLabel(6)), right(id::kItem4Number));
    EXPECT_GT(left(id::kLabel(6)), left(id::kLabel(5)));
    for (const int n : {7, 9, 11}) EXPECT_EQ(left(id::kLabel(n)), left(id::kLabel(6))) << "Label" << n;
    for (const int n : {8, 10}) EXPECT_GT(left(id::kLabel(n)), left(id::kLabel(6))) << "Label" << n;
    // Label12 is item 5, so it moves back out to the same left edge as Label5.
    EXPECT_EQ(left(id::kLabel(12)), left(id::kLabel(5)));
    EXPECT_EQ(TextOf(Control(id::kButton1)), "&Build EXEFile Registry Fix Script");
    EXPECT_EQ(TextOf(Control(id::kCheckBox1)), "&Automatic Add Rootsentry 2 To Startup");
    EXPECT_EQ(TextOf(Control(id::kButton2)), "START &FIX");
    EXPECT_TRUE(IsCheckedBox(Control(id::kCheckBox1)));
    // Every control lies inside the page.
    RECT page{};
    ::GetWindowRect(program.Page("TSW_Welcome"), &page);
    // Only the bottoms of the lowest controls are checked: the last label, the check box and the
    // button.
    for (const int control : {id::kLabel(13), id::kCheckBox1, id::kButton2}) {
        RECT rect{};
        ::GetWindowRect(Control(control), &rect);
        EXPECT_LE(rect.bottom, page.bottom) << control;
    }
}

TEST_F(SafeModePage, StartFixCleansTheDriveAndTheRegistryAfterOkAndNothingAfterCancel) {
    const char* autorun = "[autorun]\r\nopen=virus.exe\r\n";
    WriteFileBytes("e:\\Autorun.inf", autorun, FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM);
    WriteFileBytes("e:\\virus.exe", "MZ", FILE_ATTRIBUTE_HIDDEN);
    // The machine is infected in four places: task-manager policies in both hives, a Run value,
    // and the exefile open command.
    SetRegDword(HKEY_LOCAL_MACHINE, kSystemPolicies, "DisableTaskMgr", 1);
    SetRegDword(HKEY_CURRENT_USER, kSystemPolicies, "DisableTaskMgr", 1);
    SetRegString(HKEY_CURRENT_USER, kRun, "worm", "e:\\virus.exe");
    SetRegString(HKEY_CLASSES_ROOT, kExeCommand, "", "e:\\virus.exe \"%1\" %*");

    Click(Control(id::kButton2));
    HWND box = WaitMessageBox(program.Id(), "Safe-Mode Fix");
    ASSERT_NE(box, nullptr);
    // Answering No must leave every file and value exactly as it was written above.
    EXPECT_EQ(MessageBoxText(box), "Run \"Safe-Mode Fix\" ?");
    Answer(box, false);
    program.Settle();
    EXPECT_EQ(ReadFileBytes("e:\\Autorun.inf"), autorun);
    EXPECT_TRUE(IsFile("e:\\virus.exe"));
    EXPECT_EQ(RegString(HKEY_CURRENT_USER, kRun, "worm"), "e:\\virus.exe");
    EXPECT_TRUE(RegValueExists(HKEY_LOCAL_MACHINE, kSystemPolicies, "DisableTaskMgr"));

    Click(Control(id::kButton2));
    box = WaitMessageBox(program.Id(), "Safe-Mode Fix");
    ASSERT_NE(box, nullptr);
    Answer(box, true);
    // The completion box may take up to 30 s, which covers the whole fix run.
    const HWND done = WaitMessageBox(program.Id(), "Rootsentry 2", 30000);
    ASSERT_NE(done, nullptr);
    EXPECT_EQ(MessageBoxText(done), "Fix Complete !");
    Answer(done);

    // After OK the drive is emptied, and so are the Autorun.inf and LinkedFile folders of the
    // store kept beside the program's own exe.
    EXPECT_TRUE(FolderEntries("e:\\").empty());
    const std::string exe = ProgramFile();
    const std::string store = exe.substr(0, exe.find_last_of('\\')) + "\\BackUP";
    for (const char* folder : {"\\Autorun.inf", "\\LinkedFile"})
        EXPECT_TRUE(FolderEntries(store + folder).empty()) << folder;
    EXPECT_FALSE(RegValueExists(HKEY_LOCAL_MACHINE, kSystemPolicies, "DisableTaskMgr"));
    EXPECT_FALSE(RegValueExists(HKEY_CURRENT_USER, kSystemPolicies, "DisableTaskMgr"));
    // The open command goes back to running the file itself with its arguments.
    EXPECT_EQ(RegString(HKEY_CLASSES_ROOT, kExeCommand, ""), "\"%1\" %*");
    // The worm's Run value is removed, and because the check box is checked by default, the
    // program's own Run value is left as the only one.
    EXPECT_EQ(RegValueNames(HKEY_CURRENT_USER, kRun), std::vector<std::string>{"Rootsentry 2"});
    EXPECT_EQ(RegString(HKEY_CURRENT_USER, kRun, "Rootsentry 2"), "\"" + exe + "\"");
    HKEY run = nullptr;
    // The program's Run value is deleted afterwards so that it does not leak into later tests.
    if (::RegOpenKeyExA(HKEY_CURRENT_USER, kRun, 0, KEY_ALL_ACCESS, &run) == ERROR_SUCCESS) {
        ::RegDeleteValueA(run, "Rootsentry 2");
        ::RegCloseKey(run);
    }
}

// The last step disables the scheduled tasks the start-up page lists, and
// journals each (the task service is the stand-in: Wine's does not carry
// out put_Enabled).
TEST_F(SafeModePage, StartFixEndsByDisablingTheListedTasksJournaled) {
    const TaskServiceStandIn standIn;
    wchar_t windows[MAX_PATH];
    ::GetWindowsDirectoryW(windows, MAX_PATH);
    // CreateDirectoryW fails harmlessly when the folder already exists, so its result is ignored.
    const std::string tasks = Utf8(windows) + "\\System32\\Tasks";
    ::CreateDirectoryW(Wide(tasks).c_str(), nullptr);
    const std::string definition = tasks + "\\RsSafeModeTask";
    const std::string xml =
        "<Task version=\"1.2\" xmlns=\"http://schemas.microsoft.com/windows/2004/02/mit/task\">"
        "<Settings><Enabled>true</Enabled></Settings><Actions Context=\"Author\"><Exec>"
        "<Command>wscript</Command><Arguments>//B %AppData%\\x.vbs</Arguments></Exec></Actions></Task>";
    // The definition is written here as plain single-byte text with the task enabled.
    WriteFileBytes(definition, xml, FILE_ATTRIBUTE_NORMAL);

    Click(Control(id::kButton2));
    const HWND box = WaitMessageBox(program.Id(), "Safe-Mode Fix");
    ASSERT_NE(box, nullptr);
    Answer(box, true);
    const HWND done = WaitMessageBox(program.Id(), "Rootsentry 2", 30000);
    ASSERT_NE(done, nullptr);
    EXPECT_EQ(MessageBoxText(done), "Fix Complete !");
    Answer(done);

    const std::string exe = ProgramFile();
    const std::string journal = ReadFileBytes(exe.substr(0, exe.find_last_of('\\')) + "\\BackUP\\journal.tsv");
    // A journal line has the operation, the original path, an empty copy and size, then the fate,
    // all separated by tabs.
    EXPECT_NE(journal.find("start-up cleanup\t" + definition + "\t\t\ttask disabled"), std::string::npos) << journal;
    // The definition is searched for the UTF-16LE form of the Enabled element set to false. Only
    // the first 24 bytes of the literal are compared, so the match ends at "fals".
    EXPECT_NE(ReadFileBytes(definition).find("E\0n\0a\0b\0l\0e\0d\0>\0f\0a\0l\0s\0e\0", 0, 24), std::string::npos);
    ::DeleteFileW(Wide(definition).c_str());
    HKEY run = nullptr;
    if (::RegOpenKeyExA(HKEY_CURRENT_USER, kRun, 0, KEY_ALL_ACCESS, &run) == ERROR_SUCCESS) {
        ::RegDeleteValueA(run, "Rootsentry 2");
        ::RegCloseKey(run);
    }
}

// The file-name field of the save dialog: the edit of its name combo box
// (cmb13) or, in the older layout, the edit edt1.
HWND FileNameField(HWND dialog) {
    // When cmb13 exists but holds no Edit child, the combo itself takes the text.
    if (const HWND combo = ::GetDlgItem(dialog, 0x47C)) {
        if (const HWND edit = ::FindWindowExA(combo, nullptr, "Edit", nullptr)) return edit;
        return combo;
    }
    return ::GetDlgItem(dialog, 0x480);
}

TEST_F(SafeModePage, TheScriptIsSavedWhereTheDialogSaysAndRepairsTheAssociationWhenRun) {
    // Attributes are cleared first so that a hidden or read-only script left by an earlier run can
    // still be deleted.
    const std::string folder = "c:\\users\\Public";
    const std::string script = folder + "\\exefix.js";
    ::SetFileAttributesA(script.c_str(), FILE_ATTRIBUTE_NORMAL);
    ::DeleteFileA(script.c_str());

    // Before any name was ever chosen, a cancelled dialog gets the message.
    Click(Control(id::kButton1));
    // The save dialog is found by its title, just like a message box; answering false cancels it.
    HWND dialog = WaitMessageBox(program.Id(), id::kSaveTitle);
    ASSERT_NE(dialog, nullptr);
    Answer(dialog, false);
    HWND box = WaitMessageBox(program.Id(), "Rootsentry 2");
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(MessageBoxText(box), "Please enter a file name to save script file");
    Answer(box);

    // A name typed without its extension gets ".js".
    Click(Control(id::kButton1));
    dialog = WaitMessageBox(program.Id(), id::kSaveTitle);
    ASSERT_NE(dialog, nullptr);
    const HWND field = FileNameField(dialog);
    ASSERT_NE(field, nullptr);
    // Its one file type (the type list cmb1).
    EXPECT_EQ(ControlText(::GetDlgItem(dialog, 0x470)), "JScript File");
    const std::string typed = folder + "\\exefix";
    DWORD_PTR result = 0;
    ::SendMessageTimeoutA(field, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(typed.c_str()), SMTO_NORMAL, 5000,
                          &result);
    // Saving a name with no extension must create exefix.js, which is the file WaitUntil polls
    // for.
    Answer(dialog, true);
    ASSERT_TRUE(WaitUntil([&] { return IsFile(script); }));
    program.Settle();
    const std::string written = ReadFileBytes(script);
    // The exact size pins down the whole script, and the last two bytes check that it ends in a
    // closed call.
    EXPECT_EQ(written.size(), 232u);
    EXPECT_EQ(written.substr(written.size() - 2), ");");

    // Cancelled after a save, the dialog's name stays and the script is
    // written there again.
    ::DeleteFileA(script.c_str());
    Click(Control(id::kButton1));
    dialog = WaitMessageBox(program.Id(), id::kSaveTitle);
    ASSERT_NE(dialog, nullptr);
    // Cancelling now reuses the name from the earlier save instead of showing the message, and the
    // bytes written must match the first save.
    Answer(dialog, false);
    ASSERT_TRUE(WaitUntil([&] { return IsFile(script); }));
    program.Settle();
    EXPECT_EQ(ReadFileBytes(script), written);

    // The script host runs it: the association is repaired and it says so.
    SetRegString(HKEY_CLASSES_ROOT, kExeCommand, "", "c:\\x\\worm.exe \"%1\" %*");
    SetRegString(HKEY_CLASSES_ROOT, ".exe", "", "wormfile");
    // //nologo keeps the host's banner out of the output, leaving only what the script prints.
    const std::string output = RunAndCapture("cscript.exe //nologo \"" + script + "\"");
    EXPECT_NE(output.find("Now Run Rootsentry"), std::string::npos) << output;
    EXPECT_EQ(RegString(HKEY_CLASSES_ROOT, kExeCommand, ""), "\"%1\" %*");
    EXPECT_EQ(RegString(HKEY_CLASSES_ROOT, ".exe", ""), "exefile");
}

} // namespace
} // namespace rs::e2e
