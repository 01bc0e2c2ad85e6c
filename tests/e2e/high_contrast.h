// High contrast for a running program under Wine, which has none: Wine
// refuses SPI_SETHIGHCONTRAST and always answers SPI_GETHIGHCONTRAST with
// the mode off, and a SetSysColors reaches only the calling process. So the
// scheme's colours go into the prefix's colour settings before the program
// starts (a process reads them when it starts), and the switch itself is
// made by patching the program's own import of SystemParametersInfoW, so
// that SPI_GETHIGHCONTRAST reports the mode on (everything else goes to the
// system), and telling the program as Windows tells it when the mode
// changes (WM_SETTINGCHANGE with SPI_SETHIGHCONTRAST). Nothing of this is
// in the program: it sees what Windows would show it.
#pragma once

#include <windows.h>

namespace rs::e2e {

// Makes the program `process` (whose main window is `main`) see high
// contrast switched on; false when its import could not be patched.
bool SwitchHighContrastOn(HANDLE process, HWND main);

// The same switch, to be turned on and off again: the program's import is
// patched once, and each Set answers SPI_GETHIGHCONTRAST with the mode on
// or off from then on and tells every top-level window of the program, as
// Windows does (WM_SETTINGCHANGE with SPI_SETHIGHCONTRAST, the main window
// first).
class HighContrastSwitch {
public:
    explicit HighContrastSwitch(HANDLE process);
    bool Patched() const { return flag_ != nullptr; }
    // The answer alone, told to nobody.
    bool Answer(bool on) const;
    bool Set(bool on, HWND main) const;

private:
    HANDLE process_;
    BYTE* flag_ = nullptr; // in the program's memory
};

// Sends `message` to every top-level window of process `pid`, `first`
// before the others, each waited for, as the system's broadcast reaches them.
void TellEveryWindow(DWORD pid, HWND first, UINT message, WPARAM wParam, LPARAM lParam);

// The colours of "High Contrast Black", by their names in the colour
// settings (HKCU\Control Panel\Colors).
struct HighContrastColour {
    const char* name;
    COLORREF colour;
};
extern const HighContrastColour kHighContrastBlack[];
extern const int kHighContrastBlackCount;

// Writes the scheme into the colour settings for the processes started
// from then on, and puts the earlier values back when it goes.
class HighContrastScheme {
public:
    HighContrastScheme();
    ~HighContrastScheme();
    HighContrastScheme(const HighContrastScheme&) = delete;
    HighContrastScheme& operator=(const HighContrastScheme&) = delete;

private:
    struct Saved {
        const char* name;
        bool present;
        char value[32];
    };
    Saved saved_[32] = {};
};

} // namespace rs::e2e
