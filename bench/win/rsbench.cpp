// Benchmarks of the budgets that need the real system (run under Wine by
// scripts/bench). Each measures its baseline and Rootsentry in alternating
// pairs with the performance counter and prints one budget line
// (bench/budget.h) per budget.
//   rsbench reader     FindLinkedFiles on 50 MB of each kind of worm padding
//                      and on UTF-16 files against a plain read of the same
//                      file, and on a typical file against its least calls
//   rsbench memory     committed private memory (VirtualQueryEx) of
//                      Rootsentry waiting in the tray against the tray
//                      baseline's, each after the same seconds
//   rsbench startup    Rootsentry's start to its tray icon against the tray
//                      baseline's start to its icon
//   rsbench tick       one quiet monitor tick against the least set of calls
//                      that gives the same answer
//   rsbench exescan    the disguised-executable scan of a folder of 100 000
//                      entries against one plain listing of it
//   rsbench shortcut   the shortcut-worm scan of g:\ (10 000 entries, 2 000
//                      shortcuts, made by scripts/bench) against one listing
//                      of it and one read of each shortcut; the arrival
//                      judgement of c:\bench\arrival (10 000 files) against
//                      one listing of it
//   rsbench tasks      the start-up page's listing of 500 task definitions
//                      (written below the task folder) against listing the
//                      folders and reading each definition whole
//   rsbench cli        Rootsentry.exe /scan e: of a clean e:, from its start to
//                      its exit code, against the same scan from the window:
//                      a normal start to the scan page's Only Search done
//   rsbench theme      the repaint after a change of the system's colours and
//                      after a high-contrast switch, from the system's
//                      messages to every window of the program painted,
//                      against the same messages' round trip with nothing to do
#include <windows.h>

#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "app/ui/main_ids.h"
#include "autorun/reader.h"
#include "autorun/ui/scan_page.h"
#include "autorun_junk.h"
#include "bench/budget.h"
#include "bench/reader_files.h"
#include "e2e/high_contrast.h"
#include "bench/task_definitions.h"
#include "exescan/exe_scanner.h"
#include "shortcut/shortcut_scanner.h"
#include "monitor/monitor.h"
#include "repair/scheduled_tasks.h"
#include "store/journal.h"
#include "platform/win32/win32_system.h"

namespace {

double Seconds() {
    LARGE_INTEGER now, frequency;
    ::QueryPerformanceCounter(&now);
    ::QueryPerformanceFrequency(&frequency);
    return static_cast<double>(now.QuadPart) / static_cast<double>(frequency.QuadPart);
}

bool WriteFileWhole(const char* path, const std::string& text) {
    const HANDLE file = ::CreateFileA(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    DWORD written = 0;
    const BOOL ok = ::WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
    ::CloseHandle(file);
    return ok && written == text.size();
}

// One file of the reader's budgets at c:\\bench\\Autorun.inf: the plain read
// against FindLinkedFiles. Returns 1 when the reader missed a program the
// file names at its end.
int ReaderOnFile(rs::win32::Win32System& system, const std::string& name, const std::string& contents,
                 rs::bench::Limit kind, double limit, const std::string& what) {
    const char* path = "c:\\bench\\Autorun.inf";
    constexpr int kPairs = 9;
    if (!WriteFileWhole(path, contents)) return 1;
    std::vector<char> buffer(64 * 1024);
    const auto plain = [&] {
        const double start = Seconds();
        const rs::Handle handle = system.OpenForRead(path);
        while (system.ReadBytes(handle, buffer.data(), 64 * 1024) > 0) {
        }
        system.CloseFile(handle);
        return (Seconds() - start) * 1e3;
    };
    std::size_t visits = 0;
    const auto reader = [&] {
        const double start = Seconds();
        rs::FindLinkedFiles(system, "c:\\bench\\", path, [&](const rs::Path&) { ++visits; });
        return (Seconds() - start) * 1e3;
    };
    const rs::bench::PairFigures figures = rs::bench::RunPairs(kPairs, plain, reader);
    rs::bench::PrintBudget(
        {.name = name,
         .baseline = "plain read",
         .unit = "ms",
         .figures = kind == rs::bench::Limit::AtMost ? rs::bench::BeyondBaseline(figures) : figures,
         .kind = kind,
         .limit = limit,
         .how = "rsbench reader: FindLinkedFiles of " + what +
                (kind == rs::bench::Limit::AtMost ? " less" : " against") + " ReadFile in 64 KB reads of "
                "c:\\bench\\Autorun.inf (in the page cache), " +
                std::to_string(kPairs) + " alternating pairs, performance counter"});
    ::DeleteFileA(path);
    return visits < (kPairs + 1) * rs::test::kJunkPrograms.size() ? 1 : 0;
}

// The typical file against its least calls through the same layer, each
// side 200 times a round.
int TypicalReader(rs::win32::Win32System& system) {
    constexpr int kCalls = 200;
    constexpr int kPairs = 9;
    ::CreateDirectoryA("c:\\bench\\typical", nullptr);
    const std::string contents = rs::bench::TypicalAutorun();
    const char* path = "c:\\bench\\typical\\Autorun.inf";
    const std::string program = std::string("c:\\bench\\typical\\") + rs::bench::kTypicalProgram;
    if (!WriteFileWhole(path, contents) || !WriteFileWhole(program.c_str(), "MZ")) return 1;
    std::vector<char> buffer(4096);
    std::int64_t sink = 0;
    const auto least = [&] {
        const double start = Seconds();
        for (int call = 0; call < kCalls; ++call) {
            const rs::Handle handle = system.OpenForRead(path);
            sink += system.ReadBytes(handle, buffer.data(), static_cast<std::int64_t>(buffer.size()));
            system.CloseFile(handle);
            for (int key = 0; key < rs::bench::kTypicalKeys; ++key) sink += system.FileExists(program);
        }
        return (Seconds() - start) / kCalls * 1e6;
    };
    std::size_t visits = 0;
    const auto reader = [&] {
        const double start = Seconds();
        for (int call = 0; call < kCalls; ++call)
            rs::FindLinkedFiles(system, "c:\\bench\\typical\\", path, [&](const rs::Path&) { ++visits; });
        return (Seconds() - start) / kCalls * 1e6;
    };
    const rs::bench::PairFigures figures = rs::bench::RunPairs(kPairs, least, reader);
    rs::bench::PrintBudget(
        {.name = "reader, a typical Autorun.inf (" + std::to_string(contents.size()) + " bytes, " +
                 std::to_string(rs::bench::kTypicalKeys) + " keys naming its program), under Wine, real file",
         .baseline = "one open, read and close and one existence test per key",
         .unit = "us",
         .figures = figures,
         .kind = rs::bench::Limit::Ratio,
         .limit = 1.5,
         .how = "rsbench reader: FindLinkedFiles against OpenForRead, one ReadBytes, CloseFile and " +
                std::to_string(rs::bench::kTypicalKeys) + " FileExists through Win32System, " +
                std::to_string(kCalls) + " calls a round, " + std::to_string(kPairs) +
                " alternating pairs, performance counter"});
    return visits == static_cast<std::size_t>((kPairs + 1) * kCalls * rs::bench::kTypicalKeys) && sink > 0 ? 0 : 1;
}

// The reader's budgets under Wine, as natively (bench/native/reader_bench.cpp):
// the reader's work (less its reads) on 50 MB of each padding kind at most
// 125 ms, the time a 400 MB/s stick needs to deliver the bytes; UTF-16 of 50 MB at most 2 times a plain read
// of its bytes; the typical file at most 1.5 times its least calls.
// "rsbench reader NAME" runs one only.
int Reader(const char* only) {
    rs::win32::Win32System system("rsbench");
    ::CreateDirectoryA("c:\\bench", nullptr);
    ::CreateDirectoryA("c:\\bench\\sys", nullptr);
    for (const char* program : rs::test::kJunkPrograms)
        WriteFileWhole((std::string("c:\\bench\\") + program).c_str(), "MZ");
    const auto wanted = [only](const std::string& name) { return only == nullptr || name == only; };
    constexpr std::size_t kJunkBytes = 50u * 1000 * 1000;
    int failures = 0;
    for (const rs::test::JunkKind kind : rs::test::kJunkKinds) {
        const std::string kindName = rs::test::JunkKindName(kind);
        if (!wanted(kindName)) continue;
        failures += ReaderOnFile(system, "reader's work beyond its reads, 50 MB of " + kindName + " padding, Windows build under Wine, real file",
                                 rs::test::MakeJunkAutorun(kind, kJunkBytes, 7), rs::bench::Limit::AtMost, 125,
                                 "50 MB of " + kindName + " padding");
    }
    for (const bool beyondAscii : {false, true}) {
        for (const rs::test::JunkKind kind : rs::test::kJunkKinds) {
            if (beyondAscii && kind != rs::test::JunkKind::LetterComments &&
                kind != rs::test::JunkKind::RandomPrintable)
                continue;
            const std::string kindName = rs::test::JunkKindName(kind);
            if (!wanted(std::string(beyondAscii ? "utf16-cjk-" : "utf16-") + kindName)) continue;
            const std::string text = rs::test::MakeJunkAutorun(kind, kJunkBytes / 2, 7);
            const std::string file =
                rs::bench::Utf16Bytes(beyondAscii ? rs::bench::WithLettersBeyondAscii(text, 9) : text, false);
            const std::string what = "UTF-16 of " + kindName + " padding" +
                                     (beyondAscii ? " with half its letters CJK" : "");
            failures += ReaderOnFile(system,
                                     "reader, " + std::to_string(file.size() / 1000000) + " MB " + what +
                                         ", Windows build under Wine, real file",
                                     file, rs::bench::Limit::Ratio, 2, what);
        }
    }
    if (wanted("typical")) failures += TypicalReader(system);
    return failures;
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

// Wine's own notification area: with no tray of a desktop environment to
// dock in, the X11 driver's stand-alone tray window of the desktop process,
// shown when the first icon is added and hidden when the last goes
// (Shell_TrayWnd, the taskbar, stays hidden without a virtual desktop).
bool TrayShown() {
    for (const char* tray : {"__winex11_standalone_tray", "Shell_TrayWnd"}) {
        const HWND window = ::FindWindowA(tray, nullptr);
        if (window && ::IsWindowVisible(window)) return true;
    }
    return false;
}

// Starts `exe` and times until Wine's tray window is visible, then asks the
// window of `stopClass` with `stop` to end the program, the way a person
// would, and waits 3 s: under Wine, a program started within about two
// seconds of the end of one that had a tray icon stalls for two seconds
// while it connects to the display (see docs/wine.md). Returns ms, or -1.
double TimeToTrayIcon(const char* exe, const char* stopClass, UINT stop, WPARAM stopParameter) {
    for (int i = 0; i < 50 && TrayShown(); ++i) ::Sleep(100); // the last run's icon going
    STARTUPINFOA startup{};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION process{};
    std::string line = exe;
    const double start = Seconds();
    if (!::CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                          &startup, &process))
        return -1;
    while (!TrayShown() && Seconds() - start < 30) ::Sleep(1);
    const double elapsed = Seconds() - start;
    // The program may still be making its windows; the one to ask exists
    // once its class is registered and its window made.
    Found target{process.dwProcessId, stopClass, false, nullptr};
    for (int i = 0; i < 5000 && !target.window; ++i) {
        ::EnumWindows(&FindClassOfProcess, reinterpret_cast<LPARAM>(&target));
        if (!target.window) ::Sleep(1);
    }
    if (target.window) ::PostMessageA(target.window, stop, stopParameter, 0);
    if (::WaitForSingleObject(process.hProcess, 10000) != WAIT_OBJECT_0)
        ::TerminateProcess(process.hProcess, 0);
    ::Sleep(3000);
    ::CloseHandle(process.hProcess);
    ::CloseHandle(process.hThread);
    return elapsed * 1e3;
}

int Startup() {
    const auto baseline = [] {
        return TimeToTrayIcon("tray_baseline.exe", "RsTrayBaseline", WM_CLOSE, 0);
    };
    const auto program = [] {
        return TimeToTrayIcon("Rootsentry.exe", rs::ids::kMainClass, WM_COMMAND, rs::ids::kExit1);
    };
    const rs::bench::PairFigures figures = rs::bench::RunPairs(7, baseline, program);
    rs::bench::PrintBudget(
        {.name = "start-up to the tray icon (Wine's tray window visible), window never opened",
         .baseline = "tray baseline",
         .unit = "ms",
         .figures = figures,
         .kind = rs::bench::Limit::Ratio,
         .limit = 1.1,
         .how = "rsbench startup: CreateProcess to the stand-alone tray window visible, 7 alternating pairs "
                "3 s apart, performance counter; the baseline (bench/win/tray_baseline.cpp) "
                "has the same manifest and icon and calls InitCommonControlsEx"});
    return figures.base.min < 0 || figures.cost.min < 0;
}

// The committed private memory of a process, as Windows counts it: the
// committed regions of type MEM_PRIVATE (image and mapped pages are not).
double CommittedPrivateKiB(HANDLE process) {
    MEMORY_BASIC_INFORMATION info{};
    double bytes = 0;
    for (const char* at = nullptr;
         ::VirtualQueryEx(process, at, &info, sizeof(info)) == sizeof(info);
         at = static_cast<const char*>(info.BaseAddress) + info.RegionSize) {
        if (info.State == MEM_COMMIT && info.Type == MEM_PRIVATE) bytes += static_cast<double>(info.RegionSize);
        if (info.RegionSize == 0) break;
    }
    return bytes / 1024;
}

// Starts `line`, waits until its tray icon is up and `seconds` more with its
// window never opened, reads its committed private memory, and ends it as
// TimeToTrayIcon does. KiB, or -1.
double PrivateInTray(const char* line, const char* stopClass, UINT stop, WPARAM stopParameter, int seconds) {
    for (int i = 0; i < 50 && TrayShown(); ++i) ::Sleep(100);
    STARTUPINFOA startup{};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION process{};
    std::string command = line;
    if (!::CreateProcessA(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                          &process))
        return -1;
    const double start = Seconds();
    while (!TrayShown() && Seconds() - start < 30) ::Sleep(10);
    ::Sleep(static_cast<DWORD>(seconds) * 1000);
    const double kib = CommittedPrivateKiB(process.hProcess);
    Found target{process.dwProcessId, stopClass, false, nullptr};
    ::EnumWindows(&FindClassOfProcess, reinterpret_cast<LPARAM>(&target));
    if (target.window) ::PostMessageA(target.window, stop, stopParameter, 0);
    if (::WaitForSingleObject(process.hProcess, 10000) != WAIT_OBJECT_0) ::TerminateProcess(process.hProcess, 0);
    ::Sleep(3000);
    ::CloseHandle(process.hProcess);
    ::CloseHandle(process.hThread);
    return kib;
}

int Memory(int seconds) {
    const auto baseline = [seconds] {
        return PrivateInTray("tray_baseline.exe tick", "RsTrayBaseline", WM_CLOSE, 0, seconds);
    };
    const auto program = [seconds] {
        return PrivateInTray("Rootsentry.exe", rs::ids::kMainClass, WM_COMMAND, rs::ids::kExit1, seconds);
    };
    constexpr int kPairs = 3;
    const rs::bench::PairFigures figures = rs::bench::RunPairs(kPairs, baseline, program);
    rs::bench::PrintBudget(
        {.name = "committed private memory, waiting in the tray, window never opened",
         .baseline = "tray baseline",
         .unit = "KiB",
         .figures = figures,
         .kind = rs::bench::Limit::Above,
         .limit = 256,
         .how = "rsbench memory: MEM_COMMIT regions of type MEM_PRIVATE summed by VirtualQueryEx from "
                "another process, " + std::to_string(seconds) + " s after the tray icon is up, " +
                std::to_string(kPairs) + " alternating pairs after one of each; the baseline "
                "(bench/win/tray_baseline.cpp, given \"tick\") makes the tick's least calls once a second"});
    return figures.base.min < 0 || figures.cost.min < 0;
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
    wchar_t root[] = L"c:\\";
    wchar_t autorun[] = L"c:\\Autorun.inf";
    int found = 0;
    for (wchar_t letter = L'c'; letter <= L'z'; ++letter) {
        if (!(listed & (1u << (letter - L'a')))) continue;
        root[0] = autorun[0] = letter;
        if (::GetDriveTypeW(root) == DRIVE_CDROM) continue;
        if (::GetFileAttributesW(root) == INVALID_FILE_ATTRIBUTES) continue;
        found += ::GetFileAttributesW(autorun) != INVALID_FILE_ATTRIBUTES;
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
        return (Seconds() - start) / kTicks * 1e3;
    };
    const auto tick = [&] {
        const double start = Seconds();
        for (int i = 0; i < kTicks; ++i) rs::TickTimeTimer(system, state, windows);
        return (Seconds() - start) / kTicks * 1e3;
    };
    const rs::bench::PairFigures figures = rs::bench::RunPairs(kPairs, baseline, tick);
    const int drives = std::popcount(static_cast<unsigned>(::GetLogicalDrives() & ~3u));
    rs::bench::PrintBudget(
        {.name = "one quiet tick under Wine, " + std::to_string(drives) + " drives listed",
         .baseline = "least calls",
         .unit = "ms",
         .figures = figures,
         .kind = rs::bench::Limit::Ratio,
         .limit = 1.5,
         .how = "rsbench tick: TickTimeTimer against one GetLogicalDrives and per listed "
                "letter GetDriveTypeW and two GetFileAttributesW, " + std::to_string(kPairs) +
                " alternating pairs of " + std::to_string(kTicks) +
                " ticks, performance counter"});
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
    // The plain listing: FindFirstFileW and FindNextFileW over the folder,
    // each entry's attributes looked at, its name left as the system gave it.
    const auto listing = [&] {
        const double start = Seconds();
        WIN32_FIND_DATAW data{};
        const HANDLE find = ::FindFirstFileW(L"c:\\bench\\big\\*", &data);
        if (find != INVALID_HANDLE_VALUE) {
            do {
                entries += (data.dwFileAttributes & FILE_ATTRIBUTE_HIDDEN) ? 2 : 1;
            } while (::FindNextFileW(find, &data));
            ::FindClose(find);
        }
        return (Seconds() - start) * 1e3;
    };
    const auto scan = [&] {
        const double start = Seconds();
        rs::ScanDisguisedExecutables(
            system, state, {.onlySearch = true, .rootsOnly = false, .directory = "c:\\bench\\big"},
            &lines);
        return (Seconds() - start) * 1e3;
    };
    const rs::bench::PairFigures figures = rs::bench::RunPairs(7, listing, scan);
    rs::bench::PrintBudget(
        {.name = "executable scan of a folder of 100 000 entries, only search, under Wine",
         .baseline = "plain listing",
         .unit = "ms",
         .figures = figures,
         .kind = rs::bench::Limit::Ratio,
         .limit = 1.5,
         .how = "rsbench exescan: ScanDisguisedExecutables of c:\\bench\\big (40 000 folders, "
                "59 700 files, 300 disguised pairs, a third hidden) against one FindFirstFileW "
                "and FindNextFileW listing of it, 7 alternating pairs, performance counter"});
    return entries > 0 ? 0 : 1;
}

// The shortcut-worm scan of g:, which scripts/bench fills from the Linux
// side, against its baseline through the same layer: one listing of each
// folder (hidden files too; the scan goes to any depth) and one whole read
// of each shortcut.
int ShortcutScan() {
    rs::win32::Win32System system("rsbench");
    rs::ProgramState state;
    CountingLines lines;
    long shortcuts = 0;
    const auto baseline = [&] {
        const double start = Seconds();
        std::vector<std::string> names;
        std::vector<std::string> folders{"g:\\"};
        for (std::size_t next = 0; next < folders.size(); ++next) {
            const std::string folder = folders[next];
            system.ListEverything(folder + "*", [&](const rs::DirEntry& entry) {
                if (entry.name == "." || entry.name == "..") return true;
                if (entry.attributes & rs::kAttrDirectory) folders.push_back(folder + entry.name + "\\");
                else if (entry.name.size() > 4 && entry.name.compare(entry.name.size() - 4, 4, ".lnk") == 0)
                    names.push_back(folder + entry.name);
                return true;
            });
        }
        std::vector<char> buffer(4096);
        for (const std::string& name : names) {
            const rs::Handle handle = system.OpenForRead(name);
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

    // The monitor's arrival judgement of a root of 10 000 files without a
    // shortcut (c:\bench\arrival, made by scripts/bench) against one
    // listing of it.
    const rs::Path arrival = "c:\\bench\\arrival\\";
    long listed = 0;
    const auto listing = [&] {
        const double start = Seconds();
        listed = 0;
        system.ListEverything(arrival + "*", [&](const rs::DirEntry& entry) {
            if (entry.name != "." && entry.name != "..") ++listed;
            return true;
        });
        return (Seconds() - start) * 1e3;
    };
    const auto judge = [&] {
        const double start = Seconds();
        const auto worms = rs::JudgeArrival(system, arrival);
        const double took = (Seconds() - start) * 1e3;
        if (!worms.empty()) listed = 0;
        return took;
    };
    rs::bench::PrintBudget(
        {.name = "arrival judgement of a root of 10 000 files, no shortcut, under Wine",
         .baseline = "one listing of it",
         .unit = "ms",
         .figures = rs::bench::RunPairs(7, listing, judge),
         .kind = rs::bench::Limit::Ratio,
         .limit = 1.5,
         .how = "rsbench shortcut: JudgeArrival of c:\\bench\\arrival (10 000 files) against one "
                "ListEverything of it, 7 alternating pairs, performance counter"});
    return shortcuts > 0 && listed == 10000 ? 0 : 1;
}

// Both sides of the command-line budget start Rootsentry.exe and end when
// the scan of the clean e: is done: the command line's process has ended
// with its exit code; the window's start has run (the tray query answers),
// its window is opened and the autorun scanner page shown by the ribbon's
// command, and its "Only Search" run has returned. Every step of the window
// side is a sent message, which returns once the program has handled it,
// so no polling interval is measured; the scan runs inside the button's
// handler, which BM_CLICK calls before it returns. Each run waits 3 s
// after the one before, for Wine's stall after a tray icon (docs/wine.md).
HWND FindChildOfClass(HWND parent, const char* className) {
    return ::FindWindowExA(parent, nullptr, className, nullptr);
}

bool Send(HWND window, UINT message, WPARAM wParam, LPARAM lParam, DWORD_PTR* result = nullptr) {
    DWORD_PTR ignored = 0;
    return ::SendMessageTimeoutA(window, message, wParam, lParam, SMTO_NORMAL, 30000,
                                 result ? result : &ignored) != 0;
}

// ms from CreateProcess to the end of the scan, or -1.
double TimeCommandLineScan() {
    ::Sleep(3000);
    STARTUPINFOA startup{};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION process{};
    std::string line = "c:\\rs\\Rootsentry.exe /scan e:";
    const double start = Seconds();
    if (!::CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, "c:\\rs", &startup,
                          &process))
        return -1;
    const bool ended = ::WaitForSingleObject(process.hProcess, 60000) == WAIT_OBJECT_0;
    const double elapsed = Seconds() - start;
    DWORD code = 99;
    if (ended) ::GetExitCodeProcess(process.hProcess, &code);
    else ::TerminateProcess(process.hProcess, 99);
    ::CloseHandle(process.hProcess);
    ::CloseHandle(process.hThread);
    return ended && code == 0 ? elapsed * 1e3 : -1;
}

double TimeWindowScan() {
    ::Sleep(3000);
    STARTUPINFOA startup{};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION process{};
    std::string line = "c:\\rs\\Rootsentry.exe";
    const double start = Seconds();
    if (!::CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, "c:\\rs", &startup,
                          &process))
        return -1;
    double elapsed = -1;
    Found main{process.dwProcessId, rs::ids::kMainClass, false, nullptr};
    while (!main.window && Seconds() - start < 30) {
        ::EnumWindows(&FindClassOfProcess, reinterpret_cast<LPARAM>(&main));
        if (!main.window) ::Sleep(1);
    }
    if (main.window) {
        DWORD_PTR answer = static_cast<DWORD_PTR>(-1);
        while (Seconds() - start < 30 &&
               (!Send(main.window, rs::ids::kQueryTrayItem, rs::ids::kOpen1, 0, &answer) ||
                static_cast<LONG_PTR>(answer) == -1))
            ::Sleep(1);
        Send(main.window, WM_COMMAND, rs::ids::kOpen1, 0);
        Send(main.window, WM_COMMAND, rs::ids::Button(2), 0);
        const HWND page = FindChildOfClass(main.window, "Tscan_autorun");
        const HWND onlySearch = page ? ::GetDlgItem(page, rs::scanpage::kCheckBox7) : nullptr;
        const HWND startScan = page ? ::GetDlgItem(page, rs::scanpage::kButton1) : nullptr;
        if (onlySearch && startScan && Send(onlySearch, BM_CLICK, 0, 0) && Send(startScan, BM_CLICK, 0, 0) &&
            ::SendMessageA(onlySearch, BM_GETCHECK, 0, 0) == BST_CHECKED)
            elapsed = (Seconds() - start) * 1e3;
        ::PostMessageA(main.window, WM_COMMAND, rs::ids::kExit1, 0);
    }
    if (::WaitForSingleObject(process.hProcess, 10000) != WAIT_OBJECT_0) ::TerminateProcess(process.hProcess, 0);
    ::CloseHandle(process.hProcess);
    ::CloseHandle(process.hThread);
    return elapsed;
}

int CommandLine() {
    // A clean e: (scripts/bench empties it); no settings of an earlier run.
    if (::GetFileAttributesA("e:\\Autorun.inf") != INVALID_FILE_ATTRIBUTES) {
        std::fprintf(stderr, "rsbench cli: e: is not clean\n");
        return 1;
    }
    ::RegDeleteTreeA(HKEY_CURRENT_USER, "SOFTWARE\\Quillmere");
    constexpr int kPairs = 7;
    const rs::bench::PairFigures figures = rs::bench::RunPairs(kPairs, TimeWindowScan, TimeCommandLineScan);
    rs::bench::PrintBudget(
        {.name = "command-line scan of one clean drive (/scan e:), start to exit code, under Wine",
         .baseline = "the same scan from the window",
         .unit = "ms",
         .figures = figures,
         .kind = rs::bench::Limit::Ratio,
         .limit = 1.2,
         .how = "rsbench cli: CreateProcess of Rootsentry.exe /scan e: to its end (exit code 0) against "
                "CreateProcess of Rootsentry.exe to its start-up run, its window opened, the autorun "
                "scanner page shown and its Only Search run returned (sent messages), " +
                std::to_string(kPairs) + " alternating pairs 3 s apart, performance counter"});
    ::RegDeleteTreeA(HKEY_CURRENT_USER, "SOFTWARE\\Quillmere");
    return figures.base.min < 0 || figures.cost.min < 0;
}

// The repaint after a change of theme. Windows tells every top-level
// window of the program with a sent message (WM_SYSCOLORCHANGE when the
// colours change, WM_SETTINGCHANGE after a setting such as high contrast);
// the figure runs from the first of them until no visible window of the
// program, top-level or child, has anything left to paint (GetUpdateRect).
// A program that paints inside its handlers is done when the last message
// returns (the check that says so is not timed); one that only invalidates
// is done when its loop has painted the last window left, which is asked
// again and again without a pause.

BOOL CALLBACK CollectOfProcess(HWND window, LPARAM data) {
    auto& [pid, windows] = *reinterpret_cast<std::pair<DWORD, std::vector<HWND>>*>(data);
    DWORD owner = 0;
    ::GetWindowThreadProcessId(window, &owner);
    if (owner == pid) windows.push_back(window);
    return TRUE;
}

// Every window of the process: its top-level windows, the main window
// first, and every descendant of them.
std::vector<HWND> EveryWindowOf(DWORD pid, HWND main, std::size_t& tops) {
    std::pair<DWORD, std::vector<HWND>> found{pid, {main}};
    ::EnumWindows(&CollectOfProcess, reinterpret_cast<LPARAM>(&found));
    std::vector<HWND> all;
    for (const HWND top : found.second)
        if (all.empty() || top != main) all.push_back(top);
    tops = all.size();
    for (std::size_t i = 0; i < tops; ++i)
        ::EnumChildWindows(
            all[i],
            [](HWND child, LPARAM list) -> BOOL {
                reinterpret_cast<std::vector<HWND>*>(list)->push_back(child);
                return TRUE;
            },
            reinterpret_cast<LPARAM>(&all));
    return all;
}

// The windows of `windows` that still have something to paint.
std::vector<HWND> StillInvalid(const std::vector<HWND>& windows) {
    std::vector<HWND> invalid;
    for (const HWND window : windows)
        if (::GetUpdateRect(window, nullptr, FALSE)) invalid.push_back(window);
    return invalid;
}

int Theme() {
    ::RegDeleteTreeA(HKEY_CURRENT_USER, "SOFTWARE\\Quillmere");
    ::Sleep(3000); // Wine's stall after an earlier run's tray icon (docs/wine.md)
    STARTUPINFOA startup{};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION process{};
    std::string line = "c:\\rs\\Rootsentry.exe";
    if (!::CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, "c:\\rs", &startup,
                          &process))
        return 1;
    const double start = Seconds();
    Found main{process.dwProcessId, rs::ids::kMainClass, false, nullptr};
    while (!main.window && Seconds() - start < 30) {
        ::EnumWindows(&FindClassOfProcess, reinterpret_cast<LPARAM>(&main));
        if (!main.window) ::Sleep(10);
    }
    DWORD_PTR answer = static_cast<DWORD_PTR>(-1);
    while (main.window && Seconds() - start < 30 &&
           (!Send(main.window, rs::ids::kQueryTrayItem, rs::ids::kOpen1, 0, &answer) ||
            static_cast<LONG_PTR>(answer) == -1))
        ::Sleep(10);
    int failures = 0;
    if (main.window && static_cast<LONG_PTR>(answer) != -1) {
        Send(main.window, WM_COMMAND, rs::ids::kOpen1, 0);
        ::Sleep(1000);
        const DWORD pid = process.dwProcessId;
        std::size_t tops = 0;
        const std::vector<HWND> windows = EveryWindowOf(pid, main.window, tops);
        // Only a visible window can be left to paint; the set stays as it
        // is while the colours change.
        std::vector<HWND> shown;
        for (const HWND window : windows)
            if (::IsWindowVisible(window)) shown.push_back(window);
        std::size_t leftAfterMessages = 0, timedOut = 0, runs = 0;
        // The messages, then the wait for the paint, ms: when nothing is
        // left to paint once the messages have returned, the figure ends
        // with them (the check itself is not timed); else it ends when the
        // last window left is found painted (the windows left are asked
        // again and again, the fewer the sooner).
        const auto timed = [&](const std::function<void()>& tell) {
            while (!StillInvalid(shown).empty() && Seconds() - start < 600) ::Sleep(1);
            const double begin = Seconds();
            tell();
            double end = Seconds();
            std::vector<HWND> left = StillInvalid(shown);
            if (!left.empty()) ++leftAfterMessages;
            while (!left.empty()) {
                left = StillInvalid(left);
                end = Seconds();
                if (end - begin > 2) {
                    ++timedOut;
                    break;
                }
            }
            ++runs;
            return (end - begin) * 1e3;
        };
        // As the system's broadcast reaches them: each top-level window in
        // turn, the main window first, each waited for.
        const auto tellAll = [&](UINT message, WPARAM wParam) {
            for (std::size_t i = 0; i < tops; ++i) Send(windows[i], message, wParam, 0);
        };
        const auto nothing = [&] { return timed([&] { tellAll(WM_NULL, 0); }); };
        const auto colours = [&] { return timed([&] { tellAll(WM_SYSCOLORCHANGE, 0); }); };
        const rs::e2e::HighContrastSwitch contrast(process.hProcess);
        bool on = false;
        const auto switched = [&] {
            return timed([&] {
                // The mode and the colours have changed when Windows tells.
                on = !on;
                contrast.Answer(on);
                tellAll(WM_SYSCOLORCHANGE, 0);
                tellAll(WM_SETTINGCHANGE, SPI_SETHIGHCONTRAST);
            });
        };
        constexpr int kPairs = 21;
        const std::string how = std::to_string(tops) + " top-level windows, " + std::to_string(windows.size()) +
                                " windows in all (" + std::to_string(shown.size()) +
                                " visible), the main window open on its first page; " +
                                std::to_string(kPairs) + " alternating pairs, performance counter";
        const auto report = [&](const std::string& name, const std::string& what,
                                const rs::bench::PairFigures& figures) {
            rs::bench::PrintBudget(
                {.name = name,
                 .baseline = "the same messages' round trip, WM_NULL",
                 .unit = "ms",
                 .figures = figures,
                 .kind = rs::bench::Limit::AtMost,
                 .limit = 16.7,
                 .how = "rsbench theme: " + what +
                        " sent to every top-level window of the program in turn (SendMessageTimeout, the "
                        "main window first), to the last return when GetUpdateRect then finds nothing left "
                        "to paint in any visible window of it, else to the moment the last one left is "
                        "found painted (asked again without a pause), against WM_NULL sent to them; " +
                        how});
        };
        report("repaint after the system's colours changed (WM_SYSCOLORCHANGE), under Wine",
               "WM_SYSCOLORCHANGE", rs::bench::RunPairs(kPairs, nothing, colours));
        std::printf("  runs with something left to paint once the messages had returned: %zu of %zu\n",
                    leftAfterMessages, runs);
        leftAfterMessages = runs = 0;
        if (contrast.Patched()) {
            report("repaint after a high-contrast switch (WM_SYSCOLORCHANGE, WM_SETTINGCHANGE), under Wine",
                   "WM_SYSCOLORCHANGE and WM_SETTINGCHANGE with SPI_SETHIGHCONTRAST, SPI_GETHIGHCONTRAST "
                   "answered on and off in turn (tests/e2e/high_contrast.h),",
                   rs::bench::RunPairs(kPairs, nothing, switched));
            std::printf("  runs with something left to paint once the messages had returned: %zu of %zu\n",
                        leftAfterMessages, runs);
        } else {
            ++failures;
        }
        failures += timedOut != 0;
        if (on) contrast.Set(false, main.window);
        ::PostMessageA(main.window, WM_COMMAND, rs::ids::kExit1, 0);
    } else {
        ++failures;
    }
    if (::WaitForSingleObject(process.hProcess, 10000) != WAIT_OBJECT_0) ::TerminateProcess(process.hProcess, 0);
    ::CloseHandle(process.hProcess);
    ::CloseHandle(process.hThread);
    ::RegDeleteTreeA(HKEY_CURRENT_USER, "SOFTWARE\\Quillmere");
    return failures;
}

} // namespace

// Reads every file below `folder`, sub-folders too: one FindFirstFileW
// listing of each folder and one open, whole read and close of each file.
long ReadTree(const std::wstring& folder, std::string& buffer) {
    long files = 0;
    WIN32_FIND_DATAW data{};
    const HANDLE find = ::FindFirstFileW((folder + L"\\*").c_str(), &data);
    if (find == INVALID_HANDLE_VALUE) return 0;
    do {
        const std::wstring name = data.cFileName;
        if (name == L"." || name == L"..") continue;
        const std::wstring path = folder + L"\\" + name;
        if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
            files += ReadTree(path, buffer);
            continue;
        }
        const HANDLE file = ::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                          nullptr, OPEN_EXISTING, 0, nullptr);
        if (file == INVALID_HANDLE_VALUE) continue;
        LARGE_INTEGER size{};
        ::GetFileSizeEx(file, &size);
        buffer.resize(static_cast<std::size_t>(size.QuadPart));
        DWORD got = 0;
        ::ReadFile(file, buffer.data(), static_cast<DWORD>(buffer.size()), &got, nullptr);
        ::CloseHandle(file);
        ++files;
    } while (::FindNextFileW(find, &data));
    ::FindClose(find);
    return files;
}

int Tasks() {
    rs::win32::Win32System system("rsbench");
    const std::string folder = rs::TaskFolderOf(system.WindowsFolder());
    ::CreateDirectoryA(folder.c_str(), nullptr);
    ::CreateDirectoryA((folder + "\\Vendor").c_str(), nullptr);
    for (int i = 0; i < rs::bench::kTaskDefinitions; ++i)
        if (!system.WriteWholeFile(folder + rs::bench::TaskDefinitionName(i), rs::bench::TaskDefinitionOf(i)))
            return 1;
    std::string buffer;
    long files = 0;
    std::size_t listed = 0;
    const std::wstring wideFolder(folder.begin(), folder.end());
    const auto reading = [&] {
        const double start = Seconds();
        files = ReadTree(wideFolder, buffer);
        return (Seconds() - start) * 1e3;
    };
    const auto listing = [&] {
        const double start = Seconds();
        listed = rs::ListSuspiciousTasks(system).size();
        return (Seconds() - start) * 1e3;
    };
    const rs::bench::PairFigures figures = rs::bench::RunPairs(7, reading, listing);
    rs::bench::PrintBudget(
        {.name = "start-up page listing of 500 task definitions, under Wine",
         .baseline = "reading them",
         .unit = "ms",
         .figures = figures,
         .kind = rs::bench::Limit::Ratio,
         .limit = 2,
         .how = "rsbench tasks: ListSuspiciousTasks of the task folder holding 500 definitions "
                "(UTF-16, about 3 KiB each, 400 in a sub-folder) against one FindFirstFileW "
                "listing of each folder and one CreateFileW, ReadFile and CloseHandle of each "
                "definition, 7 alternating pairs, performance counter"});
    for (int i = 0; i < rs::bench::kTaskDefinitions; ++i)
        ::DeleteFileA((folder + rs::bench::TaskDefinitionName(i)).c_str());
    ::RemoveDirectoryA((folder + "\\Vendor").c_str());
    return files >= rs::bench::kTaskDefinitions && listed == rs::bench::kTaskDefinitions / 10 ? 0 : 1;
}

int main(int argc, char** argv) {
    if (argc > 1 && std::strcmp(argv[1], "tasks") == 0) return Tasks();
    if (argc > 1 && std::strcmp(argv[1], "cli") == 0) return CommandLine();
    if (argc > 1 && std::strcmp(argv[1], "exescan") == 0) return ExeScan();
    if (argc > 1 && std::strcmp(argv[1], "shortcut") == 0) return ShortcutScan();
    if (argc > 1 && std::strcmp(argv[1], "tick") == 0) return Tick();
    if (argc > 1 && std::strcmp(argv[1], "reader") == 0) return Reader(argc > 2 ? argv[2] : nullptr);
    if (argc > 1 && std::strcmp(argv[1], "memory") == 0) return Memory(argc > 2 ? std::atoi(argv[2]) : 20);
    if (argc > 1 && std::strcmp(argv[1], "startup") == 0) return Startup();
    if (argc > 1 && std::strcmp(argv[1], "theme") == 0) return Theme();
    std::fprintf(stderr, "usage: rsbench reader|startup|memory|tick|exescan|shortcut|cli|theme\n");
    return 2;
}
