// Listing 500 scheduled-task definitions for the start-up page against
// reading them: the folder walked with ListEverything and each definition
// opened, read whole and closed, on the in-memory machine.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "bench/task_definitions.h"
#include "fake_system.h"
#include "repair/scheduled_tasks.h"
#include "store/journal.h"

namespace rs {
namespace {

using test::FakeSystem;

using bench::kTaskDefinitions;

// Built once and shared, so that the baseline and the listing see the same 500 definitions in the
// same task folder.
FakeSystem& Machine() {
    static FakeSystem system = [] {
        FakeSystem s;
        s.SetEnvironment("APPDATA", "C:\\Users\\me\\AppData\\Roaming");
        s.SetEnvironment("LOCALAPPDATA", "C:\\Users\\me\\AppData\\Local");
        s.SetEnvironment("TEMP", "C:\\Users\\me\\AppData\\Local\\Temp");
        s.SetEnvironment("ProgramData", "C:\\ProgramData");
        // Derived from the Windows folder, just as TaskDefinitionsRead derives it, so both
        // benchmarks walk the same place.
        const Path folder = TaskFolderOf(s.windowsFolder);
        for (int i = 0; i < kTaskDefinitions; ++i)
            s.AddFile(folder + bench::TaskDefinitionName(i), bench::TaskDefinitionOf(i));
        return s;
    }();
    return system;
}

// The baseline: every definition found and read whole, nothing parsed.
std::int64_t ReadAll(FakeSystem& system, const Path& folder) {
    std::int64_t bytes = 0;
    // Folders are kept as a stack, so the walk is depth-first. Each folder's entries are gathered
    // before any file is opened, so no read happens inside a listing callback.
    std::vector<Path> folders{folder};
    std::string buffer;
    while (!folders.empty()) {
        const Path dir = folders.back();
        folders.pop_back();
        std::vector<DirEntry> entries;
        // Folder paths carry no trailing backslash, so one is added both here and when joining
        // entry names.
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
            // One buffer is reused and resized to each file, which is then read whole in a single
            // ReadBytes call.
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
// Seven repetitions, matching TaskListing, so main can pair their CPU times into the ratio budget.
BENCHMARK(TaskDefinitionsRead)->Unit(benchmark::kMillisecond)->Repetitions(7);

void TaskListing(benchmark::State& state) {
    FakeSystem& system = Machine();
    std::size_t listed = 0;
    for (auto _ : state) listed = ListSuspiciousTasks(system).size();
    // Checked once after the timed loop: exactly one tenth of the definitions, 50 of 500, must be
    // listed. Otherwise the run is marked as an error, and main's reporter leaves its CPU time
    // out.
    if (listed != kTaskDefinitions / 10) state.SkipWithError("the listing lists the wrong tasks");
}
BENCHMARK(TaskListing)->Unit(benchmark::kMillisecond)->Repetitions(7);

} // namespace
} // namespace rs
