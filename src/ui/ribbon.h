// The ribbon: a caption band, a strip of tabs (a real tab control, drawn in
// the ribbon's colours) and, below it, the captioned groups of the selected
// tab holding standard controls. Its tabs, groups and controls come from a
// constant table; one loop creates them all.
//
// Commands of the ribbon's controls are forwarded to the parent window as
// WM_COMMAND with the control's id, so the parent holds every handler.
#pragma once

#include <windows.h>

#include <functional>
#include <span>
#include <vector>

#include "ui/controls.h"
#include "ui/window.h"

namespace rs::ui {

// AccelLabel shows "&" as the underline of its access key; Label shows it as typed.
enum class RibbonItemKind { Label, AccelLabel, Value, Button, DropDown, Link };

struct RibbonItem {
    RibbonItemKind kind;
    int id;           // 0 for a plain label
    const char* text; // a link's text is set by the parent after creation
    int x, y, width, height; // within the group's content area
    DWORD extraStyle = 0;
};

struct RibbonGroup {
    const char* caption;
    int width;
    std::span<const RibbonItem> items;
};

struct RibbonTab {
    const char* caption;
    std::span<const RibbonGroup> groups;
};

class Ribbon final : public Window {
public:
    static constexpr int kHeight = 147;
    static constexpr int kCaptionHeight = 26;
    // The names of the caption band's "_" and "X".
    static constexpr const char* kMinimiseName = "Minimise";
    static constexpr const char* kCloseName = "Close";

    Ribbon(const Theme& theme, std::span<const RibbonTab> tabs) : theme_(theme), tabs_(tabs) {}
    ~Ribbon() override;

    // Creates the ribbon across the top of `parent`, with `caption` in its
    // caption band and the tab `selected` chosen.
    bool CreateRibbon(HWND parent, int id, int width, const char* caption, int selected,
                      int minimizeId, int closeId, int tabControlId);
    // Called after the user changed the tab, with the new index.
    std::function<void(int)> onTabChange;

    HWND Control(int id) const { return ::GetDlgItem(hwnd(), id); }
    // Ctrl+Tab and Ctrl+Shift+Tab: the next or the previous tab, as a click would.
    void SelectNextTab(int step);
    // Chooses tab `index` as a click would; out of range does nothing.
    void SelectTab(int index);
    // The caption band's height at `dpi`.
    static int CaptionHeightAt(int dpi);

private:
    LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
    void OnCommand(int id, int code, HWND control) override;
    LRESULT OnNotify(NMHDR* header) override;
    void OnPaint(HDC dc, const RECT& client) override;
    HBRUSH OnControlColor(HDC dc, HWND control) override;
    void ShowTab(int index);
    static LRESULT CALLBACK TabPaintProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam,
                                         UINT_PTR id, DWORD_PTR data);
    void PaintTabs(HDC dc);
    void DrawCaptionButton(const DRAWITEMSTRUCT& item);
    void SizeTabs(int dpi);
    void OnDpiChanged(int dpi) override;
    RECT GroupRect(int tab, int group) const;

    const Theme& theme_;
    std::span<const RibbonTab> tabs_;
    std::vector<std::vector<HWND>> tabControls_; // per tab, the controls of its groups
    std::vector<HWND> links_;
    int minimizeId_ = 0;
    HWND tabControl_ = nullptr;
    int selected_ = 0;
    const char* caption_ = "";
};

} // namespace rs::ui
