// The one seam between Rootsentry's logic and the operating system.
//
// Every file, drive, registry, process and dialog operation the logic needs
// goes through `System`. `Win32System` (platform/win32) implements it on the
// wide Win32 API; `FakeSystem` (tests/support) implements it in memory.
//
// Contracts below are what callers rely on. Results are values, never
// exceptions: a flag, -1 (`kNoHandle`, `kInvalidAttributes`) or a Win32
// error code for the registry backend. Only `Registry` (registry.h) turns
// registry codes into exceptions.
//
// No <windows.h> here: method names avoid the names windows.h turns into
// macros (DeleteFile, CopyFile, CreateFile, CreateDirectory, ...).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace rs {

// Paths, like every string the program hands the system or gets from it
// (names, registry keys and values, command lines, message texts), are
// UTF-8; the system's UTF-16 names convert to it and back exactly, lone
// surrogates included (core/utf.h). A drive root is a letter, ":" and "\".
//
// Names are taken as written: a step whose name ends in a dot or a space
// ("x.", "Photos ") names that item, as the literal "\\?\" form does, and
// not the trimmed name the plain form of Windows would make of it. Paths may
// be up to 32767 characters long. A path given in the literal "\\?\X:\..."
// form is taken as it is: no "/" read as "\", no "." or ".." steps.
using Path = std::string;

// A held file handle. -1 means none; the Win32 HANDLE value otherwise.
using Handle = std::intptr_t;
inline constexpr Handle kNoHandle = -1;

// Values of GetDriveTypeW.
enum DriveType : int {
    kDriveUnknown = 0,
    kDriveNoRootDir = 1,
    kDriveRemovable = 2,
    kDriveFixed = 3,
    kDriveRemote = 4,
    kDriveCdRom = 5,
    kDriveRamDisk = 6,
};

// File attribute bits, as Windows defines them.
inline constexpr std::uint32_t kAttrReadOnly = 0x01;
inline constexpr std::uint32_t kAttrHidden = 0x02;
inline constexpr std::uint32_t kAttrSystem = 0x04;
inline constexpr std::uint32_t kAttrDirectory = 0x10;
inline constexpr std::uint32_t kAttrArchive = 0x20;
inline constexpr std::uint32_t kAttrNormal = 0x80;
inline constexpr std::uint32_t kAttrReparsePoint = 0x400;
inline constexpr std::uint32_t kInvalidAttributes = 0xFFFFFFFFu;

// Where a path taken from a drive's contents really leads (ItemOnDrive).
enum class Reach {
    OnDrive,     // no step below the root is a reparse point, and it lies on that drive
    Link,        // a step below the root is a junction, symbolic link or mount point
    OffDrive,    // opened, it lies elsewhere: a link the file system does not show as one
    Unreachable, // nothing there, not below that root, or it could not be opened to be checked
};

// Show flags for `Launch` (the new process's first window).
inline constexpr int kShowHide = 0;
inline constexpr int kShowNormal = 1;

// A local calendar time, as the clock on the user's taskbar shows it.
struct LocalTime {
    int year = 1970, month = 1, day = 1, hour = 0, minute = 0, second = 0;
};

// One entry of a directory listing.
struct DirEntry {
    std::string name;         // the bare name, "." and ".." included
    std::uint32_t attributes; // as the file system reports them
};

// The listing rule of a search with the directory attribute requested:
// every folder (hidden and system ones too) and every file that is neither
// hidden nor system.
inline bool IsListedEntry(std::uint32_t attributes) {
    if (attributes & kAttrDirectory) return true;
    return (attributes & (kAttrHidden | kAttrSystem)) == 0;
}

// Registry roots the program uses.
enum class RegRoot { CurrentUser, LocalMachine, ClassesRoot };

// An open registry key of the backend; 0 means none.
using RegKey = std::intptr_t;
inline constexpr RegKey kNoKey = 0;

// Registry value types, as Windows numbers them.
inline constexpr std::uint32_t kRegSz = 1;
inline constexpr std::uint32_t kRegExpandSz = 2;
inline constexpr std::uint32_t kRegBinary = 3;
inline constexpr std::uint32_t kRegDword = 4;

// Win32 error codes the backends return.
inline constexpr long kErrSuccess = 0;
inline constexpr long kErrFileNotFound = 2;
inline constexpr long kErrAccessDenied = 5;
inline constexpr long kErrInvalidHandle = 6;

// What the installed antivirus said of some bytes shown to it through the
// Antimalware Scan Interface (System::ScanWithAntivirus).
enum class AntivirusResult {
    Absent,      // no scanning interface, no antivirus registered with it, or it could not be opened
    NotDetected, // scanned: not known as malware
    Detected,    // scanned: known as malware
    Failed,      // the interface answered the scan with an error
    TimedOut,    // no answer within the bound, now or at an earlier scan
};

// What the task service answered (System's task-service block).
enum class TaskAnswer {
    Done,      // the task is now as asked
    NotFound,  // no task of that name
    Exists,    // registering: a task of that name stands there already
    Denied,    // the user may not change it (rights)
    Unchanged, // the service took the call but the task stayed as it was
    NoService, // the task service did not answer
    Failed,    // anything else
};

class System {
public:
    virtual ~System() = default;

    // --- drives and files -------------------------------------------------

    // GetDriveTypeW of a root such as "e:\". kDriveNoRootDir for no drive.
    virtual int DriveType(const Path& root) = 0;
    // GetLogicalDrives: bit 0 is A:, bit 25 is Z:. 0 on failure.
    virtual std::uint32_t LogicalDrives() = 0;
    // True only for an existing folder; for a root, a present drive.
    virtual bool DirectoryExists(const Path& path) = 0;
    // True only for an existing file, never for a folder.
    virtual bool FileExists(const Path& path) = 0;
    // Creates one folder. True only when it was created by this call: false
    // when anything stands at the path or the parent is missing.
    virtual bool CreateDir(const Path& path) = 0;
    // Deletes a file. Never deletes a folder; fails on a read-only file and
    // on a file another handle holds.
    virtual bool RemoveFile(const Path& path) = 0;
    // Copies a file, overwriting the target. Creates no folder on the way.
    virtual bool CopyFileTo(const Path& source, const Path& target) = 0;
    // Copies a file only when nothing stands at the target (CopyFileW with
    // fail-if-exists): never replaces a file. Creates no folder on the way.
    virtual bool CopyFileNew(const Path& source, const Path& target) = 0;
    // Removes an empty folder (RemoveDirectoryW). False when it holds
    // anything, is missing or is not a folder.
    virtual bool RemoveDir(const Path& path) = 0;
    // Renames or moves a file or a folder with all it holds to another name
    // on the same drive (MoveFileExW): never replaces anything, fails when
    // anything stands at the target, the source is missing or held open,
    // the target's folder is missing, or the drives differ. A system that
    // cannot move says false.
    virtual bool MoveItem(const Path& /*from*/, const Path& /*to*/) { return false; }
    // Appends `text` to the file, creating it when missing, and flushes it
    // before returning. True only when every byte was written.
    virtual bool AppendText(const Path& path, const std::string& text) = 0;
    // Creates the file, or empties an existing one, and writes `bytes` as
    // they are (a text file opened for writing). True only when the file
    // could be opened and every byte was written. Fails, as Windows does,
    // on an existing read-only, hidden or system file, a folder at the path
    // and a missing parent.
    virtual bool WriteWholeFile(const Path& path, const std::string& bytes) = 0;
    // GetFileAttributesW; kInvalidAttributes when nothing is there.
    virtual std::uint32_t GetAttributes(const Path& path) = 0;
    // SetFileAttributesW; callers pass kAttrNormal to clear read-only,
    // hidden and system.
    virtual bool SetAttributes(const Path& path, std::uint32_t attributes) = 0;

    // Opens an existing file for reading with no sharing (FileOpen, mode 0).
    // Fails while any other handle is open on the file. kNoHandle on failure.
    virtual Handle OpenExclusive(const Path& path) = 0;
    // Opens an existing file for reading, sharing read and write, as a text
    // reader does. kNoHandle on failure (missing, held exclusively, a folder).
    virtual Handle OpenForRead(const Path& path) = 0;
    // Creates the file, or cuts an existing one to length 0, and holds it
    // open for reading and writing with no sharing (FileCreate): no one else
    // can open, write, rename or delete it while the handle is open.
    // Fails on an existing read-only, hidden or system file (on Windows and
    // under Wine alike), on a folder at the path, a missing parent, a
    // write-protected medium and a file another handle holds.
    virtual Handle CreateAndHold(const Path& path) = 0;
    // Length of an open file (FileSeek to the end); -1 for kNoHandle or on
    // failure.
    virtual std::int64_t FileLength(Handle handle) = 0;
    // Reads up to `size` bytes at the current position. Returns the count
    // read, 0 at the end, -1 on failure.
    virtual std::int64_t ReadBytes(Handle handle, char* buffer, std::int64_t size) = 0;
    // Closes a handle; kNoHandle does nothing.
    virtual void CloseFile(Handle handle) = 0;

    // Lists the entries matching `pattern` (a folder followed by "\*") in the
    // order the file system returns them, keeping only those IsListedEntry
    // accepts. Returns false when the search could not start (no folder, no
    // medium); `visit` returns false to stop early.
    virtual bool ListDirectory(const Path& pattern,
                               const std::function<bool(const DirEntry&)>& visit) = 0;
    // The same listing without the rule: hidden and system files too.
    virtual bool ListEverything(const Path& pattern,
                                const std::function<bool(const DirEntry&)>& visit) = 0;

    // The check every act on a path from a drive's contents goes through.
    // `path` is absolute and lies below the drive root `root` ("e:\"). Each
    // step of it below the root (every folder on the way and the item
    // itself) is asked for its attributes, and a reparse point among them
    // gives Link; then the item itself is opened and where it really lies
    // (its final path) must be that drive, else OffDrive. Only for OnDrive
    // does `act` run, while the item is held open sharing read, write and
    // delete: the act's own calls by path work, and on Windows no folder on
    // the way can be renamed, removed or replaced by a link meanwhile, so
    // the act touches what was checked. The root itself is OnDrive with no
    // question asked. A missing item, a path not below `root` and an item
    // that cannot be opened are Unreachable, and `act` does not run.
    virtual Reach ItemOnDrive(const Path& root, const Path& path,
                              const std::function<void()>& act) = 0;

    // Bytes the calling user may still write on the drive of `root`
    // (GetDiskFreeSpaceEx's caller figure); -1 when unknown.
    virtual std::int64_t FreeBytes(const Path& root) = 0;

    // --- registry backend (codes, never exceptions) -----------------------
    //
    // Key paths, value names and the data of REG_SZ and REG_EXPAND_SZ values
    // are UTF-8 (a string's data carries its terminating zero, as stored);
    // the data of every other type is its bytes as stored (a REG_DWORD is
    // four bytes, least significant first).

    virtual long RegOpen(RegRoot root, const std::string& path, bool create, RegKey& key) = 0;
    virtual void RegClose(RegKey key) = 0;
    // kErrFileNotFound for a missing value.
    virtual long RegQuery(RegKey key, const std::string& name, std::uint32_t& type,
                          std::string& data) = 0;
    virtual long RegSet(RegKey key, const std::string& name, std::uint32_t type,
                        const std::string& data) = 0;
    virtual long RegRemoveValue(RegKey key, const std::string& name) = 0;
    // Deletes a key with all its sub-keys.
    virtual long RegRemoveTree(RegRoot root, const std::string& path) = 0;

    // --- processes and the shell -----------------------------------------

    // Starts the command line (CreateProcessW: the program is the first
    // token, searched for as Windows searches) and returns at once, waiting
    // neither for it to end nor to become idle. `show` is the new process's
    // show state; with kShowHide a console program gets no console window.
    // False when nothing could be started.
    virtual bool Launch(const std::string& commandLine, int show) = 0;
    // ShellExecuteW with no window, no verb, no folder and SW_SHOW.
    virtual void ShellOpen(const std::string& target, const std::string& parameters) = 0;

    // --- the person at the keyboard ----------------------------------------

    // MessageBoxW with no owner and OK/Cancel; true only for OK.
    virtual bool AskOkCancel(const std::string& text, const std::string& caption) = 0;
    // A modal box with OK, captioned with the program's title.
    virtual void ShowMessage(const std::string& text) = 0;

    // --- text ------------------------------------------------------------------

    // Bytes in the system's ANSI code page (a shortcut's ANSI strings, an
    // Autorun.inf without a byte-order mark) as UTF-8. A byte the page does
    // not define becomes U+FFFD.
    virtual std::string FromAnsi(std::string_view bytes) = 0;

    // --- the process ---------------------------------------------------------

    // Seconds since 1970-01-01 UTC.
    virtual std::int64_t Now() = 0;
    // The local date and time of now.
    virtual LocalTime LocalNow() = 0;
    // Full path of the running program file.
    virtual Path ProgramPath() = 0;
    // The Windows folder (GetWindowsDirectoryW), "" when unknown.
    virtual Path WindowsFolder() = 0;
    // The absolute form of `path` as the file system resolves it ("/" read
    // as "\", "." and ".." steps taken, short names made long where the
    // item exists); "" when it cannot be resolved.
    virtual Path FullPathOf(const Path& path) = 0;

    // --- the antivirus (the Antimalware Scan Interface) ----------------------

    // Shows `bytes` to the installed antivirus (amsi.dll, loaded from the
    // system folder when present and an antivirus has registered a
    // provider with it) as content named `contentName` (a path),
    // and waits at most `boundMs` for the answer; the caller's thread is
    // never held longer. An interface that once gave no answer within its
    // bound is not asked again: every later scan is TimedOut at once.
    virtual AntivirusResult ScanWithAntivirus(std::string_view bytes, const std::string& contentName,
                                              int boundMs) = 0;
    // The value of the process's environment variable `name` (without the
    // "%"), compared without case as Windows does; "" when it is not set.
    // Start-up entries name their programs through them (%AppData%).
    virtual std::string EnvironmentValue(const std::string& name) = 0;
    // The names of the values of an open key (RegEnumValueW), in the order
    // the registry keeps them, so that the start-up keys' entries can be
    // read; a Win32 code when the key cannot be listed.
    virtual long RegValueNames(RegKey key, std::vector<std::string>& names) = 0;

    // --- the task service (taskschd.dll, ITaskService) -----------------------
    //
    // A task is named as the service names it: "\" + its folders and its
    // name ("\Updater", "\Vendor\Check"); its definition lies in the file of
    // the same relative name below <Windows folder>\System32\Tasks. Each
    // call connects to the local service on its own and returns without
    // waiting for a task to run or stop. A system without the service says
    // NoService (and false for the listing).

    // Every task the service shows the user, hidden ones too, in every
    // folder: its name and its definition as the service gives it (XML,
    // UTF-8). False when the service did not answer; `visit` returns false
    // to stop early.
    virtual bool ListServiceTasks(
        const std::function<bool(const std::string& name, const std::string& xml)>& /*visit*/) {
        return false;
    }
    // Enables or disables the task (IRegisteredTask::put_Enabled), then asks
    // the service again: Unchanged when the task did not take the new state.
    virtual TaskAnswer SetTaskEnabled(const std::string& /*name*/, bool /*enabled*/) {
        return TaskAnswer::NoService;
    }
    // Deletes the task's registration (ITaskFolder::DeleteTask).
    virtual TaskAnswer RemoveTask(const std::string& /*name*/) { return TaskAnswer::NoService; }
    // Registers `xml` (UTF-8) as a new task of that name
    // (ITaskFolder::RegisterTask with TASK_CREATE, the logon of its own
    // principal): never replaces a task (Exists).
    virtual TaskAnswer RegisterNewTask(const std::string& /*name*/, const std::string& /*xml*/) {
        return TaskAnswer::NoService;
    }
};

} // namespace rs
