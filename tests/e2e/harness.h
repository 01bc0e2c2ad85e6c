// Drives the real Rootsentry.exe from another process, as a person would:
// start it, find its windows, click, tick, read list boxes, answer message
// boxes and invoke tray items. Every wait has a timeout; every program a
// test starts is ended when its Program object goes.
//
// Texts and paths are UTF-8, as in the program: the harness speaks UTF-16
// to the system (the W functions), so a name outside the code page is
// written, listed, read back and removed exactly.
#pragma once

#include <windows.h>

#include <functional>
#include <string>
#include <vector>

namespace rs::e2e {

// UTF-8 to UTF-16 and back, for the tests' own calls of the W functions.
std::wstring Wide(const std::string& utf8);
std::string Utf8(const std::wstring& wide);

// Where the launcher put the program (the test prefix's c:\rs).
std::string ProgramFile();

// Waits until `done` holds, checking every 50 ms; false on timeout.
bool WaitUntil(const std::function<bool()>& done, int timeoutMs = 10000);

class Program {
public:
    Program() = default;
    ~Program() { Stop(); }
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    // Starts the program with c:\rs as its working folder.
    bool Start();
    // Waits for the main window to exist and its start-up to have run.
    HWND WaitMain(int timeoutMs = 15000);
    HWND Main() const { return main_; }
    DWORD Id() const { return process_.dwProcessId; }
    HANDLE Process() const { return process_.hProcess; }
    // The exit code once the process has ended within the timeout, else -1.
    long WaitExit(int timeoutMs = 10000);
    bool Running() const;
    // Ends the process if it still runs (only the process this object started).
    void Stop();

    // A top-level window of this process by class (and caption, if given).
    HWND FindTopLevel(const char* className, const char* caption = nullptr) const;
    // FindTopLevel once the window exists, for the windows the program makes
    // when first needed (the alert, the directory picker); null on timeout.
    HWND WaitTopLevel(const char* className, int timeoutMs = 10000) const;
    // Every top-level window of the process that is visible.
    std::vector<HWND> VisibleWindows() const;
    // A descendant of the main window by control id.
    HWND Control(int id) const;
    // A page of the main window by its class.
    HWND Page(const char* className) const;
    // A control of a page.
    HWND PageControl(const char* pageClass, int id) const;

    // Invokes a tray menu item or a ribbon command.
    void Command(int id) const;
    // One monitor tick, as the timer would give it.
    void Tick() const;
    // The scale the program's windows stand at, from its main window's size.
    int ProgramDpi() const;
    // Clicks ribbon tab `index` the way the mouse does.
    void ClickTab(int index) const;
    // Waits until the program has handled everything posted to it so far.
    void Settle() const;
    // The answer of the tray query (see main_ids.h).
    long TrayItem(int id) const;

private:
    PROCESS_INFORMATION process_{};
    HWND main_ = nullptr;
};

// Clicks a button or check box (posted, so a handler that opens a modal
// box does not block the test).
void Click(HWND control);
bool IsCheckedBox(HWND control);
// The lines of another process's list box, read with the W messages.
std::vector<std::string> ListBoxLines(HWND listBox);
// A window's caption (a top-level window's, a static's, a button's).
std::string TextOf(HWND window);
// The text of another process's edit or combo box (GetWindowText gives
// only captions across processes).
std::string ControlText(HWND control);

// A message box of process `pid` with the caption given: waits for it and
// returns it, or null.
HWND WaitMessageBox(DWORD pid, const char* caption, int timeoutMs = 10000);
std::string MessageBoxText(HWND box);
// Presses OK (or Cancel) and waits until the box is gone.
void Answer(HWND box, bool ok = true);

// Files and drives.
void WriteFileBytes(const std::string& path, const std::string& contents,
                    DWORD attributes = FILE_ATTRIBUTE_NORMAL);
std::string ReadFileBytes(const std::string& path);
// What the line that reports a payload of these contents adds where no
// antivirus answers (as under Wine): "  - Antivirus : No Answer  - SHA-256 : "
// and the digest.
std::string NoAnswerWords(const std::string& contents);
bool IsFile(const std::string& path);
bool IsFolder(const std::string& path);
std::vector<std::string> FolderEntries(const std::string& folder); // without "." and ".."
// Removes everything in a drive root (or folder), clearing attributes first.
void EmptyFolder(const std::string& folder);
// The drives of the test prefix: c: (the prefix's own), e: removable,
// f: CD-ROM, g: fixed. Empties e:, f:, g: and the Autorun.inf of c:, and
// the program's backup tree.
void ResetDrives();

// The settings key of the current user.
inline constexpr const char* kSettingsKey = "SOFTWARE\\Quillmere\\Rootsentry";
void DeleteSettings();
// Makes the settings key impossible to create, as for a user whose registry
// refuses writes: a stable key cannot be made below a volatile one, on
// Windows and under Wine alike. DeleteSettings undoes it.
void MakeSettingsKeyImpossible();
void SetSetting(const char* name, DWORD value);
bool SettingExists(const char* name);
bool SettingsKeyExists();

// Registry values, read and written the way a worm or a person would.
void SetRegString(HKEY root, const char* key, const char* name, const std::string& value);
void SetRegDword(HKEY root, const char* key, const char* name, DWORD value);
// The string value, or "<none>" when it is missing or not a string.
std::string RegString(HKEY root, const char* key, const char* name);
bool RegValueExists(HKEY root, const char* key, const char* name);
// The names of the key's values, in the registry's order; empty when the key is missing.
std::vector<std::string> RegValueNames(HKEY root, const char* key);

// Runs a command line to its end (at most `timeoutMs`) and gives what it
// wrote to its standard output; "<timeout>" when it did not end.
std::string RunAndCapture(const std::string& commandLine, int timeoutMs = 30000);

} // namespace rs::e2e
