#include "platform/win32/win32_system.h"

#include <windows.h>
#include <shellapi.h>

#include <ctime>
#include <string>
#include <vector>

#include "platform/win32/handles.h"

namespace rs::win32 {
namespace {

HANDLE ToWin(Handle handle) { return reinterpret_cast<HANDLE>(handle); }
Handle FromWin(HANDLE handle) { return reinterpret_cast<Handle>(handle); }

// Windows refuses CREATE_ALWAYS over a read-only, hidden or system file
// when the new attributes do not carry the same flags; Wine lets it
// through. Refusing it here makes both behave as Windows does.
bool RefusesCreateAlways(const Path& path) {
    const DWORD existing = ::GetFileAttributesA(path.c_str());
    if (existing == INVALID_FILE_ATTRIBUTES || (existing & FILE_ATTRIBUTE_DIRECTORY)) return false;
    if (!(existing & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM))) return false;
    ::SetLastError(ERROR_ACCESS_DENIED);
    return true;
}

// Writes every byte, in pieces WriteFile can take; false at the first
// write that fails or makes no progress.
bool WriteAll(HANDLE file, const std::string& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const std::size_t left = bytes.size() - done;
        const DWORD chunk = left > 0x40000000 ? 0x40000000 : static_cast<DWORD>(left);
        DWORD written = 0;
        if (!::WriteFile(file, bytes.data() + done, chunk, &written, nullptr) || written == 0) return false;
        done += written;
    }
    return true;
}

std::wstring Wide(const Path& path) {
    if (path.empty()) return {};
    const int length = ::MultiByteToWideChar(CP_ACP, 0, path.data(), static_cast<int>(path.size()), nullptr, 0);
    std::wstring out(static_cast<std::size_t>(length), L'\0');
    if (length > 0)
        ::MultiByteToWideChar(CP_ACP, 0, path.data(), static_cast<int>(path.size()), out.data(), length);
    return out;
}

// Opens a file or a folder for its attributes only, following every link,
// sharing everything: it fails only where nothing can be opened, not on a
// file another program holds.
UniqueFile OpenForQuery(const std::wstring& path) {
    return UniqueFile(::CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
}

// Where an open item really lies, in the "\\?\X:\..." form, lower-cased
// for comparing; "" when the system cannot say (a volume with no letter).
std::wstring FinalPathOf(HANDLE item) {
    std::wstring buffer(MAX_PATH, L'\0');
    DWORD length = ::GetFinalPathNameByHandleW(item, buffer.data(), static_cast<DWORD>(buffer.size()),
                                               FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    if (length >= buffer.size()) {
        buffer.resize(length + 1);
        length = ::GetFinalPathNameByHandleW(item, buffer.data(), static_cast<DWORD>(buffer.size()),
                                             FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    }
    if (length == 0 || length >= buffer.size()) return {};
    buffer.resize(length);
    ::CharLowerBuffW(buffer.data(), length);
    return buffer;
}

// A step of a path as ItemOnDrive asks for it. The system drops a
// trailing space or dot of a name ("e:\\ " would be the root, and a link of
// that name would go unasked); such a step is asked in the literal
// "\\?\" form, which keeps the name and, unlike a trailing separator, asks
// for the item itself and not for what it leads to. "." and ".." stay
// steps of the usual form.
std::wstring LiteralStep(const std::wstring& step) {
    const wchar_t last = step.empty() ? L'\0' : step.back();
    if (last != L' ' && last != L'.') return step;
    const std::size_t separator = step.find_last_of(L"\\/");
    const std::wstring name = step.substr(separator + 1);
    if (name == L"." || name == L"..") return step;
    std::wstring literal = L"\\\\?\\" + step;
    for (wchar_t& c : literal)
        if (c == L'/') c = L'\\';
    return literal;
}

HKEY RootKey(RegRoot root) {
    switch (root) {
    case RegRoot::CurrentUser: return HKEY_CURRENT_USER;
    case RegRoot::LocalMachine: return HKEY_LOCAL_MACHINE;
    case RegRoot::ClassesRoot: return HKEY_CLASSES_ROOT;
    }
    return HKEY_CURRENT_USER;
}

} // namespace

int Win32System::DriveType(const Path& root) { return static_cast<int>(::GetDriveTypeA(root.c_str())); }

std::uint32_t Win32System::LogicalDrives() { return ::GetLogicalDrives(); }

bool Win32System::DirectoryExists(const Path& path) {
    const DWORD attributes = ::GetFileAttributesA(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool Win32System::FileExists(const Path& path) {
    const DWORD attributes = ::GetFileAttributesA(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool Win32System::CreateDir(const Path& path) { return ::CreateDirectoryA(path.c_str(), nullptr) != 0; }

bool Win32System::RemoveFile(const Path& path) { return ::DeleteFileA(path.c_str()) != 0; }

bool Win32System::CopyFileTo(const Path& source, const Path& target) {
    return ::CopyFileA(source.c_str(), target.c_str(), FALSE) != 0;
}

bool Win32System::CopyFileNew(const Path& source, const Path& target) {
    return ::CopyFileA(source.c_str(), target.c_str(), TRUE) != 0;
}

bool Win32System::RemoveDir(const Path& path) { return ::RemoveDirectoryA(path.c_str()) != 0; }

bool Win32System::MoveItem(const Path& from, const Path& to) {
    // No MOVEFILE_COPY_ALLOWED: a folder moves only within its volume, and
    // nothing is ever replaced.
    return ::MoveFileExA(from.c_str(), to.c_str(), 0) != 0;
}

bool Win32System::AppendText(const Path& path, const std::string& text) {
    // FILE_APPEND_DATA alone: every write lands at the end, whoever else
    // appends; readers may share the file meanwhile.
    UniqueFile file(::CreateFileA(path.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                  nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) return false;
    return WriteAll(file.get(), text) && ::FlushFileBuffers(file.get()) != 0;
}

bool Win32System::WriteWholeFile(const Path& path, const std::string& bytes) {
    if (RefusesCreateAlways(path)) return false;
    UniqueFile file(::CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                  CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) return false;
    return WriteAll(file.get(), bytes);
}

Reach Win32System::ItemOnDrive(const Path& root, const Path& path, const std::function<void()>& act) {
    if (root.size() != 3 || root[1] != ':' || root[2] != '\\' || path.size() < 3 ||
        ::CompareStringOrdinal(Wide(root).c_str(), 3, Wide(path.substr(0, 3)).c_str(), 3, TRUE) != CSTR_EQUAL)
        return Reach::Unreachable;
    if (path.size() == 3) {
        act();
        return Reach::OnDrive;
    }
    // Every step below the root: one attribute query each. A slash parts
    // steps as a backslash does, for the system and so here.
    const std::wstring wide = Wide(path);
    for (std::size_t end = wide.find_first_of(L"\\/", 3);; end = wide.find_first_of(L"\\/", end + 1)) {
        const std::wstring step = LiteralStep(end == std::wstring::npos ? wide : wide.substr(0, end));
        if (step.size() > 3) {
            const DWORD attributes = ::GetFileAttributesW(step.c_str());
            if (attributes == INVALID_FILE_ATTRIBUTES) return Reach::Unreachable;
            if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) return Reach::Link;
        }
        if (end == std::wstring::npos || end + 1 == wide.size()) break;
    }
    // A link the attributes do not show (Wine shows a Linux symbolic link to
    // a file as a plain file), or one put in place since: where the open
    // item really lies tells, and the handle keeps it there while `act` runs.
    const UniqueFile item = OpenForQuery(wide);
    if (!item) return Reach::Unreachable;
    const UniqueFile top = OpenForQuery(Wide(root));
    if (!top) return Reach::Unreachable;
    const std::wstring itemPath = FinalPathOf(item.get());
    std::wstring rootPath = FinalPathOf(top.get());
    if (itemPath.empty() || rootPath.empty()) return Reach::OffDrive;
    if (rootPath.back() != L'\\') rootPath += L'\\';
    if (itemPath.compare(0, rootPath.size(), rootPath) != 0) return Reach::OffDrive;
    act();
    return Reach::OnDrive;
}

std::uint32_t Win32System::GetAttributes(const Path& path) { return ::GetFileAttributesA(path.c_str()); }

bool Win32System::SetAttributes(const Path& path, std::uint32_t attributes) {
    return ::SetFileAttributesA(path.c_str(), attributes) != 0;
}

Handle Win32System::OpenExclusive(const Path& path) {
    return FromWin(::CreateFileA(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                                 FILE_ATTRIBUTE_NORMAL, nullptr));
}

Handle Win32System::OpenForRead(const Path& path) {
    return FromWin(::CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                 nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
}

Handle Win32System::CreateAndHold(const Path& path) {
    if (RefusesCreateAlways(path)) return kNoHandle;
    return FromWin(::CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                 CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
}

std::int64_t Win32System::FileLength(Handle handle) {
    if (handle == kNoHandle) return -1;
    LARGE_INTEGER size{};
    if (!::GetFileSizeEx(ToWin(handle), &size)) return -1;
    return size.QuadPart;
}

std::int64_t Win32System::ReadBytes(Handle handle, char* buffer, std::int64_t size) {
    if (handle == kNoHandle || size < 0) return -1;
    const DWORD wanted = size > 0x40000000 ? 0x40000000 : static_cast<DWORD>(size);
    DWORD read = 0;
    if (!::ReadFile(ToWin(handle), buffer, wanted, &read, nullptr)) return -1;
    return read;
}

void Win32System::CloseFile(Handle handle) {
    if (handle != kNoHandle) ::CloseHandle(ToWin(handle));
}

bool Win32System::ListDirectory(const Path& pattern,
                                const std::function<bool(const DirEntry&)>& visit) {
    return List(pattern, false, visit);
}

bool Win32System::ListEverything(const Path& pattern,
                                 const std::function<bool(const DirEntry&)>& visit) {
    return List(pattern, true, visit);
}

bool Win32System::List(const Path& pattern, bool everything,
                       const std::function<bool(const DirEntry&)>& visit) {
    WIN32_FIND_DATAA data{};
    UniqueFind find(::FindFirstFileA(pattern.c_str(), &data));
    if (!find) return false;
    DirEntry entry;
    do {
        if (!everything && !IsListedEntry(data.dwFileAttributes)) continue;
        entry.name = data.cFileName;
        entry.attributes = data.dwFileAttributes;
        if (!visit(entry)) break;
    } while (::FindNextFileA(find.get(), &data));
    return true;
}

std::int64_t Win32System::FreeBytes(const Path& root) {
    ULARGE_INTEGER available{}, total{}, free{};
    if (!::GetDiskFreeSpaceExA(root.c_str(), &available, &total, &free)) return -1;
    return static_cast<std::int64_t>(available.QuadPart);
}

long Win32System::RegOpen(RegRoot root, const std::string& path, bool create, RegKey& key) {
    HKEY opened = nullptr;
    const LONG code =
        create ? ::RegCreateKeyExA(RootKey(root), path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS,
                                   nullptr, &opened, nullptr)
               : ::RegOpenKeyExA(RootKey(root), path.c_str(), 0, KEY_ALL_ACCESS, &opened);
    key = code == ERROR_SUCCESS ? reinterpret_cast<RegKey>(opened) : kNoKey;
    return code;
}

void Win32System::RegClose(RegKey key) {
    if (key != kNoKey) ::RegCloseKey(reinterpret_cast<HKEY>(key));
}

long Win32System::RegQuery(RegKey key, const std::string& name, std::uint32_t& type,
                           std::string& data) {
    if (key == kNoKey) return ERROR_INVALID_HANDLE;
    const HKEY hkey = reinterpret_cast<HKEY>(key);
    DWORD valueType = 0, size = 0;
    LONG code = ::RegQueryValueExA(hkey, name.c_str(), nullptr, &valueType, nullptr, &size);
    if (code != ERROR_SUCCESS) return code;
    std::vector<BYTE> buffer(size + 2);
    DWORD got = size;
    code = ::RegQueryValueExA(hkey, name.c_str(), nullptr, &valueType, buffer.data(), &got);
    if (code != ERROR_SUCCESS) return code;
    type = valueType;
    data.assign(reinterpret_cast<const char*>(buffer.data()), got);
    return ERROR_SUCCESS;
}

long Win32System::RegSet(RegKey key, const std::string& name, std::uint32_t type,
                         const std::string& data) {
    if (key == kNoKey) return ERROR_INVALID_HANDLE;
    return ::RegSetValueExA(reinterpret_cast<HKEY>(key), name.c_str(), 0, type,
                            reinterpret_cast<const BYTE*>(data.data()),
                            static_cast<DWORD>(data.size()));
}

long Win32System::RegRemoveValue(RegKey key, const std::string& name) {
    if (key == kNoKey) return ERROR_INVALID_HANDLE;
    return ::RegDeleteValueA(reinterpret_cast<HKEY>(key), name.c_str());
}

long Win32System::RegRemoveTree(RegRoot root, const std::string& path) {
    // RegDeleteTree with a sub-key removes the key itself with everything
    // below it.
    return ::RegDeleteTreeA(RootKey(root), path.c_str());
}

bool Win32System::Launch(const std::string& commandLine, int show) {
    // CreateProcess rather than WinExec: WinExec waits for the new process
    // to become idle, and the program never waits for what it starts.
    STARTUPINFOA startup{};
    startup.cb = sizeof(startup);
    startup.dwFlags = STARTF_USESHOWWINDOW;
    startup.wShowWindow = static_cast<WORD>(show);
    PROCESS_INFORMATION process{};
    std::vector<char> line(commandLine.begin(), commandLine.end());
    line.push_back('\0');
    const DWORD flags = show == kShowHide ? CREATE_NO_WINDOW : 0;
    if (!::CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, flags, nullptr,
                          nullptr, &startup, &process))
        return false;
    ::CloseHandle(process.hThread);
    ::CloseHandle(process.hProcess);
    return true;
}

void Win32System::ShellOpen(const std::string& target, const std::string& parameters) {
    ::ShellExecuteA(nullptr, nullptr, target.c_str(),
                    parameters.empty() ? nullptr : parameters.c_str(), nullptr, SW_SHOW);
}

bool Win32System::AskOkCancel(const std::string& text, const std::string& caption) {
    return ::MessageBoxA(nullptr, text.c_str(), caption.c_str(), MB_OKCANCEL) == IDOK;
}

void Win32System::ShowMessage(const std::string& text) {
    ::MessageBoxA(nullptr, text.c_str(), caption_.c_str(), MB_OK | MB_TASKMODAL);
}

std::int64_t Win32System::Now() { return static_cast<std::int64_t>(std::time(nullptr)); }

LocalTime Win32System::LocalNow() {
    SYSTEMTIME now{};
    ::GetLocalTime(&now);
    return {now.wYear, now.wMonth, now.wDay, now.wHour, now.wMinute, now.wSecond};
}

Path Win32System::WindowsFolder() {
    char buffer[MAX_PATH + 1] = {};
    const UINT length = ::GetWindowsDirectoryA(buffer, sizeof(buffer));
    if (length == 0 || length >= sizeof(buffer)) return {};
    return Path(buffer, length);
}

Path Win32System::FullPathOf(const Path& path) {
    if (path.empty()) return {};
    std::vector<char> buffer(MAX_PATH);
    DWORD length = ::GetFullPathNameA(path.c_str(), static_cast<DWORD>(buffer.size()),
                                      buffer.data(), nullptr);
    if (length >= buffer.size()) {
        buffer.resize(length + 1);
        length = ::GetFullPathNameA(path.c_str(), static_cast<DWORD>(buffer.size()), buffer.data(),
                                    nullptr);
    }
    if (length == 0 || length >= buffer.size()) return {};
    const Path full(buffer.data(), length);
    // A short (8.3) name such as WINDOW~1 names the same item as its long
    // name; only the long form can be compared with another path.
    std::vector<char> longName(MAX_PATH);
    DWORD longLength = ::GetLongPathNameA(full.c_str(), longName.data(),
                                          static_cast<DWORD>(longName.size()));
    if (longLength >= longName.size()) {
        longName.resize(longLength + 1);
        longLength = ::GetLongPathNameA(full.c_str(), longName.data(),
                                        static_cast<DWORD>(longName.size()));
    }
    if (longLength == 0 || longLength >= longName.size()) return full; // not there: as resolved
    return Path(longName.data(), longLength);
}

Path Win32System::ProgramPath() {
    std::vector<char> buffer(MAX_PATH);
    for (;;) {
        const DWORD length =
            ::GetModuleFileNameA(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (length == 0) return {};
        if (length < buffer.size()) return Path(buffer.data(), length);
        buffer.resize(buffer.size() * 2);
    }
}

} // namespace rs::win32
