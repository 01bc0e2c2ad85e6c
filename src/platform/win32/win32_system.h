// System on the wide ("W") Win32 API: the program's UTF-8 strings become
// UTF-16 here, and a path goes in the literal "\\?\" form where the plain
// form cannot name it (long paths, names ending in a dot or a space). It
// also keeps the documented Windows rules that the Wine stand-in does not
// (see docs/wine.md), so that the program behaves the same on both.
#pragma once

#include <memory>
#include <string>

#include "platform/system.h"

namespace rs::win32 {

class Win32System final : public System {
public:
    // `messageCaption` captions the plain message boxes of ShowMessage.
    explicit Win32System(std::string messageCaption) : caption_(std::move(messageCaption)) {}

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
    std::string FromAnsi(std::string_view bytes) override;
    Reach ItemOnDrive(const Path& root, const Path& path, const std::function<void()>& act) override;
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

    // The antivirus's: the Antimalware Scan Interface, opened at the first
    // scan. Each scan runs on a thread of its own, which the caller waits
    // for within the bound; a thread that outlives it keeps what it uses
    // alive and the interface is not asked again.
    AntivirusResult ScanWithAntivirus(std::string_view bytes, const std::string& contentName,
                                      int boundMs) override;
    std::string EnvironmentValue(const std::string& name) override;
    long RegValueNames(RegKey key, std::vector<std::string>& names) override;
    struct Amsi;

    // --- the task service (taskschd.dll, ITaskService) and the environment --
    // COM is entered for each call on the calling thread (an apartment of
    // its own where the thread has none yet) and left again.
    bool ListServiceTasks(
        const std::function<bool(const std::string& name, const std::string& xml)>& visit) override;
    TaskAnswer SetTaskEnabled(const std::string& name, bool enabled) override;
    TaskAnswer RemoveTask(const std::string& name) override;
    TaskAnswer RegisterNewTask(const std::string& name, const std::string& xml) override;

private:
    bool List(const Path& pattern, bool everything,
              const std::function<bool(const DirEntry&)>& visit);
    std::string caption_;
    std::shared_ptr<Amsi> amsi_;
};

} // namespace rs::win32
