/*
 * Works out the keyboard order of a window's controls as the dialog manager does, moves the focus
 * along it, and reads captions with access keys. Collect walks children in creation order, goes
 * into control parents, skips hidden or disabled windows and those without WS_TABSTOP, and folds
 * each radio group into one stop at its checked button. TabStops then moves the windows of `last`
 * to the end, and NextTabStop finds the focused stop there and steps round with wrap-around.
 */
#include "ui/accessibility.h"

#include <algorithm>
#include <iterator>

namespace rs::ui {

namespace {

// A failed GetClassNameW returns 0 and counts as no match; the comparison ignores case.
bool IsClass(HWND window, const wchar_t* name) {
    wchar_t className[32] = {};
    return ::GetClassNameW(window, className, static_cast<int>(std::size(className))) &&
           ::lstrcmpiW(className, name) == 0;
}

bool IsRadio(HWND window) {
    if (!IsClass(window, L"Button")) return false;
    const LONG kind = ::GetWindowLongW(window, GWL_STYLE) & BS_TYPEMASK;
    return kind == BS_RADIOBUTTON || kind == BS_AUTORADIOBUTTON;
}

// A radio group is entered at its checked button.
HWND CheckedOfGroup(HWND first) {
    for (HWND button = first; button; button = ::GetWindow(button, GW_HWNDNEXT)) {
        // The next button with WS_GROUP starts another group, so the walk ends there; only the
        // first window may carry it.
        if (button != first && (::GetWindowLongW(button, GWL_STYLE) & WS_GROUP)) break;
        if (IsRadio(button) && ::SendMessageW(button, BM_GETCHECK, 0, 0) == BST_CHECKED &&
            ::IsWindowVisible(button) && ::IsWindowEnabled(button))
            return button;
    }
    // With no visible, enabled, checked button, the group is entered at its first window.
    return first;
}

void Collect(HWND parent, std::vector<HWND>& stops) {
    for (HWND child = ::GetWindow(parent, GW_CHILD); child; child = ::GetWindow(child, GW_HWNDNEXT)) {
        const LONG style = ::GetWindowLongW(child, GWL_STYLE);
        // A hidden or disabled window is skipped with all its children, control parent or not.
        if (!(style & WS_VISIBLE) || (style & WS_DISABLED)) continue;
        // A control parent is no stop itself; its children are collected in its place in the
        // order.
        if (::GetWindowLongW(child, GWL_EXSTYLE) & WS_EX_CONTROLPARENT) {
            Collect(child, stops);
            continue;
        }
        if (!(style & WS_TABSTOP)) continue;
        if (!IsRadio(child)) {
            stops.push_back(child);
            continue;
        }
        // One stop for the group, however many of its buttons carry
        // WS_TABSTOP (an automatic radio button takes it when checked).
        HWND start = child;
        // Walks back to the group's first button: the one with WS_GROUP, or the first radio after
        // a window that is not one.
        while (!(::GetWindowLongW(start, GWL_STYLE) & WS_GROUP)) {
            const HWND previous = ::GetWindow(start, GW_HWNDPREV);
            if (!previous || !IsRadio(previous)) break;
            start = previous;
        }
        const HWND stop = CheckedOfGroup(start);
        // Several buttons of one group can reach here; each resolves to the same stop, and only
        // the first adds it.
        if (std::find(stops.begin(), stops.end(), stop) == stops.end()) stops.push_back(stop);
    }
}

} // namespace

std::vector<HWND> TabStops(HWND top, std::span<const HWND> last) {
    std::vector<HWND> stops;
    Collect(top, stops);
    // With stops A B C and `last` {A}, the order becomes B C A; a window of `last` that is no stop
    // is ignored.
    for (const HWND window : last) {
        const auto found = std::find(stops.begin(), stops.end(), window);
        if (found == stops.end()) continue;
        stops.erase(found);
        stops.push_back(window);
    }
    return stops;
}

HWND NextTabStop(HWND top, HWND focus, bool back, std::span<const HWND> last) {
    const std::vector<HWND> stops = TabStops(top, last);
    if (stops.empty()) return nullptr;
    const auto n = static_cast<std::ptrdiff_t>(stops.size());
    std::ptrdiff_t at = -1;
    for (std::ptrdiff_t i = 0; i < n; ++i)
        if (stops[i] == focus || ::IsChild(stops[i], focus)) at = i;
    // Focus in no stop: Tab starts at the first stop, Shift+Tab at the last.
    if (at < 0) return back ? stops.back() : stops.front();
    // Adding n keeps the index non-negative: at 0 going back with n = 3, ((-1) % 3 + 3) % 3 = 2,
    // the last stop.
    return stops[static_cast<std::size_t>(((at + (back ? -1 : 1)) % n + n) % n)];
}

HWND HideAsName(HWND label) {
    ::ShowWindow(label, SW_HIDE);
    return label;
}

std::string WithoutAccessKey(std::string_view caption) {
    std::string shown;
    for (std::size_t i = 0; i < caption.size(); ++i) {
        // A '&' takes the next character as it is: "Sa&ve" gives "Save", "A && B" gives "A & B"; a
        // '&' at the very end is kept.
        if (caption[i] == '&' && i + 1 < caption.size()) ++i;
        shown += caption[i];
    }
    return shown;
}

char AccessKeyOf(std::string_view caption) {
    for (std::size_t i = 0; i + 1 < caption.size(); ++i) {
        if (caption[i] != '&') continue;
        // "&&" is a literal ampersand and is skipped whole, so in "A && &B" the key is 'B'.
        if (caption[i + 1] == '&') {
            ++i;
            continue;
        }
        const char key = caption[i + 1];
        // Only ASCII lower-case letters are raised; digits and other characters return as they
        // are.
        return key >= 'a' && key <= 'z' ? static_cast<char>(key - 'a' + 'A') : key;
    }
    return 0;
}

void FocusTabStop(HWND stop) {
    if (!stop) return;
    ::SetFocus(stop);
    // Selecting all of an edit's text is what the dialog manager does when Tab enters an edit.
    if (IsClass(stop, L"Edit")) ::SendMessageW(stop, EM_SETSEL, 0, -1);
}

} // namespace rs::ui
