// Stands in for "fsutil" in the test prefix only (Wine's fsutil has no
// "file createnew"): it appends its command line to c:\rs\fsutil.log and,
// for "file createnew <path> <size>", makes a new file of that size, failing
// like fsutil when the file exists already.
#include <windows.h>

#include <cstdlib>
#include <cstring>
#include <string>

int main(int argc, char** argv) {
    const HANDLE log = ::CreateFileA("c:\\rs\\fsutil.log", FILE_APPEND_DATA, FILE_SHARE_READ,
                                     nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (log != INVALID_HANDLE_VALUE) {
        const std::string line = std::string(::GetCommandLineA()) + "\r\n";
        DWORD written = 0;
        ::WriteFile(log, line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
        ::CloseHandle(log);
    }
    if (argc != 5 || std::strcmp(argv[1], "file") != 0 || std::strcmp(argv[2], "createnew") != 0)
        return 1;
    const long long size = std::atoll(argv[4]);
    if (size < 0) return 1;
    const HANDLE file = ::CreateFileA(argv[3], GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return 1;
    LARGE_INTEGER end{};
    end.QuadPart = size;
    const bool ok = ::SetFilePointerEx(file, end, nullptr, FILE_BEGIN) && ::SetEndOfFile(file);
    ::CloseHandle(file);
    return ok ? 0 : 1;
}
