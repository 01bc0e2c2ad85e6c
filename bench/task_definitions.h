// The task definitions the listing benchmarks read, natively and under
// Wine: 500 of them as Windows writes them, one in ten a worm's.
#pragma once

#include <string>

#include "core/utf.h"

namespace rs::bench {

inline constexpr int kTaskDefinitions = 500;

// A definition as Windows writes one (UTF-16 with a mark), about 3 KiB:
// one in ten starts a script from the user's folder.
inline std::string TaskDefinitionOf(int i) {
    const bool worm = i % 10 == 0;
    const std::string xml =
        "<?xml version=\"1.0\" encoding=\"UTF-16\"?>\r\n"
        "<Task version=\"1.4\" xmlns=\"http://schemas.microsoft.com/windows/2004/02/mit/task\">\r\n"
        "  <RegistrationInfo>\r\n    <Date>2026-01-01T10:00:00</Date>\r\n    <Author>Vendor "
        + std::to_string(i) + "</Author>\r\n    <URI>\\Vendor\\Task" + std::to_string(i) +
        "</URI>\r\n  </RegistrationInfo>\r\n  <Triggers>\r\n    <LogonTrigger>\r\n      "
        "<Enabled>true</Enabled>\r\n    </LogonTrigger>\r\n    <CalendarTrigger>\r\n      "
        "<StartBoundary>2026-01-01T09:00:00</StartBoundary>\r\n      <ScheduleByDay>\r\n        "
        "<DaysInterval>1</DaysInterval>\r\n      </ScheduleByDay>\r\n    </CalendarTrigger>\r\n"
        "  </Triggers>\r\n  <Principals>\r\n    <Principal id=\"Author\">\r\n      "
        "<UserId>S-1-5-18</UserId>\r\n      <RunLevel>LeastPrivilege</RunLevel>\r\n    "
        "</Principal>\r\n  </Principals>\r\n  <Settings>\r\n    "
        "<MultipleInstancesPolicy>IgnoreNew</MultipleInstancesPolicy>\r\n    "
        "<DisallowStartIfOnBatteries>true</DisallowStartIfOnBatteries>\r\n    "
        "<StopIfGoingOnBatteries>true</StopIfGoingOnBatteries>\r\n    "
        "<AllowHardTerminate>true</AllowHardTerminate>\r\n    "
        "<StartWhenAvailable>false</StartWhenAvailable>\r\n    "
        "<RunOnlyIfNetworkAvailable>false</RunOnlyIfNetworkAvailable>\r\n    <IdleSettings>\r\n"
        "      <StopOnIdleEnd>true</StopOnIdleEnd>\r\n      <RestartOnIdle>false</RestartOnIdle>\r\n"
        "    </IdleSettings>\r\n    <AllowStartOnDemand>true</AllowStartOnDemand>\r\n    "
        "<Enabled>true</Enabled>\r\n    <Hidden>false</Hidden>\r\n    "
        "<RunOnlyIfIdle>false</RunOnlyIfIdle>\r\n    <WakeToRun>false</WakeToRun>\r\n    "
        "<ExecutionTimeLimit>PT72H</ExecutionTimeLimit>\r\n    <Priority>7</Priority>\r\n  "
        "</Settings>\r\n  <Actions Context=\"Author\">\r\n    <Exec>\r\n      <Command>" +
        std::string(worm ? "wscript.exe" : "\"C:\\Program Files\\Vendor\\updater.exe\"") +
        "</Command>\r\n      <Arguments>" +
        std::string(worm ? "//B %AppData%\\x" + std::to_string(i) + ".vbs" : "/check /quiet") +
        "</Arguments>\r\n    </Exec>\r\n  </Actions>\r\n</Task>\r\n";
    std::string bytes = "\xFF\xFE";
    for (const char16_t unit : Utf8ToUtf16(xml)) {
        bytes += static_cast<char>(unit & 0xFF);
        bytes += static_cast<char>(unit >> 8);
    }
    return bytes;
}

// Where definition i lies below the task folder: four in five in a sub-folder.
inline std::string TaskDefinitionName(int i) {
    return (i % 5 ? "\\Vendor\\Task" : "\\Task") + std::to_string(i);
}

} // namespace rs::bench
