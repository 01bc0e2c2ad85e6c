#include "e2e/high_contrast.h"

#include <psapi.h>

#include <cstring>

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
const int kHighContrastBlackCount = static_cast<int>(sizeof(kHighContrastBlack) / sizeof(kHighContrastBlack[0]));

namespace {
constexpr const char* kColours = "Control Panel\\Colors";
} // namespace

HighContrastScheme::HighContrastScheme() {
    HKEY key = nullptr;
    if (::RegCreateKeyExA(HKEY_CURRENT_USER, kColours, 0, nullptr, 0, KEY_READ | KEY_WRITE, nullptr, &key,
                          nullptr) != ERROR_SUCCESS)
        return;
    for (int i = 0; i < kHighContrastBlackCount; ++i) {
        Saved& saved = saved_[i];
        saved.name = kHighContrastBlack[i].name;
        DWORD size = sizeof(saved.value) - 1;
        saved.present = ::RegQueryValueExA(key, saved.name, nullptr, nullptr,
                                           reinterpret_cast<BYTE*>(saved.value), &size) == ERROR_SUCCESS;
        const COLORREF colour = kHighContrastBlack[i].colour;
        char value[32];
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
        if (!saved.name) continue;
        if (saved.present)
            ::RegSetValueExA(key, saved.name, 0, REG_SZ, reinterpret_cast<const BYTE*>(saved.value),
                             static_cast<DWORD>(lstrlenA(saved.value) + 1));
        else
            ::RegDeleteValueA(key, saved.name);
    }
    ::RegCloseKey(key);
}

namespace {

template <typename T>
bool Read(HANDLE process, const BYTE* at, T& value) {
    SIZE_T got = 0;
    return ::ReadProcessMemory(process, at, &value, sizeof(value), &got) && got == sizeof(value);
}

// The program's import slot of user32's SystemParametersInfoW.
BYTE* ImportSlot(HANDLE process) {
    HMODULE modules[1] = {};
    DWORD needed = 0;
    if (!::EnumProcessModules(process, modules, sizeof(modules), &needed) || !modules[0]) return nullptr;
    const auto* base = reinterpret_cast<const BYTE*>(modules[0]);
    IMAGE_DOS_HEADER dos{};
    IMAGE_NT_HEADERS64 nt{};
    if (!Read(process, base, dos) || !Read(process, base + dos.e_lfanew, nt)) return nullptr;
    const IMAGE_DATA_DIRECTORY imports = nt.OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    for (DWORD offset = imports.VirtualAddress;; offset += sizeof(IMAGE_IMPORT_DESCRIPTOR)) {
        IMAGE_IMPORT_DESCRIPTOR descriptor{};
        if (!Read(process, base + offset, descriptor) || !descriptor.Name) return nullptr;
        char dll[16] = {};
        SIZE_T got = 0;
        ::ReadProcessMemory(process, base + descriptor.Name, dll, sizeof(dll) - 1, &got);
        if (lstrcmpiA(dll, "user32.dll") != 0) continue;
        const DWORD names = descriptor.OriginalFirstThunk ? descriptor.OriginalFirstThunk : descriptor.FirstThunk;
        for (DWORD i = 0;; ++i) {
            ULONGLONG thunk = 0;
            if (!Read(process, base + names + i * 8, thunk) || !thunk) return nullptr;
            if (thunk & IMAGE_ORDINAL_FLAG64) continue;
            char name[32] = {};
            ::ReadProcessMemory(process, base + static_cast<DWORD>(thunk) + 2, name, sizeof(name) - 1, &got);
            if (std::strcmp(name, "SystemParametersInfoW") == 0)
                return const_cast<BYTE*>(base + descriptor.FirstThunk + i * 8);
        }
    }
}

} // namespace

bool SwitchHighContrastOn(HANDLE process, HWND main) {
    BYTE* slot = ImportSlot(process);
    ULONGLONG original = 0;
    if (!slot || !Read(process, slot, original)) return false;
    // SPI_GETHIGHCONTRAST (0x42): dwFlags (offset 4 of pvParam, in r8) =
    // HCF_HIGHCONTRASTON, return TRUE; anything else: the system's own.
    BYTE stub[] = {0x81, 0xF9, 0x42, 0x00, 0x00, 0x00,             // cmp ecx, 0x42
                   0x75, 0x0E,                                     // jne +14
                   0x41, 0xC7, 0x40, 0x04, 0x01, 0x00, 0x00, 0x00, // mov dword [r8+4], 1
                   0xB8, 0x01, 0x00, 0x00, 0x00,                   // mov eax, 1
                   0xC3,                                           // ret
                   0xFF, 0x25, 0x00, 0x00, 0x00, 0x00,             // jmp [rip]
                   0, 0, 0, 0, 0, 0, 0, 0};
    std::memcpy(stub + 28, &original, sizeof(original));
    void* code = ::VirtualAllocEx(process, nullptr, sizeof(stub), MEM_COMMIT | MEM_RESERVE, PAGE_EXECUTE_READWRITE);
    SIZE_T written = 0;
    if (!code || !::WriteProcessMemory(process, code, stub, sizeof(stub), &written)) return false;
    DWORD old = 0;
    if (!::VirtualProtectEx(process, slot, 8, PAGE_READWRITE, &old)) return false;
    const auto target = reinterpret_cast<ULONGLONG>(code);
    const bool patched = ::WriteProcessMemory(process, slot, &target, sizeof(target), &written) != 0;
    ::VirtualProtectEx(process, slot, 8, old, &old);
    if (!patched) return false;
    // Announced as Windows announces the switch: to every top-level window
    // (the main window first; a picker, an alert or a message box open then
    // hears it too).
    struct Told {
        DWORD pid;
        HWND main;
    } told{::GetProcessId(process), main};
    const auto tell = [](HWND window) {
        DWORD_PTR result = 0;
        ::SendMessageTimeoutW(window, WM_SETTINGCHANGE, SPI_SETHIGHCONTRAST, 0, SMTO_NORMAL, 5000, &result);
    };
    tell(main);
    ::EnumWindows(
        [](HWND window, LPARAM context) -> BOOL {
            const auto& [pid, first] = *reinterpret_cast<const Told*>(context);
            DWORD owner = 0;
            ::GetWindowThreadProcessId(window, &owner);
            if (owner == pid && window != first) {
                DWORD_PTR result = 0;
                ::SendMessageTimeoutW(window, WM_SETTINGCHANGE, SPI_SETHIGHCONTRAST, 0, SMTO_NORMAL, 5000, &result);
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&told));
    return true;
}

} // namespace rs::e2e
