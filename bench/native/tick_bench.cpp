// One quiet monitor tick on a machine that answers from fixed tables, so
// that what is measured, and every heap allocation counted, is the tick's
// own. The budget: no allocation per tick once warm.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "monitor/monitor.h"

namespace {

// Relaxed increments are enough here: only the total is read, as a difference of two loads taken
// around the timed loop.
std::atomic<long> allocations{0};

} // namespace

// Counts every allocation of the process; the tick's are read as the
// difference around it. Kept out of line, so that no caller sees malloc's
// block handed to the replaced delete as a mismatched pair.
[[gnu::noinline]] void* operator new(std::size_t size) {
    allocations.fetch_add(1, std::memory_order_relaxed);
    // A request for zero bytes asks malloc for one, so every new returns a usable non-null block
    // and only a real exhaustion reaches the throw below.
    if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
    throw std::bad_alloc();
}
// Both deletes hand the block back to free, pairing with the malloc in the replaced new above.
[[gnu::noinline]] void operator delete(void* p) noexcept { std::free(p); }
[[gnu::noinline]] void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace rs {
namespace {

// c: and e: to h: present (f: a CD-ROM), nothing on them: what a quiet
// machine answers, without allocating.
class QuietMachine final : public System {
public:
    int DriveType(const Path& root) override {
        // The root's first character, lowercase as the tick builds it, picks the answer: "c:\" is
        // fixed, "f:\" a CD-ROM, and any unlisted letter has no root directory.
        switch (root[0]) {
        case 'c': case 'g': return kDriveFixed;
        case 'e': case 'h': return kDriveRemovable;
        case 'f': return kDriveCdRom;
        default: return kDriveNoRootDir;
        }
    }
    // Bit n stands for letter 'a'+n: bits 2, 4, 5, 6 and 7 are set, so c, e, f, g and h are listed
    // and d is not.
    std::uint32_t LogicalDrives() override { return 0b11110100; }
    // Only a three-character path such as "g:\" counts as an existing folder, so every listed root
    // is present and every longer path is missing.
    bool DirectoryExists(const Path& path) override { return path.size() == 3; }
    // No file exists anywhere, so no drive holds a root Autorun.inf and the tick has nothing to
    // act on.
    bool FileExists(const Path&) override { return false; }
    bool CreateDir(const Path&) override { return false; }
    bool RemoveFile(const Path&) override { return false; }
    bool CopyFileTo(const Path&, const Path&) override { return false; }
    bool CopyFileNew(const Path&, const Path&) override { return false; }
    bool RemoveDir(const Path&) override { return false; }
    bool AppendText(const Path&, const std::string&) override { return false; }
    bool WriteWholeFile(const Path&, const std::string&) override { return false; }
    std::uint32_t GetAttributes(const Path&) override { return kInvalidAttributes; }
    std::string FromAnsi(std::string_view bytes) override { return std::string(bytes); }
    Reach ItemOnDrive(const Path&, const Path&, const std::function<void()>&) override {
        return Reach::Unreachable;
    }
    bool SetAttributes(const Path&, std::uint32_t) override { return false; }
    Handle OpenExclusive(const Path&) override { return kNoHandle; }
    Handle OpenForRead(const Path&) override { return kNoHandle; }
    Handle CreateAndHold(const Path&) override { return kNoHandle; }
    std::int64_t FileLength(Handle) override { return -1; }
    std::int64_t ReadBytes(Handle, char*, std::int64_t) override { return -1; }
    void CloseFile(Handle) override {}
    bool ListDirectory(const Path&, const std::function<bool(const DirEntry&)>&) override {
        return false;
    }
    bool ListEverything(const Path&, const std::function<bool(const DirEntry&)>&) override {
        return false;
    }
    std::int64_t FreeBytes(const Path&) override { return -1; }
    // The key is set to kNoKey before the refusal, so the caller's out-parameter always holds a
    // defined value.
    long RegOpen(RegRoot, const std::string&, bool, RegKey& key) override {
        key = kNoKey;
        return kErrAccessDenied;
    }
    void RegClose(RegKey) override {}
    long RegQuery(RegKey, const std::string&, std::uint32_t&, std::string&) override {
        return kErrFileNotFound;
    }
    long RegSet(RegKey, const std::string&, std::uint32_t, const std::string&) override {
        return kErrAccessDenied;
    }
    long RegRemoveValue(RegKey, const std::string&) override { return kErrAccessDenied; }
    long RegRemoveTree(RegRoot, const std::string&) override { return kErrAccessDenied; }
    bool Launch(const std::string&, int) override { return false; }
    void ShellOpen(const std::string&, const std::string&) override {}
    bool AskOkCancel(const std::string&, const std::string&) override { return false; }
    void ShowMessage(const std::string&) override {}
    // A fixed clock, so every tick sees the same time as the one before.
    std::int64_t Now() override { return 1700000000; }
    LocalTime LocalNow() override { return {}; }
    Path ProgramPath() override { return {}; }
    Path WindowsFolder() override { return {}; }
    Path FullPathOf(const Path&) override { return {}; }
    AntivirusResult ScanWithAntivirus(std::string_view, const std::string&, int) override {
        return AntivirusResult::Absent;
    }
    std::string EnvironmentValue(const std::string&) override { return {}; }
    long RegValueNames(RegKey, std::vector<std::string>&) override { return kErrFileNotFound; }
};

// The view's calls do nothing, so the time and allocations measured are the tick's own.
struct NoWindows final : MonitorView {
    void ShowCounts() override {}
    void ShowAlertModal(const Path&) override {}
    void TrayChanged() override {}
};

void QuietTick(benchmark::State& bench) {
    QuietMachine machine;
    ProgramState state;
    NoWindows windows;
    // One untimed tick first, so that allocations made only on first use fall outside the count.
    TickTimeTimer(machine, state, windows); // warm
    // Taken after the warm tick, so the difference below covers only the timed ticks.
    const long before = allocations.load();
    long ticks = 0;
    for (auto _ : bench) {
        TickTimeTimer(machine, state, windows);
        ++ticks;
    }
    const long allocated = allocations.load() - before;
    // The guard keeps the division defined if the framework runs no iterations; otherwise, 3
    // allocations over 1000 ticks reports 0.003.
    bench.counters["allocations_per_tick"] =
        static_cast<double>(allocated) / static_cast<double>(ticks > 0 ? ticks : 1);
    // Any heap allocation at all fails the run instead of only reporting the counter.
    if (allocated != 0) bench.SkipWithError("the quiet tick allocated from the heap");
}
// Times are reported in microseconds.
BENCHMARK(QuietTick)->Unit(benchmark::kMicrosecond);

} // namespace
} // namespace rs
