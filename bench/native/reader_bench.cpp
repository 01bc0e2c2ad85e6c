// FindLinkedFiles on 50 MB of each kind of worm padding against a plain read
// of the same file through System::ReadBytes, both on the in-memory machine,
// in alternating pairs, CPU time of the process. "native_bench reader KIND"
// runs one kind only ("letters", "random-printable", ...).
#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>
#include <vector>

#include "autorun/reader.h"
#include "autorun_junk.h"
#include "bench/budget.h"
#include "fake_system.h"

namespace rs {
namespace {

using test::FakeSystem;

constexpr std::size_t kJunkBytes = 50u * 1000 * 1000;
constexpr int kPairs = 11;
const Path kAutorun = "e:\\Autorun.inf";

double CpuSeconds() { return static_cast<double>(std::clock()) / CLOCKS_PER_SEC; }

} // namespace

int RunReaderBudgets(const char* only) {
    int failures = 0;
    for (const test::JunkKind kind : test::kJunkKinds) {
        if (only && std::string_view(only) != test::JunkKindName(kind)) continue;
        FakeSystem system;
        system.AddDrive('e', kDriveRemovable, std::int64_t{1} << 30);
        system.AddFile(kAutorun, test::MakeJunkAutorun(kind, kJunkBytes, 7));
        for (const char* program : test::kJunkPrograms) system.AddFile(Path("e:\\") + program, "MZ");

        // The plain read reads into a buffer on a 64-byte boundary, as the
        // reader's chunk is: the copy from the file's bytes runs at a speed
        // that depends on how the two are aligned to each other (up to half
        // again on this machine), and the budget is for what the reader adds
        // to the same read.
        std::vector<char> buffer(64 * 1024 + 64);
        char* const into = buffer.data() + (64 - reinterpret_cast<std::uintptr_t>(buffer.data()) % 64) % 64;
        std::int64_t total = 0;
        const auto plain = [&] {
            const double start = CpuSeconds();
            const Handle handle = system.OpenForRead(kAutorun);
            for (std::int64_t n; (n = system.ReadBytes(handle, into, 64 * 1024)) > 0;)
                total += n + into[static_cast<std::size_t>(n) - 1];
            system.CloseFile(handle);
            return (CpuSeconds() - start) * 1e3;
        };
        std::size_t visits = 0;
        const auto reader = [&] {
            const double start = CpuSeconds();
            FindLinkedFiles(system, "e:\\", kAutorun, [&visits](const Path&) { ++visits; });
            return (CpuSeconds() - start) * 1e3;
        };
        const bench::PairFigures figures = bench::RunPairs(kPairs, plain, reader);
        // Every kind names each program at least once at its end.
        if (visits < (kPairs + 1) * test::kJunkPrograms.size()) ++failures;
        const bool random = kind == test::JunkKind::RandomPrintable;
        bench::PrintBudget(
            {.name = std::string("reader, 50 MB of ") + test::JunkKindName(kind) +
                     " padding, native, in memory",
             .baseline = "plain read",
             .unit = "ms",
             .figures = figures,
             .kind = bench::Limit::Ratio,
             .limit = random ? 3.0 : 2.0,
             .how = "native_bench reader: FindLinkedFiles against ReadBytes in 64 KB reads on "
                    "FakeSystem, " + std::to_string(kPairs) +
                    " alternating pairs, process CPU time (std::clock)"});
    }
    return failures;
}

} // namespace rs
