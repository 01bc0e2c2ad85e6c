// Loading the restore page's rows from a journal of 100 000 lines on the
// in-memory machine: ReadJournal, ParseJournal and RestorableCopies in one
// go, and each step alone to show where the time goes.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "store/backup.h"
#include "store/journal.h"
#include "fake_system.h"

namespace rs {
namespace {

using test::FakeSystem;

// The line count of the journal, also used by Figures as the items each iteration processes, so
// the report gives a rate per journal line.
constexpr int kLines = 100000;
constexpr int kRepetitions = 5;

// A journal as months of use leave it: mostly the scanner's copies of
// linked files and Autorun.inf files, some from the monitor and the start-up
// cleanup, now and then a failed copy (no copy, no size) and a restore.
std::string MakeJournal() {
    const Path store = "c:\\tools\\BackUP\\";
    std::string text = std::string(kJournalHeader) + "\r\n";
    // About 140 bytes a line, some 14 MB for the 100 000 lines, reserved up front so that
    // appending the lines does not keep reallocating the text.
    text.reserve(static_cast<std::size_t>(kLines) * 140);
    LocalTime time{2026, 1, 1, 0, 0, 0};
    // Each line advances this counter by 37 seconds, and the time's fields are derived from it.
    // Days run 1 to 28 and months 1 to 12, so every date is valid; the year never changes.
    std::int64_t stamp = 1767225600;
    for (int i = 0; i < kLines; ++i) {
        stamp += 37;
        // For the first line the counter has grown by 37, giving second 37, minute 0, hour 0, day
        // 15 and month 11.
        time.second = static_cast<int>(stamp % 60);
        time.minute = static_cast<int>(stamp / 60 % 60);
        time.hour = static_cast<int>(stamp / 3600 % 24);
        time.day = 1 + static_cast<int>(stamp / 86400 % 28);
        time.month = 1 + static_cast<int>(stamp / (86400 * 28) % 12);
        // The 1-based line number is appended to copy names, so two lines with the same program
        // and second still name different copies.
        const std::string number = std::to_string(i + 1);
        const std::string name = "program" + std::to_string(i % 97) + ".exe";
        const char drive = static_cast<char>('e' + i % 4);
        JournalEntry entry;
        entry.time = FormatLocalTime(time);
        // A spread of sizes, never above 901 000. For i = 1 it is 1000 + 7919 = 8919. The largest
        // product, 99 999 × 7919, still fits in an int.
        entry.size = std::to_string(1000 + (i * 7919) % 900000);
        entry.fate = "deleted";
        // This test comes first, so a line matching both it and the restore test becomes a failed
        // copy. For example, i = 199 gives 199 % 40 = 39 and 199 % 25 = 24. The monitor and
        // start-up cases (i % 10 of 3 or 7) never overlap the first two.
        if (i % 40 == 39) {
            entry.operation = "scanner";
            entry.original = std::string(1, drive) + ":\\" + name;
            // A failed copy: no copy path, no size, and the file kept.
            entry.size.clear();
            entry.fate = "kept";
        } else if (i % 25 == 24) {
            entry.operation = "restore";
            // A restore runs the other way: the original is the stored copy and the copy is the
            // file back on the drive.
            entry.original = store + "LinkedFile\\" + name + "-" + std::to_string(stamp) + "-" + number;
            entry.copy = std::string(1, drive) + ":\\" + name;
            entry.fate = "restored";
        } else if (i % 10 == 3) {
            entry.operation = "monitor";
            entry.original = std::string(1, drive) + ":\\Autorun.inf";
            entry.copy = store + "Autorun.inf\\" + std::to_string(stamp) + "-" + number;
        } else if (i % 10 == 7) {
            entry.operation = "startup";
            entry.original = "c:\\Users\\someone\\AppData\\Roaming\\Microsoft\\Windows\\Start "
                             "Menu\\Programs\\Startup\\" + name;
            entry.copy = store + "Startup\\" + std::to_string(stamp) + "-" + name + "1";
        } else {
            entry.operation = "scanner";
            entry.original = std::string(1, drive) + ":\\sys\\" + name;
            entry.copy = store + "LinkedFile\\" + name + "-" + std::to_string(stamp) + "-" + number;
        }
        text += FormatJournalLine(entry);
    }
    return text;
}

// Built on first use and shared by every benchmark, so generating it is not timed.
const std::string& Journal() {
    static const std::string text = MakeJournal();
    return text;
}

// Stores the journal in the fake machine at the journal path under the backup root for the
// program's path, and returns that path for ReadJournal.
Path SetUp(FakeSystem& system) {
    const Path path = JournalPath(BackupRootFor(system.programPath));
    system.AddFile(path, Journal());
    return path;
}

// A custom statistic reporting the fastest repetition beside the library's own mean and median.
double Min(const std::vector<double>& values) {
    return *std::min_element(values.begin(), values.end());
}

// Every benchmark reports the same bytes and lines per iteration, so the whole load and each step
// alone can be compared as throughput.
void Figures(benchmark::State& state) {
    state.SetBytesProcessed(static_cast<std::int64_t>(Journal().size()) *
                            static_cast<std::int64_t>(state.iterations()));
    state.SetItemsProcessed(std::int64_t{kLines} * static_cast<std::int64_t>(state.iterations()));
}

// The full load of the restore page. Only the row count of the last iteration is kept, as a
// counter; main turns this benchmark's CPU times into a budget.
void JournalRestoreRows(benchmark::State& state) {
    FakeSystem system;
    const Path path = SetUp(system);
    std::size_t rows = 0;
    for (auto _ : state) {
        std::string text;
        if (!ReadJournal(system, path, text)) state.SkipWithError("the journal cannot be read");
        const std::vector<JournalEntry> copies = RestorableCopies(ParseJournal(text));
        rows = copies.size();
        benchmark::DoNotOptimize(copies.data());
    }
    state.counters["rows"] = static_cast<double>(rows);
    Figures(state);
}

void JournalRead(benchmark::State& state) {
    FakeSystem system;
    const Path path = SetUp(system);
    for (auto _ : state) {
        std::string text;
        ReadJournal(system, path, text);
        benchmark::DoNotOptimize(text.data());
    }
    Figures(state);
}

// Parses the shared string directly, with no reading through the system layer.
void JournalParse(benchmark::State& state) {
    for (auto _ : state) {
        const std::vector<JournalEntry> entries = ParseJournal(Journal());
        benchmark::DoNotOptimize(entries.data());
    }
    Figures(state);
}

void JournalRestorable(benchmark::State& state) {
    // Parsed once outside the timed loop, so only RestorableCopies is measured.
    const std::vector<JournalEntry> entries = ParseJournal(Journal());
    for (auto _ : state) {
        const std::vector<JournalEntry> copies = RestorableCopies(entries);
        benchmark::DoNotOptimize(copies.data());
    }
    Figures(state);
}

// Five repetitions each, with the fastest one added to the statistics.
BENCHMARK(JournalRestoreRows)->Unit(benchmark::kMillisecond)->Repetitions(kRepetitions)
    ->ComputeStatistics("min", Min);
BENCHMARK(JournalRead)->Unit(benchmark::kMillisecond)->Repetitions(kRepetitions)
    ->ComputeStatistics("min", Min);
BENCHMARK(JournalParse)->Unit(benchmark::kMillisecond)->Repetitions(kRepetitions)
    ->ComputeStatistics("min", Min);
BENCHMARK(JournalRestorable)->Unit(benchmark::kMillisecond)->Repetitions(kRepetitions)
    ->ComputeStatistics("min", Min);

} // namespace
} // namespace rs
