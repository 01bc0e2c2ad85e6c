// Listing 500 scheduled-task definitions for the start-up page against
// reading them: the folder walked with ListEverything and each definition
// opened, read whole and closed, on the in-memory machine.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "core/utf.h"
#include "fake_system.h"
#include "repair/scheduled_tasks.h"
#include "store/journal.h"

namespace rs {
namespace {

using test::FakeSystem;

constexpr int kDefinitions = 500;

// A definition as Windows writes one (UTF-16 with a mark), about 3 KiB:
// one in ten starts a script from the user's folder.
std::string DefinitionOf(int i) {
    const bool worm = i % 10 == 0;
    const std::string xml =
        "<?xml version=\"1.0\" encoding=\"UTF-16\"?>\r\n"
        "<Task version=\"1.4\" xmlns=\"http://schemas.microsoft.com/windows/2004/02/mit/task\">\r\n"
        "  <RegistrationInfo>\r\n    <Date>2026-01-01T10:00:00</Date>\r\n    <Author>Vendor "
        + std::to_string(i) + "</Author>\r\n    <URI>\\Vendor\\Task" + std::to_string(i) +
        "</URI>\r\n  </RegistrationInfo>\r\n  <Triggers>\r\n    <LogonTrigger>\r\n      "
        "<Enabled>true</Enabled>\r\n    </LogonTrigger>\r\n    <CalendarTrigger>\r\n      "
        "<StartBoundary>2026-01-01T09:00:00</StartBoundary>\r\n      <ScheduleByDay>\r\n        "
        "<DaysInterval>1</DaysInterval>\r\n      </ScheduleByDay>\r\n    </CalendarTrigger>\r\n"
        "  </Triggers>\r\n  <Principals>\r\n    <Principal id=\"Author\">\r\n      "
        "<UserId>S-1-5-18</UserId>\r\n      <RunLevel>LeastPrivilege</RunLevel>\r\n    "
        "</Principal>\r\n  </Principals>\r\n  <Settings>\r\n    "
        "<MultipleInstancesPolicy>IgnoreNew</MultipleInstancesPolicy>\r\n    "
        "<DisallowStartIfOnBatteries>true</DisallowStartIfOnBatteries>\r\n    "
        "<StopIfGoingOnBatteries>true</StopIfGoingOnBatteries>\r\n    "
        "<AllowHardTerminate>true</AllowHardTerminate>\r\n    "
        "<StartWhenAvailable>false</StartWhenAvailable>\r\n    "
        "<RunOnlyIfNetworkAvailable>false</RunOnlyIfNetworkAvailable>\r\n    <IdleSettings>\r\n"
        "      <StopOnIdleEnd>true</StopOnIdleEnd>\r\n      <RestartOnIdle>false</RestartOnIdle>\r\n"
        "    </IdleSettings>\r\n    <AllowStartOnDemand>true</AllowStartOnDemand>\r\n    "
        "<Enabled>true</Enabled>\r\n    <Hidden>false</Hidden>\r\n    "
        "<RunOnlyIfIdle>false</RunOnlyIfIdle>\r\n    <WakeToRun>false</WakeToRun>\r\n    "
        "<ExecutionTimeLimit>PT72H</ExecutionTimeLimit>\r\n    <Priority>7</Priority>\r\n  "
        "</Settings>\r\n  <Actions Context=\"Author\">\r\n    <Exec>\r\n      <Command>" +
        std::string(worm ? "wscript.exe" : "\"C:\\Program Files\\Vendor\\updater.exe\"") +
        "</Command>\r\n      <Arguments>" +
        std::string(worm ? "//B %AppData%\\x" + std::to_string(i) + ".vbs" : "/check /quiet") +
        "</Arguments>\r\n    </Exec>\r\n  </Actions>\r\n</Task>\r\n";
    std::string bytes = "\xFF\xFE";
    for (const char16_t unit : Utf8ToUtf16(xml)) {
        bytes += static_cast<char>(unit & 0xFF);
        bytes += static_cast<char>(unit >> 8);
    }
    return bytes;
}

FakeSystem& Machine() {
    static FakeSystem system = [] {
        FakeSystem s;
        s.SetEnvironment("APPDATA", "C:\\Users\\me\\AppData\\Roaming");
        s.SetEnvironment("LOCALAPPDATA", "C:\\Users\\me\\AppData\\Local");
        s.SetEnvironment("TEMP", "C:\\Users\\me\\AppData\\Local\\Temp");
        s.SetEnvironment("ProgramData", "C:\\ProgramData");
        const Path folder = TaskFolderOf(s.windowsFolder);
        for (int i = 0; i < kDefinitions; ++i)
            s.AddFile(folder + (i % 5 ? "\\Vendor\\Task" : "\\Task") + std::to_string(i), DefinitionOf(i));
        return s;
    }();
    return system;
}

// The baseline: every definition found and read whole, nothing parsed.
std::int64_t ReadAll(FakeSystem& system, const Path& folder) {
    std::int64_t bytes = 0;
    std::vector<Path> folders{folder};
    std::string buffer;
    while (!folders.empty()) {
        const Path dir = folders.back();
        folders.pop_back();
        std::vector<DirEntry> entries;
        system.ListEverything(dir + "\\*", [&](const DirEntry& entry) {
            if (entry.name != "." && entry.name != "..") entries.push_back(entry);
            return true;
        });
        for (const DirEntry& entry : entries) {
            const Path path = dir + "\\" + entry.name;
            if (entry.attributes & kAttrDirectory) {
                folders.push_back(path);
                continue;
            }
            const Handle handle = system.OpenForRead(path);
            const std::int64_t length = system.FileLength(handle);
            buffer.resize(static_cast<std::size_t>(length));
            bytes += system.ReadBytes(handle, buffer.data(), length);
            system.CloseFile(handle);
        }
    }
    return bytes;
}

void TaskDefinitionsRead(benchmark::State& state) {
    FakeSystem& system = Machine();
    const Path folder = TaskFolderOf(system.windowsFolder);
    for (auto _ : state) benchmark::DoNotOptimize(ReadAll(system, folder));
}
BENCHMARK(TaskDefinitionsRead)->Unit(benchmark::kMillisecond)->Repetitions(7);

void TaskListing(benchmark::State& state) {
    FakeSystem& system = Machine();
    std::size_t listed = 0;
    for (auto _ : state) listed = ListSuspiciousTasks(system).size();
    if (listed != kDefinitions / 10) state.SkipWithError("the listing lists the wrong tasks");
}
BENCHMARK(TaskListing)->Unit(benchmark::kMillisecond)->Repetitions(7);

} // namespace
} // namespace rs
