#include "platform/win32/win32_system.h"

#include <windows.h>
#include <shellapi.h>
#include <taskschd.h>

#include <cstring>
#include <memory>
#include <ctime>
#include <string>
#include <string_view>
#include <vector>

#include "core/utf.h"
#include "platform/win32/handles.h"
#include "platform/win32/wide.h"

namespace rs::win32 {
namespace {

HANDLE ToWin(Handle handle) { return reinterpret_cast<HANDLE>(handle); }
Handle FromWin(HANDLE handle) { return reinterpret_cast<Handle>(handle); }

// Below this many UTF-16 units every path-taking call accepts the plain
// form: MAX_PATH less the 12 that CreateDirectoryW keeps for an 8.3 name.
constexpr std::size_t kPlainLimit = MAX_PATH - 12;

bool IsSeparator(wchar_t c) { return c == L'\\' || c == L'/'; }
bool IsAsciiLetter(wchar_t c) { return (c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z'); }
bool IsLiteralForm(std::wstring_view path) { return path.starts_with(L"\\\\?\\"); }

// Whether the system must be given `path` (UTF-8) in the literal "\\?\"
// form: when it is too long for the plain form, or when a step of it ends
// in a dot or a space. The plain form drops those ("x." names "x", "e:\ "
// names the root), so a name a worm made through the literal form ("x.",
// "Photos ") could be neither reached nor removed. "." and ".." are steps
// to take, not names.
bool NeedsLiteral(std::string_view path) {
    std::size_t units = 0;
    std::size_t start = 0;
    for (std::size_t i = 0; i <= path.size(); ++i) {
        if (i == path.size() || path[i] == '\\' || path[i] == '/') {
            const std::string_view step = path.substr(start, i - start);
            if (!step.empty() && step != "." && step != ".." && (step.back() == '.' || step.back() == ' '))
                return true;
            start = i + 1;
        }
        if (i < path.size()) {
            const auto byte = static_cast<unsigned char>(path[i]);
            if ((byte & 0xC0) != 0x80) units += byte >= 0xF0 ? 2 : 1;
        }
    }
    return units >= kPlainLimit;
}

// The text a "buffer, size -> length" function gives (GetFullPathNameW and
// its kind: a length at least the size asks for a larger buffer), in a
// buffer grown until it fits; "" on failure.
template <typename Call>
std::wstring GrownText(Call call) {
    std::wstring buffer(MAX_PATH, L'\0');
    for (int attempt = 0; attempt < 3; ++attempt) {
        const DWORD length = call(buffer.data(), static_cast<DWORD>(buffer.size()));
        if (length == 0) return {};
        if (length < buffer.size()) {
            buffer.resize(length);
            return buffer;
        }
        buffer.resize(length + 1);
    }
    return {};
}

// GetFullPathNameW; "" on failure.
std::wstring FullOf(const std::wstring& path) {
    return GrownText([&](wchar_t* buffer, DWORD size) {
        return ::GetFullPathNameW(path.c_str(), size, buffer, nullptr);
    });
}

// GetLongPathNameW; "" when the item is not there.
std::wstring LongOf(const std::wstring& path) {
    return GrownText([&](wchar_t* buffer, DWORD size) { return ::GetLongPathNameW(path.c_str(), buffer, size); });
}

// The literal form of `path`: "\\?\", the drive, and the steps with
// backslashes, "." and ".." taken, doubled separators collapsed, every name
// as written (GetFullPathNameW would drop trailing dots and spaces, so it
// only places a relative path's folder). A trailing separator stays. A path
// given in the literal form, a share and a device path are left as given,
// and so is a relative path whose folder has no drive letter.
std::wstring LiteralForm(const std::wstring& path) {
    if (IsLiteralForm(path)) return path;
    if (path.size() >= 2 && IsSeparator(path[0]) && IsSeparator(path[1])) return path;
    const bool lettered = path.size() >= 2 && path[1] == L':' && IsAsciiLetter(path[0]);
    std::wstring base;
    std::wstring_view rest(path);
    if (lettered && path.size() >= 3 && IsSeparator(path[2])) {
        base = path.substr(0, 2) + L"\\";
        rest.remove_prefix(3);
    } else if (lettered) {
        base = FullOf(path.substr(0, 2) + L"."); // that drive's current folder
        rest.remove_prefix(2);
    } else if (!path.empty() && IsSeparator(path[0])) {
        base = FullOf(L"\\"); // the current drive's root
        rest.remove_prefix(1);
    } else {
        base = FullOf(L".");
    }
    if (base.size() < 3 || base[1] != L':' || !IsAsciiLetter(base[0])) return path;
    std::vector<std::wstring_view> steps;
    const auto take = [&steps](std::wstring_view text) {
        std::size_t start = 0;
        while (start <= text.size()) {
            std::size_t end = text.find_first_of(L"\\/", start);
            if (end == std::wstring_view::npos) end = text.size();
            const std::wstring_view step = text.substr(start, end - start);
            if (step == L"..") {
                if (!steps.empty()) steps.pop_back();
            } else if (!step.empty() && step != L".") {
                steps.push_back(step);
            }
            start = end + 1;
        }
    };
    take(std::wstring_view(base).substr(3));
    take(rest);
    std::wstring literal = L"\\\\?\\";
    literal += base.substr(0, 2);
    literal += L'\\';
    for (std::size_t i = 0; i < steps.size(); ++i) {
        if (i > 0) literal += L'\\';
        literal += steps[i];
    }
    if (!steps.empty() && IsSeparator(path.back())) literal += L'\\';
    return literal;
}

// "X:\..." for "\\?\X:\...", a plain path as it is.
std::wstring WithoutLiteralPrefix(std::wstring path) {
    if (IsLiteralForm(path) && path.size() >= 6 && IsAsciiLetter(path[4]) && path[5] == L':')
        path.erase(0, 4);
    return path;
}

// A path as every path-taking call gives it to the system: UTF-16, in the
// literal form where NeedsLiteral says so. A short plain ASCII path, such
// as each tick's roots and Autorun.inf paths, is made without the heap.
class SystemPath {
public:
    explicit SystemPath(std::string_view path) {
        if (path.size() < kPlainLimit && IsAscii(path) && !NeedsLiteral(path)) {
            for (std::size_t i = 0; i < path.size(); ++i) small_[i] = static_cast<wchar_t>(path[i]);
            small_[path.size()] = L'\0';
            return;
        }
        large_ = Wide(path);
        if (NeedsLiteral(path)) large_ = LiteralForm(large_);
        small_[0] = L'\0';
    }
    SystemPath(const SystemPath&) = delete;
    SystemPath& operator=(const SystemPath&) = delete;

    const wchar_t* c_str() const { return large_.empty() ? small_ : large_.c_str(); }
    std::wstring str() const { return c_str(); }

private:
    static bool IsAscii(std::string_view text) {
        for (const char c : text)
            if (static_cast<unsigned char>(c) >= 0x80) return false;
        return true;
    }
    wchar_t small_[kPlainLimit];
    std::wstring large_;
};

// Windows refuses CREATE_ALWAYS over a read-only, hidden or system file
// when the new attributes do not carry the same flags; Wine lets it
// through. Refusing it here makes both behave as Windows does.
bool RefusesCreateAlways(const wchar_t* path) {
    const DWORD existing = ::GetFileAttributesW(path);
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

// Opens a file or a folder for its attributes only, following every link,
// sharing everything: it fails only where nothing can be opened, not on a
// file another program holds.
UniqueFile OpenForQuery(const wchar_t* path) {
    return UniqueFile(::CreateFileW(path, FILE_READ_ATTRIBUTES,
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

// The object manager's name of an open item ("\??\E:\..." under Wine,
// "\Device\HarddiskVolume3\..." on Windows), lower-cased for comparing;
// "" when the system cannot say.
std::wstring ObjectNameOf(HANDLE item) {
    struct CountedName { // UNICODE_STRING, as OBJECT_NAME_INFORMATION begins
        USHORT length;
        USHORT maximum;
        wchar_t* buffer;
    };
    using Query = LONG(WINAPI*)(HANDLE, int, void*, ULONG, ULONG*);
    static const Query query = reinterpret_cast<Query>(
        reinterpret_cast<void*>(::GetProcAddress(::GetModuleHandleW(L"ntdll.dll"), "NtQueryObject")));
    if (query == nullptr) return {};
    constexpr int kObjectNameInformation = 1;
    std::vector<std::uint64_t> buffer((sizeof(CountedName) + 65536 + 7) / 8);
    ULONG got = 0;
    if (query(item, kObjectNameInformation, buffer.data(), static_cast<ULONG>(buffer.size() * 8), &got) != 0)
        return {};
    const auto* name = reinterpret_cast<const CountedName*>(buffer.data());
    if (name->buffer == nullptr || name->length == 0) return {};
    std::wstring text(name->buffer, name->length / sizeof(wchar_t));
    ::CharLowerBuffW(text.data(), static_cast<DWORD>(text.size()));
    return text;
}

bool IsText(DWORD type) { return type == REG_SZ || type == REG_EXPAND_SZ; }

HKEY RootKey(RegRoot root) {
    switch (root) {
    case RegRoot::CurrentUser: return HKEY_CURRENT_USER;
    case RegRoot::LocalMachine: return HKEY_LOCAL_MACHINE;
    case RegRoot::ClassesRoot: return HKEY_CLASSES_ROOT;
    }
    return HKEY_CURRENT_USER;
}

} // namespace

int Win32System::DriveType(const Path& root) {
    return static_cast<int>(::GetDriveTypeW(SystemPath(root).c_str()));
}

std::uint32_t Win32System::LogicalDrives() { return ::GetLogicalDrives(); }

bool Win32System::DirectoryExists(const Path& path) {
    const DWORD attributes = ::GetFileAttributesW(SystemPath(path).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool Win32System::FileExists(const Path& path) {
    const DWORD attributes = ::GetFileAttributesW(SystemPath(path).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool Win32System::CreateDir(const Path& path) {
    return ::CreateDirectoryW(SystemPath(path).c_str(), nullptr) != 0;
}

bool Win32System::RemoveFile(const Path& path) { return ::DeleteFileW(SystemPath(path).c_str()) != 0; }

bool Win32System::CopyFileTo(const Path& source, const Path& target) {
    return ::CopyFileW(SystemPath(source).c_str(), SystemPath(target).c_str(), FALSE) != 0;
}

bool Win32System::CopyFileNew(const Path& source, const Path& target) {
    return ::CopyFileW(SystemPath(source).c_str(), SystemPath(target).c_str(), TRUE) != 0;
}

bool Win32System::RemoveDir(const Path& path) {
    return ::RemoveDirectoryW(SystemPath(path).c_str()) != 0;
}

bool Win32System::MoveItem(const Path& from, const Path& to) {
    // No MOVEFILE_COPY_ALLOWED: a folder moves only within its volume, and
    // nothing is ever replaced.
    return ::MoveFileExW(SystemPath(from).c_str(), SystemPath(to).c_str(), 0) != 0;
}

bool Win32System::AppendText(const Path& path, const std::string& text) {
    // FILE_APPEND_DATA alone: every write lands at the end, whoever else
    // appends; readers may share the file meanwhile.
    UniqueFile file(::CreateFileW(SystemPath(path).c_str(), FILE_APPEND_DATA,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                                  FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) return false;
    return WriteAll(file.get(), text) && ::FlushFileBuffers(file.get()) != 0;
}

bool Win32System::WriteWholeFile(const Path& path, const std::string& bytes) {
    const SystemPath target(path);
    if (RefusesCreateAlways(target.c_str())) return false;
    UniqueFile file(::CreateFileW(target.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                  CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) return false;
    return WriteAll(file.get(), bytes);
}

std::string Win32System::FromAnsi(std::string_view bytes) {
    if (bytes.empty()) return {};
    const int size = static_cast<int>(bytes.size());
    const int length = ::MultiByteToWideChar(CP_ACP, 0, bytes.data(), size, nullptr, 0);
    if (length <= 0) return std::string(bytes.size(), '?');
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    ::MultiByteToWideChar(CP_ACP, 0, bytes.data(), size, wide.data(), length);
    // The system's tables give a byte its page leaves undefined (0x81 of
    // 1252, say) as the C1 control of the same number; no ANSI page defines
    // a C1 control, so each is such a byte.
    for (wchar_t& c : wide)
        if (c >= 0x80 && c <= 0x9F) c = 0xFFFD;
    return Narrow(wide);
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
    // steps as a backslash does, for the system and so here. A step whose
    // name ends in a dot or a space is asked in the literal form, which
    // keeps the name ("e:\ " would else be the root, and a link of that
    // name would go unasked) and, unlike a trailing separator, asks for the
    // item itself and not for what it leads to.
    const std::string_view whole(path);
    for (std::size_t end = whole.find_first_of("\\/", 3);; end = whole.find_first_of("\\/", end + 1)) {
        const std::string_view step = whole.substr(0, end == std::string_view::npos ? whole.size() : end);
        if (step.size() > 3) {
            const DWORD attributes = ::GetFileAttributesW(SystemPath(step).c_str());
            if (attributes == INVALID_FILE_ATTRIBUTES) return Reach::Unreachable;
            if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) return Reach::Link;
        }
        if (end == std::string_view::npos || end + 1 == whole.size()) break;
    }
    // A link the attributes do not show (Wine shows a Linux symbolic link to
    // a file as a plain file), or one put in place since: where the open
    // item really lies tells, and the handle keeps it there while `act` runs.
    const UniqueFile item = OpenForQuery(SystemPath(path).c_str());
    if (!item) return Reach::Unreachable;
    const UniqueFile top = OpenForQuery(SystemPath(root).c_str());
    if (!top) return Reach::Unreachable;
    std::wstring itemPath = FinalPathOf(item.get());
    std::wstring rootPath = FinalPathOf(top.get());
    if (itemPath.empty() || rootPath.empty()) {
        // Wine's GetFinalPathNameByHandleW fails on a path longer than
        // MAX_PATH whatever the buffer; the object names, both taken the
        // same way, tell where an item lies on Windows and under Wine alike.
        itemPath = ObjectNameOf(item.get());
        rootPath = ObjectNameOf(top.get());
    }
    if (itemPath.empty() || rootPath.empty()) return Reach::OffDrive;
    if (rootPath.back() != L'\\') rootPath += L'\\';
    if (itemPath.compare(0, rootPath.size(), rootPath) != 0) return Reach::OffDrive;
    act();
    return Reach::OnDrive;
}

std::uint32_t Win32System::GetAttributes(const Path& path) {
    return ::GetFileAttributesW(SystemPath(path).c_str());
}

bool Win32System::SetAttributes(const Path& path, std::uint32_t attributes) {
    return ::SetFileAttributesW(SystemPath(path).c_str(), attributes) != 0;
}

Handle Win32System::OpenExclusive(const Path& path) {
    return FromWin(::CreateFileW(SystemPath(path).c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                                 FILE_ATTRIBUTE_NORMAL, nullptr));
}

Handle Win32System::OpenForRead(const Path& path) {
    return FromWin(::CreateFileW(SystemPath(path).c_str(), GENERIC_READ,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                 FILE_ATTRIBUTE_NORMAL, nullptr));
}

Handle Win32System::CreateAndHold(const Path& path) {
    const SystemPath target(path);
    if (RefusesCreateAlways(target.c_str())) return kNoHandle;
    return FromWin(::CreateFileW(target.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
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
    // The folder takes the form every path does; the name part after it is
    // a pattern, passed as written ("*." keeps its meaning).
    const std::size_t slash = pattern.find_last_of("\\/");
    const std::size_t split = slash == Path::npos ? 0 : slash + 1;
    const std::wstring wide =
        SystemPath(std::string_view(pattern).substr(0, split)).str() + Wide(std::string_view(pattern).substr(split));
    WIN32_FIND_DATAW data{};
    // The basic level: no short names to fill in; large fetch: fewer trips.
    UniqueFind find(::FindFirstFileExW(wide.c_str(), FindExInfoBasic, &data, FindExSearchNameMatch,
                                       nullptr, FIND_FIRST_EX_LARGE_FETCH));
    if (!find) return false;
    DirEntry entry;
    do {
        if (!everything && !IsListedEntry(data.dwFileAttributes)) continue;
        entry.name = Narrow(data.cFileName);
        entry.attributes = data.dwFileAttributes;
        if (!visit(entry)) break;
    } while (::FindNextFileW(find.get(), &data));
    return true;
}

std::int64_t Win32System::FreeBytes(const Path& root) {
    ULARGE_INTEGER available{}, total{}, free{};
    if (!::GetDiskFreeSpaceExW(SystemPath(root).c_str(), &available, &total, &free)) return -1;
    return static_cast<std::int64_t>(available.QuadPart);
}

long Win32System::RegOpen(RegRoot root, const std::string& path, bool create, RegKey& key) {
    HKEY opened = nullptr;
    const std::wstring wide = Wide(path);
    const LONG code =
        create ? ::RegCreateKeyExW(RootKey(root), wide.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS,
                                   nullptr, &opened, nullptr)
               : ::RegOpenKeyExW(RootKey(root), wide.c_str(), 0, KEY_ALL_ACCESS, &opened);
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
    const std::wstring wideName = Wide(name);
    DWORD valueType = 0, size = 0;
    LONG code = ::RegQueryValueExW(hkey, wideName.c_str(), nullptr, &valueType, nullptr, &size);
    if (code != ERROR_SUCCESS) return code;
    std::vector<BYTE> buffer;
    DWORD got = 0;
    // The value may grow between the two questions: ask again with its new size.
    for (int attempt = 0; attempt < 4; ++attempt) {
        buffer.resize(static_cast<std::size_t>(size) + 2);
        got = static_cast<DWORD>(buffer.size());
        code = ::RegQueryValueExW(hkey, wideName.c_str(), nullptr, &valueType, buffer.data(), &got);
        if (code != ERROR_MORE_DATA) break;
        size = got;
    }
    if (code != ERROR_SUCCESS) return code;
    type = valueType;
    if (IsText(valueType)) {
        // UTF-16 as stored, its terminating zero included where it has one;
        // an odd last byte is no character and is dropped.
        std::wstring text(got / 2, L'\0');
        if (!text.empty()) std::memcpy(text.data(), buffer.data(), text.size() * sizeof(wchar_t));
        data = Narrow(text);
    } else {
        data.assign(reinterpret_cast<const char*>(buffer.data()), got);
    }
    return ERROR_SUCCESS;
}

long Win32System::RegSet(RegKey key, const std::string& name, std::uint32_t type,
                         const std::string& data) {
    if (key == kNoKey) return ERROR_INVALID_HANDLE;
    const HKEY hkey = reinterpret_cast<HKEY>(key);
    if (IsText(type)) {
        const std::wstring text = Wide(data); // the terminating zero converts with the rest
        return ::RegSetValueExW(hkey, Wide(name).c_str(), 0, type,
                                reinterpret_cast<const BYTE*>(text.data()),
                                static_cast<DWORD>(text.size() * sizeof(wchar_t)));
    }
    return ::RegSetValueExW(hkey, Wide(name).c_str(), 0, type,
                            reinterpret_cast<const BYTE*>(data.data()), static_cast<DWORD>(data.size()));
}

long Win32System::RegRemoveValue(RegKey key, const std::string& name) {
    if (key == kNoKey) return ERROR_INVALID_HANDLE;
    return ::RegDeleteValueW(reinterpret_cast<HKEY>(key), Wide(name).c_str());
}

long Win32System::RegRemoveTree(RegRoot root, const std::string& path) {
    // RegDeleteTree with a sub-key removes the key itself with everything
    // below it.
    return ::RegDeleteTreeW(RootKey(root), Wide(path).c_str());
}

bool Win32System::Launch(const std::string& commandLine, int show) {
    // CreateProcess rather than WinExec: WinExec waits for the new process
    // to become idle, and the program never waits for what it starts.
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    startup.dwFlags = STARTF_USESHOWWINDOW;
    startup.wShowWindow = static_cast<WORD>(show);
    PROCESS_INFORMATION process{};
    std::wstring line = Wide(commandLine); // CreateProcessW may write into it
    const DWORD flags = show == kShowHide ? CREATE_NO_WINDOW : 0;
    if (!::CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, flags, nullptr, nullptr,
                          &startup, &process))
        return false;
    ::CloseHandle(process.hThread);
    ::CloseHandle(process.hProcess);
    return true;
}

void Win32System::ShellOpen(const std::string& target, const std::string& parameters) {
    const std::wstring wideParameters = Wide(parameters);
    ::ShellExecuteW(nullptr, nullptr, Wide(target).c_str(),
                    parameters.empty() ? nullptr : wideParameters.c_str(), nullptr, SW_SHOW);
}

bool Win32System::AskOkCancel(const std::string& text, const std::string& caption) {
    return ::MessageBoxW(nullptr, Wide(text).c_str(), Wide(caption).c_str(), MB_OKCANCEL) == IDOK;
}

void Win32System::ShowMessage(const std::string& text) {
    ::MessageBoxW(nullptr, Wide(text).c_str(), Wide(caption_).c_str(), MB_OK | MB_TASKMODAL);
}

std::int64_t Win32System::Now() { return static_cast<std::int64_t>(std::time(nullptr)); }

LocalTime Win32System::LocalNow() {
    SYSTEMTIME now{};
    ::GetLocalTime(&now);
    return {now.wYear, now.wMonth, now.wDay, now.wHour, now.wMinute, now.wSecond};
}

Path Win32System::WindowsFolder() {
    return Narrow(GrownText([](wchar_t* buffer, DWORD size) {
        return static_cast<DWORD>(::GetWindowsDirectoryW(buffer, static_cast<UINT>(size)));
    }));
}

Path Win32System::FullPathOf(const Path& path) {
    if (path.empty()) return {};
    // Placed as the other calls place it: a name that ends in a dot or a
    // space keeps it, as the literal form the calls use keeps it.
    const std::wstring given = Wide(path);
    std::wstring full = NeedsLiteral(path) ? LiteralForm(given) : FullOf(given);
    // No call takes a longer path, the literal prefix included.
    if (full.empty() || full.size() > 32767) return {};
    // A short (8.3) name such as WINDOW~1 names the same item as its long
    // name; only the long form can be compared with another path.
    std::wstring asked = full;
    if (!IsLiteralForm(asked) && asked.size() >= kPlainLimit && asked.size() >= 3 && asked[1] == L':')
        asked.insert(0, L"\\\\?\\");
    const std::wstring longName = LongOf(asked);
    if (!longName.empty()) full = longName; // not there: as placed
    return Narrow(WithoutLiteralPrefix(full));
}

Path Win32System::ProgramPath() {
    std::wstring buffer(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length =
            ::GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (length == 0) return {};
        if (length < buffer.size()) {
            buffer.resize(length);
            return Narrow(buffer);
        }
        if (buffer.size() >= 32768) return {};
        buffer.resize(buffer.size() * 2);
    }
}

// --- the antivirus ----------------------------------------------------------

namespace {

// amsi.h's types and entries, taken from amsi.dll by name: the program
// must start where the library is missing (before Windows 10, and Wine).
using AmsiContext = void*;
using AmsiSession = void*;
using AmsiInitializeFn = HRESULT(WINAPI*)(LPCWSTR, AmsiContext*);
using AmsiUninitializeFn = void(WINAPI*)(AmsiContext);
using AmsiOpenSessionFn = HRESULT(WINAPI*)(AmsiContext, AmsiSession*);
using AmsiCloseSessionFn = void(WINAPI*)(AmsiContext, AmsiSession);
using AmsiScanBufferFn = HRESULT(WINAPI*)(AmsiContext, PVOID, ULONG, LPCWSTR, AmsiSession, int*);
// AmsiResultIsMalware, a macro of amsi.h: AMSI_RESULT_DETECTED and above.
constexpr int kAmsiResultDetected = 32768;

template <typename Fn>
Fn Entry(HMODULE module, const char* name) {
    return reinterpret_cast<Fn>(reinterpret_cast<void*>(::GetProcAddress(module, name)));
}

// The library and its context. Touched only by one scan's thread at a
// time: the next scan starts only after the last one answered, and none
// after one did not.
// Where the antivirus products that answer through the interface register
// their providers, one sub-key each.
constexpr const wchar_t* kAmsiProviders = L"SOFTWARE\\Microsoft\\AMSI\\Providers";

bool HasProvider() {
    HKEY key = nullptr;
    if (::RegOpenKeyExW(HKEY_LOCAL_MACHINE, kAmsiProviders, 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
    const UniqueKey owned(key);
    DWORD subKeys = 0;
    return ::RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, &subKeys, nullptr, nullptr, nullptr, nullptr,
                              nullptr, nullptr, nullptr) == ERROR_SUCCESS &&
           subKeys > 0;
}

} // namespace

struct Win32System::Amsi {
    bool opened = false;  // the first scan tried to open it
    HMODULE module = nullptr;
    AmsiContext context = nullptr;
    AmsiUninitializeFn uninitialize = nullptr;
    AmsiOpenSessionFn openSession = nullptr;
    AmsiCloseSessionFn closeSession = nullptr;
    AmsiScanBufferFn scanBuffer = nullptr;
    bool hung = false; // set by the caller's thread once a scan outlived its bound

    ~Amsi() {
        if (context != nullptr && uninitialize != nullptr) uninitialize(context);
        if (module != nullptr) ::FreeLibrary(module);
    }

    // Loads amsi.dll from the system folder only (never from beside the
    // program, which may be a stick) and opens a context, when an
    // antivirus has registered with the interface: without a provider the
    // library still answers every scan (Wine's answers "not detected"),
    // which is no antivirus's answer.
    bool Open() {
        if (opened) return context != nullptr;
        opened = true;
        if (!HasProvider()) return false;
        module = ::LoadLibraryExW(L"amsi.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
        if (module == nullptr) return false;
        const auto initialize = Entry<AmsiInitializeFn>(module, "AmsiInitialize");
        uninitialize = Entry<AmsiUninitializeFn>(module, "AmsiUninitialize");
        openSession = Entry<AmsiOpenSessionFn>(module, "AmsiOpenSession");
        closeSession = Entry<AmsiCloseSessionFn>(module, "AmsiCloseSession");
        scanBuffer = Entry<AmsiScanBufferFn>(module, "AmsiScanBuffer");
        if (!initialize || !uninitialize || !openSession || !closeSession || !scanBuffer) return false;
        AmsiContext made = nullptr;
        if (FAILED(initialize(L"Rootsentry", &made)) || made == nullptr) return false;
        context = made;
        return true;
    }
};

namespace {

struct AmsiJob {
    std::shared_ptr<Win32System::Amsi> amsi;
    std::string bytes;
    std::wstring name;
    AntivirusResult result = AntivirusResult::Failed;
    UniqueKernel done;
};

DWORD WINAPI RunAmsiJob(void* parameter) {
    // Owns a share of the job: the caller may have stopped waiting.
    const std::unique_ptr<std::shared_ptr<AmsiJob>> owned(static_cast<std::shared_ptr<AmsiJob>*>(parameter));
    AmsiJob& job = **owned;
    Win32System::Amsi& amsi = *job.amsi;
    if (!amsi.Open()) {
        job.result = AntivirusResult::Absent;
    } else {
        AmsiSession session = nullptr;
        int verdict = 0;
        const bool hasSession = SUCCEEDED(amsi.openSession(amsi.context, &session));
        const HRESULT scanned =
            amsi.scanBuffer(amsi.context, job.bytes.data(), static_cast<ULONG>(job.bytes.size()),
                            job.name.c_str(), hasSession ? session : nullptr, &verdict);
        if (hasSession) amsi.closeSession(amsi.context, session);
        if (FAILED(scanned)) job.result = AntivirusResult::Failed;
        else job.result = verdict >= kAmsiResultDetected ? AntivirusResult::Detected
                                                         : AntivirusResult::NotDetected;
    }
    ::SetEvent(job.done.get());
    return 0;
}

} // namespace

AntivirusResult Win32System::ScanWithAntivirus(std::string_view bytes, const std::string& contentName,
                                               int boundMs) {
    if (!amsi_) amsi_ = std::make_shared<Amsi>();
    if (amsi_->hung) return AntivirusResult::TimedOut;
    if (amsi_->opened && amsi_->context == nullptr) return AntivirusResult::Absent;
    if (bytes.size() > 0xFFFFFFFFu) return AntivirusResult::Failed;
    auto job = std::make_shared<AmsiJob>();
    job->amsi = amsi_;
    job->bytes.assign(bytes);
    job->name = Wide(contentName);
    job->done.reset(::CreateEventW(nullptr, TRUE, FALSE, nullptr));
    if (!job->done) return AntivirusResult::Failed;
    auto* share = new std::shared_ptr<AmsiJob>(job);
    const HANDLE thread = ::CreateThread(nullptr, 0, RunAmsiJob, share, 0, nullptr);
    if (thread == nullptr) {
        delete share;
        return AntivirusResult::Failed;
    }
    ::CloseHandle(thread);
    if (::WaitForSingleObject(job->done.get(), static_cast<DWORD>(boundMs < 0 ? 0 : boundMs)) !=
        WAIT_OBJECT_0) {
        amsi_->hung = true;
        return AntivirusResult::TimedOut;
    }
    return job->result;
}

long Win32System::RegValueNames(RegKey key, std::vector<std::string>& names) {
    names.clear();
    if (key == kNoKey) return ERROR_INVALID_HANDLE;
    const HKEY hkey = reinterpret_cast<HKEY>(key);
    // A value name holds at most 16383 characters.
    std::wstring name(16384, L'\0');
    for (DWORD index = 0;; ++index) {
        DWORD length = static_cast<DWORD>(name.size());
        const LONG code = ::RegEnumValueW(hkey, index, name.data(), &length, nullptr, nullptr, nullptr, nullptr);
        if (code == ERROR_NO_MORE_ITEMS) return ERROR_SUCCESS;
        if (code != ERROR_SUCCESS) return code;
        names.push_back(Narrow(std::wstring_view(name.data(), length)));
    }
}

// --- the task service and the environment ---------------------------------------

namespace {

template <class T>
class ComRef {
public:
    ComRef() = default;
    ComRef(const ComRef&) = delete;
    ComRef& operator=(const ComRef&) = delete;
    ~ComRef() {
        if (p_ != nullptr) p_->Release();
    }
    T** Out() { return &p_; }
    T* operator->() const { return p_; }
    T* get() const { return p_; }

private:
    T* p_ = nullptr;
};

// The BSTR functions of oleaut32, taken by name at the first task-service
// call: the library is mapped by the task service itself then, and a
// program that never asks the service does not load it at its start.
struct OleAut {
    using AllocFn = BSTR(WINAPI*)(const OLECHAR*, UINT);
    using FreeFn = void(WINAPI*)(BSTR);
    using LenFn = UINT(WINAPI*)(BSTR);
    AllocFn alloc = nullptr;
    FreeFn free = nullptr;
    LenFn length = nullptr;

    static const OleAut& Get() {
        static const OleAut functions = [] {
            OleAut f;
            if (const HMODULE module = ::LoadLibraryW(L"oleaut32.dll")) {
                f.alloc = reinterpret_cast<AllocFn>(reinterpret_cast<void*>(::GetProcAddress(module, "SysAllocStringLen")));
                f.free = reinterpret_cast<FreeFn>(reinterpret_cast<void*>(::GetProcAddress(module, "SysFreeString")));
                f.length = reinterpret_cast<LenFn>(reinterpret_cast<void*>(::GetProcAddress(module, "SysStringLen")));
            }
            if (!f.alloc || !f.free || !f.length) f = OleAut{};
            return f;
        }();
        return functions;
    }
};

// A BSTR owned; null where oleaut32 could not be loaded, which every call
// of the service then refuses as an invalid argument.
class Bstr {
public:
    explicit Bstr(std::wstring_view text)
        : b_(OleAut::Get().alloc ? OleAut::Get().alloc(text.data(), static_cast<UINT>(text.size())) : nullptr) {}
    Bstr() = default;
    Bstr(const Bstr&) = delete;
    Bstr& operator=(const Bstr&) = delete;
    ~Bstr() {
        if (b_ && OleAut::Get().free) OleAut::Get().free(b_);
    }
    BSTR get() const { return b_; }
    BSTR* Out() { return &b_; }
    std::wstring_view view() const {
        return b_ && OleAut::Get().length ? std::wstring_view(b_, OleAut::Get().length(b_)) : std::wstring_view();
    }

private:
    BSTR b_ = nullptr;
};

// COM for the length of one call. A thread that is already in an
// apartment of the other kind is used as it is.
class ComScope {
public:
    ComScope() : hr_(::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)) {}
    ComScope(const ComScope&) = delete;
    ComScope& operator=(const ComScope&) = delete;
    ~ComScope() {
        if (SUCCEEDED(hr_)) ::CoUninitialize();
    }

private:
    HRESULT hr_;
};

constexpr HRESULT kServiceNotRunning = static_cast<HRESULT>(0x80041315); // SCHED_E_SERVICE_NOT_RUNNING

TaskAnswer AnswerOf(HRESULT hr) {
    if (SUCCEEDED(hr)) return TaskAnswer::Done;
    if (hr == E_ACCESSDENIED) return TaskAnswer::Denied;
    if (hr == HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND) || hr == HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND))
        return TaskAnswer::NotFound;
    if (hr == HRESULT_FROM_WIN32(ERROR_ALREADY_EXISTS) || hr == HRESULT_FROM_WIN32(ERROR_FILE_EXISTS))
        return TaskAnswer::Exists;
    if (hr == kServiceNotRunning) return TaskAnswer::NoService;
    return TaskAnswer::Failed;
}

// The local service, connected as the calling user; false when it does not answer.
bool ConnectService(ComRef<ITaskService>& service) {
    if (FAILED(::CoCreateInstance(CLSID_TaskScheduler, nullptr, CLSCTX_INPROC_SERVER, IID_ITaskService,
                                  reinterpret_cast<void**>(service.Out()))))
        return false;
    VARIANT none{}; // VT_EMPTY
    return SUCCEEDED(service->Connect(none, none, none, none));
}

// "\A\B\Name": the folder "\A\B" ("\" for a task of the root) and "Name".
bool SplitTaskName(const std::string& name, std::wstring& folder, std::wstring& leaf) {
    const std::wstring wide = Wide(name);
    const std::size_t slash = wide.rfind(L'\\');
    if (wide.empty() || wide[0] != L'\\' || slash == std::wstring::npos || slash + 1 >= wide.size())
        return false;
    folder = slash == 0 ? std::wstring(L"\\") : wide.substr(0, slash);
    leaf = wide.substr(slash + 1);
    return true;
}

HRESULT OpenFolder(ITaskService* service, const std::wstring& path, ComRef<ITaskFolder>& folder) {
    const Bstr bpath(path);
    return service->GetFolder(bpath.get(), folder.Out());
}

HRESULT OpenTask(ITaskService* service, const std::string& name, ComRef<IRegisteredTask>& task) {
    std::wstring folderPath, leaf;
    if (!SplitTaskName(name, folderPath, leaf)) return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
    ComRef<ITaskFolder> folder;
    const HRESULT hr = OpenFolder(service, folderPath, folder);
    if (FAILED(hr)) return hr;
    const Bstr bleaf(leaf);
    return folder->GetTask(bleaf.get(), task.Out());
}

bool ListFolder(ITaskFolder* folder, int depth,
                const std::function<bool(const std::string&, const std::string&)>& visit) {
    ComRef<IRegisteredTaskCollection> tasks;
    if (SUCCEEDED(folder->GetTasks(TASK_ENUM_HIDDEN, tasks.Out()))) {
        LONG count = 0;
        tasks->get_Count(&count);
        for (LONG i = 1; i <= count; ++i) {
            VARIANT index{};
            index.vt = VT_I4;
            index.lVal = i;
            ComRef<IRegisteredTask> task;
            if (FAILED(tasks->get_Item(index, task.Out()))) continue;
            Bstr path, xml;
            if (FAILED(task->get_Path(path.Out())) || FAILED(task->get_Xml(xml.Out()))) continue;
            if (!visit(Narrow(path.view()), Narrow(xml.view()))) return false;
        }
    }
    if (depth >= 16) return true;
    ComRef<ITaskFolderCollection> folders;
    if (FAILED(folder->GetFolders(0, folders.Out()))) return true;
    LONG count = 0;
    folders->get_Count(&count);
    for (LONG i = 1; i <= count; ++i) {
        VARIANT index{};
        index.vt = VT_I4;
        index.lVal = i;
        ComRef<ITaskFolder> sub;
        if (SUCCEEDED(folders->get_Item(index, sub.Out())) && !ListFolder(sub.get(), depth + 1, visit))
            return false;
    }
    return true;
}

} // namespace

std::string Win32System::EnvironmentValue(const std::string& name) {
    const std::wstring wide = Wide(name);
    return Narrow(GrownText([&](wchar_t* buffer, DWORD size) {
        return ::GetEnvironmentVariableW(wide.c_str(), buffer, size);
    }));
}

bool Win32System::ListServiceTasks(
    const std::function<bool(const std::string& name, const std::string& xml)>& visit) {
    const ComScope com;
    ComRef<ITaskService> service;
    if (!ConnectService(service)) return false;
    ComRef<ITaskFolder> root;
    if (FAILED(OpenFolder(service.get(), L"\\", root))) return false;
    ListFolder(root.get(), 0, visit);
    return true;
}

TaskAnswer Win32System::SetTaskEnabled(const std::string& name, bool enabled) {
    const ComScope com;
    ComRef<ITaskService> service;
    if (!ConnectService(service)) return TaskAnswer::NoService;
    ComRef<IRegisteredTask> task;
    HRESULT hr = OpenTask(service.get(), name, task);
    if (FAILED(hr)) return AnswerOf(hr);
    hr = task->put_Enabled(enabled ? VARIANT_TRUE : VARIANT_FALSE);
    if (FAILED(hr)) return AnswerOf(hr);
    // Asked again, of the registration the service now holds: a call it
    // takes without acting on it (Wine's) is no success.
    ComRef<IRegisteredTask> again;
    VARIANT_BOOL now = enabled ? VARIANT_FALSE : VARIANT_TRUE;
    if (FAILED(OpenTask(service.get(), name, again)) || FAILED(again->get_Enabled(&now)))
        return TaskAnswer::Unchanged;
    return (now != VARIANT_FALSE) == enabled ? TaskAnswer::Done : TaskAnswer::Unchanged;
}

TaskAnswer Win32System::RemoveTask(const std::string& name) {
    const ComScope com;
    ComRef<ITaskService> service;
    if (!ConnectService(service)) return TaskAnswer::NoService;
    std::wstring folderPath, leaf;
    if (!SplitTaskName(name, folderPath, leaf)) return TaskAnswer::NotFound;
    ComRef<ITaskFolder> folder;
    HRESULT hr = OpenFolder(service.get(), folderPath, folder);
    if (FAILED(hr)) return AnswerOf(hr);
    const Bstr bleaf(leaf);
    return AnswerOf(folder->DeleteTask(bleaf.get(), 0));
}

TaskAnswer Win32System::RegisterNewTask(const std::string& name, const std::string& xml) {
    const ComScope com;
    ComRef<ITaskService> service;
    if (!ConnectService(service)) return TaskAnswer::NoService;
    std::wstring folderPath, leaf;
    if (!SplitTaskName(name, folderPath, leaf)) return TaskAnswer::Failed;
    ComRef<ITaskFolder> folder;
    HRESULT hr = OpenFolder(service.get(), folderPath, folder);
    if (FAILED(hr)) {
        // The folder went with its last task: made again.
        ComRef<ITaskFolder> root;
        if (FAILED(OpenFolder(service.get(), L"\\", root))) return AnswerOf(hr);
        const Bstr bpath(folderPath);
        VARIANT none{}; // VT_EMPTY
        hr = root->CreateFolder(bpath.get(), none, folder.Out());
        if (FAILED(hr)) return AnswerOf(hr);
    }
    const Bstr bleaf(leaf), bxml(Wide(xml));
    VARIANT none{}; // VT_EMPTY
    ComRef<IRegisteredTask> task;
    return AnswerOf(folder->RegisterTask(bleaf.get(), bxml.get(), TASK_CREATE, none, none, TASK_LOGON_NONE,
                                         none, task.Out()));
}

} // namespace rs::win32
