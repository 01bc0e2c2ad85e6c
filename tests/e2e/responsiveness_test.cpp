// Nothing on a drive freezes the program: a sparse Autorun.inf of several
// GB is read with the windows and the tray still answering, the person can
// stop the read, and what was not read whole is left where it is.
#include <windows.h>
#include <winioctl.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "app/ui/main_ids.h"
#include "autorun/ui/scan_page.h"
#include "e2e/harness.h"
#include "monitor/ui/alert_window.h"
#include "ui/read_progress.h"

namespace rs::e2e {
namespace {

constexpr const char* kAutorunPath = "e:\\Autorun.inf";
constexpr const char* kHead = "[autorun]\r\nopen=virus.exe\r\n";
// How long a message sent by another process may wait while a file is read.
constexpr double kAnswerBoundMs = 250.0;

double NowMs() {
    LARGE_INTEGER counter, frequency;
    ::QueryPerformanceCounter(&counter);
    ::QueryPerformanceFrequency(&frequency);
    return 1000.0 * static_cast<double>(counter.QuadPart) / static_cast<double>(frequency.QuadPart);
}

// A file of `size` bytes whose first line names a real program and whose
// rest holds no byte at all: sparse, it costs the drive nothing.
void WriteSparseAutorun(LONGLONG size) {
    const HANDLE file = ::CreateFileA(kAutorunPath, GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                      CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    DWORD written = 0;
    ::DeviceIoControl(file, FSCTL_SET_SPARSE, nullptr, 0, nullptr, 0, &written, nullptr);
    ASSERT_TRUE(::WriteFile(file, kHead, static_cast<DWORD>(std::char_traits<char>::length(kHead)),
                            &written, nullptr));
    LARGE_INTEGER end;
    end.QuadPart = size;
    ASSERT_TRUE(::SetFilePointerEx(file, end, nullptr, FILE_BEGIN));
    ASSERT_TRUE(::SetEndOfFile(file));
    ::CloseHandle(file);
}

// The round trip of one message sent to `window`, in ms; a huge figure
// when it was not answered at all.
double RoundTripMs(HWND window, UINT message = WM_NULL, WPARAM wParam = 0) {
    const double start = NowMs();
    DWORD_PTR result = 0;
    if (!::SendMessageTimeoutA(window, message, wParam, 0, SMTO_NORMAL, 5000, &result)) return 1e9;
    return NowMs() - start;
}

std::string Figures(const std::vector<double>& trips) {
    std::string text;
    char figure[32];
    for (const double trip : trips) {
        std::snprintf(figure, sizeof(figure), "%.1f ", trip);
        text += figure;
    }
    return text;
}

class HugeAutorunFile : public ::testing::Test {
protected:
    void SetUp() override {
        ResetDrives();
        DeleteSettings();
    }
    void TearDown() override {
        program.Stop();
        ResetDrives();
    }
    void StartWithAlertsOff() {
        // Alerts off and no automatic removal: only the page reads the file.
        SetSetting("ShowAlertWindows", 0);
        ASSERT_TRUE(program.Start());
        ASSERT_NE(program.WaitMain(), nullptr);
    }
    void OpenScanPage() {
        program.Command(ids::kOpen1);
        program.ClickTab(ids::kTabScan);
        Click(program.Control(ids::Button(2)));
        program.Settle();
    }
    HWND ScanControl(int id) const { return program.PageControl("Tscan_autorun", id); }
    std::vector<std::string> Events() const {
        return ListBoxLines(ScanControl(scanpage::kListBox1));
    }
    HWND WaitProgressShown(int timeoutMs) const {
        HWND shown = nullptr;
        WaitUntil(
            [&] {
                const HWND window = program.FindTopLevel(readprogress::kClass);
                if (window && ::IsWindowVisible(window)) shown = window;
                return shown != nullptr;
            },
            timeoutMs);
        return shown;
    }
    // Round trips to the main window, and the tray query, while the
    // progress window stays up; `rounds` of them, 150 ms apart.
    std::vector<double> MeasureWhileReading(HWND progress, int rounds) const {
        std::vector<double> trips;
        for (int i = 0; i < rounds && ::IsWindowVisible(progress); ++i) {
            trips.push_back(RoundTripMs(program.Main()));
            trips.push_back(RoundTripMs(program.Main(), ids::kQueryTrayItem, ids::kOpen1));
            ::Sleep(150);
        }
        return trips;
    }

    Program program;
};

TEST_F(HugeAutorunFile, TheScanReadsItWithTheWindowAnsweringAndCancelKeepsTheDrive) {
    WriteSparseAutorun(LONGLONG{64} << 30);
    WriteFileBytes("e:\\virus.exe", "MZ not really a program", FILE_ATTRIBUTE_HIDDEN);
    StartWithAlertsOff();
    OpenScanPage();
    Click(ScanControl(scanpage::kCheckBox1)); // delete the Autorun.inf
    Click(ScanControl(scanpage::kCheckBox2)); // delete the linked file
    Click(ScanControl(scanpage::kButton1));

    const HWND progress = WaitProgressShown(5000);
    ASSERT_NE(progress, nullptr);
    const std::string label = TextOf(::GetDlgItem(progress, readprogress::kLabel));
    EXPECT_EQ(label, std::string("Reading ") + kAutorunPath);
    EXPECT_FALSE(::IsWindowEnabled(program.Main())); // modal over the main window

    const std::vector<double> trips = MeasureWhileReading(progress, 8);
    std::printf("round trips while reading (ms): %s\n", Figures(trips).c_str());
    ASSERT_GE(trips.size(), 8u) << "the read ended before it could be measured";
    for (const double trip : trips) EXPECT_LT(trip, kAnswerBoundMs);

    Click(::GetDlgItem(progress, readprogress::kCancel));
    ASSERT_TRUE(WaitUntil([&] { return !Events().empty(); }));
    EXPECT_EQ(Events(), std::vector<std::string>{"Reading Cancelled, File Kept : e:\\Autorun.inf"});
    EXPECT_FALSE(::IsWindowVisible(progress));
    EXPECT_TRUE(::IsWindowEnabled(program.Main()));
    EXPECT_TRUE(IsFile(kAutorunPath));
    EXPECT_TRUE(IsFile("e:\\virus.exe"));
}

TEST_F(HugeAutorunFile, ReadToItsEndTheFileIsHandledAsASmallOne) {
    constexpr LONGLONG kSize = LONGLONG{4} << 30;
    WriteSparseAutorun(kSize);
    WriteFileBytes("e:\\virus.exe", "MZ not really a program", FILE_ATTRIBUTE_HIDDEN);
    StartWithAlertsOff();
    OpenScanPage();
    Click(ScanControl(scanpage::kCheckBox1));
    Click(ScanControl(scanpage::kCheckBox2));
    const double start = NowMs();
    Click(ScanControl(scanpage::kButton1));

    const HWND progress = WaitProgressShown(5000);
    ASSERT_NE(progress, nullptr);
    std::vector<double> trips = MeasureWhileReading(progress, 1000);
    ASSERT_TRUE(WaitUntil([&] { return Events().size() >= 2; }, 170000));
    const double seconds = (NowMs() - start) / 1000.0;
    std::printf("read of %lld bytes: %.1f s, %.0f MB/s; round trips (ms): %s\n", kSize, seconds,
                static_cast<double>(kSize) / seconds / 1e6, Figures(trips).c_str());
    for (const double trip : trips) EXPECT_LT(trip, kAnswerBoundMs);
    EXPECT_EQ(Events(), (std::vector<std::string>{"File Deleted : e:\\virus.exe" + NoAnswerWords("MZ not really a program"),
                                                  "Autorun.inf File Deleted : e:\\Autorun.inf"}));
    EXPECT_FALSE(IsFile("e:\\virus.exe"));
    EXPECT_FALSE(IsFile(kAutorunPath));
}

TEST_F(HugeAutorunFile, TheAlertComesUpAtOnceAndItsStartsLineFollowsTheRead) {
    ASSERT_TRUE(program.Start()); // alerts on
    ASSERT_NE(program.WaitMain(), nullptr);
    WriteFileBytes("e:\\virus.exe", "MZ not really a program", FILE_ATTRIBUTE_HIDDEN);
    const double written = NowMs();
    WriteSparseAutorun(LONGLONG{64} << 30);

    HWND alert = nullptr;
    ASSERT_TRUE(WaitUntil(
        [&] {
            alert = program.FindTopLevel(alertwindow::kAlertClass);
            return alert && ::IsWindowVisible(alert);
        },
        5000));
    const double upAfter = NowMs() - written;
    std::printf("alert visible %.0f ms after the file was written\n", upAfter);
    // A tick a second, and the alert then at once.
    EXPECT_LT(upAfter, 2500.0);
    EXPECT_EQ(TextOf(::GetDlgItem(alert, alertwindow::kLabel3)), "e:\\");

    // The read of the Starts line shows its progress over the alert.
    const HWND progress = WaitProgressShown(5000);
    ASSERT_NE(progress, nullptr);
    EXPECT_FALSE(::IsWindowEnabled(alert));
    EXPECT_LT(RoundTripMs(program.Main()), kAnswerBoundMs);
    EXPECT_LT(RoundTripMs(alert), kAnswerBoundMs);
    EXPECT_EQ(TextOf(::GetDlgItem(alert, alertwindow::kStarts)).rfind("Starts : ", 0), 0u);

    Click(::GetDlgItem(progress, readprogress::kCancel));
    ASSERT_TRUE(WaitUntil([&] { return !::IsWindowVisible(progress); }));
    ASSERT_TRUE(WaitUntil([&] {
        return TextOf(::GetDlgItem(alert, alertwindow::kStarts)) ==
               "Starts : not known, Reading Cancelled";
    }));
    EXPECT_TRUE(::IsWindowEnabled(alert));
    EXPECT_TRUE(::IsWindowVisible(alert));
    EXPECT_TRUE(IsFile(kAutorunPath));
    EXPECT_TRUE(IsFile("e:\\virus.exe"));
}

} // namespace
} // namespace rs::e2e
