/*
 * Drives the program under test from outside its process: it starts the executable named by
 * RS_EXE, or the default under c:\rs, and finds the program's windows by process id, class and
 * caption. It then sends or posts window messages to press buttons, read controls and answer
 * message boxes. A Program object holds the started process and, once WaitMain has run, the main
 * window handle that its window helpers need, so Start and then WaitMain must come first. Free
 * helpers reset drives, the backup folder and registry settings between tests, read and write
 * files and registry values through UTF-16 converted from UTF-8, and run command lines while
 * capturing their output. Polling with WaitUntil underlies most waits.
 */
#include "e2e/harness.h"

#include "e2e/links.h"

#include <cstdio>
#include <cstdlib>

#include "app/ui/main_ids.h"
#include "core/sha256.h"

namespace rs::e2e {

namespace {

// The tests see the program's windows in real pixels, as it is per-monitor
// DPI aware: without this, the system would give this process rectangles
// scaled back to 96 DPI.
const bool kDpiAware = [] {
    using SetContextFn = BOOL(WINAPI*)(HANDLE);
    // The function is looked up at run time, so the harness still loads where user32 lacks it; the
    // flag is then false and rectangles stay scaled. As a namespace-scope initializer, it runs
    // before any test starts the program.
    if (const HMODULE user = ::GetModuleHandleA("user32.dll"))
        if (const auto set = reinterpret_cast<SetContextFn>(reinterpret_cast<void*>(
                ::GetProcAddress(user, "SetProcessDpiAwarenessContext"))))
            return set(reinterpret_cast<HANDLE>(static_cast<INT_PTR>(-4))) != FALSE; // per monitor v2
    return false;
}();

} // namespace

std::wstring Wide(const std::string& utf8) {
    // An empty input would make MultiByteToWideChar return 0 and fail, so it is answered directly.
    if (utf8.empty()) return {};
    // The first call only measures the output in UTF-16 units, and the second fills a string of
    // exactly that length. The input length is passed explicitly, so no terminator is counted or
    // written.
    const int length = ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()),
                                             nullptr, 0);
    std::wstring wide(static_cast<size_t>(length), L'\0');
    ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(), length);
    return wide;
}

std::string Utf8(const std::wstring& wide) {
    if (wide.empty()) return {};
    // This uses the same measure-then-convert pattern as Wide, in the other direction.
    const int length = ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()),
                                             nullptr, 0, nullptr, nullptr);
    std::string utf8(static_cast<size_t>(length), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), utf8.data(), length,
                          nullptr, nullptr);
    return utf8;
}

std::string ProgramFile() {
    // With a null buffer, the call returns the size needed including the terminator. A result of 0
    // (unset) or 1 (set but empty) therefore falls through to the default path.
    const DWORD length = ::GetEnvironmentVariableW(L"RS_EXE", nullptr, 0);
    if (length > 1) {
        std::wstring given(length, L'\0');
        // The second call returns the characters copied without the terminator, so the resize
        // drops the trailing null.
        given.resize(::GetEnvironmentVariableW(L"RS_EXE", given.data(), length));
        if (!given.empty()) return Utf8(given);
    }
    return "c:\\rs\\Rootsentry.exe";
}

// Returns true as soon as done() holds, checking it once more before each timeout test, so a
// condition met at the deadline still counts. The unsigned tick subtraction gives the right
// elapsed time even across a GetTickCount wrap. The polling interval is 50 ms.
bool WaitUntil(const std::function<bool()>& done, int timeoutMs) {
    const DWORD start = ::GetTickCount();
    for (;;) {
        if (done()) return true;
        if (static_cast<int>(::GetTickCount() - start) > timeoutMs) return false;
        ::Sleep(50);
    }
}

bool Program::Start() {
    // The program's path is taken and started in UTF-16: a copy in a folder
    // whose name lies outside the code page starts as well as c:\rs's.
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    std::wstring program(32768, L'\0');
    // The buffer holds 32768 characters, the largest environment value. A return of 0 (unset) or a
    // value at least the buffer size (the size that would be needed) leaves the string empty, and
    // the default path is used.
    const DWORD length = ::GetEnvironmentVariableW(L"RS_EXE", program.data(),
                                                   static_cast<DWORD>(program.size()));
    program.resize(length < program.size() ? length : 0);
    if (program.empty()) program = L"c:\\rs\\Rootsentry.exe";
    // The path is quoted so that spaces in it do not split the command line. CreateProcessW may
    // write into its command-line argument, which is why a modifiable string is passed.
    std::wstring line = L"\"" + program + L"\"";
    // The working directory is the executable's folder, so relative paths in the program resolve
    // beside it.
    const std::wstring folder = program.substr(0, program.find_last_of(L'\\'));
    // Wine has been seen to refuse a start once, right after the program of
    // the test before had been ended; a second try a moment later starts it.
    // The error is printed, so that a refusal that lasts says why.
    for (int attempt = 1;; ++attempt) {
        if (::CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr,
                             folder.c_str(), &startup, &process_) != 0)
            return true;
        std::fprintf(stderr, "CreateProcess of %ls failed, error %lu (attempt %d)\n",
                     program.c_str(), ::GetLastError(), attempt);
        // After three refused starts, false is returned without another sleep.
        if (attempt == 3) return false;
        ::Sleep(500);
    }
}

HWND Program::WaitMain(int timeoutMs) {
    // main_ is assigned inside the predicate, so after a timeout it stays null and the tray wait
    // below is skipped.
    WaitUntil([&] { return (main_ = FindTopLevel(ids::kMainClass)) != nullptr; }, timeoutMs);
    // Sent messages get through while the tray icon is added; the main
    // window answers the tray query only once its start-up has run.
    if (main_) {
        // A tray query answered with -1, or a failed send, both mean not ready yet; see TrayItem.
        WaitUntil([&] { return TrayItem(ids::kOpen1) != -1; }, timeoutMs);
        Settle();
    }
    return main_;
}

long Program::WaitExit(int timeoutMs) {
    // -1 is returned both when no process was started and when it has not ended within the
    // timeout.
    if (!process_.hProcess) return -1;
    if (::WaitForSingleObject(process_.hProcess, timeoutMs) != WAIT_OBJECT_0) return -1;
    DWORD code = 0;
    ::GetExitCodeProcess(process_.hProcess, &code);
    return static_cast<long>(code);
}

bool Program::Running() const {
    // A zero-timeout wait that times out means the process handle is not yet signalled, that is,
    // still running.
    return process_.hProcess && ::WaitForSingleObject(process_.hProcess, 0) == WAIT_TIMEOUT;
}

void Program::Stop() {
    if (!process_.hProcess) return;
    // The process is ended with exit code 1 and waited for up to 10 s, so its windows and files
    // are released before the next test.
    if (Running()) {
        ::TerminateProcess(process_.hProcess, 1);
        ::WaitForSingleObject(process_.hProcess, 10000);
    }
    ::CloseHandle(process_.hProcess);
    ::CloseHandle(process_.hThread);
    // Clearing the handles makes a second Stop, Running and WaitExit see no process.
    process_ = {};
    main_ = nullptr;
}

namespace {

// Search carries the filter for CollectWindow. Null className or caption matches any window, and
// found receives matches in enumeration order.
struct Search {
    DWORD pid;
    const char* className;
    const char* caption;
    bool visibleOnly;
    std::vector<HWND> found;
};

BOOL CALLBACK CollectWindow(HWND hwnd, LPARAM data) {
    auto* search = reinterpret_cast<Search*>(data);
    DWORD pid = 0;
    ::GetWindowThreadProcessId(hwnd, &pid);
    // The callback always returns TRUE so enumeration continues past every non-matching window.
    // The tests are process id, then visibility, then class name compared case-insensitively, then
    // exact caption.
    if (pid != search->pid) return TRUE;
    if (search->visibleOnly && !::IsWindowVisible(hwnd)) return TRUE;
    // Class names longer than 127 characters are cut off and so would not match.
    wchar_t name[128] = {};
    ::GetClassNameW(hwnd, name, 128);
    if (search->className && ::lstrcmpiW(name, Wide(search->className).c_str()) != 0) return TRUE;
    if (search->caption && TextOf(hwnd) != search->caption) return TRUE;
    search->found.push_back(hwnd);
    return TRUE;
}

// Depth-first in child z-order: each child is tested and then searched inside before its next
// sibling. The first window carrying the id is returned, however deeply nested.
HWND FindDescendant(HWND parent, int id) {
    for (HWND child = ::GetWindow(parent, GW_CHILD); child;
         child = ::GetWindow(child, GW_HWNDNEXT)) {
        if (::GetDlgCtrlID(child) == id) return child;
        if (const HWND found = FindDescendant(child, id)) return found;
    }
    return nullptr;
}

} // namespace

HWND Program::FindTopLevel(const char* className, const char* caption) const {
    // visibleOnly is false, so hidden windows are found too; the picker test relies on this to
    // reach a hidden window. The first match in EnumWindows order, topmost first, is returned.
    Search search{process_.dwProcessId, className, caption, false, {}};
    ::EnumWindows(&CollectWindow, reinterpret_cast<LPARAM>(&search));
    return search.found.empty() ? nullptr : search.found.front();
}

HWND Program::WaitTopLevel(const char* className, int timeoutMs) const {
    HWND found = nullptr;
    // found is assigned inside the predicate, so the result is null on timeout.
    WaitUntil([&] { return (found = FindTopLevel(className)) != nullptr; }, timeoutMs);
    return found;
}

std::vector<HWND> Program::VisibleWindows() const {
    Search search{process_.dwProcessId, nullptr, nullptr, true, {}};
    ::EnumWindows(&CollectWindow, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

// Unlike PageControl, this searches the whole tree under the main window, not only its direct
// children.
HWND Program::Control(int id) const { return main_ ? FindDescendant(main_, id) : nullptr; }

HWND Program::Page(const char* className) const {
    // Only direct children of the main window are searched, and the first window of that class is
    // taken.
    return main_ ? ::FindWindowExW(main_, nullptr, Wide(className).c_str(), nullptr) : nullptr;
}

HWND Program::PageControl(const char* pageClass, int id) const {
    const HWND page = Page(pageClass);
    return page ? ::GetDlgItem(page, id) : nullptr;
}

// The id goes in wParam with a zero lParam, the form a menu command takes.
void Program::Command(int id) const { ::PostMessageA(main_, WM_COMMAND, id, 0); }

// The timer message is posted directly, so timer-driven work runs without waiting for the real
// interval.
void Program::Tick() const { ::PostMessageA(main_, WM_TIMER, ids::kTickTimer, 0); }

int Program::ProgramDpi() const {
    // The main window's client area is 733 pixels wide at 96 DPI, at every
    // scale: its width tells the scale the program runs at.
    RECT client{};
    if (!main_ || !::GetClientRect(main_, &client) || client.right <= 0) return 96;
    // For example, a 1100-pixel client width gives MulDiv(1100, 96, 733) = 144 DPI.
    return ::MulDiv(client.right, 96, 733);
}

void Program::ClickTab(int index) const {
    // The ribbon is made when the window is first shown: a command that
    // shows it may still be on its way.
    Settle();
    HWND tabs = nullptr;
    // If the ribbon never appears, tabs stays null and the clicks below are posted to no window.
    WaitUntil([&] { return (tabs = Control(ids::kRibbonTabs)) != nullptr; }, 5000);
    RECT rect{};
    ::GetClientRect(tabs, &rect);
    // The tabs are of one fixed width (86 at 96 DPI); the middle of tab `index`.
    const int x = ::MulDiv(4 + index * 86 + 43, ProgramDpi(), 96), y = (rect.bottom - rect.top) / 2;
    ::PostMessageA(tabs, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x, y));
    ::PostMessageA(tabs, WM_LBUTTONUP, 0, MAKELPARAM(x, y));
    Settle();
}

void Program::Settle() const {
    // A posted message is handled before a later posted one: post a marker
    // and wait until the queue has reached it, then let sent messages run.
    for (int i = 0; i < 3; ++i) {
        DWORD_PTR result = 0;
        ::SendMessageTimeoutA(main_, WM_NULL, 0, 0, SMTO_NORMAL, 5000, &result);
        ::Sleep(60);
    }
}

long Program::TrayItem(int id) const {
    DWORD_PTR result = 0;
    // On a failed or timed-out send, -1 is returned, the same value WaitMain treats as not ready.
    if (!::SendMessageTimeoutA(main_, ids::kQueryTrayItem, id, 0, SMTO_NORMAL, 5000, &result))
        return -1;
    // Going through LONG_PTR keeps the sign, so a -1 result stays -1 after narrowing to long.
    return static_cast<long>(static_cast<LONG_PTR>(result));
}

// The click is posted, not sent, so the call returns at once; callers use Settle or WaitUntil to
// see its effect.
void Click(HWND control) { ::PostMessageA(control, BM_CLICK, 0, 0); }

bool IsCheckedBox(HWND control) {
    return ::SendMessageA(control, BM_GETCHECK, 0, 0) == BST_CHECKED;
}

std::vector<std::string> ListBoxLines(HWND listBox) {
    // Across processes only the wide form of LB_GETTEXT fills the buffer.
    std::vector<std::string> lines;
    const LRESULT count = ::SendMessageW(listBox, LB_GETCOUNT, 0, 0);
    for (LRESULT i = 0; i < count; ++i) {
        const LRESULT length = ::SendMessageW(listBox, LB_GETTEXTLEN, i, 0);
        // One extra unit is allocated for the terminator. If LB_GETTEXTLEN fails with -1, the size
        // wraps to 0 and the line comes back empty after the resize below.
        std::wstring wide(static_cast<size_t>(length) + 1, L'\0');
        ::SendMessageW(listBox, LB_GETTEXT, i, reinterpret_cast<LPARAM>(wide.data()));
        wide.resize(static_cast<size_t>(length > 0 ? length : 0));
        lines.push_back(Utf8(wide));
    }
    return lines;
}

std::string TextOf(HWND window) {
    // Text longer than 1023 characters is cut off. The zeroed buffer makes a failed read give an
    // empty string.
    wchar_t text[1024] = {};
    ::GetWindowTextW(window, text, 1024);
    return Utf8(text);
}

std::string ControlText(HWND control) {
    wchar_t wide[1024] = {};
    DWORD_PTR length = 0;
    ::SendMessageTimeoutW(control, WM_GETTEXT, 1024, reinterpret_cast<LPARAM>(wide),
                          SMTO_ABORTIFHUNG, 5000, &length);
    return Utf8(wide);
}

HWND WaitMessageBox(DWORD pid, const char* caption, int timeoutMs) {
    HWND box = nullptr;
    WaitUntil(
        [&] {
            // The match is on visible windows of the system dialog class with the given caption; a
            // null caption accepts any such box.
            Search search{pid, "#32770", caption, true, {}};
            ::EnumWindows(&CollectWindow, reinterpret_cast<LPARAM>(&search));
            box = search.found.empty() ? nullptr : search.found.front();
            return box != nullptr;
        },
        timeoutMs);
    return box;
}

// The box's text is read from its static child with that fixed id.
std::string MessageBoxText(HWND box) { return TextOf(::GetDlgItem(box, 0xFFFF)); }

void Answer(HWND box, bool ok) {
    ::PostMessageA(box, WM_COMMAND, ok ? IDOK : IDCANCEL, 0);
    // The wait for the box to be destroyed is bounded at 5 s, and its outcome is not reported.
    WaitUntil([&] { return !::IsWindow(box); }, 5000);
}

void WriteFileBytes(const std::string& path, const std::string& contents, DWORD attributes) {
    const std::wstring name = Wide(path);
    ::SetFileAttributesW(name.c_str(), FILE_ATTRIBUTE_NORMAL);
    const HANDLE file = ::CreateFileW(name.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
    // A file that cannot be opened is left as it is, and nothing reports the failure.
    if (file == INVALID_HANDLE_VALUE) return;
    DWORD written = 0;
    ::WriteFile(file, contents.data(), static_cast<DWORD>(contents.size()), &written, nullptr);
    ::CloseHandle(file);
    if (attributes != FILE_ATTRIBUTE_NORMAL) ::SetFileAttributesW(name.c_str(), attributes);
}

std::string NoAnswerWords(const std::string& contents) {
    // This builds the expected tail of a log line, pairing the no-answer text with the SHA-256 of
    // the given contents.
    return "  - Antivirus : No Answer  - SHA-256 : " + Sha256Hex(contents);
}

std::string ReadFileBytes(const std::string& path) {
    // Because only read sharing is granted, the open fails while another process holds the file
    // for writing; that yields an empty string, the same as a missing or empty file.
    const HANDLE file = ::CreateFileW(Wide(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return {};
    std::string contents;
    char buffer[4096];
    DWORD got = 0;
    // The loop ends when ReadFile reports zero bytes (end of file) or fails.
    while (::ReadFile(file, buffer, sizeof(buffer), &got, nullptr) && got > 0)
        contents.append(buffer, got);
    ::CloseHandle(file);
    return contents;
}

bool IsFile(const std::string& path) {
    const DWORD attributes = ::GetFileAttributesW(Wide(path).c_str());
    // A missing path gives INVALID_FILE_ATTRIBUTES and so false, here and in IsFolder.
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool IsFolder(const std::string& path) {
    const DWORD attributes = ::GetFileAttributesW(Wide(path).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

std::vector<std::string> FolderEntries(const std::string& folder) {
    std::vector<std::string> names;
    WIN32_FIND_DATAW data{};
    // A missing folder gives an empty list. The order is whatever the file system enumerates.
    const HANDLE find = ::FindFirstFileW(Wide(folder + "\\*").c_str(), &data);
    if (find == INVALID_HANDLE_VALUE) return names;
    do {
        const std::wstring name = data.cFileName;
        if (name != L"." && name != L"..") names.push_back(Utf8(name));
    } while (::FindNextFileW(find, &data));
    ::FindClose(find);
    return names;
}

// Only the contents are removed, recursively; the folder itself stays.
void EmptyFolder(const std::string& folder) {
    for (const std::string& name : FolderEntries(folder)) {
        // The "\.\" step reaches an entry named like a device (con).
        const std::string path = folder + "\\.\\" + name;
        // A link a test left behind goes itself; what it leads to stays.
        const std::wstring wide = Wide(path);
        const DWORD attributes = ::GetFileAttributesW(wide.c_str());
        if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
            RemoveLink(wide);
            continue;
        }
        ::SetFileAttributesW(wide.c_str(), FILE_ATTRIBUTE_NORMAL);
        if (IsFolder(path + "\\")) {
            EmptyFolder(path);
            ::RemoveDirectoryW((wide + L"\\").c_str());
        } else {
            ::DeleteFileW(wide.c_str());
        }
    }
}

void ResetDrives() {
    // Each drive root is emptied, not removed.
    for (const char* root : {"e:", "f:", "g:"}) EmptyFolder(root);
    const std::string autorun = "c:\\Autorun.inf";
    ::SetFileAttributesW(L"c:\\Autorun.inf", FILE_ATTRIBUTE_NORMAL);
    // c:\Autorun.inf may have been left as a folder or as a file, so both removals are tried; the
    // second does nothing once the path is gone.
    if (IsFolder(autorun)) {
        EmptyFolder(autorun);
        ::RemoveDirectoryW(L"c:\\Autorun.inf");
    }
    ::DeleteFileW(L"c:\\Autorun.inf");
    const std::string program = ProgramFile();
    // The backup folder lives beside the executable chosen by ProgramFile.
    const std::string backup = program.substr(0, program.find_last_of('\\')) + "\\BackUP";
    EmptyFolder(backup);
}

void DeleteSettings() {
    // The maker's whole key: a test may have left it volatile.
    ::RegDeleteTreeA(HKEY_CURRENT_USER, "SOFTWARE\\Quillmere");
}

// A non-volatile key cannot be created beneath a volatile one. Recreating the parent as volatile
// therefore makes later attempts to create an ordinary key under it fail.
void MakeSettingsKeyImpossible() {
    DeleteSettings();
    HKEY key = nullptr;
    if (::RegCreateKeyExA(HKEY_CURRENT_USER, "SOFTWARE\\Quillmere", 0, nullptr,
                          REG_OPTION_VOLATILE, KEY_ALL_ACCESS, nullptr, &key,
                          nullptr) == ERROR_SUCCESS)
        ::RegCloseKey(key);
}

void SetSetting(const char* name, DWORD value) {
    HKEY key = nullptr;
    // The key is created if missing. Any failure is silent, as in the other setters.
    if (::RegCreateKeyExA(HKEY_CURRENT_USER, kSettingsKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                          &key, nullptr) != ERROR_SUCCESS)
        return;
    ::RegSetValueExA(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof(value));
    ::RegCloseKey(key);
}

bool SettingExists(const char* name) {
    HKEY key = nullptr;
    if (::RegOpenKeyExA(HKEY_CURRENT_USER, kSettingsKey, 0, KEY_READ, &key) != ERROR_SUCCESS)
        return false;
    const bool exists = ::RegQueryValueExA(key, name, nullptr, nullptr, nullptr, nullptr) ==
                        ERROR_SUCCESS;
    ::RegCloseKey(key);
    return exists;
}

bool SettingsKeyExists() {
    HKEY key = nullptr;
    if (::RegOpenKeyExA(HKEY_CURRENT_USER, kSettingsKey, 0, KEY_READ, &key) != ERROR_SUCCESS)
        return false;
    ::RegCloseKey(key);
    return true;
}

void SetRegString(HKEY root, const char* key, const char* name, const std::string& value) {
    HKEY opened = nullptr;
    if (::RegCreateKeyExW(root, Wide(key).c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &opened,
                          nullptr) != ERROR_SUCCESS)
        return;
    const std::wstring data = Wide(value);
    ::RegSetValueExW(opened, Wide(name).c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(data.c_str()),
                     static_cast<DWORD>((data.size() + 1) * sizeof(wchar_t)));
    ::RegCloseKey(opened);
}

void SetRegDword(HKEY root, const char* key, const char* name, DWORD value) {
    HKEY opened = nullptr;
    if (::RegCreateKeyExA(root, key, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &opened, nullptr) != ERROR_SUCCESS)
        return;
    ::RegSetValueExA(opened, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof(value));
    ::RegCloseKey(opened);
}

std::string RegString(HKEY root, const char* key, const char* name) {
    wchar_t data[1024] = {};
    // One character is held back, so the zeroed buffer stays null-terminated even when the stored
    // string lacks a terminator.
    DWORD size = sizeof(data) - sizeof(wchar_t);
    DWORD type = 0;
    HKEY opened = nullptr;
    if (::RegOpenKeyExW(root, Wide(key).c_str(), 0, KEY_READ, &opened) != ERROR_SUCCESS) return "<none>";
    const LONG code = ::RegQueryValueExW(opened, Wide(name).c_str(), nullptr, &type,
                                         reinterpret_cast<BYTE*>(data), &size);
    ::RegCloseKey(opened);
    if (code != ERROR_SUCCESS || (type != REG_SZ && type != REG_EXPAND_SZ)) return "<none>";
    return Utf8(data);
}

bool RegValueExists(HKEY root, const char* key, const char* name) {
    HKEY opened = nullptr;
    if (::RegOpenKeyExA(root, key, 0, KEY_READ, &opened) != ERROR_SUCCESS) return false;
    const LONG code = ::RegQueryValueExA(opened, name, nullptr, nullptr, nullptr, nullptr);
    ::RegCloseKey(opened);
    return code == ERROR_SUCCESS;
}

std::vector<std::string> RegValueNames(HKEY root, const char* key) {
    std::vector<std::string> names;
    HKEY opened = nullptr;
    if (::RegOpenKeyExW(root, Wide(key).c_str(), 0, KEY_READ, &opened) != ERROR_SUCCESS) return names;
    for (DWORD i = 0;; ++i) {
        wchar_t name[512];
        // The length is reset on each pass because RegEnumValueW overwrites it with the name's
        // length. A name longer than 511 characters makes the call fail, which ends the list
        // there.
        DWORD length = 512;
        if (::RegEnumValueW(opened, i, name, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
            break;
        names.push_back(Utf8(std::wstring(name, length)));
    }
    ::RegCloseKey(opened);
    return names;
}

std::string RunAndCapture(const std::string& commandLine, int timeoutMs) {
    SECURITY_ATTRIBUTES inherit{sizeof(inherit), nullptr, TRUE};
    HANDLE read = nullptr, write = nullptr;
    if (!::CreatePipe(&read, &write, &inherit, 0)) return "<no pipe>";
    ::SetHandleInformation(read, HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdOutput = write;
    startup.hStdError = write;
    startup.hStdInput = nullptr;
    PROCESS_INFORMATION process{};
    std::wstring line = Wide(commandLine);
    const BOOL started = ::CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW,
                                          nullptr, nullptr, &startup, &process);
    ::CloseHandle(write);
    if (!started) {
        ::CloseHandle(read);
        return "<not started>";
    }
    std::string output;
    const bool ended = ::WaitForSingleObject(process.hProcess, timeoutMs) == WAIT_OBJECT_0;
    // A child still running at the timeout is ended, and "<timeout>" is returned in place of its
    // output.
    if (!ended) ::TerminateProcess(process.hProcess, 1);
    char buffer[4096];
    DWORD got = 0;
    DWORD available = 0;
    // Only what is already in the pipe is read: PeekNamedPipe stops the loop once it is empty,
    // instead of blocking on ReadFile.
    while (::PeekNamedPipe(read, nullptr, 0, nullptr, &available, nullptr) && available > 0 &&
           ::ReadFile(read, buffer, sizeof(buffer), &got, nullptr) && got > 0)
        output.append(buffer, got);
    ::CloseHandle(read);
    ::CloseHandle(process.hProcess);
    ::CloseHandle(process.hThread);
    return ended ? output : "<timeout>";
}

} // namespace rs::e2e
