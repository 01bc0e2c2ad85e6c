/*
 * Runs a command-line scan from start to end: it reads policy, settles where the report goes and
 * prepares the backup store, then, for each chosen drive, runs each chosen scanner searching and,
 * with /fix and only after a search that found something, fixing. Both passes of a scanner write
 * into the same range of the shared records, so the fixing lines update what the search added. A
 * QuietSystem narrowed to one letter makes each scanner's own sweep reach only that drive.
 */
#include "cli/scan_run.h"

#include <exception>
#include <vector>

#include "store/backup.h"
#include "autorun/scanner.h"
#include "core/drives.h"
#include "exescan/exe_scanner.h"
#include "policy/policy.h"
#include "shortcut/shortcut_scanner.h"

namespace rs {
namespace {

// One scanner's pass over the one drive `system` lists.
using Pass = void (*)(System& system, ProgramState& state, const CommandLine& command, char letter,
                      bool fix, EventList* events);

void AutorunPass(System& system, ProgramState& state, const CommandLine& command, char, bool fix,
                 EventList* events) {
    // Copies are made only on a fixing pass without /nobackup; the searching pass gets fix false,
    // so it never backs up.
    const bool backup = fix && !command.noBackup;
    SweepAutorunFiles(system, state,
                      {.onlySearch = !fix, .deleteAutorun = fix, .deleteLinked = fix,
                       .backupAutorun = backup, .backupLinked = backup},
                      events);
}

void ShortcutPass(System& system, ProgramState& state, const CommandLine& command, char letter, bool fix,
                  EventList* events) {
    ShortcutScanOptions options;
    options.onlySearch = !fix;
    options.makeBackup = !command.noBackup;
    // Only this scanner is handed the letter; the other two find their drive through the
    // QuietSystem's drive list.
    options.drive = letter;
    ScanShortcutWorms(system, state, options, events);
}

void ExePass(System& system, ProgramState& state, const CommandLine& command, char, bool fix,
             EventList* events) {
    ExeScanOptions options; // the page's size limit, folder unhidden, roots only
    options.onlySearch = !fix;
    options.makeBackup = !command.noBackup;
    ScanDisguisedExecutables(system, state, options, events);
}

struct Scanner {
    bool (CommandLine::*chosen)() const;
    Pass pass;
};
// The table order is the scanner order on each drive; each entry's member function asks the
// command whether that scanner was chosen.
constexpr Scanner kScanners[] = {
    {&CommandLine::RunsAutorun, AutorunPass},
    {&CommandLine::RunsShortcut, ShortcutPass},
    {&CommandLine::RunsExe, ExePass},
};

// Asks the wrapped system, not the quiet one, so every listed letter from c to z is a candidate;
// the drive type is queried only for the Removable choice.
std::vector<char> ChosenLetters(System& system, const CommandLine& command) {
    std::vector<char> letters;
    DriveSweep(system).ForEach([&](char letter) {
        if (command.drives == DriveChoice::One && letter != command.letter) return;
        if (command.drives == DriveChoice::Removable && system.DriveType(RootOf(letter)) != kDriveRemovable)
            return;
        letters.push_back(letter);
    });
    return letters;
}

std::string TargetName(const CommandLine& command) {
    switch (command.drives) {
    case DriveChoice::All: return "all";
    case DriveChoice::Removable: return "removable";
    case DriveChoice::One: return std::string{command.letter, ':'};
    }
    return "all";
}

// One clear line: a name that came in at any length (an argument of
// 32 KB) is shown by its start and end, never cut inside a character.
std::string Shortened(std::string_view line) {
    constexpr std::size_t kHead = 200, kTail = 60;
    // Shortening only pays above head, tail and the three dots: a 300-byte line keeps bytes 0 to
    // 199 and 240 to 299, each cut moved off UTF-8 continuation bytes (10xxxxxx) so that it falls
    // on a character start.
    if (line.size() <= kHead + kTail + 3) return std::string(line);
    std::size_t head = kHead;
    while (head > 0 && (static_cast<unsigned char>(line[head]) & 0xC0) == 0x80) --head;
    std::size_t tail = line.size() - kTail;
    while (tail < line.size() && (static_cast<unsigned char>(line[tail]) & 0xC0) == 0x80) ++tail;
    return std::string(line.substr(0, head)) + "..." + std::string(line.substr(tail));
}

int Fail(ReportSink& sink, std::string_view line) {
    sink.PrintError(Shortened(line));
    return kExitBadArguments;
}

} // namespace

int RunCommandLineScan(System& system, ProgramState& state, const CommandLine& command, ReportSink& sink,
                       EventLog* log) {
    if (command.kind != CommandKind::Scan) return Fail(sink, "Only /scan runs a scan.");
    std::vector<ReportRecord> records;
    ReportFile file;
    try {
        const Policy policy = ReadPolicy(system);
        if (log != nullptr)
            for (const IgnoredPolicyValue& value : policy.ignored)
                log->Write(kEventPolicyValueIgnored, {IgnoredValuePath(value)});
        // Checked before the backup tree is created, so a forbidden /fix leaves no store behind.
        if (command.fix && policy.Forbids(PolicyItem::NoCommandLineFix))
            return Fail(sink, "/fix is turned off by your administrator.");
        if (!command.out.empty()) {
            file = ChooseReportFile(system, command.out);
            if (!file.error.empty()) return Fail(sink, file.error);
        }
        if (state.programPath.empty()) state.programPath = system.ProgramPath();
        if (state.backupRoot.empty()) state.backupRoot = BackupRootFor(state.programPath);
        if (command.fix && !command.noBackup) CreateBackupTree(system, state.backupRoot);

        QuietSystem quiet(system);
        for (const char letter : ChosenLetters(system, command)) {
            // For 'e' this is 1 << 4; LogicalDrives then returns the inner list masked to that one
            // bit.
            quiet.letters = std::uint32_t{1} << (letter - 'a');
            const std::string drive{letter, ':'};
            for (const Scanner& scanner : kScanners) {
                if (!(command.*scanner.chosen)()) continue;
                const std::size_t first = records.size();
                FindingCollector search(records, drive, first);
                scanner.pass(quiet, state, command, letter, false, &search);
                // A scanner whose search added no record gets no fixing pass.
                if (!command.fix || records.size() == first) continue;
                // The fixing collector starts at the same `first`, so its lines find the search's
                // records; only the fixing pass is wrapped for the event log.
                FindingCollector fixing(records, drive, first);
                LoggedEventList logged(&fixing, log);
                scanner.pass(quiet, state, command, letter, true, &logged);
            }
        }
        if (command.fix) SettleUnremoved(system, records);
    } catch (const std::exception& error) {
        return Fail(sink, std::string("The scan stopped: ") + error.what());
    }

    // The code comes from the records before anything is written; a failed write still replaces it
    // with kExitBadArguments.
    const int code = ExitCodeOf(records);
    const std::string report = FormatReport(command.report, records);
    if (!file.path.empty()) {
        if (!system.WriteWholeFile(file.path, report))
            return Fail(sink, "The report could not be written to " + file.path + ".");
        if (!command.quiet) sink.Print("Report written to " + file.path + ".\r\n");
    } else if (!command.quiet) {
        sink.Print(report);
    }
    if (log != nullptr) {
        std::size_t kept = 0;
        for (const ReportRecord& record : records) kept += IsKept(record.action) ? 1 : 0;
        log->Write(kEventCommandLineScan,
                   {TargetName(command), std::to_string(code), std::to_string(records.size()), std::to_string(kept)});
    }
    return code;
}

} // namespace rs
