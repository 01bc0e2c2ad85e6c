// Stands in for the task service in the end-to-end tests' prefix only:
// Wine's taskschd.dll takes put_Enabled and changes nothing, and loses
// every action when it writes a definition (docs/wine.md). This in-process
// server answers CLSID_TaskScheduler as Windows' service answers the calls
// the program makes, on the definition files below
// <Windows>\System32\Tasks: GetTask of an existing definition, put_Enabled
// and get_Enabled on the settings' <Enabled>, DeleteTask, RegisterTask
// with TASK_CREATE (never over a task), GetFolder and CreateFolder. The
// test registers it for the user (HKCU\Software\Classes) and removes it
// again. Everything else answers E_NOTIMPL.
#include <windows.h>
#include <taskschd.h>

#include <new>
#include <string>

namespace {

// The class id this server answers in DllGetClassObject; any other class id gets
// CLASS_E_CLASSNOTAVAILABLE.
const CLSID kTaskScheduler = {0x0f87369f, 0xa4e5, 0x4cfc, {0xbd, 0x3e, 0x73, 0xe6, 0x15, 0x45, 0x72, 0xdd}};
// The interface ids passed to each Object below, which its QueryInterface answers besides IUnknown
// and IDispatch.
const IID kITaskService = {0x2faba4c7, 0x4da9, 0x4013, {0x96, 0x97, 0x20, 0xcc, 0x3f, 0xd4, 0x0f, 0x85}};
const IID kITaskFolder = {0x8cfac062, 0xa080, 0x4c15, {0x9a, 0x88, 0xaa, 0x7c, 0x2a, 0xf8, 0x0d, 0xfc}};
const IID kIRegisteredTask = {0x9c86f320, 0xdee3, 0x4dd1, {0xb9, 0x72, 0xa3, 0x03, 0xf2, 0x6b, 0x06, 0x1e}};

// Returned for a missing task, folder or definition, a failed delete, and a definition without
// <Settings>; kExists is returned where a folder or task is to be created over one.
constexpr HRESULT kNotFound = HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
constexpr HRESULT kExists = HRESULT_FROM_WIN32(ERROR_ALREADY_EXISTS);

// The root of every task path; FileOf appends to it, and it is looked up afresh on each call.
std::wstring TaskFolder() {
    wchar_t windows[MAX_PATH];
    ::GetWindowsDirectoryW(windows, MAX_PATH);
    return std::wstring(windows) + L"\\System32\\Tasks";
}

// A definition's text: UTF-16 with a mark as written here, else UTF-8.
bool ReadDefinition(const std::wstring& file, std::wstring& text) {
    // Reads the whole file in 4096-byte pieces until ReadFile fails or returns no bytes; false
    // only when the file cannot be opened.
    const HANDLE handle = ::CreateFileW(file.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return false;
    std::string bytes;
    char buffer[4096];
    DWORD got = 0;
    while (::ReadFile(handle, buffer, sizeof buffer, &got, nullptr) && got > 0) bytes.append(buffer, got);
    ::CloseHandle(handle);
    // A UTF-16 little-endian mark: the bytes after it are taken as wchar_t units directly, and an
    // odd last byte is dropped by the halving (2 + 11 bytes give 5 units).
    if (bytes.size() >= 2 && bytes[0] == '\xFF' && bytes[1] == '\xFE') {
        text.assign(reinterpret_cast<const wchar_t*>(bytes.data() + 2), (bytes.size() - 2) / 2);
        return true;
    }
    // Otherwise UTF-8, skipping a leading three-byte mark; the first call measures and the second
    // converts, so an empty file yields an empty text and still returns true.
    std::size_t skip = bytes.rfind("\xEF\xBB\xBF", 0) == 0 ? 3 : 0;
    const int length = ::MultiByteToWideChar(CP_UTF8, 0, bytes.data() + skip, static_cast<int>(bytes.size() - skip), nullptr, 0);
    text.assign(static_cast<std::size_t>(length), L'\0');
    ::MultiByteToWideChar(CP_UTF8, 0, bytes.data() + skip, static_cast<int>(bytes.size() - skip), text.data(), length);
    return true;
}

// Always writes UTF-16 behind a mark, the form ReadDefinition's first branch reads back;
// CREATE_ALWAYS overwrites (put_Enabled), CREATE_NEW fails on an existing file (RegisterTask).
bool WriteDefinition(const std::wstring& file, const std::wstring& text, DWORD disposition) {
    const HANDLE handle = ::CreateFileW(file.c_str(), GENERIC_WRITE, 0, nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return false;
    const std::wstring marked = L"\xFEFF" + text;
    DWORD written = 0;
    const DWORD size = static_cast<DWORD>(marked.size() * sizeof(wchar_t));
    // Succeeds only when every byte of the marked text was written.
    const bool ok = ::WriteFile(handle, marked.data(), size, &written, nullptr) && written == size;
    ::CloseHandle(handle);
    return ok;
}

// Where the settings' <Enabled> value stands; npos for none (enabled).
bool SettingsEnabled(const std::wstring& xml, std::size_t& at, std::size_t& length) {
    // Uses the first <Settings> and the first </Settings>; without either it returns false, which
    // the callers turn into kNotFound.
    const std::size_t settings = xml.find(L"<Settings>");
    const std::size_t end = xml.find(L"</Settings>");
    if (settings == std::wstring::npos || end == std::wstring::npos) return false;
    // An <Enabled> counts only if it starts before </Settings>. Example:
    // "<Settings><Enabled>false</Enabled>" gives enabled 10, at 19 (past the 9 characters of the
    // tag), length 5.
    const std::size_t enabled = xml.find(L"<Enabled>", settings);
    if (enabled != std::wstring::npos && enabled < end) {
        at = enabled + 9;
        const std::size_t close = xml.find(L"</Enabled>", at);
        if (close == std::wstring::npos) return false;
        length = close - at;
        return true;
    }
    // No <Enabled> in the settings: `at` is just past the 10 characters of "<Settings>", where
    // put_Enabled inserts one, and a length of npos tells callers the task counts as enabled.
    at = settings + 10;
    length = std::wstring::npos;
    return true;
}

// A length-counted copy, so embedded nulls are kept; the caller owns the BSTR.
BSTR Bstr(const std::wstring& text) { return ::SysAllocStringLen(text.data(), static_cast<UINT>(text.size())); }

// "\A\B" below the task folder as a file path; "\" is the folder itself.
std::wstring FileOf(const std::wstring& path) {
    if (path.empty() || path == L"\\") return TaskFolder();
    return TaskFolder() + (path[0] == L'\\' ? path : L"\\" + path);
}

// The shared COM base: the count starts at 1, so whoever creates an object holds its first
// reference and Release deletes it at zero; the IDispatch methods all answer E_NOTIMPL.
template <class Interface>
class Object : public Interface {
public:
    explicit Object(const IID& iid) : iid_(iid) {}
    virtual ~Object() = default;
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override {
        // IUnknown, IDispatch and the given id all return the same pointer, adding a reference
        // each time.
        if (riid == IID_IUnknown || riid == IID_IDispatch || riid == iid_) {
            *out = static_cast<Interface*>(this);
            this->AddRef();
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    // Interlocked so that references taken and dropped on different threads keep the count exact.
    ULONG STDMETHODCALLTYPE AddRef() override { return static_cast<ULONG>(::InterlockedIncrement(&refs_)); }
    ULONG STDMETHODCALLTYPE Release() override {
        const LONG left = ::InterlockedDecrement(&refs_);
        if (left == 0) delete this;
        return static_cast<ULONG>(left);
    }
    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override {
        return E_NOTIMPL;
    }

private:
    IID iid_;
    LONG refs_ = 1;
};

// These macros give the interface methods the program does not call an E_NOTIMPL body, so that the
// classes below can be instantiated.
#define RS_ITASKSERVICE_UNUSED \
    HRESULT STDMETHODCALLTYPE GetRunningTasks(LONG, IRunningTaskCollection **) override { return E_NOTIMPL; } \
    HRESULT STDMETHODCALLTYPE NewTask(DWORD, ITaskDefinition **) override { return E_NOTIMPL; } \
    HRESULT STDMETHODCALLTYPE get_TargetServer(BSTR *) override { return E_NOTIMPL; } \
    HRESULT STDMETHODCALLTYPE get_ConnectedUser(BSTR *) override { return E_NOTIMPL; } \
    HRESULT STDMETHODCALLTYPE get_ConnectedDomain(BSTR *) override { return E_NOTIMPL; } \
    HRESULT STDMETHODCALLTYPE get_HighestVersion(DWORD *) override { return E_NOTIMPL; }

#define RS_ITASKFOLDER_UNUSED \
    HRESULT STDMETHODCALLTYPE get_Name(BSTR *) override { return E_NOTIMPL; } \
    HRESULT STDMETHODCALLTYPE GetFolders(LONG, ITaskFolderCollection **) override { return E_NOTIMPL; } \
    HRESULT STDMETHODCALLTYPE DeleteFolder(BSTR, LONG) override { return E_NOTIMPL; } \
    HRESULT STDMETHODCALLTYPE GetTasks(LONG, IRegisteredTaskCollection **) override { return E_NOTIMPL; } \
    HRESULT STDMETHODCALLTYPE RegisterTaskDefinition(BSTR, ITaskDefinition *, LONG, VARIANT, VARIANT, TASK_LOGON_TYPE, VARIANT, IRegisteredTask **) override { return E_NOTIMPL; } \
    HRESULT STDMETHODCALLTYPE GetSecurityDescriptor(LONG, BSTR *) override { return E_NOTIMPL; } \
    HRESULT STDMETHODCALLTYPE SetSecurityDescriptor(BSTR, LONG) override { return E_NOTIMPL; }

#define RS_IREGISTEREDTASK_UNUSED \
    HRESULT STDMETHODCALLTYPE get_State(TASK_STATE *) override { return E_NOTIMPL; } \
    HRESULT STDMETHODCALLTYPE Run(VARIANT, IRunningTask **) override { return E_NOTIMPL; } \
    HRESULT STDMETHODCALLTYPE RunEx(VARIANT, LONG, LONG, BSTR, IRunningTask **) override { return E_NOTIMPL; } \
    HRESULT STDMETHODCALLTYPE GetInstances(LONG, IRunningTaskCollection **) override { return E_NOTIMPL; } \
    HRESULT STDMETHODCALLTYPE get_LastRunTime(DATE *) override { return E_NOTIMPL; } \
    HRESULT STDMETHODCALLTYPE get_LastTaskResult(LONG *) override { return E_NOTIMPL; } \
    HRESULT STDMETHODCALLTYPE get_NumberOfMissedRuns(LONG *) override { return E_NOTIMPL; } \
    HRESULT STDMETHODCALLTYPE get_NextRunTime(DATE *) override { return E_NOTIMPL; } \
    HRESULT STDMETHODCALLTYPE get_Definition(ITaskDefinition **) override { return E_NOTIMPL; } \
    HRESULT STDMETHODCALLTYPE GetSecurityDescriptor(LONG, BSTR *) override { return E_NOTIMPL; } \
    HRESULT STDMETHODCALLTYPE SetSecurityDescriptor(BSTR, LONG) override { return E_NOTIMPL; } \
    HRESULT STDMETHODCALLTYPE Stop(LONG) override { return E_NOTIMPL; } \
    HRESULT STDMETHODCALLTYPE GetRunTimes(const LPSYSTEMTIME, const LPSYSTEMTIME, DWORD *, LPSYSTEMTIME *) override { return E_NOTIMPL; }


// A task holds only its path; every getter reads the definition file anew, so a change by
// put_Enabled or on disk is seen, and a deleted file gives kNotFound.
class Task final : public Object<IRegisteredTask> {
public:
    explicit Task(std::wstring path) : Object(kIRegisteredTask), path_(std::move(path)) {}
    HRESULT STDMETHODCALLTYPE get_Name(BSTR* name) override {
        *name = Bstr(path_.substr(path_.rfind(L'\\') + 1));
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_Path(BSTR* path) override {
        *path = Bstr(path_);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_Xml(BSTR* xml) override {
        std::wstring text;
        if (!ReadDefinition(FileOf(path_), text)) return kNotFound;
        *xml = Bstr(text);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_Enabled(VARIANT_BOOL* enabled) override {
        std::wstring xml;
        std::size_t at = 0, length = 0;
        if (!ReadDefinition(FileOf(path_), xml) || !SettingsEnabled(xml, at, length)) return kNotFound;
        *enabled = length == std::wstring::npos || xml.compare(at, length, L"false") != 0 ? VARIANT_TRUE : VARIANT_FALSE;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE put_Enabled(VARIANT_BOOL enabled) override {
        std::wstring xml;
        std::size_t at = 0, length = 0;
        if (!ReadDefinition(FileOf(path_), xml) || !SettingsEnabled(xml, at, length)) return kNotFound;
        // Replaces the value in place or inserts a new element after <Settings>, then rewrites the
        // whole file in UTF-16 even when it was read as UTF-8; a failed write gives
        // E_ACCESSDENIED.
        const std::wstring value = enabled != VARIANT_FALSE ? L"true" : L"false";
        if (length == std::wstring::npos) xml.insert(at, L"<Enabled>" + value + L"</Enabled>");
        else xml.replace(at, length, value);
        return WriteDefinition(FileOf(path_), xml, CREATE_ALWAYS) ? S_OK : E_ACCESSDENIED;
    }
    RS_IREGISTEREDTASK_UNUSED

private:
    std::wstring path_;
};

// A folder keeps only its task path ("\" for the root); each method joins a name to it and asks
// the file system, so no listing is held.
class Folder final : public Object<ITaskFolder> {
public:
    explicit Folder(std::wstring path) : Object(kITaskFolder), path_(std::move(path)) {}
    HRESULT STDMETHODCALLTYPE get_Path(BSTR* path) override {
        *path = Bstr(path_);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetFolder(BSTR path, ITaskFolder** folder) override {
        const std::wstring sub = Join(path);
        // Only an existing directory is a folder; a file of that name gives kNotFound.
        const DWORD attributes = ::GetFileAttributesW(FileOf(sub).c_str());
        if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY)) return kNotFound;
        *folder = new (std::nothrow) Folder(sub);
        return *folder ? S_OK : E_OUTOFMEMORY;
    }
    HRESULT STDMETHODCALLTYPE CreateFolder(BSTR name, VARIANT, ITaskFolder** folder) override {
        const std::wstring sub = Join(name);
        // Any failure to create the directory is reported as kExists, whatever its cause.
        if (!::CreateDirectoryW(FileOf(sub).c_str(), nullptr)) return kExists;
        *folder = new (std::nothrow) Folder(sub);
        return *folder ? S_OK : E_OUTOFMEMORY;
    }
    HRESULT STDMETHODCALLTYPE GetTask(BSTR name, IRegisteredTask** task) override {
        const std::wstring path = Join(name);
        const DWORD attributes = ::GetFileAttributesW(FileOf(path).c_str());
        // A task is an existing file that is not a directory.
        if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY)) return kNotFound;
        *task = new (std::nothrow) Task(path);
        return *task ? S_OK : E_OUTOFMEMORY;
    }
    HRESULT STDMETHODCALLTYPE DeleteTask(BSTR name, LONG) override {
        // The flags are ignored; any failure to delete the file gives kNotFound.
        return ::DeleteFileW(FileOf(Join(name)).c_str()) ? S_OK : kNotFound;
    }
    HRESULT STDMETHODCALLTYPE RegisterTask(BSTR name, BSTR xml, LONG flags, VARIANT, VARIANT, TASK_LOGON_TYPE,
                                           VARIANT, IRegisteredTask** task) override {
        // Only plain TASK_CREATE is served; TASK_CREATE_OR_UPDATE and every other value get
        // E_NOTIMPL, so a task is never replaced.
        if (flags != TASK_CREATE) return E_NOTIMPL;
        const std::wstring path = Join(name);
        const std::wstring text(xml, ::SysStringLen(xml));
        // The XML is checked only for containing "<Task"; it is stored as given otherwise.
        if (text.find(L"<Task") == std::wstring::npos) return E_INVALIDARG;
        // Both this check and CREATE_NEW refuse an existing file; the check makes that case answer
        // kExists.
        if (::GetFileAttributesW(FileOf(path).c_str()) != INVALID_FILE_ATTRIBUTES) return kExists;
        if (!WriteDefinition(FileOf(path), text, CREATE_NEW)) return E_ACCESSDENIED;
        // The out pointer is optional; when given, it receives a new Task holding one reference.
        if (task != nullptr) *task = new (std::nothrow) Task(path);
        return S_OK;
    }
    RS_ITASKFOLDER_UNUSED

private:
    // A name relative to this folder or, with a leading "\", to the root.
    std::wstring Join(BSTR name) const {
        // A null BSTR counts as empty. Examples: in "\Rs", "Check" gives "\Rs\Check"; "\Other"
        // gives "\Other" from any folder; at the root, "Rs" gives "\Rs".
        const std::wstring given(name ? name : L"", name ? ::SysStringLen(name) : 0);
        if (!given.empty() && given[0] == L'\\') return given;
        return (path_ == L"\\" ? std::wstring(L"\\") : path_ + L"\\") + given;
    }
    std::wstring path_;
};

// Connect ignores its arguments and only sets the flag; GetFolder refuses until it has been
// called.
class Service final : public Object<ITaskService> {
public:
    Service() : Object(kITaskService) {}
    HRESULT STDMETHODCALLTYPE Connect(VARIANT, VARIANT, VARIANT, VARIANT) override {
        connected_ = true;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_Connected(VARIANT_BOOL* connected) override {
        *connected = connected_ ? VARIANT_TRUE : VARIANT_FALSE;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetFolder(BSTR path, ITaskFolder** folder) override {
        if (!connected_) return HRESULT_FROM_WIN32(ERROR_ONLY_IF_CONNECTED);
        // A root Folder on the stack resolves the path; what it hands back is a new heap Folder,
        // so this temporary may end with the call.
        Folder root(L"\\");
        return root.GetFolder(path, folder);
    }
    RS_ITASKSERVICE_UNUSED

private:
    bool connected_ = false;
};

// One static factory: AddRef and Release return fixed values and never delete, and QueryInterface
// adds no reference.
class Factory final : public IClassFactory {
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override {
        if (riid == IID_IUnknown || riid == IID_IClassFactory) {
            *out = this;
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }
    HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID riid, void** out) override {
        if (outer != nullptr) return CLASS_E_NOAGGREGATION;
        // The Service starts at one reference; a successful QueryInterface adds one and Release
        // drops the creator's, leaving the caller the only one, while on failure Release deletes
        // it.
        Service* service = new (std::nothrow) Service;
        if (service == nullptr) return E_OUTOFMEMORY;
        const HRESULT hr = service->QueryInterface(riid, out);
        service->Release();
        return hr;
    }
    HRESULT STDMETHODCALLTYPE LockServer(BOOL) override { return S_OK; }
};

// The one factory of this module, living as long as the DLL is loaded.
Factory factory;

} // namespace

// COM's entry for an in-process server: only kTaskScheduler is answered, with the static factory.
extern "C" __declspec(dllexport) HRESULT STDAPICALLTYPE DllGetClassObject(REFCLSID clsid, REFIID riid, void** out) {
    if (clsid != kTaskScheduler) return CLASS_E_CLASSNOTAVAILABLE;
    return factory.QueryInterface(riid, out);
}

// S_FALSE tells COM the DLL can never be unloaded, so the static factory and any live objects stay
// valid.
extern "C" __declspec(dllexport) HRESULT STDAPICALLTYPE DllCanUnloadNow() { return S_FALSE; }
