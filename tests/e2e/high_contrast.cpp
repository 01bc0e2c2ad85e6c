/*
 * Puts a running program into high contrast as Windows would show it, without the program's help.
 * HighContrastScheme writes the "High Contrast Black" colours into HKEY_CURRENT_USER\Control
 * Panel\Colors and keeps each earlier value, or notes its absence, so its destructor can put the
 * settings back exactly. HighContrastSwitch points the program's import of SystemParametersInfoW
 * at a stub in the program's memory. After that, Answer changes only the flag word inside that
 * stub, and Set also sends WM_SETTINGCHANGE to the program's windows. The switch must be
 * constructed, and patch successfully, before Answer or Set can report success.
 */
#include "e2e/high_contrast.h"

#include "e2e/import_patch.h"

namespace rs::e2e {

const HighContrastColour kHighContrastBlack[] = {
    {"Window", RGB(0, 0, 0)},          {"WindowText", RGB(255, 255, 255)},
    {"ButtonFace", RGB(0, 0, 0)},      {"ButtonText", RGB(255, 255, 255)},
    {"GrayText", RGB(63, 242, 63)},    {"Hilight", RGB(26, 235, 255)},
    {"HilightText", RGB(0, 0, 0)},     {"HotTrackingColor", RGB(255, 255, 0)},
    {"ButtonShadow", RGB(128, 128, 128)}, {"ButtonHilight", RGB(255, 255, 255)},
    {"ButtonDkShadow", RGB(128, 128, 128)}, {"ButtonLight", RGB(255, 255, 255)},
    {"WindowFrame", RGB(255, 255, 255)}, {"Menu", RGB(0, 0, 0)},
    {"MenuText", RGB(255, 255, 255)},  {"InfoWindow", RGB(0, 0, 0)},
    {"InfoText", RGB(255, 255, 255)},
};
// Derived from the array itself: 17 entries now. The constructor fills saved_[i] for every i below
// this count, so the count must stay within saved_'s 32 slots.
const int kHighContrastBlackCount = static_cast<int>(sizeof(kHighContrastBlack) / sizeof(kHighContrastBlack[0]));

namespace {
constexpr const char* kColours = "Control Panel\\Colors";
} // namespace

HighContrastScheme::HighContrastScheme() {
    HKEY key = nullptr;
    // Creates the key if it is missing. On failure nothing is saved and every slot's name stays
    // null, so the destructor touches nothing.
    if (::RegCreateKeyExA(HKEY_CURRENT_USER, kColours, 0, nullptr, 0, KEY_READ | KEY_WRITE, nullptr, &key,
                          nullptr) != ERROR_SUCCESS)
        return;
    for (int i = 0; i < kHighContrastBlackCount; ++i) {
        Saved& saved = saved_[i];
        saved.name = kHighContrastBlack[i].name;
        // One byte short of the buffer, so the last byte stays the zero from saved_'s initialiser
        // even when the stored string has no terminator of its own.
        DWORD size = sizeof(saved.value) - 1;
        saved.present = ::RegQueryValueExA(key, saved.name, nullptr, nullptr,
                                           reinterpret_cast<BYTE*>(saved.value), &size) == ERROR_SUCCESS;
        const COLORREF colour = kHighContrastBlack[i].colour;
        char value[32];
        // The colour settings hold decimal "R G B" text: RGB(26, 235, 255) is written as "26 235
        // 255".
        wsprintfA(value, "%d %d %d", GetRValue(colour), GetGValue(colour), GetBValue(colour));
        ::RegSetValueExA(key, saved.name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value),
                         static_cast<DWORD>(lstrlenA(value) + 1));
    }
    ::RegCloseKey(key);
}

HighContrastScheme::~HighContrastScheme() {
    HKEY key = nullptr;
    if (::RegOpenKeyExA(HKEY_CURRENT_USER, kColours, 0, KEY_WRITE, &key) != ERROR_SUCCESS) return;
    for (const Saved& saved : saved_) {
        // Null for the slots past the table's count, and for all of them when the constructor
        // could not open the key.
        if (!saved.name) continue;
        // A value that did not exist before is deleted, not left holding the scheme's colour.
        if (saved.present)
            ::RegSetValueExA(key, saved.name, 0, REG_SZ, reinterpret_cast<const BYTE*>(saved.value),
                             static_cast<DWORD>(lstrlenA(saved.value) + 1));
        else
            ::RegDeleteValueA(key, saved.name);
    }
    ::RegCloseKey(key);
}

HighContrastSwitch::HighContrastSwitch(HANDLE process) : process_(process) {
    // SPI_GETHIGHCONTRAST (0x42): dwFlags (offset 4 of pvParam, in r8) =
    // the flag at the stub's end, return TRUE; anything else: the system's own.
    const BYTE stub[] = {0x83, 0xF9, 0x42,                   // cmp ecx, 0x42
                         0x75, 0x10,                         // jne +16
                         0x8B, 0x05, 0x18, 0x00, 0x00, 0x00, // mov eax, [rip+24] (the flag)
                         0x41, 0x89, 0x40, 0x04,             // mov [r8+4], eax
                         0xB8, 0x01, 0x00, 0x00, 0x00,       // mov eax, 1
                         0xC3,                               // ret
                         0xFF, 0x25, 0x00, 0x00, 0x00, 0x00, // jmp [rip]
                         0, 0, 0, 0, 0, 0, 0, 0,             // the system's function
                         0, 0, 0, 0};                        // the flag: HCF_HIGHCONTRASTON or 0
    // 27 is where the eight bytes marked "the system's function" begin (3+2+6+4+5+1+6). 35 is the
    // four bytes after them, the flag. flag_ stays null when the patch fails, which makes Patched
    // false.
    if (BYTE* code = RedirectImport(process, "user32.dll", "SystemParametersInfoW", stub, sizeof(stub), 27))
        flag_ = code + 35;
}

bool HighContrastSwitch::Answer(bool on) const {
    const DWORD flags = on ? HCF_HIGHCONTRASTON : 0;
    SIZE_T written = 0;
    // Writes straight into the stub's flag in the other process. The program's next
    // SPI_GETHIGHCONTRAST query returns it, with no restart.
    return flag_ && ::WriteProcessMemory(process_, flag_, &flags, sizeof(flags), &written);
}

bool HighContrastSwitch::Set(bool on, HWND main) const {
    if (!Answer(on)) return false;
    // The answer changes before anyone is told, so a window that queries the mode while handling
    // WM_SETTINGCHANGE already sees the new state.
    TellEveryWindow(::GetProcessId(process_), main, WM_SETTINGCHANGE, SPI_SETHIGHCONTRAST, 0);
    return true;
}

bool SwitchHighContrastOn(HANDLE process, HWND main) {
    const HighContrastSwitch contrast(process);
    // The switch object goes at the end of this call, but the stub and its flag stay in the
    // program. Nothing here undoes them, so the program keeps seeing the mode on.
    return contrast.Patched() && contrast.Set(true, main);
}

void TellEveryWindow(DWORD pid, HWND first, UINT message, WPARAM wParam, LPARAM lParam) {
    struct Told {
        DWORD pid;
        HWND first;
        UINT message;
        WPARAM wParam;
        LPARAM lParam;
    } told{pid, first, message, wParam, lParam};
    DWORD_PTR result = 0;
    // `first` is sent to before the enumeration starts, and the callback skips it, so it is told
    // exactly once and ahead of the rest.
    if (first) ::SendMessageTimeoutW(first, message, wParam, lParam, SMTO_NORMAL, 5000, &result);
    ::EnumWindows(
        [](HWND window, LPARAM context) -> BOOL {
            const Told& told = *reinterpret_cast<const Told*>(context);
            DWORD owner = 0;
            ::GetWindowThreadProcessId(window, &owner);
            // EnumWindows lists the top-level windows of every process, so only the target
            // process's windows are sent to.
            if (owner == told.pid && window != told.first) {
                // The 5-second timeout keeps a hung window from stalling the test. The result is
                // ignored.
                DWORD_PTR result = 0;
                ::SendMessageTimeoutW(window, told.message, told.wParam, told.lParam, SMTO_NORMAL, 5000, &result);
            }
            // Returning TRUE keeps the enumeration going through every window.
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&told));
}

} // namespace rs::e2e
