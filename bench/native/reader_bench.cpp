// The reader's budgets on the in-memory machine, in alternating pairs, CPU
// time of the process:
//   - the reader's work on 50 MB of each kind of worm padding: at most
//     31 ms, a quarter of what a 400 MB/s stick needs to deliver the bytes.
//     The reader's figure holds its own reads of the file, which stand for
//     the delivery; its work is that figure less a plain read of the same
//     file through System::ReadBytes, pair by pair;
//   - a UTF-16 file of 50 MB (of ASCII padding, and of padding mixing CJK
//     and ASCII letters) at most 2 times a plain read of its bytes;
//   - a typical Autorun.inf of under 4 KB at most 1.5 times one open, read
//     and close of it plus one existence test per key that names a program.
// "native_bench reader NAME" runs one only ("letters", "utf16-letters",
// "utf16-cjk-random-printable", "typical", ...).
#include <cstdint>
#include <ctime>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "autorun/reader.h"
#include "autorun_junk.h"
#include "bench/budget.h"
#include "bench/reader_files.h"
#include "fake_system.h"

namespace rs {
namespace {

using test::FakeSystem;

constexpr std::size_t kJunkBytes = 50u * 1000 * 1000;
constexpr int kPairs = 11;
const Path kAutorun = "e:\\Autorun.inf";

double CpuSeconds() { return static_cast<double>(std::clock()) / CLOCKS_PER_SEC; }

// The plain read of the file: ReadBytes in 64 KB reads into a buffer on a
// 64-byte boundary (the copy's speed depends on how source and target are
// aligned to each other; the figure is of the read alone).
struct PlainRead {
    explicit PlainRead(FakeSystem& system) : system(system), buffer(64 * 1024 + 64) {}
    double operator()() {
        char* const into = buffer.data() + (64 - reinterpret_cast<std::uintptr_t>(buffer.data()) % 64) % 64;
        const double start = CpuSeconds();
        const Handle handle = system.OpenForRead(kAutorun);
        for (std::int64_t n; (n = system.ReadBytes(handle, into, 64 * 1024)) > 0;)
            total += n + into[static_cast<std::size_t>(n) - 1];
        system.CloseFile(handle);
        return (CpuSeconds() - start) * 1e3;
    }
    FakeSystem& system;
    std::vector<char> buffer;
    std::int64_t total = 0;
};

// One budget on one 50 MB file: the plain read against the reader.
// Returns 1 when the reader missed a program the file names at its end.
int LargeFile(const std::string& name, const std::string& contents, bench::Limit kind, double limit,
              const std::string& what) {
    FakeSystem system;
    system.AddDrive('e', kDriveRemovable, std::int64_t{1} << 30);
    system.AddFile(kAutorun, contents);
    for (const char* program : test::kJunkPrograms) system.AddFile(Path("e:\\") + program, "MZ");
    PlainRead plain(system);
    std::size_t visits = 0;
    const auto reader = [&] {
        const double start = CpuSeconds();
        FindLinkedFiles(system, "e:\\", kAutorun, [&visits](const Path&) { ++visits; });
        return (CpuSeconds() - start) * 1e3;
    };
    const bench::PairFigures figures = bench::RunPairs(kPairs, std::ref(plain), reader);
    bench::PrintBudget({.name = name,
                        .baseline = "plain read",
                        .unit = "ms",
                        .figures = kind == bench::Limit::AtMost ? bench::BeyondBaseline(figures) : figures,
                        .kind = kind,
                        .limit = limit,
                        .how = "native_bench reader: FindLinkedFiles of " + what +
                               (kind == bench::Limit::AtMost ? " less" : " against") +
                               " ReadBytes in 64 KB reads on FakeSystem, " +
                               std::to_string(kPairs) + " alternating pairs, process CPU time (std::clock)"});
    // Every kind names each program at least once at its end.
    return visits < (kPairs + 1) * test::kJunkPrograms.size() ? 1 : 0;
}

// The typical file against its least calls, each side 2000 times a round.
int TypicalFile() {
    constexpr int kCalls = 2000;
    FakeSystem system;
    system.AddDrive('e', kDriveRemovable, std::int64_t{1} << 30);
    const std::string contents = bench::TypicalAutorun();
    system.AddFile(kAutorun, contents);
    const Path program = Path("e:\\") + bench::kTypicalProgram;
    system.AddFile(program, "MZ");
    std::vector<char> buffer(4096);
    std::int64_t sink = 0;
    const auto least = [&] {
        const double start = CpuSeconds();
        for (int call = 0; call < kCalls; ++call) {
            const Handle handle = system.OpenForRead(kAutorun);
            sink += system.ReadBytes(handle, buffer.data(), static_cast<std::int64_t>(buffer.size()));
            system.CloseFile(handle);
            for (int key = 0; key < bench::kTypicalKeys; ++key) sink += system.FileExists(program);
        }
        return (CpuSeconds() - start) / kCalls * 1e6;
    };
    std::size_t visits = 0;
    const auto reader = [&] {
        const double start = CpuSeconds();
        for (int call = 0; call < kCalls; ++call)
            FindLinkedFiles(system, "e:\\", kAutorun, [&visits](const Path&) { ++visits; });
        return (CpuSeconds() - start) / kCalls * 1e6;
    };
    const bench::PairFigures figures = bench::RunPairs(kPairs, least, reader);
    bench::PrintBudget(
        {.name = "reader, a typical Autorun.inf (" + std::to_string(contents.size()) + " bytes, " +
                 std::to_string(bench::kTypicalKeys) + " keys naming its program), native, in memory",
         .baseline = "one open, read and close and one existence test per key",
         .unit = "us",
         .figures = figures,
         .kind = bench::Limit::Ratio,
         .limit = 1.5,
         .how = "native_bench reader: FindLinkedFiles against OpenForRead, one ReadBytes, CloseFile and " +
                std::to_string(bench::kTypicalKeys) + " FileExists on FakeSystem, " +
                std::to_string(kCalls) + " calls a round, " + std::to_string(kPairs) +
                " alternating pairs, process CPU time (std::clock)"});
    return visits == static_cast<std::size_t>((kPairs + 1) * kCalls * bench::kTypicalKeys) && sink > 0 ? 0 : 1;
}

} // namespace

int RunReaderBudgets(const char* only) {
    const auto wanted = [only](const std::string& name) { return only == nullptr || name == only; };
    int failures = 0;
    for (const test::JunkKind kind : test::kJunkKinds) {
        const std::string kindName = test::JunkKindName(kind);
        if (!wanted(kindName)) continue;
        failures += LargeFile("reader's work beyond its reads, 50 MB of " + kindName + " padding, native, in memory",
                              test::MakeJunkAutorun(kind, kJunkBytes, 7), bench::Limit::AtMost, 31,
                              "50 MB of " + kindName + " padding");
    }
    // UTF-16 of 25 MB of text, 50 MB of bytes: each kind of ASCII padding,
    // and the comment kinds with letters beyond ASCII.
    for (const bool beyondAscii : {false, true}) {
        for (const test::JunkKind kind : test::kJunkKinds) {
            if (beyondAscii && kind != test::JunkKind::LetterComments && kind != test::JunkKind::RandomPrintable)
                continue;
            const std::string kindName = test::JunkKindName(kind);
            const std::string label = std::string(beyondAscii ? "utf16-cjk-" : "utf16-") + kindName;
            if (!wanted(label)) continue;
            const std::string text = test::MakeJunkAutorun(kind, kJunkBytes / 2, 7);
            const std::string file =
                bench::Utf16Bytes(beyondAscii ? bench::WithLettersBeyondAscii(text, 9) : text, false);
            const std::string what = std::string("UTF-16 of ") + kindName + " padding" +
                                     (beyondAscii ? " with half its letters CJK" : "");
            failures += LargeFile("reader, " + std::to_string(file.size() / 1000000) + " MB " + what +
                                      ", native, in memory",
                                  file, bench::Limit::Ratio, 2, what);
        }
    }
    if (wanted("typical")) failures += TypicalFile();
    return failures;
}

} // namespace rs
