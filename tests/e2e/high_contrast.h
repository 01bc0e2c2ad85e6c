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
