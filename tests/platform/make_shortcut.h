// Writes a shortcut file the way the shell does, through IShellLinkA and
// IPersistFile, for the tests that need shortcuts a real shell made. Used
// by the platform tests and the end-to-end tests.
#pragma once

#include <windows.h>
#include <objbase.h>
#include <shlobj.h>

#include <string>

namespace rs::test {

struct ShortcutSpec {
    std::string target;
    std::string arguments;
    std::string workingDir;
    std::string description;
    std::string iconPath;
    int iconIndex = 0;
};

// Saves `spec` as the shortcut file `path`. COM is started for the call
// and ended after it, so the caller's thread is left as it was. False when
// any step fails.
inline bool MakeShortcut(const std::string& path, const ShortcutSpec& spec) {
    const HRESULT started = ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    bool saved = false;
    IShellLinkA* link = nullptr;
    if (SUCCEEDED(::CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkA,
                                     reinterpret_cast<void**>(&link)))) {
        bool ok = SUCCEEDED(link->SetPath(spec.target.c_str()));
        if (ok && !spec.arguments.empty()) ok = SUCCEEDED(link->SetArguments(spec.arguments.c_str()));
        if (ok && !spec.workingDir.empty())
            ok = SUCCEEDED(link->SetWorkingDirectory(spec.workingDir.c_str()));
        if (ok && !spec.description.empty())
            ok = SUCCEEDED(link->SetDescription(spec.description.c_str()));
        if (ok && !spec.iconPath.empty())
            ok = SUCCEEDED(link->SetIconLocation(spec.iconPath.c_str(), spec.iconIndex));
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
