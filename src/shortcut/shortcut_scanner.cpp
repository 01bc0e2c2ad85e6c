#include "shortcut/shortcut_scanner.h"

#include <algorithm>
#include <span>
#include <unordered_map>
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

// FNV-1a over the lower-cased bytes, and the matching equality: a table
// keyed by names without ASCII case, asked with any string_view.
struct NoCaseHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view name) const {
        std::uint64_t hash = 1469598103934665603ull;
        for (const char c : name) hash = (hash ^ static_cast<unsigned char>(LowerChar(c))) * 1099511628211ull;
        return static_cast<std::size_t>(hash);
    }
};
struct NoCaseEqual {
    using is_transparent = void;
    bool operator()(std::string_view a, std::string_view b) const { return SameNoCase(a, b); }
};
using NoCaseSet = std::unordered_set<std::string, NoCaseHash, NoCaseEqual>;

std::string_view BaseName(std::string_view path) {
    const std::size_t slash = path.find_last_of("\\/");
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

bool IsRunnable(std::string_view path) {
    for (const std::string_view ending : kRunnableExtensions)
        if (EndsWithNoCase(path, ending)) return true;
    return false;
}

bool IsUntouched(std::string_view name) {
    for (const std::string_view item : kUntouchedRootItems)
        if (SameNoCase(name, item)) return true;
    return false;
}

// The path `relative` (below the root) with "." and ".." resolved, as
// Windows resolves them: ".." at the root stays there. nullopt for nothing
// left or a mark no name holds.
std::optional<std::string> Normalised(std::string_view relative) {
    // The steps kept, joined by "\\": ".." takes the last one back.
    std::string out;
    out.reserve(relative.size());
    std::size_t at = 0;
    while (at <= relative.size()) {
        std::size_t end = relative.find_first_of("\\/", at);
        if (end == std::string_view::npos) end = relative.size();
        const std::string_view step = relative.substr(at, end - at);
        if (step == "..") {
            if (!out.empty()) {
                const std::size_t slash = out.rfind('\\');
                out.resize(slash == std::string::npos ? 0 : slash);
            }
        } else if (!step.empty() && step != ".") {
            if (!out.empty()) out += '\\';
            out += step;
        }
        at = end + 1;
    }
    if (out.empty() || out.find_first_of(":*?\"<>|") != std::string::npos) return std::nullopt;
    return out;
}

// What a file names relative to the drive's root, or nullopt when it lies
// elsewhere: "x:\a" of the same letter, "\a", a plain relative "a" (the
// shell starts a shortcut's command in the shortcut's folder, `base`), and
// the same behind %cd% or a batch parameter's %~dp0 or %~d0, which stand
// for that folder or its drive. Any other variable left unexpanded
// (%appdata%) leads off the drive.
std::optional<std::string> OnDrive(std::string_view path, char letter, std::string_view base) {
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
        if (close == std::string_view::npos || !SameNoCase(path.substr(1, close - 1), "cd")) return std::nullopt;
        path.remove_prefix(close + 1);
    }
    bool fromBase = true;
    if (path.size() >= 2 && path[1] == ':') {
        if (LowerChar(path[0]) != letter) return std::nullopt;
        path.remove_prefix(2);
        fromBase = !(path.starts_with("\\") || path.starts_with("/"));
    } else if (path.starts_with("\\\\") || path.starts_with("//")) {
        return std::nullopt; // a share or a device
    } else if (path.starts_with("\\") || path.starts_with("/")) {
        fromBase = false;
    }
    if (path.empty() || path.find(':') != std::string_view::npos) return std::nullopt;
    if (!fromBase || base.empty()) return Normalised(path);
    std::string joined;
    joined.reserve(base.size() + 1 + path.size());
    joined.append(base).append("\\").append(path);
    return Normalised(joined);
}

// Whether `text` (a word a starter is given) is a web address or a
// network path: a URL of the web or of files, or "\\server\share" (the
// literal "\\?\" and device "\\.\" forms are local).
bool IsRemote(std::string_view text) {
    for (const std::string_view scheme : {"http://", "https://", "ftp://", "file://"})
        if (StartsWithNoCase(text, scheme)) return true;
    return text.size() > 2 && text.starts_with("\\\\") && text[2] != '?' && text[2] != '.' && text[2] != '\\';
}

// %ComSpec%, %SystemRoot%, %windir% and %SystemDrive% as the system sets
// them (names without case, as the interpreter reads them); every other
// variable stays as written. `windows` gives the Windows folder when first
// needed.
template <typename WindowsFolder>
std::string Expanded(std::string_view text, WindowsFolder&& windows) {
    if (text.find('%') == std::string_view::npos) return std::string(text);
    std::string out;
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t open = text.find('%', at);
        const std::size_t close = open == std::string_view::npos ? open : text.find('%', open + 1);
        if (close == std::string_view::npos) break;
        out.append(text.substr(at, open - at));
        const std::string_view name = text.substr(open + 1, close - open - 1);
        if (SameNoCase(name, "comspec")) {
            out += windows();
            out += "\\System32\\cmd.exe";
        } else if (SameNoCase(name, "systemroot") || SameNoCase(name, "windir")) {
            out += windows();
        } else if (SameNoCase(name, "systemdrive")) {
            out += std::string_view(windows()).substr(0, 2);
        } else {
            out.append(text.substr(open, close - open)); // its closing mark may open the next
            at = close;
            continue;
        }
        at = close + 1;
    }
    out.append(text.substr(std::min(at, text.size())));
    return out;
}

// One word of a command line: `text` with its quotes (and, for the command
// interpreter, its carets) taken out, `raw` as written.
struct Word {
    std::string text;
    std::string raw;
    bool quoted = false; // it began with a quote
    bool input = false;  // the file of an input redirection (<f)
};
using Words = std::vector<Word>;
// Words of a line, a view on them from some word on: no copy per command.
using WordSpan = std::span<const Word>;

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
    bool inWord = false, quoted = false, redirected = false, input = false;
    int depth = 0;
    const auto flush = [&] {
        if (inWord) {
            // An output's file is no word of the command; an input's is
            // kept, marked, since an interpreter reads its commands from it.
            word.input = redirected && input;
            if (!redirected || input) commands.back().push_back(std::move(word));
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
            input = c == '<';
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
    static bool SameName(std::string_view a, std::string_view b) { return SameNoCase(a, b); }
    std::size_t Slot(std::string_view name) const { return NoCaseHash{}(name) & (slots_.size() - 1); }
    std::string_view Name(std::size_t at) const { return (*items_)[static_cast<std::size_t>(slots_[at])].name; }

    const std::vector<ListedItem>* items_ = nullptr;
    std::vector<std::int32_t> slots_;
};

// The entries of the walk's folder `index`: the root's are the view's own.
const std::vector<ListedItem>& FolderItems(const RootView& view, std::size_t index) {
    return index == 0 ? view.items : view.folders[index].items;
}

bool Ascii(std::string_view text) {
    for (const char c : text)
        if (static_cast<unsigned char>(c) >= 0x80) return false;
    return true;
}

// The folder part of a relative path ("" for an item of the root) and its
// name.
std::pair<std::string_view, std::string_view> Split(std::string_view relative) {
    const std::size_t slash = relative.rfind('\\');
    if (slash == std::string_view::npos) return {{}, relative};
    return {relative.substr(0, slash), relative.substr(slash + 1)};
}

// Answers "which file of the drive is this" from the walk's listings: a
// file of a listed folder by its stored name, anything else (a folder the
// bounds left out) from the file system. Names are compared without case
// for ASCII only; others go to the file system. Folders are found by their
// relative path, lower-cased for ASCII.
class DriveFiles {
public:
    DriveFiles(System& system, const RootView& view) : system_(system), view_(view) {
        indexes_.resize(view.folders.size());
        folderIndex_.reserve(view.folders.size());
        for (std::size_t i = 0; i < view.folders.size(); ++i) {
            indexes_[i].Fill(FolderItems(view, i));
            folderIndex_.emplace(view.folders[i].relative, i);
        }
    }

    const RootView& view() const { return view_; }
    System& system() const { return system_; }

    // The listed folder `relative` names, or null.
    const RootView::Folder* Folder(std::string_view relative, std::size_t* index = nullptr) const {
        const auto found = folderIndex_.find(relative);
        if (found == folderIndex_.end()) return nullptr;
        if (index != nullptr) *index = found->second;
        return &view_.folders[found->second];
    }

    // The full path of the file `relative` names, with the attributes the
    // listing gave; nullopt when no file stands there. A folder's name
    // beyond ASCII is compared byte for byte (the file system is asked for
    // any other spelling).
    std::optional<std::pair<Path, std::uint32_t>> File(const std::string& relative) const {
        const auto [folder, name] = Split(relative);
        std::size_t index = 0;
        if (Folder(folder, &index) != nullptr && Ascii(name)) {
            const ListedItem* item = indexes_[index].Find(name);
            if (item == nullptr || (item->attributes & kAttrDirectory)) return std::nullopt;
            const std::string& stored = view_.folders[index].relative;
            return std::make_pair(view_.root + (stored.empty() ? "" : stored + "\\") + item->name,
                                  item->attributes);
        }
        const Path path = view_.root + relative;
        const std::uint32_t attributes = system_.GetAttributes(path);
        if (attributes == kInvalidAttributes || (attributes & kAttrDirectory)) return std::nullopt;
        return std::make_pair(path, attributes);
    }

    // The items of the listed folder `relative`; null when it was not listed.
    const std::vector<ListedItem>* ItemsOf(std::string_view relative) const {
        std::size_t index = 0;
        return Folder(relative, &index) == nullptr ? nullptr : &FolderItems(view_, index);
    }

    // The hidden item a shortcut of `name` (without ".lnk") in the folder
    // `folder` stands for: one of its own folder, or, in the root, one in a
    // blank-named folder of the root.
    std::pair<Path, std::uint32_t> StandIn(std::string_view folder, const std::string& name) const {
        std::size_t index = 0;
        if (Folder(folder, &index) != nullptr)
            if (const ListedItem* item = indexes_[index].Find(name); item != nullptr && Hidden(item->attributes))
                return {view_.root + view_.folders[index].relative + (folder.empty() ? "" : "\\") + item->name,
                        item->attributes};
        if (!folder.empty()) return {};
        for (const RootView::BlankFolder& blank : view_.blankFolders) {
            std::size_t blankIndex = 0;
            if (Folder(blank.name, &blankIndex) == nullptr) continue;
            if (const ListedItem* item = indexes_[blankIndex].Find(name))
                return {view_.root + blank.name + "\\" + item->name, item->attributes};
        }
        return {};
    }

    // Whether the file `path` (of this root) lies in a hidden folder, a
    // blank-named one or a Recycle Bin look-alike: listed folders by their
    // listing, others by one query each.
    bool InHiddenFolder(const Path& path) const {
        const std::string relative = path.substr(view_.root.size());
        for (std::size_t slash = relative.find('\\'); slash != std::string::npos;
             slash = relative.find('\\', slash + 1)) {
            const std::string_view folder = std::string_view(relative).substr(0, slash);
            if (IsBlankName(Split(folder).second)) return true;
            if (const RootView::Folder* listed = Folder(folder)) {
                if (Hidden(listed->attributes)) return true;
            } else {
                const std::uint32_t attributes = system_.GetAttributes(view_.root + std::string(folder));
                if (attributes != kInvalidAttributes && Hidden(attributes)) return true;
            }
        }
        for (const Path& bin : view_.recycleLookAlikes)
            if (path.size() > bin.size() && StartsWithNoCase(path, bin) && path[bin.size()] == '\\') return true;
        return false;
    }
    // Whether a hidden folder with a blank name stands in `folder`.
    bool HiddenBlankFolder(std::string_view folder) const {
        const RootView::Folder* listed = Folder(folder);
        return listed != nullptr && listed->hiddenBlankInside;
    }

    // The Windows folder, asked once.
    const Path& WindowsFolder() const {
        if (!windowsKnown_) {
            windows_ = system_.WindowsFolder();
            while (!windows_.empty() && windows_.back() == '\\') windows_.pop_back();
            if (windows_.empty()) windows_ = "C:\\Windows";
            windowsKnown_ = true;
        }
        return windows_;
    }

private:
    System& system_;
    const RootView& view_;
    std::vector<NameIndex> indexes_;
    std::unordered_map<std::string, std::size_t, NoCaseHash, NoCaseEqual> folderIndex_; // by relative path
    mutable Path windows_;
    mutable bool windowsKnown_ = false;
};

// Collects the files of the drive a command line runs, in the order they
// are named, each once, and the web addresses and network paths it hands
// a starter. Relative names are taken from the shortcut's folder `base`.
class PayloadFinder {
public:
    PayloadFinder(const DriveFiles& files, char letter, std::string base)
        : files_(files), letter_(letter), base_(std::move(base)) {}

    // A program started with these words: a starter is asked what it runs
    // (and is a payload itself when it lies on the drive), any other
    // program is a payload when it is a program or script of the drive.
    void Program(std::string_view written, WordSpan arguments, int depth) {
        if (depth > kMostNesting) return;
        std::string expanded;
        const std::string_view program = Expand(written, expanded);
        const StarterProgram* starter = StarterOf(program);
        if (starter == nullptr) {
            Name(program, true);
            return;
        }
        Name(program, false); // a starter of the stick's own
        switch (starter->way) {
        case PayloadWay::Interpreter: Interpreter(Joined(arguments, 0), depth + 1); return;
        case PayloadWay::PowerShell: PowerShell(arguments, depth + 1); return;
        case PayloadWay::Rundll32: Rundll32(arguments, depth + 1); return;
        case PayloadWay::FirstFile: FirstFile(arguments, false); return;
        case PayloadWay::OpensProgram: FirstFile(arguments, true); return;
        case PayloadWay::RunsCommand: {
            std::size_t at = 0;
            while (at < arguments.size() && arguments[at].text.starts_with("-")) ++at;
            if (at < arguments.size()) Program(arguments[at].text, arguments.subspan(at + 1), depth + 1);
            return;
        }
        case PayloadWay::Regsvr32:
            for (const Word& word : arguments) {
                if ((StartsWithNoCase(word.text, "/i:") || StartsWithNoCase(word.text, "-i:")) && word.text.size() > 3)
                    Name(std::string_view(word.text).substr(3), false);
            }
            FirstFile(arguments, false);
            return;
        case PayloadWay::Msiexec: Msiexec(arguments); return;
        case PayloadWay::Forfiles:
            for (std::size_t i = 0; i + 1 < arguments.size(); ++i)
                if (SameNoCase(arguments[i].text, "/c") || SameNoCase(arguments[i].text, "-c")) {
                    const Words command = SplitArguments(arguments[i + 1].text);
                    if (!command.empty()) Program(command[0].text, WordSpan(command).subspan(1), depth + 1);
                    return;
                }
            return;
        case PayloadWay::Pcalua:
            for (std::size_t i = 0; i + 1 < arguments.size(); ++i)
                if (SameNoCase(arguments[i].text, "-a") || SameNoCase(arguments[i].text, "/a")) {
                    Words rest;
                    for (std::size_t j = i + 2; j + 1 < arguments.size(); ++j)
                        if (SameNoCase(arguments[j].text, "-c")) rest = SplitArguments(arguments[j + 1].text);
                    Program(arguments[i + 1].text, rest, depth + 1);
                    return;
                }
            return;
        case PayloadWay::Odbcconf:
            for (std::size_t i = 0; i + 1 < arguments.size(); ++i) {
                const std::string lowered = Lowered(arguments[i].text);
                if (lowered == "-f" || lowered == "/f") Name(arguments[i + 1].text, false);
                if (lowered.starts_with("{regsvr")) {
                    std::string file = arguments[i + 1].text;
                    if (const std::size_t brace = file.find('}'); brace != std::string::npos) file.resize(brace);
                    Name(file, false);
                }
            }
            return;
        case PayloadWay::Java:
            for (std::size_t i = 0; i + 1 < arguments.size(); ++i) {
                const std::string lowered = Lowered(arguments[i].text);
                if (lowered == "-jar" || lowered == "-cp" || lowered == "-classpath") {
                    Name(arguments[i + 1].text, false);
                    return;
                }
            }
            return;
        }
    }

    // The command interpreter's own arguments: its switches, then after /c,
    // /k or /r the commands it runs.
    void Interpreter(std::string_view written, int depth) {
        // The interpreter expands %variables% before it reads anything else.
        std::string expanded;
        const std::string_view line = Expand(written, expanded);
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
    std::vector<std::string> remote;

    // The starter a program names (C:\Windows\System32\CMD.EXE), or null.
    static const StarterProgram* StarterOf(std::string_view program) {
        std::string_view name = BaseName(program);
        if (EndsWithNoCase(name, kExeEnding)) name.remove_suffix(kExeEnding.size());
        for (const StarterProgram& starter : kStarterPrograms)
            if (SameNoCase(name, starter.name)) return &starter;
        return nullptr;
    }

private:
    std::string Expand(std::string_view text) const {
        return Expanded(text, [this]() -> const Path& { return files_.WindowsFolder(); });
    }
    // The same into `out` when `text` holds a variable; else `text` itself,
    // with no copy.
    std::string_view Expand(std::string_view text, std::string& out) const {
        if (text.find('%') == std::string_view::npos) return text;
        out = Expand(text);
        return out;
    }

    // msiexec: the package after /i, /package or a quiet switch, or glued
    // to /i ("-IHTTP://..."); properties (NAME=value) are no package.
    void Msiexec(WordSpan words) {
        bool wanted = false;
        for (const Word& word : words) {
            const std::string lowered = Lowered(word.text);
            if (lowered.starts_with("/") || lowered.starts_with("-")) {
                const std::string_view option = std::string_view(lowered).substr(1);
                if (option == "i" || option == "package" || option.starts_with("q") || option == "a" ||
                    option == "j" || option == "x" || option == "uninstall")
                    wanted = true;
                else if (option.starts_with("package") || option.starts_with("i"))
                    Name(std::string_view(word.text).substr(option.starts_with("package") ? 8 : 2), false);
                continue;
            }
            if (wanted && word.text.find('=') == std::string::npos) {
                Name(word.text, false);
                return;
            }
        }
    }

    // One command; false after rem, which takes the rest of the line.
    bool Command(const Words& all, int depth) {
        // The words without an input redirection's file: copied only when
        // the command has one.
        const bool fed = std::any_of(all.begin(), all.end(), [](const Word& word) { return word.input; });
        Words kept;
        if (fed)
            for (const Word& word : all)
                if (!word.input) kept.push_back(word);
        const WordSpan words = fed ? WordSpan(kept) : WordSpan(all);
        if (words.empty()) return true;
        // An interpreter fed from a file runs that file's lines.
        if (fed)
            if (const StarterProgram* reader = StarterOf(Expand(words[0].text.starts_with("@")
                                                                    ? std::string_view(words[0].text).substr(1)
                                                                    : std::string_view(words[0].text)));
                reader != nullptr &&
                (reader->way == PayloadWay::Interpreter || reader->way == PayloadWay::PowerShell))
                for (const Word& word : all)
                    if (word.input) Name(word.text, false);
        std::string_view verb = words[0].text;
        if (verb.starts_with("@")) verb.remove_prefix(1);
        if (SameNoCase(verb, "rem")) return false;
        if (SameNoCase(verb, "echo") || StartsWithNoCase(verb, "echo.") || StartsWithNoCase(verb, "echo/")) return true;
        std::size_t at = 1;
        if (SameNoCase(verb, "start")) {
            // Its switches (/d takes a folder) and one quoted title.
            bool titled = false;
            while (at < words.size()) {
                if (words[at].text.starts_with("/")) at += SameNoCase(words[at].text, "/d") ? 2 : 1;
                else if (words[at].quoted && !titled) titled = true, ++at;
                else break;
            }
        } else if (SameNoCase(verb, "call")) {
        } else {
            at = 0;
            if (words[0].text.starts_with("@")) {
                Program(std::string_view(words[0].text).substr(1), words.subspan(1), depth);
                return true;
            }
        }
        if (at >= words.size()) return true;
        Program(words[at].text, words.subspan(at + 1), depth);
        return true;
    }

    void PowerShell(WordSpan words, int depth) {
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
    static Words PowerShellWords(WordSpan words, std::size_t from) {
        std::string line;
        for (std::size_t i = from; i < words.size(); ++i) {
            if (i > from) line += ' ';
            line += words[i].text;
        }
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
        Program(words[at].text, WordSpan(words).subspan(at + 1), depth);
    }

    // rundll32 file,entry: the file; and what the shell's own entries are
    // told to open is started.
    void Rundll32(WordSpan words, int depth) {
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
            Program(words[next].text, words.subspan(next + 1), depth);
    }

    // The file a host is given: its first word that is no switch (every
    // file for a script host, only programs and scripts for explorer,
    // which opens documents).
    void FirstFile(WordSpan words, bool mustRun) {
        for (const Word& word : words)
            if (!word.text.empty() && !word.text.starts_with("/")) {
                Name(word.text, mustRun);
                return;
            }
    }

    // The file `text` names when it lies on the drive (and, when it must
    // run, is a program or script).
    void Name(std::string_view written, bool mustRun) {
        std::string expanded;
        const std::string_view text = Expand(written, expanded);
        if (IsRemote(text)) {
            if (std::find(remote.begin(), remote.end(), text) == remote.end()) remote.emplace_back(text);
            return;
        }
        const auto relative = OnDrive(text, letter_, base_);
        if (!relative) return;
        const auto file = files_.File(*relative);
        if (!file || (mustRun && !IsRunnable(file->first))) return;
        for (const auto& known : found)
            if (SameNoCase(known.first, file->first)) return;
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
    static std::string Joined(WordSpan words, std::size_t from) {
        std::string line;
        for (std::size_t i = from; i < words.size(); ++i) {
            if (i > from) line += ' ';
            line += words[i].raw;
        }
        return line;
    }

    const DriveFiles& files_;
    char letter_;
    std::string base_;
};

bool IsWhite(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// The target fields of a shortcut that name a file, each expanded: the
// link information's path, the environment block's, the ID list's, and
// the relative path taken from the shortcut's folder.
std::vector<std::string> TargetsOf(const DriveFiles& files, const ShellLink& link, const std::string& base) {
    const auto expand = [&](const std::string& text) {
        return Expanded(text, [&]() -> const Path& { return files.WindowsFolder(); });
    };
    std::vector<std::string> targets;
    const auto add = [&](std::string target) {
        const std::size_t first = target.find_first_not_of(" \t\r\n");
        if (first == std::string::npos) return; // all whitespace names nothing
        for (const std::string& known : targets)
            if (SameNoCase(known, target)) return;
        targets.push_back(std::move(target));
    };
    // The order of TargetOf: the one the shell starts comes first.
    if (!link.linkInfoPath.empty()) add(expand(link.linkInfoPath));
    if (!link.expandableTarget.empty()) add(expand(link.expandableTarget));
    if (!link.idListPath.empty()) add(expand(link.idListPath));
    if (!link.relativePath.empty()) {
        const std::string relative = expand(link.relativePath);
        const char letter = LowerChar(files.view().root[0]);
        if (const auto onDrive = OnDrive(relative, letter, base))
            add(files.view().root + *onDrive);
        else
            add(relative);
    }
    return targets;
}

// Whether the target fields name different files. Drive letters are not
// compared (a stick gets another letter on another machine), nor an ID
// list of short names, which names the same file in another spelling.
bool Mismatched(const ShellLink& link, const std::vector<std::string>& targets) {
    const auto key = [](std::string_view path) {
        if (path.size() >= 2 && path[1] == ':') path.remove_prefix(2);
        return Lowered(path);
    };
    std::vector<std::string> keys;
    for (const std::string& target : targets) {
        if (!link.idListPath.empty() && target.find('~') != std::string::npos) continue;
        const std::string k = key(target);
        if (std::find(keys.begin(), keys.end(), k) == keys.end()) keys.push_back(k);
    }
    return keys.size() > 1;
}

struct RunResult {
    std::vector<std::pair<Path, std::uint32_t>> files;
    std::vector<std::string> remote;
};

// What the shortcut runs through each of its target fields.
RunResult Runs(const DriveFiles& files, const ShellLink& link, const std::string& base,
               const std::vector<std::string>& targets) {
    PayloadFinder finder(files, LowerChar(files.view().root[0]), base);
    for (const std::string& target : targets) {
        const StarterProgram* starter = PayloadFinder::StarterOf(target);
        if (starter != nullptr && starter->way == PayloadWay::Interpreter) {
            // Its arguments are the interpreter's own line, not a program's.
            finder.Program(target, {}, 0);
            finder.Interpreter(link.arguments, 1);
        } else {
            finder.Program(target, SplitArguments(link.arguments), 0);
        }
    }
    return {std::move(finder.found), std::move(finder.remote)};
}

// The program files that load libraries: a program of the drive that a
// worm runs brings the libraries and data files of its folder with it.
bool IsProgram(std::string_view path) {
    for (const std::string_view ending : {".exe", ".com", ".scr", ".pif"})
        if (EndsWithNoCase(path, ending)) return true;
    return false;
}
bool IsSideLoaded(std::string_view name) {
    for (const std::string_view ending : {".dll", ".dat", ".bin"})
        if (EndsWithNoCase(name, ending)) return true;
    return false;
}

std::string ShownCommand(const std::string& target, const std::string& arguments, bool padded) {
    if (arguments.empty()) return target;
    if (!padded) return target + " " + arguments;
    // The padding shown as one blank, so the line says what runs.
    std::string line = target + " ";
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        if (IsWhite(arguments[i]) && (line.empty() || line.back() == ' ')) continue;
        line += IsWhite(arguments[i]) ? ' ' : arguments[i];
    }
    return line;
}

std::optional<WormShortcut> Judge(const DriveFiles& files, const std::string& shortcutName, const ShellLink& link) {
    const RootView& view = files.view();
    const auto [folder, name] = Split(shortcutName);
    const std::string base(folder);
    const std::vector<std::string> targets = TargetsOf(files, link, base);
    WormShortcut worm;
    worm.shortcut = view.root + shortcutName;
    worm.paddedArguments = PaddedArguments(link.arguments);
    worm.targetMismatch = Mismatched(link, targets);
    worm.command = ShownCommand(targets.empty() ? std::string() : targets.front(), link.arguments,
                                worm.paddedArguments);
    const auto [standsFor, standsForAttributes] =
        files.StandIn(folder, std::string(name.substr(0, name.size() - kShortcutEnding.size())));
    worm.standsFor = standsFor;
    worm.standsForAttributes = standsForAttributes;

    bool marked = !worm.standsFor.empty() || files.HiddenBlankFolder(folder) || worm.paddedArguments ||
                  worm.targetMismatch;
    RunResult runs = Runs(files, link, base, targets);
    for (const auto& [path, attributes] : runs.files) {
        if (SameNoCase(path, worm.shortcut) || SameNoCase(path, worm.standsFor)) continue;
        worm.payloads.push_back(path);
        marked = marked || Hidden(attributes) || files.InHiddenFolder(path);
    }
    // A web address or a share handed to a starter from a stick is a worm's.
    if (view.removable) {
        worm.remote = std::move(runs.remote);
        marked = marked || !worm.remote.empty();
    }
    if ((worm.payloads.empty() && worm.remote.empty()) || !marked) return std::nullopt;
    // A program of the drive brings the libraries and data files beside it.
    const std::size_t programs = worm.payloads.size();
    for (std::size_t i = 0; i < programs; ++i) {
        if (!IsProgram(worm.payloads[i])) continue;
        const std::string relative = worm.payloads[i].substr(view.root.size());
        const std::string_view programFolder = Split(relative).first;
        const std::vector<ListedItem>* items = files.ItemsOf(programFolder);
        if (items == nullptr) continue;
        const std::string prefix = view.root + (programFolder.empty() ? "" : std::string(programFolder) + "\\");
        for (const ListedItem& item : *items) {
            if ((item.attributes & kAttrDirectory) || !IsSideLoaded(item.name)) continue;
            const Path path = prefix + item.name;
            bool known = SameNoCase(path, worm.standsFor);
            for (const Path& payload : worm.payloads) known = known || SameNoCase(payload, path);
            if (!known) worm.payloads.push_back(path);
        }
    }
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
// Takes one file out through the store, wherever it lies.
Removal TakeOutFile(System& system, ProgramState& state, const Path& file, bool backup,
                    const JournalPayload& payload) {
    TakeOutRequest request;
    request.operation = BackupOperation::ShortcutScanner;
    request.kind = BackupKind::ScannerLinkedFile;
    request.name = std::string(BaseName(file));
    request.backup = backup;
    request.remove = true;
    request.payload = payload;
    const TakeOutResult result = TakeOut(system, state, file, request);
    if (result.deleted) return Removal::Deleted;
    if (result.verdict == DeleteVerdict::CopyFailed) return Removal::CopyFailed;
    if (result.verdict == DeleteVerdict::KeptFolder) return Removal::Kept;
    return Removal::Failed;
}

Removal Remove(System& system, ProgramState& state, const Path& file, bool backup, EventList* events,
               const JournalPayload& payload = {}) {
    Removal removal = Removal::Failed;
    OnItsDrive(system, file, events, [&] { removal = TakeOutFile(system, state, file, backup, payload); });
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
void Unhide(System& system, const ProgramState& state, const RootView& view,
            const std::vector<std::pair<Path, std::uint32_t>>& standsFor, bool wormFound,
            const NoCaseSet& leave, EventList* events) {
    const auto left = [&](const Path& path) { return leave.count(path) != 0; };
    for (const auto& item : standsFor) {
        const Path& path = item.first;
        const std::uint32_t attributes = item.second;
        const std::string name(BaseName(path));
        if (IsBlankName(name) || IsUntouched(name) || !Hidden(attributes)) continue;
        // An item of a blank folder comes back with the folder's contents.
        if (path.find('\\', view.root.size()) != std::string::npos &&
            IsBlankName(path.substr(view.root.size(), path.find('\\', view.root.size()) - view.root.size())))
            continue;
        if (left(path) || InKeptFolder(system, state, path)) continue;
        bool shown = false;
        OnItsDrive(system, path, events, [&] { shown = ShowItem(system, state, path, attributes); });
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
    std::optional<DriveFiles> files; // made for the first shortcut
    for (const Path& bin : view.recycleLookAlikes) Add(events, "Recycle Bin Look-alike : " + bin);
    NoCaseSet handled; // paths reported or taken out
    std::vector<std::pair<Path, std::uint32_t>> standsFor;
    bool wormFound = false;
    for (std::size_t index = 0; index < view.folders.size(); ++index) {
        const RootView::Folder& folder = view.folders[index];
        const std::string prefix = folder.relative.empty() ? std::string() : folder.relative + "\\";
        for (const ListedItem& item : FolderItems(view, index)) {
            if (!IsShortcutFile(item)) continue;
            const Path path = root + prefix + item.name;
            if (!handled.empty() && handled.count(path)) continue; // an earlier one's payload
            const auto link = ReadShortcut(system, path);
            if (!link) continue;
            if (!files) files.emplace(system, view);
            const auto worm = Judge(*files, prefix + item.name, *link);
            if (!worm) continue;
            wormFound = true;
            if (!worm->standsFor.empty()) standsFor.emplace_back(worm->standsFor, worm->standsForAttributes);
            if (!options.onlySearch) handled.insert(path); // left alone by the unhiding
            Add(events, WormLine(*worm));
            struct Found {
                Path path;
                PayloadFacts facts;
                std::vector<Path> pcCopies;
            };
            std::vector<Found> fresh;
            for (const Path& payload : worm->payloads)
                if (handled.insert(payload).second) {
                    Found found{payload, ExaminePayload(system, payload), {}};
                    if (options.pcCopies) found.pcCopies = options.pcCopies->CopiesOf(payload, found.facts);
                    Add(events, "Payload Found : " + payload + PayloadWords(found.facts));
                    for (const Path& copy : found.pcCopies) Add(events, "Also On This PC : " + copy);
                    fresh.push_back(std::move(found));
                }
            if (options.onlySearch) continue;
            Report(events, Remove(system, state, worm->shortcut, options.makeBackup, events), worm->shortcut,
                   "Shortcut Deleted : ");
            for (const Found& found : fresh) {
                const std::string group = found.pcCopies.empty() ? std::string() : NewJournalGroup(system, state);
                const JournalPayload journal = PayloadJournal(found.facts, group);
                Report(events, Remove(system, state, found.path, options.makeBackup, events, journal), found.path,
                       "Payload Deleted : ");
                // Its copies on this PC go with it: paths of this PC's own
                // start-up entries, not of the drive.
                for (const Path& copy : found.pcCopies)
                    Report(events, TakeOutFile(system, state, copy, options.makeBackup, journal), copy,
                           "Payload Deleted : ");
            }
        }
    }
    if (!view.stoppedAt.empty()) Add(events, "Scan Stopped At : " + view.stoppedAt);
    if (options.onlySearch || !options.unhideItems) return;
    Unhide(system, state, view, standsFor, wormFound, handled, events);
}

RootView Walk(System& system, const Path& root, int maxDepth, bool removable);

// The Recycle Bin's class, as a desktop.ini names it.
constexpr std::string_view kRecycleBinClass = "645ff040-5081-101b-9f08-00aa002f954e";
// The most of a desktop.ini read for it.
constexpr std::int64_t kMostDesktopIniRead = 64 * 1024;

bool NamesRecycleBinClass(System& system, const Path& file) {
    const Handle handle = system.OpenForRead(file);
    if (handle == kNoHandle) return false;
    const std::int64_t length = system.FileLength(handle);
    const std::int64_t wanted = length < 0 ? 0 : std::min(length, kMostDesktopIniRead);
    std::string bytes(static_cast<std::size_t>(wanted), '\0');
    std::int64_t done = 0;
    while (done < wanted) {
        const std::int64_t got = system.ReadBytes(handle, bytes.data() + done, wanted - done);
        if (got <= 0) break;
        done += got;
    }
    system.CloseFile(handle);
    bytes.resize(static_cast<std::size_t>(done));
    // ANSI or UTF-16: the class's characters are ASCII, so the zero bytes
    // of UTF-16 are dropped before looking.
    std::string text;
    text.reserve(bytes.size());
    for (const char c : bytes)
        if (c != '\0') text += LowerChar(c);
    return text.find(kRecycleBinClass) != std::string::npos;
}

// The Recycle Bin look-alikes among the root's folders (see RootView).
void FindRecycleLookAlikes(System& system, RootView& view) {
    std::unordered_map<std::string, std::size_t> firstLevel;
    for (std::size_t i = 1; i < view.folders.size(); ++i)
        if (view.folders[i].relative.find('\\') == std::string::npos)
            firstLevel.emplace(Lowered(view.folders[i].relative), i);
    for (const ListedItem& item : view.items) {
        if (!(item.attributes & kAttrDirectory)) continue;
        const std::string lowered = Lowered(item.name);
        bool lookAlike = false;
        if (lowered == "recycler.bin" || lowered == "recycler" || lowered == "$recycle.bin") {
            // The real bin keeps a deleted file as $R... beside its $I...
            // record, in a folder of each user; a program or library of any
            // other name is the bin's look-alike's own.
            for (const RootView::Folder& folder : view.folders) {
                const std::string relative = Lowered(folder.relative);
                if (relative != lowered && !relative.starts_with(lowered + "\\")) continue;
                for (const ListedItem& inside : folder.items) {
                    const std::string name = Lowered(inside.name);
                    if (!(inside.attributes & kAttrDirectory) && IsRunnable(name) && !name.starts_with("$r") &&
                        !name.starts_with("$i"))
                        lookAlike = true;
                }
            }
        } else if (const auto found = firstLevel.find(lowered); found != firstLevel.end()) {
            for (const ListedItem& inside : view.folders[found->second].items)
                if (!(inside.attributes & kAttrDirectory) && Lowered(inside.name) == "desktop.ini" &&
                    NamesRecycleBinClass(system, view.root + item.name + "\\" + inside.name))
                    lookAlike = true;
        }
        if (lookAlike) view.recycleLookAlikes.push_back(view.root + item.name);
    }
}

} // namespace

RootView ViewRoot(System& system, const Path& root, int maxDepth) {
    return Walk(system, root, maxDepth, system.DriveType(root) == kDriveRemovable);
}

namespace {
RootView Walk(System& system, const Path& root, int maxDepth, bool removable) {
    RootView view;
    view.root = root;
    view.removable = removable;
    struct Pending {
        std::string relative;
        std::uint32_t attributes;
        int depth;
    };
    std::vector<Pending> pending{{"", kAttrDirectory, 0}};
    std::size_t entries = 0;
    // Breadth first: the root and the levels near it are listed whole
    // before the bounds can stop the walk.
    for (std::size_t next = 0; next < pending.size(); ++next) {
        const Pending at = pending[next];
        if (at.depth > maxDepth || entries >= kMostScanEntries) {
            if (view.stoppedAt.empty()) view.stoppedAt = root + at.relative;
            if (entries >= kMostScanEntries) break;
            continue;
        }
        RootView::Folder folder{at.relative, at.attributes, false, {}};
        const std::string prefix = at.relative.empty() ? std::string() : at.relative + "\\";
        // The trailing "\" keeps a blank name from being trimmed away.
        system.ListEverything(root + prefix + "*", [&](const DirEntry& entry) {
            if (IsDots(entry.name)) return true;
            if (++entries > kMostScanEntries) {
                if (view.stoppedAt.empty()) view.stoppedAt = root + at.relative;
                return false;
            }
            folder.items.push_back({entry.name, entry.attributes});
            return true;
        });
        for (const ListedItem& item : folder.items) {
            if (!(item.attributes & kAttrDirectory) || (item.attributes & kAttrReparsePoint)) continue;
            // The protection folder holds the device-named folder "con" and
            // nothing of a worm's.
            if (at.depth == 0 && SameNoCase(item.name, "autorun.inf")) continue;
            if (IsBlankName(item.name) && Hidden(item.attributes)) folder.hiddenBlankInside = true;
            pending.push_back({prefix + item.name, item.attributes, at.depth + 1});
        }
        view.folders.push_back(std::move(folder));
    }
    view.items = std::move(view.folders.front().items);
    view.folders.front().items.clear();
    for (const ListedItem& item : view.items) {
        if (!(item.attributes & kAttrDirectory) || !IsBlankName(item.name)) continue;
        RootView::BlankFolder blank{item.name, item.attributes, {}};
        for (const RootView::Folder& folder : view.folders)
            if (folder.relative == item.name) blank.items = folder.items;
        view.blankFolders.push_back(std::move(blank));
    }
    if (view.removable) FindRecycleLookAlikes(system, view);
    return view;
}
} // namespace

std::vector<Path> PayloadsOf(System& system, const RootView& view, const ShellLink& link) {
    const DriveFiles files(system, view);
    std::vector<Path> payloads;
    for (auto& file : Runs(files, link, "", TargetsOf(files, link, "")).files) payloads.push_back(std::move(file.first));
    return payloads;
}

std::optional<WormShortcut> JudgeShortcut(System& system, const RootView& view,
                                          const std::string& shortcutName, const ShellLink& link) {
    if (!EndsWithNoCase(shortcutName, kShortcutEnding)) return std::nullopt;
    const DriveFiles files(system, view);
    return Judge(files, shortcutName, link);
}

bool PaddedArguments(std::string_view arguments) {
    std::size_t characters = 0, run = 0;
    for (const char c : arguments) {
        if ((static_cast<unsigned char>(c) & 0xC0) == 0x80) continue; // inside a UTF-8 character
        if (IsWhite(c)) {
            ++run;
        } else {
            if (run >= 2 && characters >= kShownArgumentChars) return true;
            run = 0;
        }
        ++characters;
    }
    return false;
}

std::string WormLine(const WormShortcut& worm) {
    std::string line = "Shortcut Worm Found : " + worm.shortcut + "  - Starts : " + worm.command;
    if (worm.paddedArguments) line += "  - Padded Arguments";
    if (worm.targetMismatch) line += "  - Target Mismatch";
    return line;
}

namespace {
// Whether the root or a folder of its first level lists a shortcut. Most
// sticks hold none: the arrival then costs about one listing of each and
// keeps no name. The walk's bound on entries holds here too; past it the
// walk decides.
bool ListsAShortcut(System& system, const Path& root) {
    std::vector<std::string> folders;
    std::size_t entries = 0;
    bool found = false;
    const auto look = [&](const Path& pattern, bool keepFolders) {
        system.ListEverything(pattern, [&](const DirEntry& entry) {
            if (IsDots(entry.name)) return true;
            if (++entries > kMostScanEntries) found = true;
            if (entry.attributes & kAttrDirectory) {
                if (keepFolders && !(entry.attributes & kAttrReparsePoint)) folders.push_back(entry.name);
            } else if (entry.name.size() > kShortcutEnding.size() && EndsWithNoCase(entry.name, kShortcutEnding)) {
                found = true;
            }
            return !found;
        });
    };
    look(root + "*", true);
    for (std::size_t i = 0; i < folders.size() && !found; ++i) look(root + folders[i] + "\\*", false);
    return found;
}
} // namespace

std::vector<WormShortcut> JudgeArrival(System& system, const Path& root) {
    if (!ListsAShortcut(system, root)) return {};
    const RootView view = Walk(system, root, 1, /*removable=*/true);
    std::optional<DriveFiles> files; // made for the first shortcut
    std::vector<WormShortcut> worms;
    for (std::size_t index = 0; index < view.folders.size(); ++index) {
        const RootView::Folder& folder = view.folders[index];
        const std::string prefix = folder.relative.empty() ? std::string() : folder.relative + "\\";
        for (const ListedItem& item : FolderItems(view, index)) {
            if (!IsShortcutFile(item)) continue;
            const auto link = ReadShortcut(system, root + prefix + item.name);
            if (!link) continue;
            if (!files) files.emplace(system, view);
            if (auto worm = Judge(*files, prefix + item.name, *link)) worms.push_back(std::move(*worm));
        }
    }
    return worms;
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
