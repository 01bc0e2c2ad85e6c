#include "safemode/ui/safe_mode_page.h"
#include "ui/dpi.h"

#include <commdlg.h>

#include <algorithm>
#include <string>
#include <string_view>

#include "policy/ui/policy_marks.h"
#include "platform/win32/wide.h"
#include "policy/policy.h"
#include "safemode/safe_mode.h"

namespace rs::safemode {

using ui::ControlKind;
namespace id = safemodepage;

namespace {

// The common dialogs' library is loaded the first time the save dialog is
// asked for, not with the program: under Wine it brings the print spooler
// and its Linux libraries with it, some 4 MB a program that never saves a
// script would carry all its life. Loaded once, kept to the end.
BOOL SaveDialog(OPENFILENAMEW& dialog) {
    using SaveFn = BOOL(WINAPI*)(LPOPENFILENAMEW);
    static const SaveFn save = [] {
        const HMODULE library = ::LoadLibraryW(L"comdlg32.dll");
        return library ? reinterpret_cast<SaveFn>(reinterpret_cast<void*>(
                             ::GetProcAddress(library, "GetSaveFileNameW")))
                       : nullptr;
    }();
    return save ? save(&dialog) : FALSE;
}

struct LabelRow {
    int id;
    int x, y;
    const char* text;
};

constexpr LabelRow kLabels[] = {
    {id::kLabel(1), 11, 3, "Safe-Mode fix and clean wizard"},
    {id::kLabel(2), 11, 22, "Before Use :"},
    {id::kLabel(3), 32, 41, "1 - Be sure your computer is running on Safe-mode"},
    {id::kLabel(4), 32, 60, "2 - After you log-on to safe-mode don,t run any program or open drive and folder , just run Rootsentry"},
    {id::kLabel(5), 32, 79, "3 - Only use this wizard if your computer harmed by an autorun.inf harmfull (virus) program"},
    {id::kLabel(6), 32, 98, "4 - Be sure you run this program from a true shurtcut , right click on shurtcut and select \"Properties\" . in the \"Target\" part you should have "},
    {id::kLabel(7), 32, 117, "one address refer to your install directory and \"Rootsentry.exe\" file .  for example :"},
    {id::kLabel(8), 56, 136, "\"C:\\Program Files\\Quillmere\\Rsentry.exe\""},
    {id::kLabel(9), 32, 155, "if your shurcut is different,prevent running it . for example,if you see below text in \"Target\" , shurtcut may changed by a harmfull program"},
    {id::kLabel(10), 56, 174, "\"C:\\WINDOWS\\Winsys.exe -C:\\Program Files\\Quillmere\\Rsentry.exe\""},
    {id::kLabel(11), 32, 193, "So , you should change target to   \"C:\\Program Files\\Quillmere\\Rsentry.exe\"  and then run it "},
    {id::kLabel(12), 32, 212, "5 - Some harmfull program change your registry \"exefile\" value ,  so if you run executive file , harmfull program will run . to fix click :"},
    {id::kLabel(13), 32, 262, "Then place this script on your desktop . restart your computer and (in safe-mode) at first run this script then run Rootsentry"},
};

// The default extension as the dialog stores it, "*.js"; the system wants
// the bare "js" and would otherwise append ".*.j", a name no file can have.
constexpr const wchar_t* kDefaultExt = L"*.js";
// Room for the longest path the system has.
constexpr std::size_t kNameRoom = 32768;

} // namespace

void SafeModePage::CreateControls() {
    // The designer's rows, top to bottom. A label too long for the page
    // wraps, and every row below it moves down by the lines it took, so
    // no caption is cut where the font is wider than the designer's.
    const HFONT font = services_.theme.Font();
    const int line = ui::WrappedHeight(font, "Ag", 600);
    int shift = 0;
    const auto button1At = [&] {
        Add({.kind = ControlKind::Button, .id = id::kButton1, .text = "&Build EXEFile Registry Fix Script",
             .x = 32, .y = 231 + shift, .width = 300, .height = 25});
    };
    // Item 4 (Label6 to Label11) is one item over six rows: its lines, its
    // own wrapped ones too, start after its number, and its two examples
    // keep their indent beyond that.
    constexpr std::string_view kNumber = "4 - ";
    const int hang = ui::TextExtent(font, std::string(kNumber).c_str()).cx;
    const auto inItem4 = [](int labelId) { return labelId >= id::kLabel(6) && labelId <= id::kLabel(11); };
    for (const LabelRow& row : kLabels) {
        if (row.id == id::kLabel(13)) button1At();
        const bool title = row.id == id::kLabel(1);
        const HFONT used = title ? services_.theme.Bold() : font;
        const char* text = row.text;
        int x = row.x;
        if (row.id == id::kLabel(6)) {
            Add({.kind = ControlKind::Label, .id = id::kItem4Number, .text = "4 - ", .x = row.x,
                 .y = row.y + shift, .width = hang, .height = line});
            text += kNumber.size();
        }
        if (inItem4(row.id)) x += hang;
        const int width = 716 - x;
        const int height = std::max(line, ui::WrappedHeight(used, text, width));
        const HWND label = Add({.kind = ControlKind::Label, .id = row.id, .text = text, .x = x,
                                .y = row.y + shift, .width = width, .height = height});
        if (title) ui::SetDesignFont(label, used);
        shift += height - line;
    }
    Add({.kind = ControlKind::CheckBox, .id = id::kCheckBox1,
         .text = "&Automatic Add Rootsentry 2 To Startup", .x = 56, .y = 281 + shift, .width = 300,
         .height = 17});
    ui::SetChecked(Item(id::kCheckBox1), true);
    // The button keeps its place while the page has room below it.
    const int startY = std::min(317 + shift, 433 - 60 - 4);
    const HWND start = Add({.kind = ControlKind::Button, .id = id::kButton2, .text = "START &FIX",
                            .x = 152, .y = std::max(startY, 281 + shift + 22), .width = 385, .height = 60});
    ui::SetDesignFont(start, ui::PixelFont(32, FW_BOLD));
    // The fix runs the full registry fix and the start-up cleanup: either
    // turned off by Group Policy turns it off.
    const Policy& policy = services_.state.policy;
    if (policy.Forbids(PolicyItem::NoFullRegistryFix) || policy.Forbids(PolicyItem::NoRemoveStartup))
        ui::MarkSetByAdministrator(start);
}

void SafeModePage::OnCommand(int controlId, int code, HWND) {
    if (code != BN_CLICKED) return;
    switch (controlId) {
    case id::kButton1: Safemodew_p1Button1Click(); return;
    case id::kButton2: Safemodew_p1Button2Click(); return;
    default: return;
    }
}

void SafeModePage::Safemodew_p1Button1Click() {
    // Whether the dialog was confirmed is not asked: a cancel keeps the
    // name chosen the time before, and the script is written there again.
    std::wstring chosen = scriptName_;
    chosen.resize(kNameRoom, L'\0');
    const std::wstring title = win32::Wide(id::kSaveTitle);
    OPENFILENAMEW dialog{};
    dialog.lStructSize = sizeof(dialog);
    dialog.hwndOwner = ::GetAncestor(hwnd(), GA_ROOT);
    dialog.lpstrFilter = L"JScript File\0*.js\0";
    dialog.nFilterIndex = 1;
    dialog.lpstrFile = chosen.data();
    dialog.nMaxFile = static_cast<DWORD>(chosen.size());
    dialog.lpstrTitle = title.c_str();
    dialog.lpstrDefExt = kDefaultExt + 2;
    // No question before an existing file is replaced; the working folder
    // stays where it was.
    dialog.Flags = OFN_EXPLORER | OFN_HIDEREADONLY | OFN_ENABLESIZING | OFN_NOCHANGEDIR;
    if (SaveDialog(dialog)) scriptName_ = chosen.c_str();
    WriteExefileRepairScript(services_.system, win32::Narrow(scriptName_));
}

void SafeModePage::Safemodew_p1Button2Click() {
    RunSafeModeFix(services_.system, services_.state, ui::IsChecked(Item(id::kCheckBox1)));
}

} // namespace rs::safemode
