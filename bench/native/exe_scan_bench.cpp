// The disguised-executable scan of a folder of 100 000 entries (sub-folders
// and files, a few hundred disguised pairs, hidden ones among them) against
// one plain listing of that folder through the same system layer, in
// alternating repetitions on the in-memory machine.
#include <benchmark/benchmark.h>

#include <string>

#include "exescan/exe_scanner.h"
#include "fake_system.h"

namespace rs {
namespace {

struct CountingLines final : EventList {
    void Add(const std::string&) override { ++count; }
    long count = 0;
};

test::FakeSystem& BigFolder() {
    static test::FakeSystem* system = [] {
        auto* s = new test::FakeSystem;
        s->AddDrive('e', kDriveFixed);
        s->AddFolder("e:\\big");
        for (int i = 0; i < 40000; ++i) s->AddFolder("e:\\big\\folder" + std::to_string(i));
        for (int i = 0; i < 59700; ++i) s->AddFile("e:\\big\\file" + std::to_string(i) + ".txt");
        for (int i = 0; i < 300; ++i) {
            s->AddFile("e:\\big\\folder" + std::to_string(i * 100) + ".exe", "MZ",
                       i % 3 == 0 ? kAttrHidden | kAttrSystem : kAttrArchive);
        }
        return s;
    }();
    return *system;
}

void PlainListing(benchmark::State& bench) {
    test::FakeSystem& system = BigFolder();
    for (auto _ : bench) {
        long entries = 0;
        system.ListDirectory("e:\\big\\*", [&entries](const DirEntry&) {
            ++entries;
            return true;
        });
        benchmark::DoNotOptimize(entries);
    }
}

void DisguisedScan(benchmark::State& bench) {
    test::FakeSystem& system = BigFolder();
    ProgramState state;
    CountingLines lines;
    for (auto _ : bench) {
        ScanDisguisedExecutables(system, state,
                                 {.onlySearch = true, .rootsOnly = false, .directory = "e:\\big"},
                                 &lines);
    }
    bench.counters["found"] = static_cast<double>(lines.count) / static_cast<double>(bench.iterations());
}

// Interleaved: the two run in turn, repetition after repetition.
BENCHMARK(PlainListing)->Unit(benchmark::kMillisecond)->Repetitions(5)->MeasureProcessCPUTime();
BENCHMARK(DisguisedScan)->Unit(benchmark::kMillisecond)->Repetitions(5)->MeasureProcessCPUTime();

} // namespace
} // namespace rs
