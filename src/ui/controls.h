// Standard controls made from argument structs, at the positions the
// designer gave them, in the program's font and colours.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "core/state.h"
#include "platform/win32/handles.h"

namespace rs::ui {

// The page colour all pages share: RGB(169, 190, 226).
inline constexpr COLORREF kPageColor = RGB(169, 190, 226);

// The program's shared look: Tahoma 8 point, the page brush, and a bold and
// a large font for headlines. Owned by the application, created once.
struct Theme {
    win32::UniqueGdi font;
    win32::UniqueGdi boldFont;
    win32::UniqueGdi titleFont;
    win32::UniqueGdi underlineFont;
    win32::UniqueGdi pageBrush;
    static Theme Create();
    HFONT Font() const { return static_cast<HFONT>(font.get()); }
    HFONT Bold() const { return static_cast<HFONT>(boldFont.get()); }
    HFONT Title() const { return static_cast<HFONT>(titleFont.get()); }
    HFONT Underline() const { return static_cast<HFONT>(underlineFont.get()); }
    HBRUSH PageBrush() const { return static_cast<HBRUSH>(pageBrush.get()); }
};

enum class ControlKind { Label, AccelLabel, Button, CheckBox, Radio, RadioFirst, ListBox, DropDownList,
                         DropDownEdit, Edit, Separator };

struct ControlArgs {
    ControlKind kind = ControlKind::Label;
    int id = 0;
    const char* text = "";
    int x = 0, y = 0, width = 0, height = 0;
    DWORD extraStyle = 0;
};

// Creates the control as a child of `parent` in `font`. Labels are SS_NOPREFIX
// unless `extraStyle` says otherwise, so "&" shows as typed.
HWND CreateControl(HWND parent, HFONT font, const ControlArgs& args);

// Tahoma of a height given in pixels at 96 DPI, scaled to the screen's.
HFONT PixelFont(int pixels, int weight);
// The size `text` takes on one line in `font`.
SIZE TextExtent(HFONT font, const char* text);
// The height `text` takes in `font` when wrapped at words to `width`.
int WrappedHeight(HFONT font, const char* text, int width);

// Where a window of the given outer size stands centred on the work area.
POINT CentredOrigin(int width, int height);
// The outer rectangle of a window with that client area, style and extended
// style, centred on the work area.
RECT CentredFrame(int clientWidth, int clientHeight, DWORD style, DWORD exStyle);

// Fills a combo box with the items, in order.
void AddComboItems(HWND combo, const std::vector<std::string>& items);
// The letters "A" to "Z", the drive items of the drive drop-downs.
std::vector<std::string> DriveLetterItems();

std::string WindowTextOf(HWND hwnd);
bool IsChecked(HWND button);
void SetChecked(HWND button, bool checked);

// An event list on a list box: each line is appended at the end, and the
// horizontal extent grows so long lines can be scrolled to.
class ListBoxEvents final : public EventList {
public:
    ListBoxEvents() = default;
    explicit ListBoxEvents(HWND listBox) : listBox_(listBox) {}
    void Attach(HWND listBox) { listBox_ = listBox; }
    void Add(const std::string& line) override;

private:
    HWND listBox_ = nullptr;
    int extent_ = 0;
};

} // namespace rs::ui
