// Names outside the system's code page, from the drive to the window: an
// Autorun.inf in UTF-16 or UTF-8 with a byte-order mark names a program
// whose name no narrow call can hold; the alert names it, its remove button
// and the scanner take it into the store, the restore page lists it and
// puts it back under its exact name; a copy of the program in a folder so
// named keeps its store there. Every text is read back in UTF-16 (window
// texts, list boxes, the restore page's list view), every file is made and
// read through the W functions. The same cases run once more in a prefix
// whose ANSI code page is 1251 (RS_EXPECT_ACP says which one a pass has).
#include <windows.h>
#include <commctrl.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/ui/main_ids.h"
#include "store/ui/restore_page.h"
#include "autorun/ui/scan_page.h"
#include "e2e/harness.h"
#include "monitor/ui/alert_window.h"

namespace rs::e2e {
namespace {

namespace aw = alertwindow;
constexpr const char* kPayload = "MZ not really a program";
const std::wstring kStore = L"c:\\rs\\BackUP";
// Cyrillic (outside 1252) and Chinese (outside 1251 and 1252).
const std::wstring kOtherFolder = L"c:\\\u041f\u0440\u043e\u0433\u0440\u0430\u043c\u043c\u0430 \u7a0b\u5e8f";

// The file's bytes as an editor saves them, byte-order mark first.
std::string Utf16Le(const std::wstring& text) {
    std::string bytes = "\xFF\xFE";
    for (const wchar_t unit : text) {
        bytes += static_cast<char>(unit & 0xFF);
        bytes += static_cast<char>((unit >> 8) & 0xFF);
    }
    return bytes;
}
std::string Utf16Be(const std::wstring& text) {
    std::string bytes = "\xFE\xFF";
    for (const wchar_t unit : text) {
        bytes += static_cast<char>((unit >> 8) & 0xFF);
        bytes += static_cast<char>(unit & 0xFF);
    }
    return bytes;
}
std::string Utf8Bom(const std::wstring& text) { return "\xEF\xBB\xBF" + Utf8(text); }

bool OutsideTheCodePage(const std::wstring& name) {
    BOOL usedDefault = FALSE;
    char narrow[1024];
    ::WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, name.c_str(), -1, narrow, sizeof(narrow),
                          nullptr, &usedDefault);
    return usedDefault != FALSE;
}

void WriteBytes(const std::wstring& path, const std::string& bytes,
                DWORD attributes = FILE_ATTRIBUTE_NORMAL) {
    ::SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
    const HANDLE file = ::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE) << Utf8(path) << " error " << ::GetLastError();
    DWORD written = 0;
    ::WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    ::CloseHandle(file);
    ASSERT_EQ(written, bytes.size());
    if (attributes != FILE_ATTRIBUTE_NORMAL) ::SetFileAttributesW(path.c_str(), attributes);
}

// The file's bytes, or "<missing>" when it cannot be opened.
std::string ReadBytes(const std::wstring& path) {
    const HANDLE file = ::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return "<missing>";
    std::string bytes;
    char buffer[4096];
    DWORD got = 0;
    while (::ReadFile(file, buffer, sizeof(buffer), &got, nullptr) && got > 0) bytes.append(buffer, got);
    ::CloseHandle(file);
    return bytes;
}

bool Exists(const std::wstring& path) {
    return ::GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

std::vector<std::wstring> Entries(const std::wstring& folder) {
    std::vector<std::wstring> names;
    WIN32_FIND_DATAW data{};
    const HANDLE find = ::FindFirstFileW((folder + L"\\*").c_str(), &data);
    if (find == INVALID_HANDLE_VALUE) return names;
    do {
        const std::wstring name = data.cFileName;
        if (name != L"." && name != L"..") names.push_back(name);
    } while (::FindNextFileW(find, &data));
    ::FindClose(find);
    return names;
}

// Empties a folder of what the narrow clean-up of the harness cannot reach
// (links are left to it: it removes them without following them).
void EmptyWide(const std::wstring& folder) {
    for (const std::wstring& name : Entries(folder)) {
        const std::wstring path = folder + L"\\" + name;
        const DWORD attributes = ::GetFileAttributesW(path.c_str());
        if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_REPARSE_POINT))
            continue;
        ::SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
        if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
            EmptyWide(path);
            ::RemoveDirectoryW(path.c_str());
        } else {
            ::DeleteFileW(path.c_str());
        }
    }
}

std::wstring WindowText(HWND window) {
    wchar_t text[1024] = {};
    ::GetWindowTextW(window, text, 1024);
    return text;
}

std::vector<std::wstring> Lines(HWND listBox) {
    std::vector<std::wstring> lines;
    const LRESULT count = ::SendMessageW(listBox, LB_GETCOUNT, 0, 0);
    for (LRESULT i = 0; i < count; ++i) {
        const LRESULT length = ::SendMessageW(listBox, LB_GETTEXTLEN, i, 0);
        if (length < 0) break;
        std::wstring line(static_cast<size_t>(length) + 1, L'\0');
        ::SendMessageW(listBox, LB_GETTEXT, i, reinterpret_cast<LPARAM>(line.data()));
        line.resize(static_cast<size_t>(length));
        lines.push_back(line);
    }
    return lines;
}

// A cell of another process's list view: the item and its buffer are
// placed in that process's memory, where the list view writes the text.
std::wstring ListViewText(DWORD pid, HWND list, int row, int column) {
    const HANDLE process =
        ::OpenProcess(PROCESS_VM_OPERATION | PROCESS_VM_READ | PROCESS_VM_WRITE, FALSE, pid);
    if (!process) return L"<no access>";
    constexpr int kChars = 1024;
    const SIZE_T size = sizeof(LVITEMW) + kChars * sizeof(wchar_t);
    auto* remote = static_cast<char*>(
        ::VirtualAllocEx(process, nullptr, size, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE));
    std::wstring text = L"<no memory>";
    if (remote) {
        LVITEMW item{};
        item.mask = LVIF_TEXT;
        item.iItem = row;
        item.iSubItem = column;
        item.pszText = reinterpret_cast<wchar_t*>(remote + sizeof(LVITEMW));
        item.cchTextMax = kChars;
        ::WriteProcessMemory(process, remote, &item, sizeof(item), nullptr);
        DWORD_PTR length = 0;
        ::SendMessageTimeoutW(list, LVM_GETITEMTEXTW, row, reinterpret_cast<LPARAM>(remote),
                              SMTO_ABORTIFHUNG, 5000, &length);
        std::wstring buffer(kChars, L'\0');
        ::ReadProcessMemory(process, remote + sizeof(LVITEMW), buffer.data(),
                            kChars * sizeof(wchar_t), nullptr);
        text = buffer.c_str();
        ::VirtualFreeEx(process, remote, 0, MEM_RELEASE);
    }
    ::CloseHandle(process);
    return text;
}

bool StartsWith(const std::wstring& text, const std::wstring& start) {
    return text.rfind(start, 0) == 0;
}

// An Autorun.inf of one encoding naming one program. The names are in lower
// case, as the reader gives its candidates.
struct NameCase {
    const char* label;
    std::string (*encode)(const std::wstring&);
    std::wstring line; // the line that names the program
    std::wstring name; // the program's name on e:
};

void PrintTo(const NameCase& c, std::ostream* out) { *out << c.label; }

const std::vector<NameCase>& Cases() {
    static const std::vector<NameCase> cases = {
        // CJK and a character beyond the BMP (a surrogate pair).
        {"Utf16LeCjkAndEmoji", Utf16Le, L"open=\u75c5\u6bd2\U0001F600.exe",
         L"\u75c5\u6bd2\U0001F600.exe"},
        // U+2019, Cyrillic and a Latin letter outside 1251; quoted after a
        // tab, as Windows takes it.
        {"Utf8BomQuotedAfterATab", Utf8Bom, L"open=\t\"b\u2019\u043a\u0430\u0444\u00e9.vbs\"",
         L"b\u2019\u043a\u0430\u0444\u00e9.vbs"},
        // A combining mark, in big-endian UTF-16, under another key.
        {"Utf16BeCombiningMark", Utf16Be, L"shellexecute=nai\u0308ve.cmd", L"nai\u0308ve.cmd"},
    };
    return cases;
}

std::string AutorunBytes(const NameCase& c) {
    return c.encode(L"[autorun]\r\n" + c.line + L"\r\nlabel=Stick\r\n");
}

TEST(CodePage, ThisPassRunsInItsCodePageAndNoNameOfTheTestsFitsIt) {
    if (const char* expected = std::getenv("RS_EXPECT_ACP"); expected && *expected) {
        EXPECT_EQ(::GetACP(), static_cast<UINT>(std::atoi(expected)));
    }
    for (const NameCase& c : Cases()) EXPECT_TRUE(OutsideTheCodePage(c.name)) << c.label;
    EXPECT_TRUE(OutsideTheCodePage(kOtherFolder));
}

class AutorunNamedOutsideTheCodePage : public ::testing::TestWithParam<NameCase> {
protected:
    void Start(bool alerts) {
        ResetDrives();
        EmptyWide(L"e:");
        EmptyWide(kStore);
        DeleteSettings();
        if (!alerts) SetSetting("ShowAlertWindows", 0);
        ASSERT_TRUE(program.Start());
        ASSERT_NE(program.WaitMain(), nullptr);
    }
    void Infect() {
        ASSERT_NO_FATAL_FAILURE(WriteBytes(L"e:\\Autorun.inf", AutorunBytes(GetParam()),
                                           FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM));
        ASSERT_NO_FATAL_FAILURE(WriteBytes(Payload(), kPayload, FILE_ATTRIBUTE_HIDDEN));
    }
    void TearDown() override {
        if (alert && ::IsWindowVisible(alert)) ::PostMessageW(alert, WM_CLOSE, 0, 0);
        program.Stop();
        EmptyWide(L"e:");
        EmptyWide(kStore);
    }
    std::wstring Payload() const { return L"e:\\" + GetParam().name; }

    bool AlertShown() {
        if (!alert) alert = program.FindTopLevel(alertwindow::kAlertClass);
        return alert && ::IsWindowVisible(alert);
    }
    HWND AlertControl(int id) const { return ::GetDlgItem(alert, id); }

    HWND Scan(int id) const { return program.PageControl("Tscan_autorun", id); }
    HWND Restore(int id) const { return program.PageControl("Trestore", id); }

    Program program;
    HWND alert = nullptr;
};

TEST_P(AutorunNamedOutsideTheCodePage, TheAlertNamesTheProgramAndItsRemoveButtonTakesItIntoTheStore) {
    ASSERT_NO_FATAL_FAILURE(Start(true));
    ASSERT_NO_FATAL_FAILURE(Infect());
    program.Tick();
    ASSERT_TRUE(WaitUntil([&] { return AlertShown(); }, 3000));
    const std::wstring expected = L"Starts : " + Payload();
    EXPECT_TRUE(WaitUntil([&] { return WindowText(AlertControl(aw::kStarts)) == expected; }))
        << Utf8(WindowText(AlertControl(aw::kStarts)));

    // "Make BackUP", and "Don,t Open Drive": a window on e: would outlive the test.
    Click(AlertControl(aw::kCheckBox1));
    Click(AlertControl(aw::kCheckBox2));
    ASSERT_TRUE(WaitUntil([&] {
        return IsCheckedBox(AlertControl(aw::kCheckBox1)) && IsCheckedBox(AlertControl(aw::kCheckBox2));
    }));
    Click(AlertControl(aw::kButton1));
    // Hiding the alert stalls Wine for two seconds (docs/wine.md).
    ASSERT_TRUE(WaitUntil([&] { return !AlertShown(); }, 5000));

    EXPECT_FALSE(Exists(Payload()));
    EXPECT_FALSE(Exists(L"e:\\Autorun.inf"));
    const auto linked = Entries(kStore + L"\\LinkedFile");
    ASSERT_EQ(linked.size(), 1u); // the alert's copies are named by stamp and number alone
    EXPECT_EQ(ReadBytes(kStore + L"\\LinkedFile\\" + linked[0]), kPayload);
    const auto infs = Entries(kStore + L"\\Autorun.inf");
    ASSERT_EQ(infs.size(), 1u);
    EXPECT_EQ(ReadBytes(kStore + L"\\Autorun.inf\\" + infs[0]), AutorunBytes(GetParam()));
    const std::string journal = ReadBytes(kStore + L"\\journal.tsv");
    EXPECT_NE(journal.find("\talert\t" + Utf8(Payload()) + "\t"), std::string::npos) << journal;
}

TEST_P(AutorunNamedOutsideTheCodePage, TheScannerRemovesItAndTheRestorePagePutsItBackExactly) {
    ASSERT_NO_FATAL_FAILURE(Start(false));
    ASSERT_NO_FATAL_FAILURE(Infect());
    program.Command(ids::kOpen1);
    program.ClickTab(ids::kTabScan);
    Click(program.Control(ids::Button(2)));
    program.Settle();
    Click(Scan(scanpage::kCheckBox2)); // delete the linked file
    Click(Scan(scanpage::kCheckBox4)); // back it up first
    Click(Scan(scanpage::kButton1));
    const HWND box = WaitMessageBox(program.Id(), "Rootsentry 2");
    ASSERT_NE(box, nullptr);
    const std::wstring copy = WindowText(::GetDlgItem(box, 0xFFFF));
    Answer(box);
    EXPECT_TRUE(StartsWith(copy, kStore + L"\\LinkedFile\\" + GetParam().name + L"-")) << Utf8(copy);
    ASSERT_TRUE(WaitUntil([&] { return Lines(Scan(scanpage::kListBox1)).size() >= 2; }));
    EXPECT_EQ(Lines(Scan(scanpage::kListBox1)),
              (std::vector<std::wstring>{L"BackUp Created : " + Payload() + L"  - Saved : " + copy +
                                             [] {
                                                 const std::string words = NoAnswerWords(kPayload);
                                                 return std::wstring(words.begin(), words.end());
                                             }(),
                                         L"File Deleted : " + Payload()}));
    EXPECT_FALSE(Exists(Payload()));
    EXPECT_EQ(ReadBytes(copy), kPayload);

    program.ClickTab(ids::kTabBackup);
    Click(program.Control(ids::Button(22)));
    program.Settle();
    const HWND list = Restore(restorepage::kListView1);
    ASSERT_EQ(::SendMessageW(list, LVM_GETITEMCOUNT, 0, 0), 1);
    EXPECT_EQ(ListViewText(program.Id(), list, 0, 1), Payload());
    EXPECT_EQ(ListViewText(program.Id(), list, 0, 3), copy);
    // Home goes to the first row and space selects it.
    for (const WPARAM key : {VK_HOME, VK_SPACE}) {
        ::PostMessageW(list, WM_KEYDOWN, key, 1);
        ::PostMessageW(list, WM_KEYUP, key, 0xC0000001);
    }
    program.Settle();
    Click(Restore(restorepage::kButton1));
    const HWND ask = WaitMessageBox(program.Id(), "Restore Files");
    ASSERT_NE(ask, nullptr);
    Answer(ask);
    ASSERT_TRUE(WaitUntil([&] { return !Lines(Restore(restorepage::kListBox1)).empty(); }));
    EXPECT_EQ(Lines(Restore(restorepage::kListBox1)),
              std::vector<std::wstring>{L"File Restored : " + Payload()});

    // The program stands again under its own name, with its own bytes.
    EXPECT_EQ(ReadBytes(Payload()), kPayload);
    const auto names = Entries(L"e:");
    EXPECT_NE(std::find(names.begin(), names.end(), GetParam().name), names.end());
    const std::string journal = ReadBytes(kStore + L"\\journal.tsv");
    EXPECT_NE(journal.find("\tscanner\t" + Utf8(Payload()) + "\t" + Utf8(copy) + "\t"),
              std::string::npos)
        << journal;
    EXPECT_NE(journal.find("\trestore\t" + Utf8(Payload()) + "\t" + Utf8(copy) + "\t"),
              std::string::npos)
        << journal;
}

INSTANTIATE_TEST_SUITE_P(Encodings, AutorunNamedOutsideTheCodePage, ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<NameCase>& info) {
                             return std::string(info.param.label);
                         });

// A copy of the program in a folder whose name no narrow call can hold.
class ProgramInAFolderOutsideTheCodePage : public ::testing::Test {
protected:
    void SetUp() override {
        ResetDrives();
        EmptyWide(L"e:");
        DeleteSettings();
        SetSetting("ShowAlertWindows", 0);
        EmptyWide(kOtherFolder);
        ::CreateDirectoryW(kOtherFolder.c_str(), nullptr);
        ASSERT_TRUE(::CopyFileW(L"c:\\rs\\Rootsentry.exe", (kOtherFolder + L"\\Rootsentry.exe").c_str(),
                                FALSE))
            << ::GetLastError();
        ASSERT_TRUE(::SetEnvironmentVariableW(L"RS_EXE", (kOtherFolder + L"\\Rootsentry.exe").c_str()));
        ASSERT_TRUE(program.Start());
        ASSERT_NE(program.WaitMain(), nullptr);
    }
    void TearDown() override {
        program.Stop();
        ::SetEnvironmentVariableW(L"RS_EXE", nullptr);
        EmptyWide(kOtherFolder);
        ::RemoveDirectoryW(kOtherFolder.c_str());
        EmptyWide(L"e:");
        ResetDrives();
    }
    Program program;
};

// A plain Autorun.inf and program: only the program's own path is outside
// the code page here.
TEST_F(ProgramInAFolderOutsideTheCodePage, KeepsItsStoreAndJournalInThatFolder) {
    const std::wstring name = L"virus.exe";
    const std::wstring payload = L"e:\\" + name;
    ASSERT_NO_FATAL_FAILURE(WriteBytes(L"e:\\Autorun.inf", "[autorun]\r\nopen=virus.exe\r\n"));
    ASSERT_NO_FATAL_FAILURE(WriteBytes(payload, kPayload));
    program.Command(ids::kOpen1);
    program.ClickTab(ids::kTabScan);
    Click(program.Control(ids::Button(2)));
    program.Settle();
    const auto scan = [&](int id) { return program.PageControl("Tscan_autorun", id); };
    Click(scan(scanpage::kCheckBox2));
    Click(scan(scanpage::kCheckBox4));
    Click(scan(scanpage::kButton1));
    const HWND box = WaitMessageBox(program.Id(), "Rootsentry 2");
    ASSERT_NE(box, nullptr);
    const std::wstring copy = WindowText(::GetDlgItem(box, 0xFFFF));
    Answer(box);

    const std::wstring store = kOtherFolder + L"\\BackUP";
    EXPECT_TRUE(StartsWith(copy, store + L"\\LinkedFile\\" + name + L"-")) << Utf8(copy);
    ASSERT_TRUE(WaitUntil([&] { return !Exists(payload); }));
    EXPECT_EQ(ReadBytes(copy), kPayload);
    EXPECT_EQ(Entries(store + L"\\LinkedFile").size(), 1u);
    EXPECT_TRUE(Entries(kStore + L"\\LinkedFile").empty()) << "nothing in c:\\rs's store";
    const std::string journal = ReadBytes(store + L"\\journal.tsv");
    EXPECT_NE(journal.find("\tscanner\t" + Utf8(payload) + "\t" + Utf8(copy) + "\t"), std::string::npos)
        << journal;
    EXPECT_EQ(ReadBytes(kStore + L"\\journal.tsv").find(Utf8(copy)), std::string::npos);
}

} // namespace
} // namespace rs::e2e
