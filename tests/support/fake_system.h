// FakeSystem: an in-memory machine for the native tests.
//
// Drive letters with types (fixed, removable, CD-ROM, absent, no medium,
// write-protected); files and folders with attributes and contents;
// exclusive handles with Windows' sharing rules; a registry tree whose hives
// can refuse writes (a user without administrator rights); a log of
// launched commands, shell opens, questions and messages; a settable clock;
// scripted answers; and failure on demand for any operation.
//
// Paths hold UTF-8, as the program's do, and resolve as Windows resolves
// what Win32System passes it. Names compare without case as NTFS compares
// them (ASCII and, through its upcase table, Latin-1, Latin Extended-A,
// Greek and Cyrillic: "ÉTÉ" is "été"); "/" is read as "\", doubled "\"
// collapsed, "." and ".." resolved, relative paths taken from the current
// folder, a trailing "\" allowed only on a folder; names with characters
// Windows refuses (control characters, < > : " | ? *), names of more than
// 255 UTF-16 units and names that are not UTF-8 never exist, and a last
// component that is a device name (con, nul, ...) names the device, not a
// file. So what passes here also holds on Windows.
//
// Win32System passes a path in the literal "\\?\" form when it is 248
// UTF-16 units or longer or a name of it ends in a dot or a space; then,
// as for a path the caller gives in that form, every name is taken as
// written: "x." is "x.", not "x", and "con" is a plain name. A path given
// in the "\\?\X:\..." form is taken literally: no "/" read as "\", no "."
// or ".." steps. Paths work up to 32767 UTF-16 units, the literal prefix
// included.
//
// A fresh machine has drive c: (fixed) holding the program file
// c:\tools\Rootsentry.exe (`programPath`), an empty registry, and c:\ as the
// current folder.
//
// Further Windows rules it keeps: a path that starts with "\\" (network
// and device namespaces) names nothing; in the plain form a trailing "\"
// keeps the last component from being read as a device name, so
// "e:\Autorun.inf\.\con\" is a folder "con" while "e:\Autorun.inf\con" is
// the console. Device paths never exist and every operation on them fails.
//
// Failure on demand: a failing call reports failure the way the operation
// does (false, -1, kNoHandle, kInvalidAttributes, 0 for LogicalDrives,
// kDriveUnknown for DriveType, kErrAccessDenied for the registry, "" for
// ProgramPath) and has no effect. The calls without a result (CloseFile,
// RegClose, ShellOpen, ShowMessage) are only counted.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/system.h"

namespace rs::test {

// Every operation of System, for failure injection and call counts.
enum class Op {
    DriveType, LogicalDrives, DirectoryExists, FileExists, CreateDir, RemoveFile,
    CopyFileTo, GetAttributes, SetAttributes, OpenExclusive, OpenForRead,
    CreateAndHold, FileLength, ReadBytes, CloseFile, ListDirectory, FreeBytes,
    RegOpen, RegClose, RegQuery, RegSet, RegRemoveValue, RegRemoveTree,
    Launch, ShellOpen, AskOkCancel, ShowMessage, Now, ProgramPath,
    CopyFileNew, RemoveDir, AppendText, LocalNow, WindowsFolder, FullPathOf, ListEverything,
    WriteWholeFile, MoveItem, ItemOnDrive,
    // the task service's
    EnvironmentValue, ListServiceTasks, SetTaskEnabled, RemoveTask, RegisterNewTask,
    Count
};

struct Launched {
    std::string commandLine;
    int show;
    bool operator==(const Launched&) const = default;
};

struct ShellOpened {
    std::string target;
    std::string parameters;
    bool operator==(const ShellOpened&) const = default;
};

struct Question {
    std::string text;
    std::string caption;
    bool operator==(const Question&) const = default;
};

struct RegValue {
    std::uint32_t type = 0;
    std::string data;
};

class FakeSystem : public System {
public:
    FakeSystem();

    // --- the machine ---------------------------------------------------------

    // Adds (or replaces) drive `letter` of the given type, present and
    // writable with an empty root. A CD-ROM is added read-only.
    void AddDrive(char letter, int type, std::int64_t freeBytes = 1 << 20);
    // The drive letter stays known to the system but has no medium:
    // DriveType still answers, nothing on it exists.
    void SetNoMedium(char letter, bool noMedium = true);
    void SetWriteProtected(char letter, bool writeProtected = true);
    // Pulls the drive out: its letter, files and open handles' files vanish
    // (handles stay open but refer to nothing).
    void RemoveDrive(char letter);
    void SetCurrentDir(const Path& folder);

    // Adds a file (making missing parent folders) with contents and
    // attributes; kAttrArchive is a plain file.
    void AddFile(const Path& path, const std::string& contents = {},
                 std::uint32_t attributes = kAttrArchive);
    // Adds a folder (and missing parents) with extra attributes (hidden, system).
    void AddFolder(const Path& path, std::uint32_t attributes = 0);

    // Makes `path` (which must not exist yet; its folder is made) a reparse
    // point that leads to `target`, anywhere on the machine: a junction, a
    // symbolic link or a mount point. Every call follows it as Windows does:
    // the steps on the way always, the last step too but for the attribute
    // query and the listings, which report the link itself. `shown` false
    // hides the reparse-point attribute, as Wine shows a Linux symbolic link
    // as a plain folder: then only where the item really lies tells.
    void AddLink(const Path& path, const Path& target, bool shown = true);
    // Takes the reparse point away (nothing else), as a person deleting a link would.
    void RemoveLink(const Path& path);

    // Runs inside ItemOnDrive after the steps were asked and before the
    // item is opened: a test changes the machine there, as a stick pulled
    // or a folder renamed between the check and the act would.
    std::function<void(const Path&)> beforeItemOpen;
    // A file deleted while ItemOnDrive holds it keeps its name until the
    // hold ends, as on a FAT stick, where a deleted file that is still open
    // stays until its last handle closes. Number of holds open now:
    int HoldCount() const { return static_cast<int>(holds_.size()); }

    // The length FileLength reports for the file, whatever its contents
    // (a file of several GB without holding them).
    void SetApparentLength(const Path& path, std::int64_t length);

    bool Exists(const Path& path) const;
    bool IsFolder(const Path& path) const;
    std::string Contents(const Path& path) const; // "" when missing
    // Attributes as stored, kInvalidAttributes when missing.
    std::uint32_t AttributesOf(const Path& path) const;
    // These inspectors show the machine as stored, whatever the drive's medium.
    // Every file and folder below `folder` (its full paths in stored case,
    // the drive letter lower-case, no trailing "\"), sorted, for comparing a
    // whole drive before and after.
    std::vector<std::string> Tree(const Path& folder) const;

    // Number of open file handles, and whether one is open on `path`.
    int OpenHandleCount() const;
    int OpenKeyCount() const;
    bool IsHeld(const Path& path) const;

    // --- the registry --------------------------------------------------------

    void SetRegValue(RegRoot root, const std::string& key, const std::string& name,
                     std::uint32_t type, const std::string& data);
    void SetRegDword(RegRoot root, const std::string& key, const std::string& name,
                     std::uint32_t value);
    void SetRegString(RegRoot root, const std::string& key, const std::string& name,
                      const std::string& value);
    std::optional<RegValue> GetRegValue(RegRoot root, const std::string& key,
                                        const std::string& name) const;
    std::optional<std::uint32_t> GetRegDword(RegRoot root, const std::string& key,
                                             const std::string& name) const;
    // A REG_SZ or REG_EXPAND_SZ value up to its terminating zero.
    std::optional<std::string> GetRegString(RegRoot root, const std::string& key,
                                            const std::string& name) const;
    bool RegKeyExists(RegRoot root, const std::string& key) const;
    // A hive that refuses every create and write, as for a user without
    // administrator rights; reads of existing keys still work.
    void SetHiveReadOnly(RegRoot root, bool readOnly = true);

    // Every value a RegQuery asked for (of a key that exists), in order;
    // the key's path lower-case.
    struct RegRead {
        RegRoot root;
        std::string key;
        std::string name;
    };
    std::vector<RegRead> regReads;
    // Every byte ReadBytes has handed out, over all files.
    std::int64_t bytesRead = 0;

    // --- people, processes, time ----------------------------------------------

    std::vector<Launched> launched;
    std::vector<ShellOpened> shellOpens;
    std::vector<Question> questions;
    std::vector<std::string> messages;
    // Answers to AskOkCancel, taken from the front; when none is left the
    // answer is `defaultAnswer`.
    std::deque<bool> answers;
    bool defaultAnswer = false;
    // Runs inside every question and message, as a timer tick can run inside
    // a modal loop on Windows. Not re-entered: a question or message asked
    // from inside it does not run it again.
    std::function<void()> duringModal;

    std::int64_t now = 1700000000;
    // The local time is `now` shifted by this many seconds.
    std::int64_t utcOffset = 3600;
    Path programPath = "c:\\tools\\Rootsentry.exe";
    Path windowsFolder = "C:\\Windows";

    // --- faults and counts -------------------------------------------------------

    // The next `times` calls of `op` fail (-1: every call until Heal).
    void Fail(Op op, int times = -1);
    void Heal(Op op);
    int Calls(Op op) const { return calls_[static_cast<int>(op)]; }
    void ResetCalls();
    // Asked on every call after the counted failures above: true makes the
    // call fail. For random fault schedules.
    std::function<bool(Op)> faultHook;

    // --- System ------------------------------------------------------------------

    int DriveType(const Path& root) override;
    std::uint32_t LogicalDrives() override;
    bool DirectoryExists(const Path& path) override;
    bool FileExists(const Path& path) override;
    bool CreateDir(const Path& path) override;
    bool RemoveFile(const Path& path) override;
    bool CopyFileTo(const Path& source, const Path& target) override;
    bool CopyFileNew(const Path& source, const Path& target) override;
    bool RemoveDir(const Path& path) override;
    bool MoveItem(const Path& from, const Path& to) override;
    bool AppendText(const Path& path, const std::string& text) override;
    bool WriteWholeFile(const Path& path, const std::string& bytes) override;
    std::uint32_t GetAttributes(const Path& path) override;
    bool SetAttributes(const Path& path, std::uint32_t attributes) override;
    Handle OpenExclusive(const Path& path) override;
    Handle OpenForRead(const Path& path) override;
    Handle CreateAndHold(const Path& path) override;
    std::int64_t FileLength(Handle handle) override;
    std::int64_t ReadBytes(Handle handle, char* buffer, std::int64_t size) override;
    void CloseFile(Handle handle) override;
    bool ListDirectory(const Path& pattern,
                       const std::function<bool(const DirEntry&)>& visit) override;
    bool ListEverything(const Path& pattern,
                        const std::function<bool(const DirEntry&)>& visit) override;
    std::int64_t FreeBytes(const Path& root) override;
    long RegOpen(RegRoot root, const std::string& path, bool create, RegKey& key) override;
    void RegClose(RegKey key) override;
    long RegQuery(RegKey key, const std::string& name, std::uint32_t& type,
                  std::string& data) override;
    long RegSet(RegKey key, const std::string& name, std::uint32_t type,
                const std::string& data) override;
    long RegRemoveValue(RegKey key, const std::string& name) override;
    long RegRemoveTree(RegRoot root, const std::string& path) override;
    bool Launch(const std::string& commandLine, int show) override;
    void ShellOpen(const std::string& target, const std::string& parameters) override;
    bool AskOkCancel(const std::string& text, const std::string& caption) override;
    void ShowMessage(const std::string& text) override;
    std::int64_t Now() override;
    LocalTime LocalNow() override;
    Path ProgramPath() override;
    Path WindowsFolder() override;
    Path FullPathOf(const Path& path) override;
    Reach ItemOnDrive(const Path& root, const Path& path,
                      const std::function<void()>& act) override;
    // Code page 1252, as an English or Western European Windows has it,
    // unless `ansi` says otherwise.
    std::string FromAnsi(std::string_view bytes) override;
    std::function<std::string(std::string_view)> ansi;

    // --- the antivirus ----------------------------------------------------------

    // The scripted scanning interface: answers each scan with what
    // `antivirus` gives for the bytes (Absent when unset). A script that
    // hangs answers TimedOut, which is what the real seam gives after its
    // bound.
    std::function<AntivirusResult(std::string_view bytes)> antivirus;
    struct AntivirusScan {
        std::string contentName;
        std::string bytes;
        int boundMs = 0;
    };
    std::vector<AntivirusScan> antivirusScans;
    AntivirusResult ScanWithAntivirus(std::string_view bytes, const std::string& contentName,
                                      int boundMs) override;
    long RegValueNames(RegKey key, std::vector<std::string>& names) override;

    // --- the task service's ------------------------------------------------------
    //
    // A task is the definition file of its name below windowsFolder +
    // "\System32\Tasks", as the service keeps it: enabling or disabling
    // rewrites its settings' <Enabled> in the file's own encoding, removing
    // deletes the file, registering writes it in UTF-16 with a byte-order
    // mark, as Windows does. A failing call answers Failed.

    // Environment variables, names compared without ASCII case.
    void SetEnvironment(const std::string& name, const std::string& value);
    // The service does not answer (NoService, false for the listing).
    bool taskServiceAnswers = true;
    // Tasks (names as the service gives them) the user may not change: Denied.
    std::set<std::string> tasksDenied;
    // The service takes an enable or disable and changes nothing: Unchanged.
    bool taskServiceIgnoresEnable = false;
    // Whether the definition's settings say it is enabled; nullopt when there
    // is no such task or its definition is not one.
    std::optional<bool> TaskEnabled(const std::string& name) const;

    std::string EnvironmentValue(const std::string& name) override;
    bool ListServiceTasks(
        const std::function<bool(const std::string& name, const std::string& xml)>& visit) override;
    TaskAnswer SetTaskEnabled(const std::string& name, bool enabled) override;
    TaskAnswer RemoveTask(const std::string& name) override;
    TaskAnswer RegisterNewTask(const std::string& name, const std::string& xml) override;

private:
    std::map<std::string, std::string> environment_; // lower-case name -> value
    Path TaskFile(const std::string& name) const;    // "" for a name that is none

    struct Node {
        std::string name; // stored case, for listings
        bool folder = false;
        std::uint32_t attributes = 0;
        std::string contents;
        std::uint64_t order = 0; // creation order: the listing order
    };
    struct Drive {
        int type = kDriveFixed;
        bool noMedium = false;
        bool writeProtected = false;
        std::int64_t freeBytes = 0;
    };
    struct OpenFile {
        std::string key; // resolved, folded path; "" once its drive was pulled
        bool exclusive = false;
        std::int64_t position = 0;
    };
    struct Resolved {
        bool valid = false;        // a name Windows accepts, no device (the drive may be absent)
        bool trailingSlash = false;
        std::string key;           // folded full path (ASCII lower-case), no trailing "\" but on a root
        std::string display;       // the same path in the caller's case
        char drive = 0;            // lower-case letter
        bool root = false;
    };
    enum class Kind { None, File, Folder };
    struct RegKeyData {
        std::map<std::string, std::pair<std::string, RegValue>> values; // lower name -> (name, value)
    };

    bool Tick(Op op); // counts the call; true when it must fail
    // `followLast` false leaves a link at the last step unfollowed.
    Resolved Resolve(const Path& path, bool followLast = true) const;
    Resolved ResolveLiteral(const std::string& path) const; // the \\?\ form
    Resolved ResolveNamed(const Path& path) const;          // no link followed
    void FollowLinks(Resolved& r, bool followLast) const;
    bool OnHeldWay(const std::string& key) const; // a folder on the way to a held item
    bool CopyFile(const Path& source, const Path& target, bool replace);
    bool List(const Path& pattern, bool everything,
              const std::function<bool(const DirEntry&)>& visit);
    const Drive* MediumOf(const Resolved& r) const; // drive with a medium, or null
    const Node* Find(const Resolved& r) const;
    Node* Find(const Resolved& r);
    bool ParentIsFolder(const Resolved& r) const;
    Node* FileToWrite(const Path& path);
    bool AnyHandleOn(const std::string& key) const;
    bool ExclusiveHandleOn(const std::string& key) const;
    Handle NewHandle(const std::string& key, bool exclusive);
    static std::string RegPath(const std::string& path);
    bool Writable(const Resolved& r) const;
    Kind KindAt(const Resolved& r) const; // as the system sees it (medium needed)
    Kind StoredKind(const std::string& key) const; // as stored, roots of known drives
    std::string StoredPath(const std::string& key) const;
    static bool RegPathOk(const std::string& path);
    RegKeyData* KeyData(RegRoot root, const std::string& lowerPath);
    const RegKeyData* KeyData(RegRoot root, const std::string& lowerPath) const;
    RegKeyData& MakeKey(RegRoot root, const std::string& lowerPath);
    void ForgetDrive(char letter); // drops its nodes and orphans its handles
    void RunModalHook();

    std::map<char, Drive> drives_;
    std::map<std::string, Node> nodes_; // resolved key -> node; roots are implicit
    std::map<Handle, OpenFile> handles_;
    std::map<std::string, std::int64_t> apparentLengths_;
    struct Link {
        std::string target; // the resolved target in display case
        bool shown = true;
    };
    std::map<std::string, Link> links_; // key of the reparse point -> where it leads
    std::vector<std::string> holds_;    // keys of the items ItemOnDrive holds
    std::set<std::string> pendingDeletes_; // files deleted while held: gone at the release
    Handle nextHandle_ = 100;
    std::uint64_t nextOrder_ = 1;
    Path currentDir_ = "c:\\";

    std::map<RegRoot, std::map<std::string, RegKeyData>> registry_; // lower key path
    std::set<RegRoot> readOnlyHives_;
    std::map<RegKey, std::pair<RegRoot, std::string>> openKeys_;
    RegKey nextKey_ = 1;

    bool inModal_ = false;
    int calls_[static_cast<int>(Op::Count)] = {};
    int failures_[static_cast<int>(Op::Count)] = {};
};

} // namespace rs::test
