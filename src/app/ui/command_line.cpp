/*
 * Runs the program's command-line mode. The arguments are read as UTF-8 strings and parsed. They
 * then print the usage, register or remove the event source, or run a scan with a fresh state and
 * the Windows event log. Console is the report sink for every path, writing to redirected handles
 * or to the parent's console. Any exception is caught, printed to standard error, and ends the run
 * with the bad-arguments code.
 */
#include "app/ui/command_line.h"

#include <windows.h>
#include <shellapi.h>

#include <exception>
#include <string>
#include <string_view>
#include <vector>

#include "cli/command_line.h"
#include "cli/scan_run.h"
#include "events/events.h"
#include "platform/win32/event_log.h"
#include "platform/win32/wide.h"
#include "platform/win32/win32_system.h"
#include "ui/window.h"

namespace rs::app {
namespace {

std::vector<std::string> Arguments() {
    std::vector<std::string> arguments;
    int count = 0;
    LPWSTR* list = ::CommandLineToArgvW(::GetCommandLineW(), &count);
    if (list == nullptr) return arguments;
    // Index 0 is the program's own name and is skipped; a failed split gives an empty list.
    for (int i = 1; i < count; ++i) arguments.push_back(win32::Narrow(list[i]));
    ::LocalFree(list);
    return arguments;
}

// Standard output and error of a windowed program: the handles it was
// given when its caller redirected them, else the console of the parent
// process once attached, else none (a scheduled task, Explorer).
class Console final : public ReportSink {
public:
    Console() {
        out_ = ::GetStdHandle(STD_OUTPUT_HANDLE);
        error_ = ::GetStdHandle(STD_ERROR_HANDLE);
        // When both handles are already usable (redirected to a file or pipe), no console is
        // attached and output stays there.
        if (Usable(out_) && Usable(error_)) return;
        if (!::AttachConsole(ATTACH_PARENT_PROCESS)) return;
        // CONOUT$ opens the attached console's screen buffer; only a handle that was missing is
        // pointed at it, so a stream that was redirected stays redirected.
        console_ = ::CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                 nullptr, OPEN_EXISTING, 0, nullptr);
        if (!Usable(out_)) out_ = console_;
        if (!Usable(error_)) error_ = console_;
    }
    // Only the CONOUT$ handle is owned here; the standard handles are never closed.
    ~Console() override {
        if (Usable(console_)) ::CloseHandle(console_);
    }
    Console(const Console&) = delete;
    Console& operator=(const Console&) = delete;

    void Print(std::string_view text) override { Write(out_, text); }
    void PrintError(std::string_view line) override { Write(error_, std::string(line) + "\r\n"); }

private:
    static bool Usable(HANDLE handle) { return handle != nullptr && handle != INVALID_HANDLE_VALUE; }

    // A console takes UTF-16; a file or pipe gets the UTF-8 bytes.
    static void Write(HANDLE handle, std::string_view text) {
        if (!Usable(handle) || text.empty()) return;
        DWORD mode = 0;
        DWORD written = 0;
        // GetConsoleMode succeeds only on a console handle, which separates a console from a file
        // or pipe.
        if (::GetConsoleMode(handle, &mode)) {
            const std::wstring wide = win32::Wide(text);
            ::WriteConsoleW(handle, wide.data(), static_cast<DWORD>(wide.size()), &written, nullptr);
            return;
        }
        ::WriteFile(handle, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
    }

    HANDLE out_ = nullptr;
    HANDLE error_ = nullptr;
    HANDLE console_ = INVALID_HANDLE_VALUE;
};

int RegistrationResult(Console& console, long code, std::string_view done, std::string_view what) {
    // Success prints the done line and exits with kExitNothingFound. Access denied prints "<what>
    // needs an administrator."; any other code prints, for example, "Removing the event source
    // failed (error 2).". Both failures exit with kExitBadArguments.
    if (code == kErrSuccess) {
        console.Print(std::string(done) + "\r\n");
        return kExitNothingFound;
    }
    console.PrintError(std::string(what) + (code == kErrAccessDenied ? " needs an administrator." : " failed") +
                       (code == kErrAccessDenied ? "" : " (error " + std::to_string(code) + ")."));
    return kExitBadArguments;
}

} // namespace

bool HasCommandLineArguments() {
    int count = 0;
    LPWSTR* list = ::CommandLineToArgvW(::GetCommandLineW(), &count);
    // The list is freed at once and only the count is kept; any argument besides the name makes it
    // more than 1.
    if (list != nullptr) ::LocalFree(list);
    return count > 1;
}

int RunFromCommandLine() {
    Console console;
    try {
        const ParsedCommandLine parsed = ParseCommandLine(Arguments());
        if (!parsed.command) {
            console.PrintError(parsed.error);
            return kExitBadArguments;
        }
        win32::Win32System system(ui::kAppTitle);
        // Usage and the two registrations return from inside the switch; only Scan falls through
        // to the scan below.
        switch (parsed.command->kind) {
        case CommandKind::Usage: console.Print(UsageText()); return kExitNothingFound;
        case CommandKind::RegisterEvents:
            return RegistrationResult(console, InstallEventSource(system, system.ProgramPath()),
                                      "The event source Rootsentry is registered.", "Registering the event source");
        case CommandKind::UnregisterEvents:
            return RegistrationResult(console, RemoveEventSource(system), "The event source Rootsentry is removed.",
                                      "Removing the event source");
        case CommandKind::Scan: break;
        }
        ProgramState state;
        win32::Win32EventLog log;
        return RunCommandLineScan(system, state, *parsed.command, console, &log);
    } catch (const std::exception& error) {
        // what() is appended after the program's name so the cause shows on standard error.
        console.PrintError(std::string("Rootsentry stopped: ") + error.what());
    } catch (...) {
        console.PrintError("Rootsentry stopped.");
    }
    return kExitBadArguments;
}

} // namespace rs::app
