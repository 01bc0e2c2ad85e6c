// Standard controls made from argument structs, at the positions the
// designer gave them, in the program's font and colours.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "core/state.h"
#include "platform/win32/handles.h"

namespace rs::ui {

// The program's shared look: Tahoma 8 point, the page brush (the page
// colour of ui/theme.h, which follows high contrast), and a bold and a
// large font for headlines. Owned by the application, created once. The
// fonts are designer fonts (ui/dpi.h): controls get them scaled to their
// DPI through CreateControl and SetDesignFont.
struct Theme {
    HFONT font = nullptr;
    HFONT boldFont = nullptr;
    HFONT titleFont = nullptr;
    HFONT underlineFont = nullptr;
    static Theme Create();
    HFONT Font() const { return font; }
    HFONT Bold() const { return boldFont; }
    HFONT Title() const { return titleFont; }
    HFONT Underline() const { return underlineFont; }
    HBRUSH PageBrush() const;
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

// Creates the control as a child of `parent` in `font` (a designer font),
// at the designer's rectangle scaled to the parent's DPI. Labels are SS_NOPREFIX
// unless `extraStyle` says otherwise, so "&" shows as typed.
HWND CreateControl(HWND parent, HFONT font, const ControlArgs& args);

// The designer font of Tahoma of a height given in pixels at 96 DPI.
HFONT PixelFont(int pixels, int weight);
// The size `text` takes on one line in `font`; for a designer font, in the
// designer's units.
SIZE TextExtent(HFONT font, const char* text);
// The height `text` takes in `font` when wrapped at words to `width`.
int WrappedHeight(HFONT font, const char* text, int width);

// Where a window of the given outer size stands centred on the work area.
// (Real pixels.)
POINT CentredOrigin(int width, int height);
// The outer rectangle of a window with that client area (designer units,
// scaled to the system's DPI), style and extended style, centred on the
// work area.
RECT CentredFrame(int clientWidth, int clientHeight, DWORD style, DWORD exStyle);
// Sizes the top-level window `top` in place so that its client area is
// the designer's size scaled to `dpi`, with the frame it has now: after a
// change of scale the suggested rectangle is only near that size (scaled
// from the old one, and the frame at the new scale may differ), and each
// further change would drift.
void SizeClientTo(HWND top, int clientWidth, int clientHeight, int dpi);

// Fills a combo box with the items, in order.
void AddComboItems(HWND combo, const std::vector<std::string>& items);
// The letters "A" to "Z", the drive items of the drive drop-downs.
std::vector<std::string> DriveLetterItems();

// The text of a window or control, set and read in the program's UTF-8;
// the system holds it as UTF-16. Every window text goes through these two.
void SetText(HWND window, const std::string& utf8);
std::string TextOf(HWND window);
// Enter in a window of the program: the focused push button inside `top`
// is pressed, as a click on it would.
void PressFocusedButton(HWND top);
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
