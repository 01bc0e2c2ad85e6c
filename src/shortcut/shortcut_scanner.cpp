#include "shortcut/shortcut_scanner.h"

#include <algorithm>
#include <unordered_set>

#include "store/backup.h"
#include "core/drives.h"
#include "core/text.h"
#include "store/drive_rule.h"

namespace rs {
namespace {

constexpr std::string_view kShortcutEnding = ".lnk";
constexpr std::string_view kExeEnding = ".exe";
// Nested starters (cmd /c start cmd /c ...) are followed this deep.
constexpr int kMostNesting = 8;

void Add(EventList* events, const std::string& line) {
    if (events != nullptr) events->Add(line);
}

bool IsDots(const std::string& name) { return name == "." || name == ".."; }

std::string_view BaseName(std::string_view path) {
    const std::size_t slash = path.find_last_of("\\/");
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// The starter a program names ("cmd" for C:\Windows\System32\CMD.EXE), or
// "" for any other program.
std::string StarterName(std::string_view program) {
    std::string name = Lowered(BaseName(program));
    if (EndsWithNoCase(name, kExeEnding)) name.resize(name.size() - kExeEnding.size());
    for (const std::string_view starter : kStarterPrograms)
        if (name == starter) return name;
    return {};
}

bool IsRunnable(std::string_view path) {
    for (const std::string_view ending : kRunnableExtensions)
        if (EndsWithNoCase(path, ending)) return true;
    return false;
}

bool IsUntouched(std::string_view name) {
    const std::string lowered = Lowered(name);
    for (const std::string_view item : kUntouchedRootItems)
        if (lowered == Lowered(item)) return true;
    return false;
}

// What a file names relative to the drive's root, or nullopt when it lies
// elsewhere: "x:\a" of the same letter, "\a", a plain relative "a" (the
// shell starts a shortcut's command in the shortcut's folder), and the same
// behind %cd% or a batch parameter's %~dp0 or %~d0, which stand for that
// folder or its drive. Any other variable (%windir%, %appdata%) leads off
// the drive.
std::optional<std::string> OnDrive(std::string_view path, char letter) {
    while (!path.empty() && path.front() == '%') {
        if (path.size() > 1 && path[1] == '~') {
            // %~dp0 has no closing mark: it ends after its digit.
            const std::size_t digit = path.find_first_of("0123456789", 2);
            if (digit == std::string_view::npos) return std::nullopt;
            for (std::size_t i = 2; i < digit; ++i)
                if (std::string_view("dpnxfs").find(LowerChar(path[i])) == std::string_view::npos)
                    return std::nullopt;
            path.remove_prefix(digit + 1);
            continue;
        }
        const std::size_t close = path.find('%', 1);
        if (close == std::string_view::npos || Lowered(path.substr(1, close - 1)) != "cd") return std::nullopt;
        path.remove_prefix(close + 1);
    }
    if (path.size() >= 2 && path[1] == ':') {
        if (LowerChar(path[0]) != letter) return std::nullopt;
        path.remove_prefix(2);
    } else if (path.starts_with("\\\\")) {
        return std::nullopt; // a share or a device
    }
    while (path.starts_with("\\") || path.starts_with(".\\")) path.remove_prefix(path.front() == '.' ? 2 : 1);
    if (path.empty() || path.find(':') != std::string_view::npos) return std::nullopt;
    return std::string(path);
}

// One word of a command line: `text` with its quotes (and, for the command
// interpreter, its carets) taken out, `raw` as written.
struct Word {
    std::string text;
    std::string raw;
    bool quoted = false; // it began with a quote
};
using Words = std::vector<Word>;

// A program's command line as the C run time splits it: at blanks outside
// quotes. Every other mark is part of a word.
Words SplitArguments(std::string_view line) {
    Words words;
    Word word;
    bool inWord = false, quoted = false;
    for (const char c : line) {
        if (!quoted && (c == ' ' || c == '\t')) {
            if (inWord) words.push_back(std::move(word));
            word = {};
            inWord = false;
            continue;
        }
        if (!inWord) word.quoted = c == '"';
        inWord = true;
        word.raw += c;
        if (c == '"') quoted = !quoted;
        else word.text += c;
    }
    if (inWord) words.push_back(std::move(word));
    return words;
}

// The commands of one command-interpreter line: split at &, &&, |, || and
// at the parentheses of a block outside quotes, each into its words at
// blanks, "," ";" and "=", a caret taking the next mark as it is. A
// redirection (>f, >>f, 2>f, <f) goes with its file; 2>&1 names no file.
std::vector<Words> SplitCommands(std::string_view line) {
    std::vector<Words> commands(1);
    Word word;
    bool inWord = false, quoted = false, redirected = false;
    int depth = 0;
    const auto flush = [&] {
        if (inWord) {
            if (!redirected) commands.back().push_back(std::move(word));
            redirected = false;
        }
        word = {};
        inWord = false;
    };
    const auto next = [&] {
        flush();
        redirected = false;
        if (!commands.back().empty()) commands.emplace_back();
    };
    for (std::size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (quoted) {
            word.raw += c;
            if (c == '"') quoted = false;
            else word.text += c;
            continue;
        }
        if (c == '"') {
            if (!inWord) word.quoted = true;
            inWord = true;
            quoted = true;
            word.raw += c;
            continue;
        }
        if (c == '^' && i + 1 < line.size()) {
            word.raw += line.substr(i, 2);
            word.text += line[++i];
            inWord = true;
            continue;
        }
        if (c == '&' || c == '|' || (c == '(' && !inWord) || (c == ')' && depth > 0)) {
            if (c == '(') ++depth;
            if (c == ')') --depth;
            next();
            continue;
        }
        if (c == '<' || c == '>') {
            // A lone digit before it is the handle redirected, not a word.
            if (inWord && word.raw.size() == 1 && word.raw[0] >= '0' && word.raw[0] <= '9') word = {}, inWord = false;
            else flush();
            while (i + 1 < line.size() && line[i + 1] == '>') ++i;
            if (i + 1 < line.size() && line[i + 1] == '&') {
                ++i; // onto another handle
                while (i + 1 < line.size() && line[i + 1] >= '0' && line[i + 1] <= '9') ++i;
                continue;
            }
            redirected = true;
            continue;
        }
        if (c == ' ' || c == '\t' || c == ',' || c == ';' || c == '=') {
            flush();
            continue;
        }
        word.raw += c;
        word.text += c;
        inWord = true;
    }
    flush();
    if (commands.back().empty()) commands.pop_back();
    return commands;
}

bool Hidden(std::uint32_t attributes) { return (attributes & (kAttrHidden | kAttrSystem)) != 0; }

// Answers "which file of the drive is this" from the root's view: a file
// of the root or of one of its blank folders by its stored name, and
// anything deeper from the file system. Names are compared without case
// for ASCII only; others go to the file system.
// The names of one listing in an open-addressing table, hashed and compared
// without ASCII case: one allocation for the lot and none per name or per
// question, since a stick root may hold tens of thousands of entries.
class NameIndex {
public:
    void Fill(const std::vector<ListedItem>& items) {
        items_ = &items;
        std::size_t slots = 16;
        while (slots < items.size() * 2) slots *= 2;
        slots_.assign(slots, -1);
        for (std::size_t i = 0; i < items.size(); ++i) {
            const std::string& name = items[i].name;
            if (IsDots(name)) continue;
            std::size_t at = Slot(name);
            while (slots_[at] >= 0 && !SameName(Name(at), name)) at = (at + 1) & (slots_.size() - 1);
            if (slots_[at] < 0) slots_[at] = static_cast<std::int32_t>(i); // the first of a name counts
        }
    }
    // The item of that name (any ASCII case), or null.
    const ListedItem* Find(std::string_view name) const {
        if (slots_.empty()) return nullptr;
        for (std::size_t at = Slot(name); slots_[at] >= 0; at = (at + 1) & (slots_.size() - 1))
            if (SameName(Name(at), name)) return &(*items_)[static_cast<std::size_t>(slots_[at])];
        return nullptr;
    }

private:
    static bool SameName(std::string_view a, std::string_view b) {
        if (a.size() != b.size()) return false;
        for (std::size_t i = 0; i < a.size(); ++i)
            if (LowerChar(a[i]) != LowerChar(b[i])) return false;
        return true;
    }
    // FNV-1a over the lower-cased bytes.
    std::size_t Slot(std::string_view name) const {
        std::uint64_t hash = 1469598103934665603ull;
        for (const char c : name) hash = (hash ^ static_cast<unsigned char>(LowerChar(c))) * 1099511628211ull;
        return static_cast<std::size_t>(hash) & (slots_.size() - 1);
    }
    std::string_view Name(std::size_t at) const { return (*items_)[static_cast<std::size_t>(slots_[at])].name; }

    const std::vector<ListedItem>* items_ = nullptr;
    std::vector<std::int32_t> slots_;
};

class DriveFiles {

public:
    DriveFiles(System& system, const RootView& view) : system_(system), view_(view) {
        root_.Fill(view.items);
        for (const RootView::BlankFolder& blank : view.blankFolders) {
            blanks_.push_back({&blank, {}});
            blanks_.back().second.Fill(blank.items);
        }
    }

    // The full path of the file `relative` names, with the attributes the
    // listing gave; nullopt when no file stands there. A blank folder's
    // name is compared byte for byte (its bytes have no case).
    std::optional<std::pair<Path, std::uint32_t>> File(const std::string& relative) const {
        const std::size_t slash = relative.find('\\');
        if (slash == std::string::npos) {
            const ListedItem* item = root_.Find(relative);
            if (item != nullptr && Ascii(relative)) {
                if (item->attributes & kAttrDirectory) return std::nullopt;
                return std::make_pair(view_.root + item->name, item->attributes);
            }
            if (Ascii(relative)) return std::nullopt;
        } else if (relative.find('\\', slash + 1) == std::string::npos &&
                   Ascii(relative.substr(slash + 1))) {
            const std::string folder = relative.substr(0, slash);
            for (const auto& [blank, index] : blanks_) {
                if (blank->name != folder) continue;
                const ListedItem* item = index.Find(std::string_view(relative).substr(slash + 1));
                if (item == nullptr || (item->attributes & kAttrDirectory)) return std::nullopt;
                return std::make_pair(view_.root + blank->name + "\\" + item->name, item->attributes);
            }
        }
        const Path path = view_.root + relative;
        const std::uint32_t attributes = system_.GetAttributes(path);
        if (attributes == kInvalidAttributes || (attributes & kAttrDirectory)) return std::nullopt;
        return std::make_pair(path, attributes);
    }

    // The hidden item a shortcut of `name` (without ".lnk") stands for.
    Path StandIn(const std::string& name) const {
        if (const ListedItem* item = root_.Find(name); item != nullptr && Hidden(item->attributes))
            return view_.root + item->name;
        for (const auto& [blank, index] : blanks_)
            if (const ListedItem* item = index.Find(name))
                return view_.root + blank->name + "\\" + item->name;
        return {};
    }

    // Whether the file `path` (of this root) lies in a hidden folder or a
    // blank-named one: the root's own items and blank folders by their
    // listing, deeper folders by one query each.
    bool InHiddenFolder(const Path& path) const {
        std::size_t slash = path.find('\\', view_.root.size());
        if (slash == std::string::npos) return false; // in the root itself
        const std::string first = path.substr(view_.root.size(), slash - view_.root.size());
        if (IsBlankName(first)) return true;
        if (const ListedItem* item = root_.Find(first); item != nullptr && Hidden(item->attributes)) return true;
        for (slash = path.find('\\', slash + 1); slash != std::string::npos; slash = path.find('\\', slash + 1)) {
            const std::uint32_t attributes = system_.GetAttributes(path.substr(0, slash));
            if (attributes != kInvalidAttributes && Hidden(attributes)) return true;
        }
        return false;
    }
    // Whether a hidden folder with a blank name stands in the root.
    bool HiddenBlankFolder() const {
        for (const RootView::BlankFolder& blank : view_.blankFolders)
            if (Hidden(blank.attributes)) return true;
        return false;
    }

private:
    static bool Ascii(const std::string& text) {
        for (const char c : text)
            if (static_cast<unsigned char>(c) >= 0x80) return false;
        return true;
    }

    System& system_;
    const RootView& view_;
    NameIndex root_;
    std::vector<std::pair<const RootView::BlankFolder*, NameIndex>> blanks_;
};

// Collects the files of the drive a command line runs, in the order they
// are named, each once.
class PayloadFinder {
public:
    PayloadFinder(const DriveFiles& files, char letter) : files_(files), letter_(letter) {}

    // A program started with these words: a starter is asked what it runs
    // (and is a payload itself when it lies on the drive), any other
    // program is a payload when it is a program or script of the drive.
    void Program(std::string_view program, const Words& arguments, int depth) {
        if (depth > kMostNesting) return;
        const std::string starter = StarterName(program);
        if (starter.empty()) {
            Name(program, true);
            return;
        }
        Name(program, false); // a starter of the stick's own
        if (starter == "cmd") Interpreter(Joined(arguments, 0), depth + 1);
        else if (starter == "powershell" || starter == "pwsh") PowerShell(arguments, depth + 1);
        else if (starter == "rundll32") Rundll32(arguments, depth + 1);
        else FirstFile(arguments); // wscript, cscript, mshta, regsvr32
    }

    // The command interpreter's own arguments: its switches, then after /c,
    // /k or /r the commands it runs.
    void Interpreter(std::string_view line, int depth) {
        std::size_t at = 0;
        while (true) {
            at = line.find_first_not_of(" \t", at);
            if (at == std::string_view::npos || line[at] != '/') return;
            if (at + 1 < line.size() && std::string_view("ckrCKR").find(line[at + 1]) != std::string_view::npos) {
                at += 2;
                break;
            }
            at = line.find_first_of(" \t", at);
            if (at == std::string_view::npos) return;
        }
        std::string_view commands = line.substr(at);
        const std::size_t first = commands.find_first_not_of(" \t");
        if (first == std::string_view::npos) return;
        commands.remove_prefix(first);
        std::string unquoted;
        if (commands.front() == '"' && !KeepsItsQuotes(commands)) {
            // The whole command quoted: the interpreter takes off the first
            // quote and the last one.
            unquoted = std::string(commands.substr(1));
            if (const std::size_t last = unquoted.rfind('"'); last != std::string::npos) unquoted.erase(last, 1);
            commands = unquoted;
        }
        for (const Words& command : SplitCommands(commands))
            if (!Command(command, depth)) return;
    }

    std::vector<std::pair<Path, std::uint32_t>> found;

private:
    // One command; false after rem, which takes the rest of the line.
    bool Command(const Words& words, int depth) {
        if (words.empty()) return true;
        std::string verb = Lowered(words[0].text);
        if (verb.starts_with("@")) verb.erase(0, 1);
        if (verb == "rem") return false;
        if (verb == "echo" || verb.starts_with("echo.") || verb.starts_with("echo/")) return true;
        std::size_t at = 1;
        if (verb == "start") {
            // Its switches (/d takes a folder) and one quoted title.
            bool titled = false;
            while (at < words.size()) {
                if (words[at].text.starts_with("/")) at += Lowered(words[at].text) == "/d" ? 2 : 1;
                else if (words[at].quoted && !titled) titled = true, ++at;
                else break;
            }
        } else if (verb == "call") {
        } else {
            at = 0;
            if (words[0].text.starts_with("@")) {
                Words rest(words.begin() + 1, words.end());
                Program(std::string_view(words[0].text).substr(1), rest, depth);
                return true;
            }
        }
        if (at >= words.size()) return true;
        Program(words[at].text, Words(words.begin() + static_cast<std::ptrdiff_t>(at) + 1, words.end()), depth);
        return true;
    }

    void PowerShell(const Words& words, int depth) {
        constexpr std::string_view kWithValue[] = {
            "-executionpolicy", "-ep", "-exec", "-windowstyle", "-w", "-version", "-v", "-psconsolefile",
            "-configurationname", "-inputformat", "-outputformat", "-encodedcommand", "-enc", "-e", "-ec",
            "-workingdirectory", "-wd",
        };
        for (std::size_t i = 0; i < words.size(); ++i) {
            const std::string word = Lowered(words[i].text);
            if (word == "-file" || word == "-f") {
                if (i + 1 < words.size()) Name(words[i + 1].text, false);
                return;
            }
            if (word == "-command" || word == "-c") {
                PowerShellCommand(PowerShellWords(words, i + 1), 0, depth);
                return;
            }
            if (std::find(std::begin(kWithValue), std::end(kWithValue), word) != std::end(kWithValue)) {
                ++i;
                continue;
            }
            if (word.starts_with("-")) continue;
            PowerShellCommand(PowerShellWords(words, i), 0, depth);
            return;
        }
    }
    // The command the words from `from` on make, split again as the shell
    // reads it: at blanks outside its single and double quotes.
    static Words PowerShellWords(const Words& words, std::size_t from) {
        std::string line;
        for (std::size_t i = from; i < words.size(); ++i) line += (i > from ? " " : "") + words[i].text;
        Words split;
        Word word;
        bool inWord = false;
        char quote = 0;
        for (const char c : line) {
            if (quote == 0 && (c == ' ' || c == '\t' || c == ';')) {
                if (inWord) split.push_back(std::move(word));
                word = {};
                inWord = false;
                continue;
            }
            inWord = true;
            word.raw += c;
            if (quote == 0 && (c == '\'' || c == '"')) quote = c;
            else if (c == quote) quote = 0;
            else word.text += c;
        }
        if (inWord) split.push_back(std::move(word));
        return split;
    }
    // A command: the call operator and dot-sourcing pass over to what they run.
    void PowerShellCommand(const Words& words, std::size_t at, int depth) {
        while (at < words.size() && (words[at].text == "&" || words[at].text == ".")) ++at;
        if (at >= words.size()) return;
        Program(words[at].text, Words(words.begin() + static_cast<std::ptrdiff_t>(at) + 1, words.end()), depth);
    }

    // rundll32 file,entry: the file; and what the shell's own entries are
    // told to open is started.
    void Rundll32(const Words& words, int depth) {
        if (words.empty()) return;
        const std::string& first = words[0].text;
        const std::size_t comma = first.find(',');
        Name(std::string_view(first).substr(0, comma), false);
        std::size_t next = 1;
        std::string entry;
        if (comma != std::string::npos) entry = Lowered(first.substr(comma + 1));
        else if (words.size() > 1) entry = Lowered(words[next++].text);
        constexpr std::string_view kOpeners[] = {"shellexec_rundll", "shellexec_rundlla", "shellexec_rundllw",
                                                 "fileprotocolhandler", "openurl", "openurla"};
        if (next < words.size() && std::find(std::begin(kOpeners), std::end(kOpeners), entry) != std::end(kOpeners))
            Program(words[next].text, Words(words.begin() + static_cast<std::ptrdiff_t>(next) + 1, words.end()),
                    depth);
    }

    // The file a host is given: its first word that is no switch.
    void FirstFile(const Words& words) {
        for (const Word& word : words)
            if (!word.text.starts_with("/") && !word.text.empty()) {
                Name(word.text, false);
                return;
            }
    }

    // The file `text` names when it lies on the drive (and, when it must
    // run, is a program or script).
    void Name(std::string_view text, bool mustRun) {
        const auto relative = OnDrive(text, letter_);
        if (!relative) return;
        const auto file = files_.File(*relative);
        if (!file || (mustRun && !IsRunnable(file->first))) return;
        for (const auto& known : found)
            if (Lowered(known.first) == Lowered(file->first)) return;
        found.push_back(*file);
    }

    // Whether a quoted command keeps its quotes: exactly two, around it
    // whole, and no mark of the interpreter inside.
    static bool KeepsItsQuotes(std::string_view commands) {
        const std::size_t end = commands.find_last_not_of(" \t");
        if (end == 0 || commands[end] != '"') return false;
        const std::string_view inside = commands.substr(1, end - 1);
        return inside.find_first_of("\"&<>()@^|") == std::string_view::npos;
    }
    static std::string Joined(const Words& words, std::size_t from) {
        std::string line;
        for (std::size_t i = from; i < words.size(); ++i) line += (i > from ? " " : "") + words[i].raw;
        return line;
    }

    const DriveFiles& files_;
    char letter_;
};

std::vector<std::pair<Path, std::uint32_t>> Runs(const DriveFiles& files, const RootView& view,
                                                 const ShellLink& link) {
    PayloadFinder finder(files, LowerChar(view.root[0]));
    const std::string target = TargetOf(link);
    if (StarterName(target) == "cmd") {
        // Its arguments are the interpreter's own line, not a program's.
        finder.Program(target, {}, 0);
        finder.Interpreter(link.arguments, 1);
    } else {
        finder.Program(target, SplitArguments(link.arguments), 0);
    }
    return std::move(finder.found);
}

std::optional<WormShortcut> Judge(const DriveFiles& files, const RootView& view,
                                  const std::string& shortcutName, const ShellLink& link) {
    const std::string target = TargetOf(link);
    WormShortcut worm;
    worm.shortcut = view.root + shortcutName;
    worm.command = link.arguments.empty() ? target : target + " " + link.arguments;
    worm.standsFor = files.StandIn(shortcutName.substr(0, shortcutName.size() - kShortcutEnding.size()));

    bool marked = !worm.standsFor.empty() || files.HiddenBlankFolder();
    for (const auto& [path, attributes] : Runs(files, view, link)) {
        const std::string lowered = Lowered(path);
        if (lowered == Lowered(worm.shortcut) || lowered == Lowered(worm.standsFor)) continue;
        worm.payloads.push_back(path);
        marked = marked || Hidden(attributes) || files.InHiddenFolder(path);
    }
    if (worm.payloads.empty() || !marked) return std::nullopt;
    return worm;
}

bool IsShortcutFile(const ListedItem& item) {
    return !(item.attributes & kAttrDirectory) && item.name.size() > kShortcutEnding.size() &&
           EndsWithNoCase(item.name, kShortcutEnding);
}

// The attributes with hidden and system cleared, as SetFileAttributesA
// takes them.
std::uint32_t Shown(std::uint32_t attributes) {
    const std::uint32_t kept = attributes & ~(kAttrHidden | kAttrSystem | kAttrDirectory | kAttrNormal);
    return kept == 0 ? kAttrNormal : kept;
}

// The attributes as SetFileAttributesA would set them again: without the
// ones it cannot set.
std::uint32_t Settable(std::uint32_t attributes) {
    const std::uint32_t kept = attributes & ~(kAttrDirectory | kAttrNormal | kAttrReparsePoint);
    return kept == 0 ? kAttrNormal : kept;
}

enum class Removal { Deleted, CopyFailed, Kept, Failed };

// Takes one file of the drive out through the store, when it stays on the
// drive; a link gets its line from the rule and is left alone.
Removal Remove(System& system, ProgramState& state, const Path& file, bool backup, EventList* events) {
    Removal removal = Removal::Failed;
    OnItsDrive(system, file, events, [&] {
        TakeOutRequest request;
        request.operation = BackupOperation::ShortcutScanner;
        request.kind = BackupKind::ScannerLinkedFile;
        request.name = std::string(BaseName(file));
        request.backup = backup;
        request.remove = true;
        const TakeOutResult result = TakeOut(system, state, file, request);
        if (result.deleted) removal = Removal::Deleted;
        else if (result.verdict == DeleteVerdict::CopyFailed) removal = Removal::CopyFailed;
        else if (result.verdict == DeleteVerdict::KeptFolder) removal = Removal::Kept;
    });
    return removal;
}

void Report(EventList* events, Removal removal, const Path& file, const char* deletedLine) {
    switch (removal) {
    case Removal::Deleted: Add(events, deletedLine + file); return;
    case Removal::CopyFailed: Add(events, "BackUp Failed, File Kept : " + file); return;
    case Removal::Kept: Add(events, "System File Kept : " + file); return;
    case Removal::Failed: return;
    }
}

// Clears hidden and system on `path` (held by the caller's check) and
// journals what they were and what they became; an item shown already
// needs nothing.
bool ShowItem(System& system, const ProgramState& state, const Path& path, std::uint32_t attributes) {
    if (!Hidden(attributes)) return true;
    const std::uint32_t after = Shown(attributes);
    if (!system.SetAttributes(path, after)) return false;
    JournalAttributes(system, state, BackupOperation::ShortcutScanner, path, Settable(attributes), after);
    return true;
}

// A blank name needs its trailing "\\" as a path: without it the name is
// trimmed away and the path is the root's.
Path BlankPath(const Path& root, const std::string& name) { return root + name + "\\"; }

// Brings back what a worm hid on one root: the hidden items its shortcuts
// stand for lose hidden and system, and (once a worm was found there, or
// when the folder itself is hidden) each blank-named folder's contents
// move into the root where nothing of their name stands, shown, and the
// emptied folder goes; one that cannot be emptied is shown. Payloads kept,
// the shortcuts taken out, the untouched items and the files of Windows
// and of the program stay as they are; so does every other hidden item.
// Each act is checked by the drive rule, each change journaled.
void Unhide(System& system, const ProgramState& state, const RootView& view, const std::vector<Path>& standsFor,
            bool wormFound, const std::unordered_set<std::string>& leave, EventList* events) {
    const auto left = [&](const Path& path) { return leave.count(Lowered(path)) != 0; };
    for (const ListedItem& item : view.items) {
        if (IsBlankName(item.name) || IsUntouched(item.name) || !Hidden(item.attributes)) continue;
        const Path path = view.root + item.name;
        if (std::find(standsFor.begin(), standsFor.end(), path) == standsFor.end()) continue;
        if (left(path) || InKeptFolder(system, state, path)) continue;
        bool shown = false;
        OnItsDrive(system, path, events, [&] { shown = ShowItem(system, state, path, item.attributes); });
        if (shown) Add(events, "Item Unhidden : " + path);
    }
    for (const RootView::BlankFolder& blank : view.blankFolders) {
        if (!wormFound && !Hidden(blank.attributes)) continue;
        const Path folder = BlankPath(view.root, blank.name);
        bool emptied = true, reached = false;
        std::vector<DirEntry> moved;
        OnItsDrive(system, folder, events, [&] {
            reached = true;
            // Listed again: the payloads taken out of it are gone by now.
            std::vector<DirEntry> entries;
            system.ListEverything(folder + "*", [&](const DirEntry& entry) {
                if (!IsDots(entry.name)) entries.push_back(entry);
                return true;
            });
            for (const DirEntry& entry : entries) {
                const Path from = folder + entry.name;
                const Path to = view.root + entry.name;
                if (left(from) || IsUntouched(entry.name) || IsBlankName(entry.name)) {
                    emptied = false;
                    continue;
                }
                bool done = false;
                OnItsDrive(system, from, events, [&] {
                    if (!system.MoveItem(from, to)) return;
                    JournalMove(system, state, BackupOperation::ShortcutScanner, from, to);
                    done = true;
                    if (!InKeptFolder(system, state, to)) ShowItem(system, state, to, entry.attributes);
                });
                if (done) moved.push_back(entry);
                else emptied = false;
            }
            if (!emptied && Hidden(blank.attributes) && ShowItem(system, state, folder, blank.attributes))
                Add(events, "Item Unhidden : " + view.root + blank.name);
        });
        for (const DirEntry& entry : moved) Add(events, "Item Unhidden : " + view.root + entry.name);
        if (reached && emptied) OnItsDrive(system, folder, events, [&] { system.RemoveDir(folder); });
    }
}

void ScanRoot(System& system, ProgramState& state, const ShortcutScanOptions& options,
              const Path& root, EventList* events) {
    const RootView view = ViewRoot(system, root);
    const DriveFiles files(system, view);
    std::unordered_set<std::string> handled; // lower-case paths reported or taken out
    std::vector<Path> standsFor;
    bool wormFound = false;
    for (const ListedItem& item : view.items) {
        if (!IsShortcutFile(item)) continue;
        const Path path = root + item.name;
        if (!handled.empty() && handled.count(Lowered(path))) continue; // an earlier one's payload
        const auto link = ReadShortcut(system, path);
        if (!link) continue;
        const auto worm = Judge(files, view, item.name, *link);
        if (!worm) continue;
        wormFound = true;
        if (!worm->standsFor.empty()) standsFor.push_back(worm->standsFor);
        if (!options.onlySearch) handled.insert(Lowered(path)); // left alone by the unhiding
        Add(events, "Shortcut Worm Found : " + worm->shortcut + "  - Starts : " + worm->command);
        std::vector<Path> fresh;
        for (const Path& payload : worm->payloads)
            if (handled.insert(Lowered(payload)).second) {
                Add(events, "Payload Found : " + payload);
                fresh.push_back(payload);
            }
        if (options.onlySearch) continue;
        Report(events, Remove(system, state, worm->shortcut, options.makeBackup, events), worm->shortcut,
               "Shortcut Deleted : ");
        for (const Path& payload : fresh)
            Report(events, Remove(system, state, payload, options.makeBackup, events), payload,
                   "Payload Deleted : ");
    }
    if (options.onlySearch || !options.unhideItems) return;
    Unhide(system, state, view, standsFor, wormFound, handled, events);
}

} // namespace

RootView ViewRoot(System& system, const Path& root) {
    RootView view;
    view.root = root;
    system.ListEverything(root + "*", [&](const DirEntry& entry) {
        if (IsDots(entry.name)) return true;
        view.items.push_back({entry.name, entry.attributes});
        return true;
    });
    for (const ListedItem& item : view.items) {
        if (!(item.attributes & kAttrDirectory) || !IsBlankName(item.name)) continue;
        RootView::BlankFolder blank{item.name, item.attributes, {}};
        // The trailing "\" keeps the blank name from being trimmed away.
        system.ListEverything(root + item.name + "\\*", [&](const DirEntry& entry) {
            if (!IsDots(entry.name)) blank.items.push_back({entry.name, entry.attributes});
            return true;
        });
        view.blankFolders.push_back(std::move(blank));
    }
    return view;
}

std::vector<Path> PayloadsOf(System& system, const RootView& view, const ShellLink& link) {
    const DriveFiles files(system, view);
    std::vector<Path> payloads;
    for (auto& file : Runs(files, view, link)) payloads.push_back(std::move(file.first));
    return payloads;
}

std::optional<WormShortcut> JudgeShortcut(System& system, const RootView& view,
                                          const std::string& shortcutName, const ShellLink& link) {
    if (!EndsWithNoCase(shortcutName, kShortcutEnding)) return std::nullopt;
    const DriveFiles files(system, view);
    return Judge(files, view, shortcutName, link);
}

std::vector<char> PresentDrives(System& system) {
    std::vector<char> letters;
    DriveSweep(system).ForEach([&](char letter) { letters.push_back(letter); });
    return letters;
}

void ScanShortcutWorms(System& system, ProgramState& state, const ShortcutScanOptions& options,
                       EventList* events) {
    if (options.drive != 0) {
        ScanRoot(system, state, options, RootOf(LowerChar(options.drive)), events);
        return;
    }
    DriveSweep(system).ForEach([&](char letter) {
        if (system.DriveType(RootOf(letter)) == kDriveRemovable)
            ScanRoot(system, state, options, RootOf(letter), events);
    });
}

} // namespace rs
