// Benchmarks of the budgets that need the real system (run under Wine by
// scripts/bench). Each prints its figure with its baseline, measured in the
// same run, and the ratio.
//   rsbench reader     FindLinkedFiles on an 8 MB junk-padded Autorun.inf
//                      against a plain read of the same file
//   rsbench startup    Rootsentry's start to its tray icon against an empty
//                      program's start to its first window
//   rsbench tick       one quiet monitor tick against the least set of calls
//                      that gives the same answer, in alternating pairs
//   rsbench exescan    the disguised-executable scan of a folder of 100 000
//                      entries against one plain listing of it
//   rsbench shortcut   the shortcut-worm scan of g:\ (10 000 entries, 2 000
//                      shortcuts, made by scripts/bench) against one listing
//                      of it and one read of each shortcut
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "app/ui/main_ids.h"
#include "autorun/reader.h"
#include "exescan/exe_scanner.h"
#include "shortcut/shortcut_scanner.h"
#include "monitor/monitor.h"
#include "platform/win32/win32_system.h"

namespace {

double Seconds() {
    LARGE_INTEGER now, frequency;
    ::QueryPerformanceCounter(&now);
    ::QueryPerformanceFrequency(&frequency);
    return static_cast<double>(now.QuadPart) / static_cast<double>(frequency.QuadPart);
}

// The median of `runs` measurements, each in seconds.
double Median(int runs, const std::function<double()>& measure) {
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        times.push_back(measure());
        if (std::getenv("RSBENCH_VERBOSE")) std::printf("  run %d: %.1f ms\n", i, times.back() * 1e3);
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

void WriteJunkAutorun(const char* path, bool random) {
    std::mt19937 generator(7);
    std::string text = "[autorun]\r\n";
    while (text.size() < 8u * 1024 * 1024) {
        if (!random) {
            text += "; " + std::string(120, 'q') + " padding padding padding\r\n";
            continue;
        }
        std::string line(200, ' ');
        for (char& c : line) c = static_cast<char>(32 + generator() % 95);
        text += line + "\r\n";
    }
    text += "open=Virus.exe\r\n";
    const HANDLE file = ::CreateFileA(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
    DWORD written = 0;
    ::WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
    ::CloseHandle(file);
}

int Reader() {
    rs::win32::Win32System system("rsbench");
    ::CreateDirectoryA("c:\\bench", nullptr);
    const char* path = "c:\\bench\\Autorun.inf";
    for (const bool random : {false, true}) {
        WriteJunkAutorun(path, random);
        std::vector<char> buffer(64 * 1024);
        const auto plain = [&] {
            const double start = Seconds();
            const rs::Handle handle = system.OpenForRead(path);
            while (system.ReadBytes(handle, buffer.data(), 64 * 1024) > 0) {
            }
            system.CloseFile(handle);
            return Seconds() - start;
        };
        int visits = 0;
        const auto reader = [&] {
            const double start = Seconds();
            rs::FindLinkedFiles(system, "c:\\bench\\", path, [&](const rs::Path&) { ++visits; });
            return Seconds() - start;
        };
        plain(); // warm the cache
        const double base = Median(9, plain);
        const double cost = Median(9, reader);
        std::printf("reader, %s junk: plain read %.2f ms, FindLinkedFiles %.2f ms, ratio %.2f\n",
                    random ? "random printable" : "comment", base * 1e3, cost * 1e3, cost / base);
    }
    ::DeleteFileA(path);
    ::RemoveDirectoryA("c:\\bench");
    return 0;
}

struct Found {
    DWORD pid;
    const char* className;
    bool found;
    HWND window;
};

BOOL CALLBACK FindClassOfProcess(HWND hwnd, LPARAM data) {
    auto* found = reinterpret_cast<Found*>(data);
    DWORD pid = 0;
    ::GetWindowThreadProcessId(hwnd, &pid);
    char name[64] = {};
    ::GetClassNameA(hwnd, name, sizeof(name));
    if (pid == found->pid && std::strcmp(name, found->className) == 0) {
        found->found = true;
        found->window = hwnd;
        return FALSE;
    }
    return TRUE;
}

// Starts `exe` and times until a window of `className` exists, then asks
// the window of `stopClass` with `stop` to end the program, the way a
// person would, and waits 3 s: under Wine, a program started within about
// two seconds of the end of one that had a tray icon stalls for two seconds
// while it connects to the display (see docs/wine.md).
double TimeToWindow(const char* exe, const char* className, const char* stopClass, UINT stop,
                    WPARAM stopParameter) {
    STARTUPINFOA startup{};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION process{};
    std::string line = exe;
    const double start = Seconds();
    if (!::CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                          &startup, &process))
        return -1;
    Found found{process.dwProcessId, className, false, nullptr};
    while (!found.found && Seconds() - start < 30) {
        ::EnumWindows(&FindClassOfProcess, reinterpret_cast<LPARAM>(&found));
        if (!found.found) ::Sleep(1);
    }
    const double elapsed = Seconds() - start;
    Found target{process.dwProcessId, stopClass, false, nullptr};
    ::EnumWindows(&FindClassOfProcess, reinterpret_cast<LPARAM>(&target));
    if (target.window) ::PostMessageA(target.window, stop, stopParameter, 0);
    if (::WaitForSingleObject(process.hProcess, 10000) != WAIT_OBJECT_0)
        ::TerminateProcess(process.hProcess, 0);
    ::Sleep(3000);
    ::CloseHandle(process.hProcess);
    ::CloseHandle(process.hThread);
    return elapsed;
}

int Startup() {
    // The tray icon is added while the main window is made; the picker is
    // the last window made before the message loop runs.
    const auto empty = [] {
        return TimeToWindow("empty_window.exe", "RsEmptyWindow", "RsEmptyWindow", WM_CLOSE, 0);
    };
    const auto program = [] {
        return TimeToWindow("Rootsentry.exe", "TForm3", rs::ids::kMainClass, WM_COMMAND,
                     rs::ids::kExit1);
    };
    empty();
    const double base = Median(7, empty);
    const double cost = Median(7, program);
    std::printf("start-up: empty window %.0f ms, Rootsentry to its tray icon %.0f ms, ratio %.2f\n",
                base * 1e3, cost * 1e3, cost / base);
    return 0;
}

// The windows of a tick nobody looks at.
struct NoWindows final : rs::MonitorView {
    void ShowCounts() override {}
    void ShowAlertModal(const rs::Path&) override {}
    void TrayChanged() override {}
};

// The least set of calls that tells whether any drive holds a root
// Autorun.inf; returns the count so that nothing is optimised away.
int QuietTickBaseline() {
    const DWORD listed = ::GetLogicalDrives();
    char root[] = "c:\\";
    char autorun[] = "c:\\Autorun.inf";
    int found = 0;
    for (char letter = 'c'; letter <= 'z'; ++letter) {
        if (!(listed & (1u << (letter - 'a')))) continue;
        root[0] = autorun[0] = letter;
        if (::GetDriveTypeA(root) == DRIVE_CDROM) continue;
        if (::GetFileAttributesA(root) == INVALID_FILE_ATTRIBUTES) continue;
        found += ::GetFileAttributesA(autorun) != INVALID_FILE_ATTRIBUTES;
    }
    return found;
}

int Tick() {
    rs::win32::Win32System system("rsbench");
    rs::ProgramState state;
    NoWindows windows;
    constexpr int kTicks = 20;
    constexpr int kPairs = 15;
    int sink = 0;
    const auto baseline = [&] {
        const double start = Seconds();
        for (int i = 0; i < kTicks; ++i) sink += QuietTickBaseline();
        return (Seconds() - start) / kTicks;
    };
    const auto tick = [&] {
        const double start = Seconds();
        for (int i = 0; i < kTicks; ++i) rs::TickTimeTimer(system, state, windows);
        return (Seconds() - start) / kTicks;
    };
    baseline();
    tick();
    // Alternating pairs, so that a change of load hits both alike.
    std::vector<double> base, cost;
    for (int i = 0; i < kPairs; ++i) {
        base.push_back(baseline());
        cost.push_back(tick());
    }
    std::sort(base.begin(), base.end());
    std::sort(cost.begin(), cost.end());
    std::printf("tick (%d drives listed): least calls median %.3f ms (min %.3f), "
                "TickTimeTimer median %.3f ms (min %.3f), ratio %.2f (of minima %.2f)\n",
                __builtin_popcount(::GetLogicalDrives() & ~3u), base[kPairs / 2] * 1e3,
                base[0] * 1e3, cost[kPairs / 2] * 1e3, cost[0] * 1e3,
                cost[kPairs / 2] / base[kPairs / 2], cost[0] / base[0]);
    return sink < 0;
}

struct CountingLines final : rs::EventList {
    void Add(const std::string&) override { ++count; }
    long count = 0;
};

// c:\bench\big: 40 000 folders, 59 700 files, 300 disguised pairs (a third
// of the executables hidden and system). scripts/bench makes the entries
// from the Linux side, since Wine makes each new name in a large folder
// only after a search of the whole folder; here the attributes are set and
// the folder marked ready. Without the script's entries they are made here.
void MakeBigFolder() {
    if (::GetFileAttributesA("c:\\bench\\big\\ready") != INVALID_FILE_ATTRIBUTES) return;
    ::CreateDirectoryA("c:\\bench", nullptr);
    ::CreateDirectoryA("c:\\bench\\big", nullptr);
    const auto touch = [](const std::string& path, DWORD attributes) {
        const HANDLE file = ::CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS,
                                          attributes, nullptr);
        if (file != INVALID_HANDLE_VALUE) ::CloseHandle(file);
        ::SetFileAttributesA(path.c_str(), attributes);
    };
    if (::GetFileAttributesA("c:\\bench\\big\\folder0") == INVALID_FILE_ATTRIBUTES) {
        for (int i = 0; i < 40000; ++i)
            ::CreateDirectoryA(("c:\\bench\\big\\folder" + std::to_string(i)).c_str(), nullptr);
        for (int i = 0; i < 59700; ++i)
            touch("c:\\bench\\big\\file" + std::to_string(i) + ".txt", FILE_ATTRIBUTE_NORMAL);
    }
    for (int i = 0; i < 300; ++i)
        touch("c:\\bench\\big\\folder" + std::to_string(i * 100) + ".exe",
              i % 3 == 0 ? FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM : FILE_ATTRIBUTE_NORMAL);
    touch("c:\\bench\\big\\ready", FILE_ATTRIBUTE_NORMAL);
}

int ExeScan() {
    MakeBigFolder();
    rs::win32::Win32System system("rsbench");
    rs::ProgramState state;
    CountingLines lines;
    long entries = 0;
    const auto listing = [&] {
        const double start = Seconds();
        system.ListDirectory("c:\\bench\\big\\*", [&entries](const rs::DirEntry&) {
            ++entries;
            return true;
        });
        return Seconds() - start;
    };
    const auto scan = [&] {
        const double start = Seconds();
        rs::ScanDisguisedExecutables(
            system, state, {.onlySearch = true, .rootsOnly = false, .directory = "c:\\bench\\big"},
            &lines);
        return Seconds() - start;
    };
    listing();
    scan();
    std::vector<double> base, cost;
    for (int i = 0; i < 7; ++i) {
        base.push_back(listing());
        cost.push_back(scan());
    }
    std::sort(base.begin(), base.end());
    std::sort(cost.begin(), cost.end());
    std::printf("executable scan of 100 000 entries (%ld found a scan): plain listing median "
                "%.1f ms (min %.1f), scan median %.1f ms (min %.1f), ratio %.2f (of minima %.2f)\n",
                lines.count / 8, base[3] * 1e3, base[0] * 1e3, cost[3] * 1e3, cost[0] * 1e3,
                cost[3] / base[3], cost[0] / base[0]);
    return entries > 0 ? 0 : 1;
}

// The shortcut-worm scan of the root of g:, which scripts/bench fills from
// the Linux side, against its baseline through the same layer: one listing
// of the root (hidden files too) and one whole read of each shortcut.
int ShortcutScan() {
    rs::win32::Win32System system("rsbench");
    rs::ProgramState state;
    CountingLines lines;
    long shortcuts = 0;
    const auto baseline = [&] {
        const double start = Seconds();
        std::vector<std::string> names;
        system.ListEverything("g:\\*", [&names](const rs::DirEntry& entry) {
            if (entry.name.size() > 4 && entry.name.compare(entry.name.size() - 4, 4, ".lnk") == 0)
                names.push_back(entry.name);
            return true;
        });
        std::vector<char> buffer(4096);
        for (const std::string& name : names) {
            const rs::Handle handle = system.OpenForRead("g:\\" + name);
            const std::int64_t length = system.FileLength(handle);
            system.ReadBytes(handle, buffer.data(), std::min<std::int64_t>(length, 4096));
            system.CloseFile(handle);
        }
        shortcuts = static_cast<long>(names.size());
        return Seconds() - start;
    };
    const auto scan = [&] {
        const double start = Seconds();
        rs::ScanShortcutWorms(system, state, {.onlySearch = true, .drive = 'g'}, &lines);
        return Seconds() - start;
    };
    baseline();
    scan();
    std::vector<double> base, cost;
    for (int i = 0; i < 7; ++i) {
        base.push_back(baseline());
        cost.push_back(scan());
    }
    std::sort(base.begin(), base.end());
    std::sort(cost.begin(), cost.end());
    std::printf("shortcut scan of g:\\ (%ld shortcuts, %ld lines a scan): listing and reads median "
                "%.1f ms (min %.1f), scan median %.1f ms (min %.1f), ratio %.2f (of minima %.2f)\n",
                shortcuts, lines.count / 8, base[3] * 1e3, base[0] * 1e3, cost[3] * 1e3, cost[0] * 1e3,
                cost[3] / base[3], cost[0] / base[0]);
    return shortcuts > 0 ? 0 : 1;
}

} // namespace

int main(int argc, char** argv) {
    if (argc > 1 && std::strcmp(argv[1], "exescan") == 0) return ExeScan();
    if (argc > 1 && std::strcmp(argv[1], "shortcut") == 0) return ShortcutScan();
    if (argc > 1 && std::strcmp(argv[1], "tick") == 0) return Tick();
    if (argc > 1 && std::strcmp(argv[1], "reader") == 0) return Reader();
    if (argc > 1 && std::strcmp(argv[1], "startup") == 0) return Startup();
    std::fprintf(stderr, "usage: rsbench reader|startup|tick|exescan|shortcut\n");
    return 2;
}
