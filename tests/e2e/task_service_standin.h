// The task service of the end-to-end tests (tests/tools/taskschd_standin.cpp):
// registered in place of Wine's for the life of one object, because Wine's
// takes put_Enabled and changes nothing. Wine reads the class from the
// machine's classes only (a registration for the user is passed over), so
// the machine's InprocServer32 of CLSID_TaskScheduler is pointed at the
// stand-in in c:\rs and given back afterwards.
#pragma once

#include <windows.h>

#include <string>

namespace rs::e2e {

class TaskServiceStandIn {
public:
    TaskServiceStandIn() {
        wchar_t value[MAX_PATH] = {};
        DWORD size = sizeof value;
        if (::RegGetValueW(HKEY_LOCAL_MACHINE, kKey, nullptr, RRF_RT_REG_SZ, nullptr, value, &size) == ERROR_SUCCESS)
            previous_ = value;
        Set(L"c:\\rs\\taskschd_standin.dll");
    }
    ~TaskServiceStandIn() { Set(previous_.empty() ? L"C:\\windows\\system32\\taskschd.dll" : previous_); }
    TaskServiceStandIn(const TaskServiceStandIn&) = delete;
    TaskServiceStandIn& operator=(const TaskServiceStandIn&) = delete;

private:
    static constexpr const wchar_t* kKey =
        L"Software\\Classes\\CLSID\\{0f87369f-a4e5-4cfc-bd3e-73e6154572dd}\\InprocServer32";
    static void Set(const std::wstring& dll) {
        HKEY key = nullptr;
        if (::RegCreateKeyExW(HKEY_LOCAL_MACHINE, kKey, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr) !=
            ERROR_SUCCESS)
            return;
        ::RegSetValueExW(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(dll.c_str()),
                         static_cast<DWORD>((dll.size() + 1) * sizeof(wchar_t)));
        ::RegSetValueExW(key, L"ThreadingModel", 0, REG_SZ, reinterpret_cast<const BYTE*>(L"Both"), 10);
        ::RegCloseKey(key);
    }
    std::wstring previous_;
};

} // namespace rs::e2e
