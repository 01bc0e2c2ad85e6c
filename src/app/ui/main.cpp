// The program entry: one instance, the main window (the alert and the
// directory picker follow when first needed), the message loop, and the
// sweep of empty Autorun.inf files when the loop ends.
#include <windows.h>
#include <commctrl.h>

#include <cstdlib>
#include <exception>

#include "app/startup.h"
#include "app/ui/command_line.h"
#include "app/ui/main_window.h"
#include "exescan/ui/directory_picker.h"
#include "monitor/ui/alert_window.h"
#include "platform/win32/event_log.h"
#include "platform/win32/handles.h"
#include "platform/win32/win32_system.h"

namespace {

// Creating the mutex and testing "already exists" in the very next
// statement closes the gap in which two copies started at once could both
// find no mutex. The handle stays open for the life of the process.
bool AnotherInstanceRuns(rs::win32::UniqueKernel& mutex) {
    mutex.reset(::CreateMutexW(nullptr, FALSE, L"Rootsentry"));
    return ::GetLastError() == ERROR_ALREADY_EXISTS;
}

void RunProgram() {
    rs::win32::Win32System system(rs::ui::kAppTitle);
    rs::ProgramState state;
    // One source for the whole run; without a registered source (or where
    // it cannot be opened) it writes nothing and the program goes on.
    rs::win32::Win32EventLog eventLog;
    state.eventLog = &eventLog;
    const rs::ui::Theme theme = rs::ui::Theme::Create();
    rs::ui::Services services{system, state, theme, {}};

    rs::app::MainWindow main(services);
    rs::monitor::AlertWindow alert(services);
    rs::exescan::DirectoryPicker picker(services);
    if (!main.CreateMain()) {
        // Without it there is no tray icon and no way to end the program,
        // and the mutex would keep every later start from running.
        rs::ui::ShowUnhandledError("The main window could not be created.");
        return;
    }
    // Owned by the main window: no taskbar buttons of their own. Both are
    // made when first needed; until then a run carries neither their
    // windows nor their controls.
    alert.Prepare(main.hwnd());
    main.SetAlertWindow(&alert);
    picker.Prepare(main.hwnd());
    services.pickDirectory = [&picker] { return picker.ShowModal(); };

    MSG message;
    while (::GetMessageW(&message, nullptr, 0, 0) > 0) {
        // Tab and arrow keys move between the controls of the active window.
        if (main.PreTranslate(message)) continue;
        const HWND active = ::GetActiveWindow();
        if (active && ::IsDialogMessageW(active, &message)) continue;
        ::TranslateMessage(&message);
        ::DispatchMessageW(&message);
    }
    rs::DeleteEmptyAutorunFiles(system);
}

} // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    // A drive without a medium (a card reader, say) must not raise a system
    // dialog when the sweeps look at it.
    ::SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
    // With arguments: the command line's run, beside a tray instance
    // (no mutex, no window).
    if (rs::app::HasCommandLineArguments()) return rs::app::RunFromCommandLine();
    rs::win32::UniqueKernel mutex;
    if (AnotherInstanceRuns(mutex)) return 0;

    INITCOMMONCONTROLSEX controls{};
    controls.dwSize = sizeof(controls);
    controls.dwICC = ICC_TAB_CLASSES | ICC_STANDARD_CLASSES | ICC_LISTVIEW_CLASSES | ICC_UPDOWN_CLASS;
    ::InitCommonControlsEx(&controls);
    try {
        RunProgram();
    } catch (const std::exception& error) {
        rs::ui::ShowUnhandledError(error.what());
    } catch (...) {
        rs::ui::ShowUnhandledError("");
    }
    static_cast<void>(mutex.release()); // never closed: the system does it at exit
    return 0;
}

// The runtime's default handler of an uncaught exception prints the
// exception's demangled type to standard error, which a windowed program
// does not have, before it aborts; it brings the whole demangler and the
// C library's formatted printing into the exe (about 60 KB of code, most of
// it resident as soon as a page near it is). This one aborts the same way.
namespace __gnu_cxx {
void __verbose_terminate_handler() { std::abort(); }
} // namespace __gnu_cxx
