// The pacer of the program's long reads: a read that has lasted about a
// quarter of a second shows a small modal window, "Reading " and the path,
// a progress bar and "Cancel", and from then on the messages waiting for
// the program are handled between the read's chunks, so its windows and
// its tray menu keep answering. Short reads (every file a worm really
// writes) never see the window.
//
// Modal as a message box is: the owner's root window is disabled while the
// window is up, the dialog keys work in it (Esc is Cancel), WM_QUIT is
// posted again for the program's own loop (and ends the read), and timers
// keep firing: a monitor tick runs inside it with its own rules. A read
// that begins inside it (such a tick's) runs without a window of its own
// and is cancelled if it would need one, so reads never pile up one per
// tick. User-interface thread only.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

#include "core/pacer.h"
#include "ui/controls.h"
#include "ui/window.h"

namespace rs::readprogress {
inline constexpr const char* kClass = "TFormReading";
inline constexpr int kLabel = 4900;       // "Reading " + path
inline constexpr int kProgressBar = 4901; // share of the file read
inline constexpr int kCancel = IDCANCEL;  // "Cancel"
} // namespace rs::readprogress

namespace rs::ui {

class ReadProgress final : public ReadPacer {
public:
    explicit ReadProgress(const Theme& theme) : theme_(theme) {}
    ~ReadProgress() override;
    ReadProgress(const ReadProgress&) = delete;
    ReadProgress& operator=(const ReadProgress&) = delete;

    // The window whose root the progress window disables: the main window,
    // unless a window that reads for itself (the alert) says otherwise for
    // the time of its reads.
    void SetOwner(HWND owner) { owner_ = owner; }
    class OwnedBy {
    public:
        OwnedBy(ReadProgress* progress, HWND owner)
            : progress_(progress), saved_(progress ? progress->owner_ : nullptr) {
            if (progress_) progress_->owner_ = owner;
        }
        ~OwnedBy() {
            if (progress_) progress_->owner_ = saved_;
        }
        OwnedBy(const OwnedBy&) = delete;
        OwnedBy& operator=(const OwnedBy&) = delete;

    private:
        ReadProgress* progress_;
        HWND saved_;
    };

    void Begin(const Path& path, std::int64_t total) override;
    bool Continue(std::int64_t done) override;
    void End() override;

private:
    class ProgressWindow;
    struct Read {
        Path path;
        std::int64_t total = -1;
        ULONGLONG started = 0;
        ULONGLONG lastLook = 0;
        bool nested = false; // began while another read's window was up
    };
    void Show(const Read& read);
    void Hide();
    void Pump();

    const Theme& theme_;
    HWND owner_ = nullptr;
    std::vector<Read> reads_;
    ProgressWindow* window_ = nullptr; // made when first needed, kept
    HWND disabledRoot_ = nullptr;      // the root this window disabled
    bool shown_ = false;
    bool cancelled_ = false;
};

} // namespace rs::ui
