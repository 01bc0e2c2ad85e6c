// Writes a shortcut file the way the shell does, through IShellLinkA and
// IPersistFile, for the tests that need shortcuts a real shell made. Used
// by the platform tests and the end-to-end tests.
#pragma once

#include <windows.h>
#include <objbase.h>
#include <shlobj.h>

#include <string>

namespace rs::test {

struct ShortcutParts {
    std::string target{};
    std::string arguments{};
    std::string workingDir{};
    std::string description{};
    std::string iconPath{};
    int iconIndex = 0;
};

// Saves `parts` as the shortcut file `path`. COM is started for the call
// and ended after it, so the caller's thread is left as it was. False when
// any step fails.
inline bool MakeShortcut(const std::string& path, const ShortcutParts& parts) {
    const HRESULT started = ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    bool saved = false;
    IShellLinkA* link = nullptr;
    if (SUCCEEDED(::CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkA,
                                     reinterpret_cast<void**>(&link)))) {
        bool ok = SUCCEEDED(link->SetPath(parts.target.c_str()));
        if (ok && !parts.arguments.empty()) ok = SUCCEEDED(link->SetArguments(parts.arguments.c_str()));
        if (ok && !parts.workingDir.empty())
            ok = SUCCEEDED(link->SetWorkingDirectory(parts.workingDir.c_str()));
        if (ok && !parts.description.empty())
            ok = SUCCEEDED(link->SetDescription(parts.description.c_str()));
        if (ok && !parts.iconPath.empty())
            ok = SUCCEEDED(link->SetIconLocation(parts.iconPath.c_str(), parts.iconIndex));
        IPersistFile* file = nullptr;
        if (ok && SUCCEEDED(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file)))) {
            const int length = ::MultiByteToWideChar(CP_ACP, 0, path.c_str(), -1, nullptr, 0);
            std::wstring wide(static_cast<std::size_t>(length > 0 ? length : 1), L'\0');
            ::MultiByteToWideChar(CP_ACP, 0, path.c_str(), -1, wide.data(), length);
            saved = SUCCEEDED(file->Save(wide.c_str(), TRUE));
            file->Release();
        }
        link->Release();
    }
    if (SUCCEEDED(started)) ::CoUninitialize();
    return saved;
}

} // namespace rs::test
