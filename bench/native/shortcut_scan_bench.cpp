// The shortcut-worm scan against its baselines through the same system
// layer:
// - a stick root of 10 000 entries, 2 000 of them worm shortcuts (each
//   standing for one of 2 000 hidden folders and naming one hidden
//   payload): one listing of each folder and one read of each shortcut;
// - a drive of 100 000 entries in nested folders with 2 000 shortcuts: one
//   recursive listing (each folder once) and one read of each shortcut;
// - the monitor's arrival judgement of a root of 10 000 entries: one
//   listing of it.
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

std::string WormLink(const std::string& name) {
    return test::BuildShellLink({.localPath = "C:\\Windows\\System32\\cmd.exe",
                                 .arguments = "/c start x.vbs&start explorer " + name + "&exit",
                                 .unicode = true});
}

test::FakeSystem& WormStick() {
    static test::FakeSystem* system = [] {
        auto* s = new test::FakeSystem;
        s->AddDrive('e', kDriveRemovable);
        s->AddFile("e:\\x.vbs", "payload", kAttrHidden | kAttrSystem);
        for (int i = 0; i < kShortcuts; ++i) {
            const std::string name = "folder" + std::to_string(i);
            s->AddFolder("e:\\" + name, kAttrHidden | kAttrSystem);
            s->AddFile("e:\\" + name + ".lnk", WormLink(name));
        }
        for (int i = 0; i < kOtherFiles; ++i) s->AddFile("e:\\file" + std::to_string(i) + ".txt", "text");
        return s;
    }();
    return *system;
}

// 100 000 entries: 10 top folders, each of 10 sub-folders of 10 folders of
// 99 files (with a shortcut standing for a hidden sibling folder in
// every fifth), about 2 000 shortcuts in all.
test::FakeSystem& NestedStick() {
    static test::FakeSystem* system = [] {
        auto* s = new test::FakeSystem;
        s->AddDrive('n', kDriveRemovable);
        long entries = 0, shortcuts = 0;
        for (int a = 0; a < 10; ++a)
            for (int b = 0; b < 10; ++b)
                for (int c = 0; c < 10; ++c) {
                    const std::string folder =
                        "n:\\a" + std::to_string(a) + "\\b" + std::to_string(b) + "\\c" + std::to_string(c);
                    s->AddFile(folder + "\\x.vbs", "payload", kAttrHidden);
                    for (int f = 0; f < 96; ++f) s->AddFile(folder + "\\f" + std::to_string(f) + ".txt", "text");
                    entries += 97;
                    for (int k = 0; k < 2; ++k) {
                        const std::string name = "d" + std::to_string(k);
                        s->AddFolder(folder + "\\" + name, kAttrHidden);
                        s->AddFile(folder + "\\" + name + ".lnk", WormLink(name));
                        entries += 2;
                        ++shortcuts;
                    }
                }
        (void)entries;
        (void)shortcuts;
        return s;
    }();
    return *system;
}

// The least a scan can do: list each folder once (hidden items too) and
// read each shortcut whole, as the scanner's reader does.
long ListAndRead(System& system, const Path& root, int maxDepth) {
    struct Folder {
        Path path;
        int depth;
    };
    std::vector<Folder> pending{{root, 0}};
    std::vector<Path> shortcuts;
    for (std::size_t next = 0; next < pending.size(); ++next) {
        const Folder at = pending[next];
        system.ListEverything(at.path + "*", [&](const DirEntry& entry) {
            if (entry.name == "." || entry.name == "..") return true;
            if (entry.attributes & kAttrDirectory) {
                if (at.depth < maxDepth) pending.push_back({at.path + entry.name + "\\", at.depth + 1});
            } else if (entry.name.size() > 4 && entry.name.ends_with(".lnk")) {
                shortcuts.push_back(at.path + entry.name);
            }
            return true;
        });
    }
    long bytes = 0;
    char buffer[4096];
    for (const Path& path : shortcuts) {
        const Handle handle = system.OpenForRead(path);
        const std::int64_t length = system.FileLength(handle);
        bytes += static_cast<long>(system.ReadBytes(handle, buffer, length < 4096 ? length : 4096));
        system.CloseFile(handle);
    }
    return bytes;
}

void ListingAndReads(benchmark::State& bench) {
    test::FakeSystem& system = WormStick();
    // The scan goes to any depth: its baseline lists every folder.
    for (auto _ : bench) benchmark::DoNotOptimize(ListAndRead(system, "e:\\", kMostScanDepth));
}

void ShortcutScan(benchmark::State& bench) {
    test::FakeSystem& system = WormStick();
    ProgramState state;
    CountingLines lines;
    for (auto _ : bench) ScanShortcutWorms(system, state, {.onlySearch = true, .drive = 'e'}, &lines);
    bench.counters["lines"] = static_cast<double>(lines.count) / static_cast<double>(bench.iterations());
}

void NestedListingAndReads(benchmark::State& bench) {
    test::FakeSystem& system = NestedStick();
    for (auto _ : bench) benchmark::DoNotOptimize(ListAndRead(system, "n:\\", kMostScanDepth));
}

void NestedShortcutScan(benchmark::State& bench) {
    test::FakeSystem& system = NestedStick();
    ProgramState state;
    CountingLines lines;
    for (auto _ : bench) ScanShortcutWorms(system, state, {.onlySearch = true, .drive = 'n'}, &lines);
    bench.counters["lines"] = static_cast<double>(lines.count) / static_cast<double>(bench.iterations());
}

// A root of 10 000 entries with no worm: the arrival's usual case.
test::FakeSystem& PlainRoot() {
    static test::FakeSystem* system = [] {
        auto* s = new test::FakeSystem;
        s->AddDrive('p', kDriveRemovable);
        for (int i = 0; i < 10000; ++i) s->AddFile("p:\\file" + std::to_string(i) + ".jpg", "photo");
        return s;
    }();
    return *system;
}

void RootListing(benchmark::State& bench) {
    test::FakeSystem& system = PlainRoot();
    for (auto _ : bench) benchmark::DoNotOptimize(ListAndRead(system, "p:\\", 0));
}

void ArrivalJudgement(benchmark::State& bench) {
    test::FakeSystem& system = PlainRoot();
    for (auto _ : bench) benchmark::DoNotOptimize(JudgeArrival(system, "p:\\"));
}

BENCHMARK(ListingAndReads)->Unit(benchmark::kMillisecond)->Repetitions(5)->MeasureProcessCPUTime();
BENCHMARK(ShortcutScan)->Unit(benchmark::kMillisecond)->Repetitions(5)->MeasureProcessCPUTime();
BENCHMARK(NestedListingAndReads)->Unit(benchmark::kMillisecond)->Repetitions(5)->MeasureProcessCPUTime();
BENCHMARK(NestedShortcutScan)->Unit(benchmark::kMillisecond)->Repetitions(5)->MeasureProcessCPUTime();
BENCHMARK(RootListing)->Unit(benchmark::kMillisecond)->Repetitions(5)->MeasureProcessCPUTime();
BENCHMARK(ArrivalJudgement)->Unit(benchmark::kMillisecond)->Repetitions(5)->MeasureProcessCPUTime();

} // namespace
} // namespace rs
