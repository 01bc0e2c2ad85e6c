/*
 * Finds scheduled tasks whose actions start a script host, the command interpreter, a control
 * panel file, an installer from an address, an encoded command, or a file under a user folder or
 * on a removable drive. It then disables or removes the tasks chosen. ListSuspiciousTasks walks
 * the task folder, or asks the task service when that folder cannot be listed. It decodes each
 * definition to UTF-8, reads it with a small XML reader and judges each Exec action; only tasks
 * with a reason are kept. A Places value, built once per listing, caches the user folders and
 * drive types the judgement needs. DisableTasks and RemoveTasks ask once, then act on each task
 * and journal each change. Removal first copies the definition into the backup folder.
 */
#include "repair/scheduled_tasks.h"

#include <algorithm>
#include <array>
#include <utility>

#include "core/text.h"
#include "core/utf.h"
#include "store/backup.h"
#include "store/journal.h"

namespace rs {
namespace {

// Every event line goes through here, so each function accepts a null event list and then reports
// nothing.
void Add(EventList* events, const std::string& line) {
    if (events != nullptr) events->Add(line);
}

// --- the definition's text -------------------------------------------------

// UTF-16 of either order as UTF-8, in the generalised form of core/utf.h
// (a lone surrogate is three bytes like any other code point), written in
// one pass into a buffer of the largest size it can take.
std::string FromUtf16(std::string_view bytes, bool big) {
    // A trailing odd byte is dropped, because it cannot form a whole unit.
    const std::size_t units = bytes.size() / 2;
    // Each unit yields at most three bytes, and a surrogate pair (two units) yields four. So units
    // * 3 always holds the output, and the string is cut to size at the end.
    std::string out(units * 3, '\0');
    char* to = out.data();
    const auto* from = reinterpret_cast<const unsigned char*>(bytes.data());
    const auto unitAt = [&](std::size_t i) -> std::uint32_t {
        // Assembles a unit from two bytes in the chosen order. For the bytes 0x41 0x00,
        // little-endian gives 0x0041 and big-endian gives 0x4100.
        return big ? (from[2 * i] << 8) | from[2 * i + 1] : (from[2 * i + 1] << 8) | from[2 * i];
    };
    for (std::size_t i = 0; i < units; ++i) {
        std::uint32_t cp = unitAt(i);
        if (cp < 0x80) {
            *to++ = static_cast<char>(cp);
            continue;
        }
        // A high surrogate is joined with the next unit only if that unit is a low surrogate.
        // Otherwise it falls through and is written as a three-byte code point on its own.
        if (cp >= 0xD800 && cp < 0xDC00 && i + 1 < units) {
            const std::uint32_t low = unitAt(i + 1);
            if (low >= 0xDC00 && low < 0xE000) {
                // For example, the pair 0xD800 0xDC00 gives 0x10000, and 0xDBFF 0xDFFF gives
                // 0x10FFFF.
                cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
                ++i;
            }
        }
        // Writes the lead byte and any middle bytes for two-, three- and four-byte forms. The last
        // continuation byte is written once, below, for all three forms.
        if (cp < 0x800) {
            *to++ = static_cast<char>(0xC0 | (cp >> 6));
        } else if (cp < 0x10000) {
            *to++ = static_cast<char>(0xE0 | (cp >> 12));
            *to++ = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        } else {
            *to++ = static_cast<char>(0xF0 | (cp >> 18));
            *to++ = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
            *to++ = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        }
        *to++ = static_cast<char>(0x80 | (cp & 0x3F));
    }
    // Shrinks the buffer to the bytes actually written.
    out.resize(static_cast<std::size_t>(to - out.data()));
    return out;
}

// A byte-order mark decides first. Without one, text starting with '<' followed by a zero byte, or
// a zero byte followed by '<', is read as UTF-16 of that order. Otherwise the text is kept if it
// is valid UTF-8, or converted from the system's ANSI code page.
std::string DecodeDefinition(System& system, std::string_view bytes) {
    if (bytes.starts_with("\xFF\xFE")) return FromUtf16(bytes.substr(2), false);
    if (bytes.starts_with("\xFE\xFF")) return FromUtf16(bytes.substr(2), true);
    // A UTF-8 mark is removed and the rest still has to pass the UTF-8 check; it is not trusted on
    // its own.
    if (bytes.starts_with("\xEF\xBB\xBF")) bytes.remove_prefix(3);
    else if (bytes.size() >= 2 && bytes[0] == '<' && bytes[1] == '\0') return FromUtf16(bytes, false);
    else if (bytes.size() >= 2 && bytes[0] == '\0' && bytes[1] == '<') return FromUtf16(bytes, true);
    // Only reached with no UTF-16 sign, so the bytes are either already UTF-8 or converted by the
    // system.
    if (IsUtf8(bytes)) return std::string(bytes);
    return system.FromAnsi(bytes);
}

// --- a small XML reader ------------------------------------------------------
//
// Enough of XML 1.0 for a task definition: elements with attributes,
// character data with the five named entities and character references,
// CDATA sections, comments and processing instructions. A document type is
// refused (it could declare entities). Element names are compared by their
// local part, so a prefixed namespace reads the same.

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Takes the part after the first colon, so "t:Exec" and "Exec" compare equal.
std::string_view LocalName(std::string_view name) {
    const std::size_t colon = name.find(':');
    return colon == std::string_view::npos ? name : name.substr(colon + 1);
}

// Goes through UTF-16 so the result uses the same conversion as the rest of the text. For example,
// 0x1F600 becomes the pair 0xD83D 0xDE00 before conversion.
void AppendCodePoint(std::string& out, std::uint32_t cp) {
    std::u16string units;
    if (cp >= 0x10000) {
        cp -= 0x10000;
        units += static_cast<char16_t>(0xD800 + (cp >> 10));
        units += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
    } else {
        units += static_cast<char16_t>(cp);
    }
    out += Utf16ToUtf8(units);
}

// Character data with its references resolved; false for an unknown or
// broken one.
bool AppendText(std::string& out, std::string_view text) {
    // Copies the text between references as it stands, and resolves each reference in place.
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t amp = text.find('&', at);
        if (amp == std::string_view::npos) {
            out += text.substr(at);
            break;
        }
        out += text.substr(at, amp - at);
        const std::size_t semi = text.find(';', amp);
        // A reference longer than 12 characters counts as broken, which bounds the search for its
        // end; "&" with no ";" also fails.
        if (semi == std::string_view::npos || semi - amp > 12) return false;
        const std::string_view ref = text.substr(amp + 1, semi - amp - 1);
        if (ref == "lt") out += '<';
        else if (ref == "gt") out += '>';
        else if (ref == "amp") out += '&';
        else if (ref == "quot") out += '"';
        else if (ref == "apos") out += '\'';
        else if (ref.size() >= 2 && ref[0] == '#') {
            // Only a lowercase x marks hex, so "&#X41;" fails on the 'X' digit while "&#x41;"
            // gives 'A'.
            const bool hex = ref[1] == 'x';
            const std::string_view digits = ref.substr(hex ? 2 : 1);
            if (digits.empty()) return false;
            std::uint32_t cp = 0;
            for (const char c : digits) {
                int d;
                if (c >= '0' && c <= '9') d = c - '0';
                else if (hex && c >= 'a' && c <= 'f') d = c - 'a' + 10;
                else if (hex && c >= 'A' && c <= 'F') d = c - 'A' + 10;
                else return false;
                cp = cp * (hex ? 16 : 10) + static_cast<std::uint32_t>(d);
                // Checked after each digit, so a long digit run fails before cp can overflow 32
                // bits.
                if (cp > 0x10FFFF) return false;
            }
            // A reference to code point zero is refused.
            if (cp == 0) return false;
            AppendCodePoint(out, cp);
        } else {
            return false;
        }
        // Resumes after the semicolon; for "a&amp;b" the output is "a&b".
        at = semi + 1;
    }
    return true;
}

// Strips the same four blanks the reader treats as space, from both ends.
std::string Trimmed(std::string_view text) {
    while (!text.empty() && IsSpace(text.front())) text.remove_prefix(1);
    while (!text.empty() && IsSpace(text.back())) text.remove_suffix(1);
    return std::string(text);
}

// What a definition says that the judgement needs.
struct Definition {
    // A definition without a Settings/Enabled element counts as enabled.
    bool enabled = true;
    std::vector<TaskAction> actions;
};

// Returns false on any structure it cannot follow. The stack holds the local names of the open
// elements, and path() compares it against an exact path from the root. text points to where
// character data of the current element goes, and is reset at every tag. Because of that reset, a
// pointer into actions never outlives the emplace_back of the next Exec.
bool ParseDefinition(std::string_view xml, Definition& definition) {
    std::vector<std::string_view> stack;
    bool rootSeen = false;
    // Character data that follows a child's closing tag goes nowhere, because the closing tag
    // clears text.
    std::string* text = nullptr; // where character data of the open element goes
    std::string enabledText;
    std::size_t at = 0;
    const auto path = [&](std::initializer_list<std::string_view> names) {
        return stack.size() == names.size() && std::equal(stack.begin(), stack.end(), names.begin());
    };
    while (at < xml.size()) {
        if (xml[at] != '<') {
            // Runs to the next '<', or to the end of the input when there is none.
            const std::size_t lt = std::min(xml.find('<', at), xml.size());
            const std::string_view data = xml.substr(at, lt - at);
            if (stack.empty()) {
                // Outside the root only blanks may appear. Text before or after the Task element
                // makes the whole definition unreadable.
                if (!std::all_of(data.begin(), data.end(), IsSpace)) return false;
            } else if (data.find('&') == std::string_view::npos) {
                if (text != nullptr) *text += data;
            } else {
                std::string decoded;
                // A bad reference fails the whole definition, even inside an element whose text is
                // not wanted.
                if (!AppendText(decoded, data)) return false;
                if (text != nullptr) *text += decoded;
            }
            at = lt;
            continue;
        }
        const std::string_view rest = xml.substr(at);
        if (rest.starts_with("<?")) {
            // Processing instructions, including the XML declaration, are skipped wherever they
            // appear.
            const std::size_t end = xml.find("?>", at + 2);
            if (end == std::string_view::npos) return false;
            at = end + 2;
        } else if (rest.starts_with("<!--")) {
            const std::size_t end = xml.find("-->", at + 4);
            if (end == std::string_view::npos) return false;
            at = end + 3;
        } else if (rest.starts_with("<![CDATA[")) {
            const std::size_t end = xml.find("]]>", at + 9);
            // A CDATA section outside any element is refused; inside one, its text is taken
            // without resolving references.
            if (end == std::string_view::npos || stack.empty()) return false;
            if (text != nullptr) *text += xml.substr(at + 9, end - at - 9);
            at = end + 3;
        } else if (rest.starts_with("<!")) {
            // Any other "<!" form is refused, so no entity declaration can reach the reader.
            return false; // a document type
        } else if (rest.starts_with("</")) {
            std::size_t end = at + 2;
            while (end < xml.size() && xml[end] != '>' && !IsSpace(xml[end])) ++end;
            // The closing name ends at '>' or a blank; blanks are allowed before the '>'.
            const std::string_view name = LocalName(xml.substr(at + 2, end - at - 2));
            while (end < xml.size() && IsSpace(xml[end])) ++end;
            // A closing tag must match the innermost open element by local name, so a mismatched
            // close fails.
            if (end >= xml.size() || xml[end] != '>' || stack.empty() || stack.back() != name)
                return false;
            // Checked before the pop, while the stack still reads Task/Settings/Enabled. Only
            // "false" or "0" after trimming disables the task; any other text, including an empty
            // one, keeps it enabled.
            if (path({"Task", "Settings", "Enabled"})) {
                const std::string value = Trimmed(enabledText);
                definition.enabled = !(value == "false" || value == "0");
            }
            stack.pop_back();
            text = nullptr;
            // Resumes after the '>'.
            at = end + 1;
        } else {
            std::size_t end = at + 1;
            while (end < xml.size() && xml[end] != '>' && xml[end] != '/' && !IsSpace(xml[end])) ++end;
            const std::string_view name = LocalName(xml.substr(at + 1, end - at - 1));
            if (name.empty()) return false;
            // The attributes: skipped, quotes and all.
            char quote = 0;
            // Attribute values are skipped whole; a '>' inside quotes does not end the tag, while
            // a '<' inside quotes fails.
            while (end < xml.size()) {
                const char c = xml[end];
                if (quote != 0) {
                    if (c == quote) quote = 0;
                    else if (c == '<') return false;
                } else if (c == '"' || c == '\'') {
                    quote = c;
                } else if (c == '>' || c == '<') {
                    break;
                }
                ++end;
            }
            // Reached the end of input or a bare '<' before the tag closed.
            if (end >= xml.size() || xml[end] != '>') return false;
            // For "<a/>", end is at '>' and end - 1 is the '/'.
            const bool empty = xml[end - 1] == '/';
            // Exactly one root is allowed, and it must be Task; a second top-level element fails.
            if (stack.empty()) {
                if (rootSeen || name != "Task") return false;
                rootSeen = true;
            }
            stack.push_back(name);
            text = nullptr;
            // Each Exec opens a new action. Command and Arguments then fill the latest action, and
            // only when they sit directly under Task/Actions/Exec.
            if (path({"Task", "Actions", "Exec"})) definition.actions.emplace_back();
            else if (path({"Task", "Actions", "Exec", "Command"}) && !definition.actions.empty())
                text = &definition.actions.back().command;
            else if (path({"Task", "Actions", "Exec", "Arguments"}) && !definition.actions.empty())
                text = &definition.actions.back().arguments;
            else if (path({"Task", "Settings", "Enabled"})) {
                // Cleared on each opening, so a repeated Enabled element is judged by its own text
                // alone.
                enabledText.clear();
                text = &enabledText;
            }
            // A self-closing element is pushed and popped at once, so it still creates its action
            // but collects no text.
            if (empty) {
                stack.pop_back();
                text = nullptr;
            }
            at = end + 1;
        }
    }
    // Fails on an empty document, and on one that ends with elements still open.
    return rootSeen && stack.empty();
}

// --- the judgement -------------------------------------------------------------

// The words of a command line as the starters read them: split at blanks
// outside double quotes, quotes dropped, and at the command interpreter's
// separators.
std::vector<std::string> Words(std::string_view line) {
    // For example, "\"C:\\Program Files\\a.js\" /b" gives the words "C:\Program Files\a.js" and
    // "/b". "a&&b" gives "a" and "b".
    std::vector<std::string> words;
    std::string word;
    // any makes a quoted empty pair count as a word that is present, separately from whether word
    // has characters.
    bool quoted = false, any = false;
    for (const char c : line) {
        if (c == '"') {
            quoted = !quoted;
            any = true;
        } else if (!quoted && (IsSpace(c) || c == '&' || c == '|' || c == '<' || c == '>')) {
            if (any) words.push_back(std::move(word));
            word.clear();
            any = false;
        } else {
            word += c;
            any = true;
        }
    }
    // At the end of the line only a non-empty word is kept.
    if (any && !word.empty()) words.push_back(std::move(word));
    return words;
}

// Drops the folder and one of the endings, in lower case: "C:\\Windows\\System32\\WScript.EXE"
// gives "wscript".
std::string ProgramName(std::string_view command) {
    const std::size_t slash = command.find_last_of("\\/");
    std::string name = Lowered(slash == std::string_view::npos ? command : command.substr(slash + 1));
    for (const std::string_view ending : {".exe", ".com"})
        if (name.ends_with(ending)) name.resize(name.size() - ending.size());
    return name;
}

// Both '/' and '-' introduce a switch.
bool IsSwitch(std::string_view word) { return !word.empty() && (word[0] == '/' || word[0] == '-'); }

// An address contains a scheme separator or starts a network path with two backslashes anywhere in
// the word.
bool IsAddress(std::string_view word) {
    return word.find("://") != std::string_view::npos || word.find("\\\\") != std::string_view::npos;
}

// Accepts "-ec" and any prefix of "encodedcommand", in any case, so "-e", "-enc" and
// "/EncodedCommand" all match. A lone "-" is refused by the size check.
bool EncodedCommandSwitch(std::string_view word) {
    if (word.size() < 2 || !IsSwitch(word)) return false;
    const std::string body = Lowered(word.substr(1));
    return body == "ec" || std::string_view("encodedcommand").starts_with(body);
}

// The path that begins at `at` of `word`, up to a comma (rundll32's entry).
std::string PathAt(std::string_view word, std::size_t at) {
    // For "shell32.dll,Control_RunDLL", the path is "shell32.dll".
    std::string_view path = word.substr(at);
    const std::size_t comma = path.find(',');
    if (comma != std::string_view::npos) path = path.substr(0, comma);
    return std::string(path);
}

// A path counts only at the start of the word or after '=', ',', ':' or a single quote, so
// "x=C:\\a" starts a path at the 'C'.
bool StartsPath(std::string_view word, std::size_t at) {
    if (at == 0) return true;
    const char before = word[at - 1];
    return before == '=' || before == ',' || before == ':' || before == '\'';
}

// What the judgement asks of the machine, asked once per listing: the
// user folders, and each drive letter's type when first met (a drive-type
// query is slow where the system asks a mount manager).
struct Places {
    // Matched case-insensitively as a prefix at each path start within a word.
    std::vector<std::string> userFolders; // each with its trailing "\"
    // Indexed by letter - 'a', so 'E' and 'e' share one entry.
    std::array<int, 26> driveTypes;       // -1 until asked
};

// Reads five environment folders, trims trailing separators, adds one backslash and keeps each
// folder once. For example, "C:\\Users\\x\\AppData\\Local\\Temp\\" and an equal TMP are kept as
// one entry.
Places PlacesOf(System& system) {
    Places places;
    places.driveTypes.fill(-1);
    for (const char* name : {"APPDATA", "LOCALAPPDATA", "TEMP", "TMP", "ProgramData"}) {
        std::string folder = system.EnvironmentValue(name);
        while (!folder.empty() && (folder.back() == '\\' || folder.back() == '/')) folder.pop_back();
        // A value such as "C:\\" trims to "C:", which has two characters and is skipped. So a
        // whole drive is never treated as a user folder.
        if (folder.size() < 3) continue; // never a whole drive
        folder += '\\';
        if (std::none_of(places.userFolders.begin(), places.userFolders.end(),
                         [&](const std::string& f) { return SameNoCase(f, folder); }))
            places.userFolders.push_back(folder);
    }
    return places;
}

// An empty path is ignored, and a path already present in another case is not added twice.
void AddStart(TaskAction& action, std::string path) {
    if (path.empty()) return;
    if (std::none_of(action.starts.begin(), action.starts.end(),
                     [&](const Path& p) { return SameNoCase(p, path); }))
        action.starts.push_back(std::move(path));
}

// The first reason wins; later matches add starts but keep the reason.
void SetWhy(TaskAction& action, const char* why) {
    if (action.why.empty()) action.why = why;
}

// Files of `word` under a user folder or on a removable drive.
void JudgePlaces(System& system, Places& places, std::string_view word, TaskAction& action) {
    // Each user folder counts once per word, at the first place where it starts a path.
    for (const std::string& folder : places.userFolders) {
        for (std::size_t at = 0; at + folder.size() <= word.size(); ++at) {
            if (!StartsWithNoCase(word.substr(at), folder) || !StartsPath(word, at)) continue;
            SetWhy(action, "User Folder");
            AddStart(action, PathAt(word, at));
            break;
        }
    }
    // Only the first drive-like place that starts a path is examined. A fixed drive there ends the
    // search without looking further in the word.
    for (std::size_t at = 0; at + 3 <= word.size(); ++at) {
        const char letter = word[at];
        if (!((letter >= 'a' && letter <= 'z') || (letter >= 'A' && letter <= 'Z')) ||
            word[at + 1] != ':' || word[at + 2] != '\\' || !StartsPath(word, at))
            continue;
        int& type = places.driveTypes[static_cast<std::size_t>(LowerChar(letter) - 'a')];
        // The type is asked once per letter per listing and reused for every later word.
        if (type < 0) type = system.DriveType(Path{LowerChar(letter), ':', '\\'});
        if (type == kDriveRemovable) {
            SetWhy(action, "Removable Drive");
            AddStart(action, PathAt(word, at));
        }
        break;
    }
}

// A word is taken as a file if it has a backslash, or if it has a dot that is not first and is
// followed by one to four characters. For example, "run.bat" has its dot at 3 in 7 characters,
// leaving 4. Switches and addresses are never files.
bool LooksLikeFile(std::string_view word) {
    if (word.empty() || IsSwitch(word) || IsAddress(word)) return false;
    if (word.find('\\') != std::string_view::npos) return true;
    const std::size_t dot = word.rfind('.');
    return dot != std::string_view::npos && dot > 0 && word.size() - dot >= 2 && word.size() - dot <= 5;
}

} // namespace

// Replaces %NAME% with the variable's value. An unknown or empty name keeps its text. For example,
// "%NOPE%TEMP%" keeps "%NOPE", and the second '%' then opens TEMP, which is expanded.
std::string ExpandEnvironment(System& system, std::string_view text) {
    std::string out;
    out.reserve(text.size());
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t open = text.find('%', at);
        if (open == std::string_view::npos) {
            out += text.substr(at);
            break;
        }
        out += text.substr(at, open - at);
        const std::size_t close = text.find('%', open + 1);
        // A lone '%' with no partner is copied along with the rest of the text.
        if (close == std::string_view::npos) {
            out += text.substr(open);
            break;
        }
        const std::string_view name = text.substr(open + 1, close - open - 1);
        // "%%" has an empty name and asks nothing; it comes out as "%%".
        const std::string value = name.empty() ? std::string() : system.EnvironmentValue(std::string(name));
        if (value.empty()) {
            out += '%';
            at = open + 1; // the closing "%" may open the next name
        } else {
            out += value;
            at = close + 1;
        }
    }
    return out;
}

namespace {

// Clears the action's earlier verdict, then judges afresh. The program sets the first reason.
// JudgePlaces then adds paths found in the command and in every argument, and gives a reason only
// if none has been set yet.
void JudgeAction(System& system, Places& places, TaskAction& action) {
    action.why.clear();
    action.starts.clear();
    // The command is split into words too, so a quoted program path with blanks stays one word and
    // any text after it is ignored.
    const std::vector<std::string> commandWords = Words(ExpandEnvironment(system, action.command));
    const std::string command = commandWords.empty() ? std::string() : commandWords.front();
    const std::string program = ProgramName(command);
    const std::vector<std::string> words = Words(ExpandEnvironment(system, action.arguments));

    if (program == "wscript" || program == "cscript" || program == "mshta") {
        action.why = "Script Host";
        // Only the first argument that is neither a switch nor an address is taken as the script.
        for (const std::string& word : words)
            if (!IsSwitch(word) && !IsAddress(word)) {
                AddStart(action, word);
                break;
            }
    } else if (program == "cmd") {
        action.why = "Command Interpreter";
        // Every argument that looks like a file is added as a start.
        for (const std::string& word : words)
            if (LooksLikeFile(word)) AddStart(action, word);
    } else if (program == "rundll32") {
        for (const std::string& word : words) {
            // Each argument is cut at its comma, so the entry-point name does not keep the ".cpl"
            // file from matching.
            const std::string file = PathAt(word, 0);
            if (EndsWithNoCase(file, ".cpl")) {
                action.why = "Control Panel File";
                AddStart(action, file);
            }
        }
    } else if (program == "msiexec") {
        // Sets a reason but adds no start, because the package is at an address and not on disk.
        if (std::any_of(words.begin(), words.end(), [](const std::string& w) { return IsAddress(w); }))
            action.why = "Installer Address";
    } else if (program == "powershell" || program == "pwsh") {
        // Sets a reason but adds no start; the payload is encoded on the command line.
        if (std::any_of(words.begin(), words.end(), [](const std::string& w) { return EncodedCommandSwitch(w); }))
            action.why = "Encoded Command";
    }
    JudgePlaces(system, places, command, action);
    for (const std::string& word : words) JudgePlaces(system, places, word, action);
}

// Fills the task from the definition, trims each action's command and arguments, and judges the
// actions. The task's reason is that of its first action with a reason, and its starts are the
// union of all actions' starts, compared without case. False leaves the task's fields as they
// were.
bool ReadDefinition(System& system, Places& places, std::string_view bytes, ScheduledTask& task) {
    Definition definition;
    if (!ParseDefinition(DecodeDefinition(system, bytes), definition)) return false;
    task.enabled = definition.enabled;
    task.actions = std::move(definition.actions);
    task.why.clear();
    task.starts.clear();
    for (TaskAction& action : task.actions) {
        action.command = Trimmed(action.command);
        action.arguments = Trimmed(action.arguments);
        JudgeAction(system, places, action);
        if (action.why.empty()) continue;
        if (task.why.empty()) task.why = action.why;
        for (const Path& start : action.starts)
            if (std::none_of(task.starts.begin(), task.starts.end(),
                             [&](const Path& p) { return SameNoCase(p, start); }))
                task.starts.push_back(start);
    }
    return true;
}

} // namespace

// Builds fresh Places for a single call, so no drive type is reused across calls.
void JudgeTaskAction(System& system, TaskAction& action) {
    Places places = PlacesOf(system);
    JudgeAction(system, places, action);
}

bool ReadTaskDefinition(System& system, std::string_view bytes, ScheduledTask& task) {
    Places places = PlacesOf(system);
    return ReadDefinition(system, places, bytes, task);
}

namespace {

// State shared across one listing. read counts the definitions opened or offered, and stops the
// walk once it passes kMostTaskDefinitions.
struct Walk {
    System& system;
    EventList* events;
    Path folder; // the task folder
    Places places;
    std::vector<ScheduledTask> tasks;
    int read = 0;

    void Definition(const Path& file, const std::string& name) {
        // Counted before the file is opened, so a file that cannot be read still uses up one place
        // in the limit.
        if (++read > kMostTaskDefinitions) return;
        const Handle handle = system.OpenForRead(file);
        if (handle == kNoHandle) {
            Add(events, "Task Definition Not Read : " + file);
            return;
        }
        const std::int64_t length = system.FileLength(handle);
        std::string bytes;
        bool ok = length >= 0;
        // A definition larger than the limit is reported and skipped without reading it.
        if (ok && length > kMostTaskDefinitionBytes) {
            system.CloseFile(handle);
            Add(events, "Task Definition Too Large : " + file);
            return;
        }
        if (ok) {
            bytes.resize(static_cast<std::size_t>(length));
            std::int64_t at = 0;
            while (at < length) {
                const std::int64_t got = system.ReadBytes(handle, bytes.data() + at, length - at);
                // An error marks the read as failed; a zero read ends the loop, and the bytes are
                // cut to what arrived.
                if (got < 0) ok = false;
                if (got <= 0) break;
                at += got;
            }
            bytes.resize(static_cast<std::size_t>(at));
        }
        system.CloseFile(handle);
        if (!ok) {
            Add(events, "Task Definition Not Read : " + file);
            return;
        }
        // Read from disk, so no XML is stored; RemoveTasks then copies the file itself.
        Keep(file, name, bytes, {});
    }

    // Keeps only tasks with a reason. xml is empty for files read from disk and holds the
    // service's text otherwise.
    void Keep(const Path& file, const std::string& name, std::string_view bytes, std::string xml) {
        ScheduledTask task;
        task.name = name;
        task.definition = file;
        if (!ReadDefinition(system, places, bytes, task)) {
            Add(events, "Task Definition Not Readable : " + file);
            return;
        }
        if (task.why.empty()) return;
        task.xml = std::move(xml);
        tasks.push_back(std::move(task));
    }

    // False when `dir` could not be listed.
    bool Folder(const Path& dir, const std::string& name, int depth) {
        std::vector<DirEntry> entries;
        // The whole listing is collected first; the entries are then handled after ListEverything
        // returns.
        const bool listed = system.ListEverything(dir + "\\*", [&](const DirEntry& entry) {
            if (entry.name != "." && entry.name != "..") entries.push_back(entry);
            return true;
        });
        if (!listed) return false;
        for (const DirEntry& entry : entries) {
            // Stops at the limit even partway through a folder.
            if (read > kMostTaskDefinitions) break;
            const Path path = dir + "\\" + entry.name;
            const std::string taskName = name + "\\" + entry.name;
            // Reparse points are skipped, so a linked folder is never followed.
            if (entry.attributes & kAttrReparsePoint) continue;
            if (entry.attributes & kAttrDirectory) {
                // Subfolders deeper than kMostTaskFolderDepth are passed over without a line. A
                // subfolder that fails to list is reported and the walk goes on.
                if (depth < kMostTaskFolderDepth && !Folder(path, taskName, depth + 1))
                    Add(events, "Task Folder Not Listed : " + path);
            } else {
                Definition(path, taskName);
            }
        }
        return true;
    }
};

} // namespace

// Walks the task folder below the Windows folder. Only when its top level cannot be listed does it
// ask the service. Every task returned has a reason.
std::vector<ScheduledTask> ListSuspiciousTasks(System& system, EventList* events) {
    const Path windows = system.WindowsFolder();
    // The walk's fields are set in declaration order, and read starts at 0.
    Walk walk{system, events, windows.empty() ? Path() : TaskFolderOf(windows), PlacesOf(system), {}};
    if (walk.folder.empty()) {
        Add(events, "Task Folder Not Listed : %SystemRoot%\\System32\\Tasks");
        return {};
    }
    if (walk.Folder(walk.folder, "", 0)) return std::move(walk.tasks);
    // A user who may not list the folder still sees, through the service,
    // the tasks it shows him.
    const bool answered = system.ListServiceTasks([&](const std::string& name, const std::string& xml) {
        // A service name is kept only if TaskNameOf accepts the joined path; otherwise the entry
        // is passed over.
        const std::string file = TaskNameOf(windows, walk.folder + name).empty() ? std::string()
                                                                                 : walk.folder + name;
        if (file.empty()) return true;
        // Returning false asks the service to stop once the limit is passed.
        if (++walk.read > kMostTaskDefinitions) return false;
        if (static_cast<std::int64_t>(xml.size()) > kMostTaskDefinitionBytes) {
            Add(events, "Task Definition Too Large : " + file);
            return true;
        }
        // The service's XML is both judged and stored, so removal can back it up from memory.
        walk.Keep(file, name, xml, xml);
        return true;
    });
    if (!answered) Add(events, "Task Folder Not Listed : " + walk.folder);
    return std::move(walk.tasks);
}

// Names the first start found; if there is none, it names the command of the first action with a
// reason. For example: "Scheduled Task : \\A starts C:\\x.js (Script Host)".
std::string TaskLine(const ScheduledTask& task) {
    std::string starts;
    if (!task.starts.empty()) starts = task.starts.front();
    else
        for (const TaskAction& action : task.actions)
            if (!action.why.empty()) {
                starts = action.command;
                break;
            }
    return "Scheduled Task : " + task.name + " starts " + starts + " (" + task.why + ")";
}

std::string DisableTasksQuestion(std::size_t count) {
    return "Disable " + std::to_string(count) +
           " scheduled task(s)? Each can be enabled again from \"Restore Files\".";
}

std::string RemoveTasksQuestion(std::size_t count) {
    return "Remove " + std::to_string(count) +
           " scheduled task(s)? Each definition is copied into the backup folder first.";
}

namespace {

// True when the task was not changed, after writing a line that names the reason; false only for
// Done.
bool NotChangedLine(TaskAnswer answer, const std::string& name, EventList* events) {
    switch (answer) {
    case TaskAnswer::Done: return false;
    case TaskAnswer::Denied: Add(events, "Task Not Changed, No Rights : " + name); break;
    case TaskAnswer::NotFound: Add(events, "Task Not Changed, Task Missing : " + name); break;
    case TaskAnswer::NoService: Add(events, "Task Not Changed, No Task Service : " + name); break;
    default: Add(events, "Task Not Changed : " + name); break;
    }
    return true;
}

// An already disabled task gets its own line and no call. A disabling that succeeds is journalled
// with no backup copy.
void DisableOne(System& system, ProgramState& state, const ScheduledTask& task, EventList* events) {
    if (!task.enabled) {
        Add(events, "Task Already Disabled : " + task.name);
        return;
    }
    if (NotChangedLine(system.SetTaskEnabled(task.name, false), task.name, events)) return;
    Add(events, "Task Disabled : " + task.name);
    JournalTask(system, state, BackupOperation::StartupCleanup, task.definition, {}, kFateTaskDisabled);
}

// The part after the last backslash: "\\Folder\\Task" gives "Task".
std::string LastName(const std::string& name) {
    const std::size_t slash = name.rfind('\\');
    return slash == std::string::npos ? name : name.substr(slash + 1);
}

} // namespace

// An empty choice asks nothing. One question covers the whole list, and Cancel changes no task.
void DisableTasks(System& system, ProgramState& state, const std::vector<ScheduledTask>& chosen,
                  EventList* events) {
    if (chosen.empty()) return;
    if (!system.AskOkCancel(DisableTasksQuestion(chosen.size()), kTasksCaption)) return;
    for (const ScheduledTask& task : chosen) DisableOne(system, state, task, events);
}

void RemoveTasks(System& system, ProgramState& state, const std::vector<ScheduledTask>& chosen,
                 EventList* events) {
    if (chosen.empty()) return;
    if (!system.AskOkCancel(RemoveTasksQuestion(chosen.size()), kTasksCaption)) return;
    // Each task is backed up before removal. A failed copy keeps the task and moves on to the next
    // one.
    for (const ScheduledTask& task : chosen) {
        // The backup name is built from the last part of the task name; FreeBackupName or
        // CopyToBackup then decide the final file name.
        const Path wanted = MakeBackupName(state.backupRoot, BackupKind::StartupItem, system.Now(), 0,
                                           "Task " + LastName(task.name) + ".xml");
        BackupCopy copy;
        if (task.xml.empty()) {
            copy = CopyToBackup(system, task.definition, wanted);
        } else {
            // Listed through the service: its definition is what it gave.
            const Path name = FreeBackupName(system, wanted);
            // The name must not exist yet, and the whole text must be written, before the copy
            // counts as made.
            if (system.GetAttributes(name) == kInvalidAttributes && system.WriteWholeFile(name, task.xml)) {
                copy.copied = true;
                copy.name = name;
                copy.size = static_cast<std::int64_t>(task.xml.size());
            }
        }
        if (!copy.copied) {
            Add(events, "BackUp Failed, Task Kept : " + task.name);
            continue;
        }
        // Removal is attempted only after a successful copy, so a removed task always has its copy
        // named in the journal.
        if (NotChangedLine(system.RemoveTask(task.name), task.name, events)) continue;
        Add(events, "Task Removed : " + task.name);
        JournalTask(system, state, BackupOperation::StartupCleanup, task.definition, copy.name,
                    kFateTaskRemoved);
    }
}

// Lists and disables every enabled suspicious task with no question. Disabled ones are passed over
// without a line.
void DisableSuspiciousTasks(System& system, ProgramState& state, EventList* events) {
    for (const ScheduledTask& task : ListSuspiciousTasks(system, events))
        if (task.enabled) DisableOne(system, state, task, events);
}

} // namespace rs
