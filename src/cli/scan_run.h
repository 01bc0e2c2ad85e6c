// The scan a command line asks for, run without a window: no question is
// asked and no message shown, the single-instance mutex is not taken, and
// files another instance's lock holds are reported as held. It obeys the
// same store rules as the window: with /fix every removal goes through the
// backup store (copies and journal unless /nobackup) and the drive rule.
#pragma once

#include <cstdint>
#include <string_view>

#include "cli/command_line.h"
#include "cli/report.h"
#include "core/state.h"
#include "events/events.h"
#include "platform/system.h"

namespace rs {

// Where the console output of a run goes.
class ReportSink {
public:
    virtual ~ReportSink() = default;
    // The report (when no /out is given) and the closing note; not called
    // with /quiet.
    virtual void Print(std::string_view text) = 0;
    // One line that says why the run ended with kExitBadArguments.
    virtual void PrintError(std::string_view line) = 0;
};

// A System that answers every question OK and swallows every message, and
// lists only the drives of `letters` (bit 0 is A:), so that the sweeps of
// the scanners visit exactly the chosen drives. Everything else is passed to
// the system it wraps.
class QuietSystem final : public System {
public:
    explicit QuietSystem(System& inner) : inner_(inner) {}
    std::uint32_t letters = ~std::uint32_t{0};

    int DriveType(const Path& root) override { return inner_.DriveType(root); }
    std::uint32_t LogicalDrives() override { return inner_.LogicalDrives() & letters; }
    bool DirectoryExists(const Path& path) override { return inner_.DirectoryExists(path); }
    bool FileExists(const Path& path) override { return inner_.FileExists(path); }
    bool CreateDir(const Path& path) override { return inner_.CreateDir(path); }
    bool RemoveFile(const Path& path) override { return inner_.RemoveFile(path); }
    bool CopyFileTo(const Path& source, const Path& target) override { return inner_.CopyFileTo(source, target); }
    bool CopyFileNew(const Path& source, const Path& target) override { return inner_.CopyFileNew(source, target); }
    bool RemoveDir(const Path& path) override { return inner_.RemoveDir(path); }
    bool MoveItem(const Path& from, const Path& to) override { return inner_.MoveItem(from, to); }
    bool AppendText(const Path& path, const std::string& text) override { return inner_.AppendText(path, text); }
    bool WriteWholeFile(const Path& path, const std::string& bytes) override {
        return inner_.WriteWholeFile(path, bytes);
    }
    std::uint32_t GetAttributes(const Path& path) override { return inner_.GetAttributes(path); }
    bool SetAttributes(const Path& path, std::uint32_t attributes) override {
        return inner_.SetAttributes(path, attributes);
    }
    Handle OpenExclusive(const Path& path) override { return inner_.OpenExclusive(path); }
    Handle OpenForRead(const Path& path) override { return inner_.OpenForRead(path); }
    Handle CreateAndHold(const Path& path) override { return inner_.CreateAndHold(path); }
    std::int64_t FileLength(Handle handle) override { return inner_.FileLength(handle); }
    std::int64_t ReadBytes(Handle handle, char* buffer, std::int64_t size) override {
        return inner_.ReadBytes(handle, buffer, size);
    }
    void CloseFile(Handle handle) override { inner_.CloseFile(handle); }
    bool ListDirectory(const Path& pattern, const std::function<bool(const DirEntry&)>& visit) override {
        return inner_.ListDirectory(pattern, visit);
    }
    bool ListEverything(const Path& pattern, const std::function<bool(const DirEntry&)>& visit) override {
        return inner_.ListEverything(pattern, visit);
    }
    Reach ItemOnDrive(const Path& root, const Path& path, const std::function<void()>& act) override {
        return inner_.ItemOnDrive(root, path, act);
    }
    std::int64_t FreeBytes(const Path& root) override { return inner_.FreeBytes(root); }
    long RegOpen(RegRoot root, const std::string& path, bool create, RegKey& key) override {
        return inner_.RegOpen(root, path, create, key);
    }
    void RegClose(RegKey key) override { inner_.RegClose(key); }
    long RegQuery(RegKey key, const std::string& name, std::uint32_t& type, std::string& data) override {
        return inner_.RegQuery(key, name, type, data);
    }
    long RegSet(RegKey key, const std::string& name, std::uint32_t type, const std::string& data) override {
        return inner_.RegSet(key, name, type, data);
    }
    long RegRemoveValue(RegKey key, const std::string& name) override { return inner_.RegRemoveValue(key, name); }
    long RegRemoveTree(RegRoot root, const std::string& path) override { return inner_.RegRemoveTree(root, path); }
    bool Launch(const std::string& commandLine, int show) override { return inner_.Launch(commandLine, show); }
    void ShellOpen(const std::string& target, const std::string& parameters) override {
        inner_.ShellOpen(target, parameters);
    }
    // Never shown: a run without a window answers OK and reads nothing.
    bool AskOkCancel(const std::string&, const std::string&) override { return true; }
    void ShowMessage(const std::string&) override {}
    std::string FromAnsi(std::string_view bytes) override { return inner_.FromAnsi(bytes); }
    std::int64_t Now() override { return inner_.Now(); }
    LocalTime LocalNow() override { return inner_.LocalNow(); }
    Path ProgramPath() override { return inner_.ProgramPath(); }
    Path WindowsFolder() override { return inner_.WindowsFolder(); }
    Path FullPathOf(const Path& path) override { return inner_.FullPathOf(path); }

    // The antivirus's.
    AntivirusResult ScanWithAntivirus(std::string_view bytes, const std::string& contentName,
                                      int boundMs) override {
        return inner_.ScanWithAntivirus(bytes, contentName, boundMs);
    }
    std::string EnvironmentValue(const std::string& name) override { return inner_.EnvironmentValue(name); }
    long RegValueNames(RegKey key, std::vector<std::string>& names) override {
        return inner_.RegValueNames(key, names);
    }

private:
    System& inner_;
};

// Runs the scan of `command` (kind Scan) over the chosen drives, in drive
// order and, per drive, the Autorun.inf scanner, the shortcut scanner and
// the executable scanner. Each searches first; with /fix it then removes
// what it found, and a finding no removal took care of is reported as kept
// (held, when another program holds it open). The report goes to the
// /out file (a new name when one stands there) or to `sink`; with `log`,
// every removal, copy and kept file is also written as an event, and the
// run's end as one more.
// Returns the exit code: kExitNothingFound, kExitFoundAllRemoved,
// kExitFoundSomethingKept, or kExitBadArguments after one line to
// sink.PrintError (a report file that cannot be made, /fix turned off by
// policy, an error inside the run).
int RunCommandLineScan(System& system, ProgramState& state, const CommandLine& command, ReportSink& sink,
                       EventLog* log = nullptr);

} // namespace rs
