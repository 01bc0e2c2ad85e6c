// The shortcut-worm scan of a stick root of 10 000 entries, 2 000 of them
// worm shortcuts (each standing for one of 2 000 hidden folders and naming
// one hidden payload), against its baseline through the same system layer:
// one listing of the root and one read of each shortcut.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "fake_system.h"
#include "shell_link_builder.h"
#include "shortcut/shortcut_scanner.h"

namespace rs {
namespace {

constexpr int kShortcuts = 2000;
constexpr int kOtherFiles = 10000 - 2 * kShortcuts - 1;

struct CountingLines final : EventList {
    void Add(const std::string&) override { ++count; }
    long count = 0;
};

test::FakeSystem& WormStick() {
    static test::FakeSystem* system = [] {
        auto* s = new test::FakeSystem;
        s->AddDrive('e', kDriveRemovable);
        s->AddFile("e:\\x.vbs", "payload", kAttrHidden | kAttrSystem);
        for (int i = 0; i < kShortcuts; ++i) {
            const std::string name = "folder" + std::to_string(i);
            s->AddFolder("e:\\" + name, kAttrHidden | kAttrSystem);
            s->AddFile("e:\\" + name + ".lnk",
                       test::BuildShellLink({.localPath = "C:\\Windows\\System32\\cmd.exe",
                                             .arguments = "/c start x.vbs&start explorer " + name + "&exit",
                                             .unicode = true}));
        }
        for (int i = 0; i < kOtherFiles; ++i) s->AddFile("e:\\file" + std::to_string(i) + ".txt", "text");
        return s;
    }();
    return *system;
}

// The least the scan must do: list the root, read each shortcut whole.
void ListingAndReads(benchmark::State& bench) {
    test::FakeSystem& system = WormStick();
    std::vector<std::string> shortcuts;
    for (auto _ : bench) {
        shortcuts.clear();
        system.ListEverything("e:\\*", [&](const DirEntry& entry) {
            if (entry.name.size() > 4 && entry.name.ends_with(".lnk")) shortcuts.push_back(entry.name);
            return true;
        });
        std::int64_t bytes = 0;
        char buffer[4096];
        for (const std::string& name : shortcuts) {
            const Handle handle = system.OpenForRead("e:\\" + name);
            const std::int64_t length = system.FileLength(handle);
            bytes += system.ReadBytes(handle, buffer, length < 4096 ? length : 4096);
            system.CloseFile(handle);
        }
        benchmark::DoNotOptimize(bytes);
    }
}

void ShortcutScan(benchmark::State& bench) {
    test::FakeSystem& system = WormStick();
    ProgramState state;
    CountingLines lines;
    for (auto _ : bench) ScanShortcutWorms(system, state, {.onlySearch = true, .drive = 'e'}, &lines);
    bench.counters["lines"] = static_cast<double>(lines.count) / static_cast<double>(bench.iterations());
}

BENCHMARK(ListingAndReads)->Unit(benchmark::kMillisecond)->Repetitions(5)->MeasureProcessCPUTime();
BENCHMARK(ShortcutScan)->Unit(benchmark::kMillisecond)->Repetitions(5)->MeasureProcessCPUTime();

} // namespace
} // namespace rs
