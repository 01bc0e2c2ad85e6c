/*
 * Turns the split UTF-8 arguments of a windowless run into a CommandLine or into a single error
 * line. Every argument starting with "/" is looked up, without case, in kSwitches, and its row's
 * role decides whether it picks the mode, sets a bool member through a member pointer, or takes
 * the next argument as its value. Any other argument is read as the one drive choice. The parse
 * stops at the first problem, and Shown quotes the offending argument in a bounded, printable
 * form.
 */
#include "cli/command_line.h"

#include <string_view>

#include "core/text.h"

namespace rs {
namespace {

enum class SwitchRole { Mode, Flag, Value };

struct Switch {
    std::string_view name; // lower case
    SwitchRole role;
    CommandKind mode;            // for SwitchRole::Mode
    // Null for Mode and Value rows; ParseCommandLine dereferences it only for Flag rows.
    bool CommandLine::*flag;     // for SwitchRole::Flag
};

// A row's index here is also its index in ParseCommandLine's seen array, and lookup stops at the
// first row whose name matches.
constexpr Switch kSwitches[] = {
    {"/scan", SwitchRole::Mode, CommandKind::Scan, nullptr},
    {"/?", SwitchRole::Mode, CommandKind::Usage, nullptr},
    {"/register-events", SwitchRole::Mode, CommandKind::RegisterEvents, nullptr},
    {"/unregister-events", SwitchRole::Mode, CommandKind::UnregisterEvents, nullptr},
    {"/autorun", SwitchRole::Flag, CommandKind::Scan, &CommandLine::autorun},
    {"/shortcut", SwitchRole::Flag, CommandKind::Scan, &CommandLine::shortcut},
    {"/exe", SwitchRole::Flag, CommandKind::Scan, &CommandLine::exe},
    {"/fix", SwitchRole::Flag, CommandKind::Scan, &CommandLine::fix},
    {"/nobackup", SwitchRole::Flag, CommandKind::Scan, &CommandLine::noBackup},
    {"/quiet", SwitchRole::Flag, CommandKind::Scan, &CommandLine::quiet},
    {"/report", SwitchRole::Value, CommandKind::Scan, nullptr},
    {"/out", SwitchRole::Value, CommandKind::Scan, nullptr},
};
constexpr std::size_t kSwitchCount = sizeof(kSwitches) / sizeof(kSwitches[0]);

constexpr std::string_view kSeeUsage = "; Rootsentry /? lists the arguments.";

// An argument as an error line shows it: at most 40 bytes, cut on a
// character's boundary, control characters as "?", in quotes.
std::string Shown(std::string_view argument) {
    constexpr std::size_t kMost = 40;
    std::string shown;
    std::size_t end = argument.size();
    if (end > kMost) {
        // Backs off over continuation bytes (10xxxxxx) so the cut lands before a lead byte: a
        // two-byte character at bytes 39 and 40 is dropped whole, leaving 39 bytes.
        end = kMost;
        while (end > 0 && (static_cast<unsigned char>(argument[end]) & 0xC0) == 0x80) --end;
    }
    for (std::size_t i = 0; i < end; ++i)
        shown += static_cast<unsigned char>(argument[i]) < 0x20 ? '?' : argument[i];
    if (end < argument.size()) shown += "...";
    return "\"" + shown + "\"";
}

ParsedCommandLine Error(std::string line) { return {std::nullopt, std::move(line)}; }

// "all", "removable", "e:" or "e:\"; an error line otherwise.
std::string ReadDrive(std::string_view argument, CommandLine& command) {
    const std::string lower = Lowered(argument);
    if (lower == "all") {
        command.drives = DriveChoice::All;
        return {};
    }
    if (lower == "removable") {
        command.drives = DriveChoice::Removable;
        return {};
    }
    const std::size_t colon = lower.find(':');
    // The colon must come last or be followed by a single backslash, so "e:\x" and a bare "e" fall
    // to the unknown-argument error.
    const bool driveForm = colon != std::string::npos && colon > 0 &&
                           (colon + 1 == lower.size() || lower.substr(colon + 1) == "\\");
    if (!driveForm) return "Unknown argument " + Shown(argument) + std::string(kSeeUsage);
    const char letter = lower[0];
    // A drive form with more than one character before the colon, or one that is not a letter,
    // such as "1:", is refused here.
    if (colon != 1 || letter < 'a' || letter > 'z')
        return Shown(argument) + " is not a drive: give one letter and a colon, such as e:.";
    // a: and b: pass the shape check but are refused; the letter kept is already lower case.
    if (letter < 'c') return "Drives a: and b: are never scanned.";
    command.drives = DriveChoice::One;
    command.letter = letter;
    return {};
}

} // namespace

ParsedCommandLine ParseCommandLine(const std::vector<std::string>& arguments) {
    CommandLine command;
    // One flag per kSwitches row catches a switch given twice, whatever its case.
    bool seen[kSwitchCount] = {};
    int modes = 0;
    std::string_view firstMode;
    // Counted so that /?, /register-events and /unregister-events can refuse any drive, flag or
    // value given beside them.
    std::size_t others = 0; // arguments besides the modes
    bool driveGiven = false;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        if (argument.size() > kMaxArgumentBytes)
            return Error("An argument is longer than " + std::to_string(kMaxArgumentBytes) + " bytes.");
        // Anything not starting with "/" is a drive choice, so "/scan e: all" fails on "all" as a
        // second drive.
        if (!argument.starts_with("/")) {
            ++others;
            if (driveGiven) return Error("Only one drive may be given; " + Shown(argument) + " is one more.");
            driveGiven = true;
            if (std::string error = ReadDrive(argument, command); !error.empty()) return Error(error);
            continue;
        }
        const std::string lower = Lowered(argument);
        // Linear search by the lowered text; at == kSwitchCount means no row matched.
        std::size_t at = 0;
        while (at < kSwitchCount && kSwitches[at].name != lower) ++at;
        if (at == kSwitchCount) return Error("Unknown switch " + Shown(argument) + std::string(kSeeUsage));
        const Switch& option = kSwitches[at];
        if (seen[at]) return Error(Shown(option.name) + " is given twice.");
        seen[at] = true;
        switch (option.role) {
        case SwitchRole::Mode:
            // The first mode is remembered so a second one can be named with it, giving "\"/scan\"
            // and \"/?\" cannot be combined."
            if (modes++ == 0) firstMode = option.name;
            else return Error(Shown(firstMode) + " and " + Shown(option.name) + " cannot be combined.");
            command.kind = option.mode;
            break;
        case SwitchRole::Flag:
            ++others;
            command.*option.flag = true;
            break;
        case SwitchRole::Value: {
            ++others;
            const bool isOut = option.name == "/out";
            // The value must exist, be non-empty and not start with "/", so "/out /quiet" is
            // refused rather than taking /quiet as the file name.
            if (i + 1 == arguments.size() || arguments[i + 1].empty() || arguments[i + 1].starts_with("/"))
                return Error(isOut ? "\"/out\" needs a file name." : "\"/report\" needs csv or json.");
            // The pre-increment consumes the value, so the loop's ++i then moves past both
            // arguments.
            const std::string& value = arguments[++i];
            if (value.size() > kMaxArgumentBytes)
                return Error("An argument is longer than " + std::to_string(kMaxArgumentBytes) + " bytes.");
            if (isOut) {
                command.out = value;
            } else if (Lowered(value) == "csv") {
                command.report = ReportKind::Csv;
            } else if (Lowered(value) == "json") {
                command.report = ReportKind::Json;
            } else {
                return Error("Unknown report kind " + Shown(value) + ": /report takes csv or json.");
            }
            break;
        }
        }
    }
    // Reached after every argument has parsed; "e: /fix" alone, for example, names no mode.
    if (modes == 0)
        return Error("Nothing to do: give /scan, /register-events, /unregister-events or /?.");
    // Flags, values and drives all belong to /scan; kind here is the one mode given, since modes
    // is at least one.
    if (command.kind != CommandKind::Scan && others > 0)
        return Error(Shown(firstMode) + " takes no other argument.");
    return {command, {}};
}

std::string UsageText() {
    // Lines end in "\r\n" as the header promises; this list and kSwitches describe the same
    // switches and have to agree with each other.
    return "Rootsentry /scan [e:|all|removable] [/autorun] [/shortcut] [/exe]\r\n"
           "                [/fix] [/nobackup] [/report csv|json] [/out FILE] [/quiet]\r\n"
           "Rootsentry /register-events | /unregister-events | /?\r\n"
           "\r\n"
           "  /scan          Searches the drives: one drive (e:), every drive (all, the\r\n"
           "                 default) or the removable drives.\r\n"
           "  /autorun       The Autorun.inf files and the programs they start.\r\n"
           "  /shortcut      The shortcuts a worm puts in place of hidden files.\r\n"
           "  /exe           The programs named like the folders beside them.\r\n"
           "                 Without any of the three, all three run.\r\n"
           "  /fix           Removes what is found, with copies in the backup store.\r\n"
           "  /nobackup      With /fix: no copies.\r\n"
           "  /report KIND   The report as csv or json (JSON Lines); plain lines else.\r\n"
           "  /out FILE      Writes the report into a new file (never over one).\r\n"
           "  /quiet         Prints nothing but errors.\r\n"
           "  /register-events    Registers the event source (needs an administrator).\r\n"
           "  /unregister-events  Removes it.\r\n"
           "\r\n"
           "Exit codes: 0 nothing found; 1 found, and all of it removed or only searched;\r\n"
           "2 found and something kept; 3 bad arguments or an error.\r\n";
}

} // namespace rs
