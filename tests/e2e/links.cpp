#include "e2e/links.h"

#include <windows.h>

namespace rs::e2e {
namespace {

// Wine's own export: the Unix path of a DOS path, allocated on the
// process heap; null outside Wine.
using UnixFileNameFn = char*(CDECL*)(const wchar_t*);

UnixFileNameFn UnixFileName() {
    static const auto function = reinterpret_cast<UnixFileNameFn>(reinterpret_cast<void*>(
        ::GetProcAddress(::GetModuleHandleA("kernel32.dll"), "wine_get_unix_file_name")));
    return function;
}

std::wstring UnixPathOf(const std::wstring& path) {
    const UnixFileNameFn function = UnixFileName();
    char* unix = function ? function(path.c_str()) : nullptr;
    if (!unix) return {};
    // Unix paths are UTF-8 under Wine.
    const int length = ::MultiByteToWideChar(CP_UTF8, 0, unix, -1, nullptr, 0);
    std::wstring wide(length > 0 ? static_cast<std::size_t>(length) : 0, L'\0');
    if (length > 0) ::MultiByteToWideChar(CP_UTF8, 0, unix, -1, wide.data(), length);
    ::HeapFree(::GetProcessHeap(), 0, unix);
    if (!wide.empty()) wide.pop_back(); // the terminating zero
    return wide;
}

// The path as the file system takes it literally: a name's trailing space
// or dot (a blank-named folder of a worm) is kept.
std::wstring Literal(const std::wstring& path) { return L"\\\\?\\" + path; }

// Something answers at `path`: a link whose target is there.
bool Answers(const std::wstring& path) {
    return ::GetFileAttributesW(Literal(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

// The Unix path of a link to be made or removed: its folder's, and its own
// name as it is (Wine would drop a trailing space of the name).
std::wstring UnixPathOfLink(const std::wstring& link) {
    const std::size_t slash = link.find_last_of(L'\\');
    if (slash == std::wstring::npos || slash + 1 == link.size()) return {};
    const std::wstring folder = UnixPathOf(link.substr(0, slash + 1));
    if (folder.empty()) return {};
    return folder + (folder.back() == L'/' ? L"" : L"/") + link.substr(slash + 1);
}

bool WaitFor(const std::wstring& path, bool present) {
    for (int i = 0; i < 500; ++i) {
        if (Answers(path) == present) return true;
        ::Sleep(10);
    }
    return false;
}

// Runs a shell command line of Linux to its end. Wine gives no process
// handle for a Linux program (CreateProcessW succeeds with hProcess null),
// so the command ends by making a marker file, which is waited for. The
// paths in `command` are in single quotes; none of ours holds one.
bool RunUnix(const std::wstring& command) {
    static int serial = 0;
    wchar_t temp[MAX_PATH] = {};
    if (!::GetTempPathW(MAX_PATH, temp)) return false;
    const std::wstring marker = std::wstring(temp) + L"rs-link-" +
                                std::to_wstring(::GetCurrentProcessId()) + L"-" +
                                std::to_wstring(++serial) + L".done";
    ::DeleteFileW(marker.c_str());
    const std::wstring unixMarker = UnixPathOf(marker);
    if (unixMarker.empty()) return false;
    std::wstring line = L"sh -c \"" + command + L" ; : > '" + unixMarker + L"'\"";
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION process{};
    if (!::CreateProcessW(L"\\\\?\\unix\\bin\\sh", line.data(), nullptr, nullptr, FALSE, 0,
                          nullptr, nullptr, &startup, &process))
        return false;
    if (process.hProcess) ::CloseHandle(process.hProcess);
    if (process.hThread) ::CloseHandle(process.hThread);
    const bool ended = WaitFor(marker, true);
    ::DeleteFileW(marker.c_str());
    return ended;
}

std::wstring Quoted(const std::wstring& text) { return L"'" + text + L"'"; }

bool MakeLink(const std::wstring& link, const std::wstring& target, bool folder) {
    if (Answers(link) || !Answers(target)) return false;
    if (!UnderWine()) {
        constexpr DWORD kUnprivileged = 0x2; // SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE
        const DWORD flags = (folder ? SYMBOLIC_LINK_FLAG_DIRECTORY : 0) | kUnprivileged;
        return ::CreateSymbolicLinkW(Literal(link).c_str(), target.c_str(), flags) && Answers(link);
    }
    const std::wstring unixTarget = UnixPathOf(target), unixLink = UnixPathOfLink(link);
    if (unixTarget.empty() || unixLink.empty()) return false;
    // -f -n: a link of that name whose target went (Wine does not show one)
    // is replaced.
    return RunUnix(L"ln -sfn " + Quoted(unixTarget) + L" " + Quoted(unixLink)) && Answers(link);
}

} // namespace

bool UnderWine() { return UnixFileName() != nullptr; }

bool MakeLinkToFolder(const std::wstring& link, const std::wstring& target) {
    return MakeLink(link, target, true);
}

bool MakeLinkToFile(const std::wstring& link, const std::wstring& target) {
    return MakeLink(link, target, false);
}

bool RemoveLink(const std::wstring& link) {
    if (!UnderWine()) {
        if (!Answers(link)) return true;
        const DWORD attributes = ::GetFileAttributesW(Literal(link).c_str());
        if (!(attributes & FILE_ATTRIBUTE_REPARSE_POINT)) return false; // not a link: keep it
        return (attributes & FILE_ATTRIBUTE_DIRECTORY) ? ::RemoveDirectoryW(Literal(link).c_str()) != 0
                                                       : ::DeleteFileW(Literal(link).c_str()) != 0;
    }
    // Wine has no Unix name for a path whose folder is missing: no link there.
    const std::wstring unixLink = UnixPathOfLink(link);
    if (unixLink.empty()) return !Answers(link);
    // rm without -r removes a link and refuses a real folder; it runs even
    // when nothing answers, as a link whose target went is not shown.
    return RunUnix(L"rm -f " + Quoted(unixLink)) && !Answers(link);
}

} // namespace rs::e2e
