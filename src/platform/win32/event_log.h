// The Windows Event Log behind EventLog: the source "Rootsentry" of the
// Application log, its messages in the exe's message table.
#pragma once

#include "events/events.h"

namespace rs::win32 {

// Opens the source once (RegisterEventSourceW) and writes each event with
// ReportEventW, the level of its table row as the event type, the strings
// as its insertion strings. Where the source cannot be opened, or an ID is
// not in the table, nothing is written and the caller goes on.
class Win32EventLog final : public EventLog {
public:
    Win32EventLog();
    ~Win32EventLog() override;
    Win32EventLog(const Win32EventLog&) = delete;
    Win32EventLog& operator=(const Win32EventLog&) = delete;

    void Write(std::uint32_t id, const std::vector<std::string>& strings) override;

private:
    void* source_ = nullptr; // the HANDLE of RegisterEventSourceW
};

} // namespace rs::win32
