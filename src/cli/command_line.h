// The command line of a run without a window:
//
//   Rootsentry.exe /scan [e:|all|removable] [/autorun] [/shortcut] [/exe]
//                  [/fix] [/nobackup] [/report csv|json] [/out FILE] [/quiet]
//   Rootsentry.exe /?
//   Rootsentry.exe /register-events
//   Rootsentry.exe /unregister-events
//
// Switches are matched without case; every argument is UTF-8, already split
// as CommandLineToArgvW splits (the program's own name not among them).
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace rs {

// The exit codes a monitor reads.
inline constexpr int kExitNothingFound = 0;
inline constexpr int kExitFoundAllRemoved = 1; // or found and only searched
inline constexpr int kExitFoundSomethingKept = 2;
inline constexpr int kExitBadArguments = 3; // also an internal error

// The longest argument taken, in bytes; a longer one is refused.
inline constexpr std::size_t kMaxArgumentBytes = 32767;

enum class CommandKind { Scan, Usage, RegisterEvents, UnregisterEvents };
enum class DriveChoice { All, Removable, One };
enum class ReportKind { Text, Csv, Json };

struct CommandLine {
    CommandKind kind = CommandKind::Scan;
    DriveChoice drives = DriveChoice::All;
    char letter = 0; // lower case, for DriveChoice::One
    // None of the three set runs all three.
    bool autorun = false;
    bool shortcut = false;
    bool exe = false;
    bool fix = false;
    bool noBackup = false;
    bool quiet = false;
    ReportKind report = ReportKind::Text;
    std::string out{}; // as given; empty for the console

    bool RunsAutorun() const { return autorun || !(shortcut || exe); }
    bool RunsShortcut() const { return shortcut || !(autorun || exe); }
    bool RunsExe() const { return exe || !(autorun || shortcut); }
};

// Either a command or one line that says what is wrong with the arguments
// (exit code kExitBadArguments).
struct ParsedCommandLine {
    std::optional<CommandLine> command;
    std::string error;
};

// `arguments` must not be empty: a start without arguments opens the tray.
ParsedCommandLine ParseCommandLine(const std::vector<std::string>& arguments);

// The text /? prints, lines ended by "\r\n".
std::string UsageText();

} // namespace rs
