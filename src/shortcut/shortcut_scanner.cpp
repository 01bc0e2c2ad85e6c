#include "shortcut/shortcut_scanner.h"

#include <algorithm>
#include <unordered_set>

#include "autorun/backup.h"
#include "core/drives.h"
#include "core/text.h"

namespace rs {
namespace {

constexpr std::string_view kShortcutEnding = ".lnk";
constexpr std::string_view kExeEnding = ".exe";
// Where an argument of a command line ends outside quotes.
constexpr std::string_view kArgumentBreaks = " \t&|<>(),;=";

void Add(EventList* events, const std::string& line) {
    if (events != nullptr) events->Add(line);
}


bool IsDots(const std::string& name) { return name == "." || name == ".."; }

std::string_view BaseName(std::string_view path) {
    const std::size_t slash = path.find_last_of("\\/");
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

bool IsStarter(std::string_view target) {
    std::string name = Lowered(BaseName(target));
    if (EndsWithNoCase(name, kExeEnding)) name.resize(name.size() - kExeEnding.size());
    for (const std::string_view starter : kStarterPrograms)
        if (name == starter) return true;
    return false;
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
// shell starts a shortcut's command in the shortcut's folder), each with
// environment-variable parts (%cd%\a, %~dp0a) taken as that folder.
std::optional<std::string> OnDrive(std::string_view path, char letter) {
    while (!path.empty() && path.front() == '%') {
        if (path.size() > 1 && path[1] == '~') {
            // %~dp0 has no closing mark: it ends after its digit.
            const std::size_t digit = path.find_first_of("0123456789", 2);
            if (digit == std::string_view::npos) return std::nullopt;
            path.remove_prefix(digit + 1);
            continue;
        }
        const std::size_t close = path.find('%', 1);
        if (close == std::string_view::npos) return std::nullopt;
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

// The pieces of a command line that could name a file: quoted parts whole,
// the rest split at blanks and at the command interpreter's operators.
// Switches (/c, /e:VBScript.Encode, -File) are passed over. A quoted part
// that holds blanks or operators is split as well, since a whole command
// may be quoted after /c.
std::vector<std::string> ArgumentWords(std::string_view line, bool splitQuoted = true) {
    std::vector<std::string> words;
    std::string word;
    bool quoted = false;
    const auto flush = [&] {
        if (!word.empty() && word.front() != '/' && word.front() != '-') words.push_back(word);
        word.clear();
    };
    for (const char c : line) {
        if (c == '"') {
            quoted = !quoted;
            if (!quoted) {
                if (splitQuoted && word.find_first_of(kArgumentBreaks) != std::string::npos)
                    for (std::string& part : ArgumentWords(word, false)) words.push_back(std::move(part));
                flush();
            }
            continue;
        }
        if (!quoted && (kArgumentBreaks.find(c) != std::string_view::npos || c == '^')) {
            if (c != '^') flush();
            continue;
        }
        word += c;
    }
    flush();
    return words;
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

bool InBlankFolder(const Path& path, const RootView& view) {
    for (const RootView::BlankFolder& blank : view.blankFolders)
        if (path.starts_with(view.root + blank.name + "\\")) return true;
    return false;
}

std::optional<WormShortcut> Judge(const DriveFiles& files, const RootView& view,
                                  const std::string& shortcutName, const ShellLink& link) {
    const char letter = LowerChar(view.root[0]);
    const std::string target = TargetOf(link);
    WormShortcut worm;
    worm.shortcut = view.root + shortcutName;
    worm.command = link.arguments.empty() ? target : target + " " + link.arguments;
    worm.standsFor = files.StandIn(shortcutName.substr(0, shortcutName.size() - kShortcutEnding.size()));

    // A shortcut names a few files at most: a list is the cheapest set.
    std::vector<std::string> seen{Lowered(worm.shortcut), Lowered(worm.standsFor)};
    const auto name = [&](const std::pair<Path, std::uint32_t>& file) {
        std::string lowered = Lowered(file.first);
        if (std::find(seen.begin(), seen.end(), lowered) != seen.end()) return;
        seen.push_back(std::move(lowered));
        worm.payloads.push_back(file.first);
    };

    const auto targetHere = OnDrive(target, letter);
    const auto targetFile = targetHere ? files.File(*targetHere) : std::nullopt;
    if (IsStarter(target)) {
        if (targetFile) name(*targetFile); // a starter of the stick's own
    } else {
        // A program of the drive itself: a worm's only when it hides, or
        // the shortcut stands for a hidden item.
        if (!targetFile || !IsRunnable(targetFile->first)) return std::nullopt;
        if (worm.standsFor.empty() && !Hidden(targetFile->second) &&
            !InBlankFolder(targetFile->first, view))
            return std::nullopt;
        name(*targetFile);
    }
    for (const std::string& word : ArgumentWords(link.arguments))
        if (const auto relative = OnDrive(word, letter))
            if (const auto file = files.File(*relative)) name(*file);
    if (worm.payloads.empty()) return std::nullopt;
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

enum class Removal { Deleted, CopyFailed, Kept, Failed };

Removal Remove(System& system, ProgramState& state, const Path& file, bool backup) {
    TakeOutRequest request;
    request.operation = BackupOperation::ShortcutScanner;
    request.kind = BackupKind::ScannerLinkedFile;
    request.name = std::string(BaseName(file));
    request.backup = backup;
    request.remove = true;
    const TakeOutResult result = TakeOut(system, state, file, request);
    if (result.deleted) return Removal::Deleted;
    if (result.verdict == DeleteVerdict::CopyFailed) return Removal::CopyFailed;
    if (result.verdict == DeleteVerdict::KeptFolder) return Removal::Kept;
    return Removal::Failed;
}

void Report(EventList* events, Removal removal, const Path& file, const char* deletedLine) {
    switch (removal) {
    case Removal::Deleted: Add(events, deletedLine + file); return;
    case Removal::CopyFailed: Add(events, "BackUp Failed, File Kept : " + file); return;
    case Removal::Kept: Add(events, "System File Kept : " + file); return;
    case Removal::Failed: return;
    }
}

// Brings the hidden items of a root back: the contents of each blank
// folder move into the root where nothing of their name stands, an
// emptied blank folder goes, and the root's items lose hidden and system.
// Payloads, the shortcuts taken out, the untouched items and the files of
// Windows and of the program stay as they are.
void Unhide(System& system, const ProgramState& state, const RootView& view,
            const std::unordered_set<std::string>& leave, EventList* events) {
    std::vector<ListedItem> moved;      // out of a blank folder into the root
    std::vector<std::string> removed;  // blank folders emptied and gone
    for (const RootView::BlankFolder& blank : view.blankFolders) {
        const Path folder = view.root + blank.name + "\\";
        bool emptied = true;
        // Listed again: the payloads taken out of it are gone by now.
        system.ListEverything(folder + "*", [&](const DirEntry& entry) {
            if (IsDots(entry.name)) return true;
            const Path from = folder + entry.name;
            const Path to = view.root + entry.name;
            if (leave.count(Lowered(from)) || IsUntouched(entry.name) || IsBlankName(entry.name) ||
                !system.MoveItem(from, to)) {
                emptied = false;
                return true;
            }
            moved.push_back({entry.name, entry.attributes});
            return true;
        });
        if (emptied && system.RemoveDir(folder)) removed.push_back(blank.name);
    }
    // A moved item is in view now whatever its attributes; a listed one
    // when hidden and system are cleared.
    const auto show = [&](const ListedItem& item, bool wasMoved) {
        if (IsDots(item.name) || IsUntouched(item.name)) return;
        if (!wasMoved && !Hidden(item.attributes)) return;
        const Path path = view.root + item.name;
        if (leave.count(Lowered(path)) || InKeptFolder(system, state, path)) return;
        // A blank name needs its trailing "\": without it the name is trimmed
        // away and the path is the root's.
        const bool blank = (item.attributes & kAttrDirectory) && IsBlankName(item.name);
        if (!Hidden(item.attributes) || system.SetAttributes(blank ? path + "\\" : path, Shown(item.attributes)))
            Add(events, "Item Unhidden : " + path);
    };
    for (const ListedItem& item : view.items)
        if (std::find(removed.begin(), removed.end(), item.name) == removed.end()) show(item, false);
    for (const ListedItem& item : moved) show(item, true);
}

void ScanRoot(System& system, ProgramState& state, const ShortcutScanOptions& options,
              const Path& root, EventList* events) {
    const RootView view = ViewRoot(system, root);
    const DriveFiles files(system, view);
    std::unordered_set<std::string> handled; // lower-case paths reported or taken out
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
        if (!options.onlySearch) handled.insert(Lowered(path)); // left alone by the unhiding
        Add(events, "Shortcut Worm Found : " + worm->shortcut + "  - Starts : " + worm->command);
        std::vector<Path> fresh;
        for (const Path& payload : worm->payloads)
            if (handled.insert(Lowered(payload)).second) {
                Add(events, "Payload Found : " + payload);
                fresh.push_back(payload);
            }
        if (options.onlySearch) continue;
        Report(events, Remove(system, state, worm->shortcut, options.makeBackup), worm->shortcut,
               "Shortcut Deleted : ");
        for (const Path& payload : fresh)
            Report(events, Remove(system, state, payload, options.makeBackup), payload,
                   "Payload Deleted : ");
    }
    if (options.onlySearch || !options.unhideItems) return;
    if (!wormFound && view.blankFolders.empty()) return;
    Unhide(system, state, view, handled, events);
}

} // namespace

bool IsBlankName(std::string_view name) {
    if (name.empty()) return false;
    for (const char c : name) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte != ' ' && byte != 0xA0 && byte != 0xAD && byte >= 0x20 && byte != 0x7F) return false;
    }
    return true;
}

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
        RootView::BlankFolder blank{item.name, {}};
        // The trailing "\" keeps the blank name from being trimmed away.
        system.ListEverything(root + item.name + "\\*", [&](const DirEntry& entry) {
            if (!IsDots(entry.name)) blank.items.push_back({entry.name, entry.attributes});
            return true;
        });
        view.blankFolders.push_back(std::move(blank));
    }
    return view;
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
