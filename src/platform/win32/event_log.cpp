/*
 * Writes events to the system event log under a source registered once at construction and
 * deregistered on destruction. Write looks up the event's definition and hands the log exactly the
 * number of insertion strings it names.
 */
#include "platform/win32/event_log.h"

#include <windows.h>

#include "platform/win32/wide.h"

namespace rs::win32 {

Win32EventLog::Win32EventLog() : source_(::RegisterEventSourceW(nullptr, L"Rootsentry")) {}

Win32EventLog::~Win32EventLog() {
    if (source_ != nullptr) ::DeregisterEventSource(static_cast<HANDLE>(source_));
}

void Win32EventLog::Write(std::uint32_t id, const std::vector<std::string>& strings) {
    const EventDefinition* event = FindEvent(id);
    if (source_ == nullptr || event == nullptr) return;
    // Exactly the strings the message names: a missing one would show as
    // "%n" in the viewer.
    std::vector<std::wstring> wide;
    // Missing strings become empty and extra ones are dropped: with two insertions and one string,
    // {s0, ""} is sent.
    for (int i = 0; i < event->insertions; ++i)
        wide.push_back(i < static_cast<int>(strings.size()) ? Wide(strings[static_cast<std::size_t>(i)]) : L"");
    // The pointers refer into wide, which must live until ReportEventW returns.
    std::vector<LPCWSTR> pointers;
    for (const std::wstring& text : wide) pointers.push_back(text.c_str());
    ::ReportEventW(static_cast<HANDLE>(source_), static_cast<WORD>(event->level), 0, id, nullptr,
                   static_cast<WORD>(pointers.size()), 0, pointers.empty() ? nullptr : pointers.data(), nullptr);
}

} // namespace rs::win32
