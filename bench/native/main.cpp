// The native benchmarks: "native_bench reader" runs the reader's budgets in
// alternating pairs; anything else goes to Google Benchmark, whose runs of
// the budgeted benchmarks are turned into budget lines (bench/budget.h) at
// the end. Run with --benchmark_enable_random_interleaving=true, so that the
// repetitions of a baseline and its subject take turns.
#include <benchmark/benchmark.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "bench/budget.h"

namespace rs {
// Defined in reader_bench.cpp; its count of failures becomes the process exit status.
int RunReaderBudgets(const char* only);
}

namespace {

// The console's report, and per benchmark the CPU time of each repetition
// and its counters.
class CollectingReporter final : public benchmark::ConsoleReporter {
public:
    // Passes the runs to the console first, so the usual report is unchanged, then files each
    // repetition under its benchmark's function name.
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            // Skips the aggregate rows (mean, median, min and the like), so only individual
            // repetitions are collected.
            if (run.run_type != Run::RT_Iteration) continue;
            // The map's operator[] creates the entry on a benchmark's first repetition.
            Figures& figures = byName[run.run_name.function_name];
            // A run that failed its own check still reports its counters.
            if (!run.error_occurred) figures.cpu.push_back(run.GetAdjustedCPUTime());
            for (const auto& [name, counter] : run.counters)
                figures.counters[name].push_back(counter.value);
        }
    }

    // A benchmark's CPU time for each repetition, and the value of each named counter for each
    // repetition.
    struct Figures {
        std::vector<double> cpu;
        std::map<std::string, std::vector<double>> counters;
    };
    // Keyed by benchmark function name, which PrintNativeBudgets looks up by its literal names.
    std::map<std::string, Figures> byName;
};

// Prints a budget only when the benchmarks it needs were run, so a filtered run prints just the
// budgets it covers. Baseline and subject come from separate benchmarks, so their excess stays
// zero.
void PrintNativeBudgets(CollectingReporter& report) {
    using rs::bench::SpreadOf;
    const auto& runs = report.byName;
    if (runs.count("PlainListing") && runs.count("DisguisedScan")) {
        rs::bench::PrintBudget(
            {.name = "executable scan of a folder of 100 000 entries, only search, native",
             .baseline = "plain listing",
             .unit = "ms",
             .figures = {SpreadOf(runs.at("PlainListing").cpu), SpreadOf(runs.at("DisguisedScan").cpu)},
             .kind = rs::bench::Limit::Ratio,
             .limit = 1.5,
             .how = "native_bench (bench/native/exe_scan_bench.cpp): ScanDisguisedExecutables "
                    "against ListDirectory on FakeSystem, 5 interleaved repetitions, process CPU"});
    }
    // With no baseline the base figures are zero, so PrintBudget writes only the RSBUDGET line and
    // no line for the person watching.
    if (runs.count("JournalRestoreRows")) {
        rs::bench::PrintBudget(
            {.name = "restore page rows from a 100 000-line journal (12 MiB), native",
             .baseline = "",
             .unit = "ms",
             .figures = {{}, SpreadOf(runs.at("JournalRestoreRows").cpu)},
             .kind = rs::bench::Limit::AtMost,
             .limit = 1000,
             .how = "native_bench (bench/native/journal_bench.cpp): ReadJournal, ParseJournal "
                    "and RestorableCopies on FakeSystem, 5 repetitions, CPU time"});
    }
    if (runs.count("TaskDefinitionsRead") && runs.count("TaskListing")) {
        rs::bench::PrintBudget(
            {.name = "start-up page listing of 500 task definitions, native",
             .baseline = "reading them",
             .unit = "ms",
             .figures = {SpreadOf(runs.at("TaskDefinitionsRead").cpu), SpreadOf(runs.at("TaskListing").cpu)},
             .kind = rs::bench::Limit::Ratio,
             .limit = 2,
             .how = "native_bench (bench/native/task_listing_bench.cpp): ListSuspiciousTasks "
                    "against listing the folder and reading each definition whole on FakeSystem, "
                    "7 interleaved repetitions, process CPU"});
    }
    // The subject here is a counter rather than time. The budget appears only if the run reported
    // allocations_per_tick, and its limit of 0 allows no allocation at all.
    const auto tick = runs.find("QuietTick");
    if (tick != runs.end() && tick->second.counters.count("allocations_per_tick")) {
        rs::bench::PrintBudget(
            {.name = "heap allocations of a quiet tick once warm, native",
             .baseline = "",
             .unit = "allocations",
             .figures = {{}, SpreadOf(tick->second.counters.at("allocations_per_tick"))},
             .kind = rs::bench::Limit::AtMost,
             .limit = 0,
             .how = "native_bench (bench/native/tick_bench.cpp): TickTimeTimer on a machine "
                    "answering from fixed tables, operator new counted"});
    }
}

} // namespace

// "reader" as the first argument bypasses Google Benchmark entirely; an optional second argument
// picks one of the reader's budgets by name.
int main(int argc, char** argv) {
    if (argc > 1 && std::strcmp(argv[1], "reader") == 0) return rs::RunReaderBudgets(argc > 2 ? argv[2] : nullptr);
    benchmark::Initialize(&argc, argv);
    // Any flag the library did not consume ends the run with status 1.
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    CollectingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    // Runs after all benchmarks are done, so the budget lines follow the console report.
    PrintNativeBudgets(reporter);
    return 0;
}
