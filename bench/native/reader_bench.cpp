// FindLinkedFiles on a large junk-padded Autorun.inf against a plain read of
// the same file through System::ReadBytes, both on the in-memory machine.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "autorun/reader.h"
#include "fake_system.h"

namespace rs {
namespace {

using test::FakeSystem;

constexpr std::size_t kJunkBytes = 8 * 1024 * 1024;
const Path kAutorun = "e:\\Autorun.inf";

enum Junk : int { kCommentJunk, kRandomJunk };

// 8 MB of junk lines, then the real line. Comment junk has no "=";
// random junk is printable bytes with "=", dots and extensions scattered.
std::string MakeAutorun(Junk junk) {
    std::mt19937 random(7);
    std::string text = "[autorun]\r\n";
    text.reserve(kJunkBytes + 64);
    while (text.size() < kJunkBytes) {
        if (junk == kCommentJunk) {
            text += "; " + std::string(120, 'q') + " padding padding padding\r\n";
            continue;
        }
        std::string line(200, ' ');
        for (char& c : line) c = static_cast<char>(32 + random() % 95);
        text += line + "\r\n";
    }
    return text + "open=Virus.exe\r\n";
}

void SetUp(FakeSystem& system, Junk junk) {
    system.AddDrive('e', kDriveRemovable, std::int64_t{1} << 30);
    system.AddFile(kAutorun, MakeAutorun(junk));
    system.AddFile("e:\\virus.exe", "payload");
}

void PlainRead(benchmark::State& state) {
    FakeSystem system;
    SetUp(system, static_cast<Junk>(state.range(0)));
    std::vector<char> buffer(64 * 1024);
    std::int64_t total = 0;
    for (auto _ : state) {
        const Handle handle = system.OpenForRead(kAutorun);
        for (std::int64_t n; (n = system.ReadBytes(handle, buffer.data(), 64 * 1024)) > 0;) {
            total += n;
            benchmark::DoNotOptimize(buffer.data());
        }
        system.CloseFile(handle);
    }
    state.SetBytesProcessed(total);
}

void FindLinked(benchmark::State& state) {
    FakeSystem system;
    SetUp(system, static_cast<Junk>(state.range(0)));
    const auto bytes = static_cast<std::int64_t>(system.Contents(kAutorun).size());
    int visits = 0;
    for (auto _ : state) {
        FindLinkedFiles(system, "e:\\", kAutorun, [&visits](const Path&) { ++visits; });
    }
    benchmark::DoNotOptimize(visits);
    state.SetBytesProcessed(bytes * static_cast<std::int64_t>(state.iterations()));
}

BENCHMARK(PlainRead)->Arg(kCommentJunk)->Arg(kRandomJunk)->Unit(benchmark::kMillisecond);
BENCHMARK(FindLinked)->Arg(kCommentJunk)->Arg(kRandomJunk)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace rs

BENCHMARK_MAIN();
