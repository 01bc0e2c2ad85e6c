// The program started with arguments: the command line's run, with no
// window, no tray icon, no message loop and no single-instance mutex.
#pragma once

namespace rs::app {

// Whether the process was started with any argument besides its name.
bool HasCommandLineArguments();

// Parses the process's command line, runs what it asks for and returns the
// exit code. Output goes to the console of the parent process when there is
// one (or to the redirected standard handles); nothing shows when there is
// none.
int RunFromCommandLine();

} // namespace rs::app
