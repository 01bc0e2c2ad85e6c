// Fuzzes the shortcut reader and the worm scanner: the input is the whole
// of a shortcut file. Each input is
//   1. parsed from an exact-size copy, so the sanitizers see any read past
//      its end; a parse must give the same answer twice, every string in
//      UTF-8 (UTF-16 ones with unpaired surrogates and odd byte counts,
//      ANSI ones through code page 1252);
//   2. put on a removable drive as e:\Photos.lnk beside a hidden folder and
//      a hidden payload, and scanned in only-search mode: the drive must be
//      left as it was and every handle closed;
//   3. scanned again with the repair on and the copies failing: nothing may
//      be deleted whose copy failed, and every handle is closed;
//   4. judged as the monitor judges an arriving stick, with the same bytes
//      also in a sub-folder and a fake Recycle Bin beside them: nothing
//      changes, every payload it names lies on the drive, its line is built.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/utf.h"
#include "fake_system.h"
#include "monitor/monitor.h"
#include "shortcut/shell_link.h"
#include "shortcut/shortcut_scanner.h"

namespace rs::fuzz {
namespace {

[[noreturn]] void Fail(const char* what) {
    std::fprintf(stderr, "shortcut_fuzz: %s\n", what);
    std::abort();
}

void Check(bool ok, const char* what) {
    if (!ok) Fail(what);
}

struct Lines : EventList {
    void Add(const std::string& line) override { lines.push_back(line); }
    std::vector<std::string> lines;
};

void Drive(test::FakeSystem& system, ProgramState& state, const std::string& shortcut) {
    state.programPath = system.ProgramPath();
    state.backupRoot = "c:\\tools\\BackUP";
    system.AddDrive('e', kDriveRemovable);
    system.AddFile("e:\\Photos\\a.jpg", "jpg");
    system.AddFolder("e:\\Photos", kAttrHidden | kAttrSystem);
    system.AddFile("e:\\\xC2\xA0\\notes.txt", "notes");
    system.AddFile("e:\\x.vbs", "payload", kAttrHidden | kAttrSystem);
    system.AddFile("e:\\Photos.lnk", shortcut);
    system.AddFile("e:\\RECYCLER.BIN\\files\\run.exe", "program", kAttrHidden);
    system.AddFile("e:\\RECYCLER.BIN\\files\\lib.dll", "library", kAttrHidden);
    system.AddFile("e:\\RECYCLER.BIN\\desktop.ini", shortcut);
    system.AddFile("e:\\Music\\Set\\Set.lnk", shortcut);
    system.AddFolder("e:\\Music\\Set\\Set", kAttrHidden);
}

} // namespace
} // namespace rs::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace rs;
    using namespace rs::fuzz;
    const std::vector<char> exact(data, data + size);
    const std::string_view bytes(exact.data(), exact.size());
    test::FakeSystem cp1252;
    const AnsiToUtf8 ansi = [&cp1252](std::string_view b) { return cp1252.FromAnsi(b); };
    const auto first = ParseShellLink(bytes, ansi);
    const auto second = ParseShellLink(bytes, ansi);
    Check(first.has_value() == second.has_value(), "two parses disagree");
    if (first) {
        Check(first->arguments == second->arguments && TargetOf(*first) == TargetOf(*second),
              "two parses give different links");
        // A UTF-16 unit is at most three bytes of UTF-8, an ANSI byte too.
        Check(first->arguments.size() <= 3 * 65535 && first->name.size() <= 3 * 65535,
              "a string longer than its count allows");
        for (const std::string* text : {&first->linkInfoPath, &first->idListPath, &first->expandableTarget,
                                        &first->name, &first->relativePath, &first->workingDir,
                                        &first->arguments, &first->iconLocation})
            Check(IsUtf8(*text), "a string is not UTF-8");
        Check(PaddedArguments(first->arguments) == PaddedArguments(second->arguments), "padding differs");
    }

    const std::string shortcut(bytes);
    {
        test::FakeSystem system;
        ProgramState state;
        Drive(system, state, shortcut);
        const auto before = system.Tree("e:\\");
        Lines events;
        ScanShortcutWorms(system, state, {.onlySearch = true, .makeBackup = true, .unhideItems = true}, &events);
        Check(system.Tree("e:\\") == before, "only search changed the drive");
        Check(system.OpenHandleCount() == 0, "a handle was left open");
        // The fake Recycle Bin beside it is said whatever the shortcut holds.
        Check(first.has_value() || events.lines == std::vector<std::string>{"Recycle Bin Look-alike : e:\\RECYCLER.BIN"},
              "lines for a refused shortcut");
    }
    {
        test::FakeSystem system;
        ProgramState state;
        Drive(system, state, shortcut);
        system.Fail(test::Op::CopyFileNew);
        Lines events;
        ScanShortcutWorms(system, state, {.onlySearch = false, .makeBackup = true, .unhideItems = true}, &events);
        Check(system.Exists("e:\\Photos.lnk") && system.Exists("e:\\x.vbs"), "a file went whose copy failed");
        Check(system.OpenHandleCount() == 0, "a handle was left open");
    }
    {
        test::FakeSystem system;
        ProgramState state;
        Drive(system, state, shortcut);
        const auto before = system.Tree("e:\\");
        const std::vector<WormShortcut> worms = JudgeArrival(system, "e:\\");
        Check(system.Tree("e:\\") == before, "the arrival's judgement changed the drive");
        Check(system.OpenHandleCount() == 0, "a handle was left open");
        Check(first.has_value() || worms.empty(), "a refused shortcut judged a worm");
        for (const WormShortcut& worm : worms)
            for (const Path& payload : worm.payloads) Check(payload.starts_with("e:\\"), "a payload off the drive");
        const std::string line = ShortcutAlertLine("e:\\", worms);
        Check(line.starts_with("Shortcut worm on e:\\ :") && IsUtf8(line), "a wrong alert line");
    }
    return 0;
}
