/*
 * An in-memory Windows machine for tests that answers the System calls from maps: drives, nodes
 * keyed by case-folded full path, file handles, holds, links, registry hives and an environment.
 * Every path goes through ResolveNamed, which applies the plain or the literal "\\?\" rules, and
 * then FollowLinks; the resulting key is what every lookup, handle and hold compares by. Almost
 * every System call first calls Tick, which counts it and may make it fail as Fail, Heal or
 * faultHook arrange, and many record what they were asked. Set-up methods such as AddDrive,
 * AddFile and SetRegValue skip Tick and throw on a bad path, while System calls answer with
 * failures instead. Task definitions live as files below the Windows folder and are rewritten in
 * the text form they were found in.
 */
#include "fake_system.h"

#include "core/text.h"
#include "core/utf.h"
#include "store/journal.h"

#include <algorithm>
#include <stdexcept>
#include <string_view>

namespace rs::test {
namespace {

// Paths of this many UTF-16 units or more Win32System passes in the literal
// form, as it does those with a name that ends in a dot or a space.
constexpr std::size_t kPlainLimit = 248;
// The longest path the system takes, "\\?\" included, and the longest
// name (one step), in UTF-16 units.
constexpr std::size_t kMaxLiteralPath = 32767;
constexpr std::size_t kMaxName = 255;
// Codes the real registry functions return that System does not name.
constexpr long kErrBadPathname = 161;
constexpr long kErrKeyDeleted = 1018;
// Attribute bits SetFileAttributesA stores; the others are ignored.
constexpr std::uint32_t kSettableAttributes = 0x3127;

// ASCII only: bytes of UTF-8 sequences pass unchanged, which is enough for drive letters and
// device names; whole names fold through FoldCase.
char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// A lowered copy, used where only ASCII matters, such as device names.
std::string Lower(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = Lower(c);
    return out;
}

// ASCII letters only; drive letters are checked with it.
bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// A name or path as it compares: names that differ only in case give the
// same key.
std::string Fold(std::string_view text) { return FoldCase(text); }

// Folding before the conversion lets WildcardMatch compare folded UTF-16 units, so "?" matches one
// unit of the folded name.
std::u16string FoldWide(std::string_view text) { return Utf8ToUtf16(FoldCase(text)); }

// Counts only lead bytes, and a lead of 0xF0 or more starts a four-byte sequence that needs a
// surrogate pair. Example: "é" (C3 A9) counts 1, "ab" counts 2, a four-byte character counts 2.
// The count assumes valid UTF-8.
std::size_t Utf16Length(std::string_view text) {
    std::size_t units = 0;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if ((byte & 0xC0) != 0x80) units += byte >= 0xF0 ? 2 : 1;
    }
    return units;
}

// "." and ".." are left out, so "e:\a\..\b" still takes the plain form; "a." and "a " count.
bool EndsInDotOrSpace(std::string_view step) {
    return !step.empty() && step != "." && step != ".." && (step.back() == '.' || step.back() == ' ');
}

// Whether Win32System passes `path` in the literal form: long, or with a
// name that ends in a dot or a space. The system then takes every name as
// written: nothing trimmed, no device names.
bool PassedLiterally(std::string_view path) {
    // Steps are cut at either slash, and i == size closes the last one. Example: "e:\dir.\x"
    // yields "dir.", which ends in a dot, so the answer is true before the length is looked at.
    std::size_t start = 0;
    for (std::size_t i = 0; i <= path.size(); ++i) {
        if (i == path.size() || path[i] == '\\' || path[i] == '/') {
            if (EndsInDotOrSpace(path.substr(start, i - start))) return true;
            start = i + 1;
        }
    }
    // A path of 247 UTF-16 units stays plain; one of 248 goes literally.
    return Utf16Length(path) >= kPlainLimit;
}

// A character Windows refuses in a file name. `wildcards` lets * and ? pass
// for the name part of a search pattern.
bool RefusedChar(char c, bool wildcards) {
    // Control bytes below 32 are refused; bytes of 128 and up, the UTF-8 of other scripts, pass.
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 32) return true;
    switch (c) {
    case '<': case '>': case ':': case '"': case '|': return true;
    case '?': case '*': return !wildcards;
    default: return false;
    }
}

bool ValidName(std::string_view name, bool wildcards) {
    // An empty name fails, so a search pattern that ends in a backslash names nothing; so does a
    // name over 255 UTF-16 units or one that is not UTF-8.
    if (name.empty() || !IsUtf8(name) || Utf16Length(name) > kMaxName) return false;
    return std::none_of(name.begin(), name.end(),
                        [wildcards](char c) { return RefusedChar(c, wildcards); });
}

// The rule of RtlIsDosDeviceName for the last component: trailing dots and
// spaces dropped, the base name cut at the first "." or ":" and stripped of
// trailing spaces, compared without case.
bool IsDeviceName(std::string_view segment) {
    // Example: "COM1.txt  " loses its trailing spaces, is cut at the dot to "COM1", and lowers to
    // "com1", a device; "com0" is not, since the digit must be 1 to 9.
    while (!segment.empty() && (segment.back() == '.' || segment.back() == ' '))
        segment.remove_suffix(1);
    const auto cut = segment.find_first_of(".:");
    if (cut != std::string_view::npos) segment = segment.substr(0, cut);
    while (!segment.empty() && segment.back() == ' ') segment.remove_suffix(1);
    const std::string base = Lower(segment);
    if (base == "con" || base == "prn" || base == "aux" || base == "nul") return true;
    return base.size() == 4 && (base.starts_with("com") || base.starts_with("lpt")) &&
           base[3] >= '1' && base[3] <= '9';
}

// Empty pieces are dropped, so leading, trailing and doubled backslashes vanish: "\a\\b\" gives
// {"a", "b"}. Only backslashes split, so callers replace forward slashes first.
std::vector<std::string> Split(std::string_view text) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (start <= text.size()) {
        const auto end = text.find('\\', start);
        const auto stop = end == std::string_view::npos ? text.size() : end;
        if (stop > start) parts.emplace_back(text.substr(start, stop - start));
        if (end == std::string_view::npos) break;
        start = end + 1;
    }
    return parts;
}

// Case-insensitive match of * and ?, with the legacy "*.*" matching all;
// "?" stands for one UTF-16 unit.
bool WildcardMatch(std::string_view patternText, std::string_view nameText) {
    // Tested before folding, so these two patterns match any name, even one without a dot.
    if (patternText == "*" || patternText == "*.*") return true;
    const std::u16string pattern = FoldWide(patternText);
    const std::u16string name = FoldWide(nameText);
    // starP and starN remember the last star and the name position its match began at; on a
    // mismatch the star takes one more unit and matching resumes after it. Example "a*c" against
    // "abbc": "a" matches, the star is noted at n = 1, "c" fails against each "b" in turn, and at
    // n = 3 it matches, leaving p at the end.
    std::size_t p = 0, n = 0, starP = std::u16string::npos, starN = 0;
    while (n < name.size()) {
        if (p < pattern.size() && (pattern[p] == u'?' || pattern[p] == name[n])) {
            ++p;
            ++n;
        } else if (p < pattern.size() && pattern[p] == '*') {
            starP = p++;
            starN = n;
        } else if (starP != std::u16string::npos) {
            p = starP + 1;
            n = ++starN;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*') ++p;
    return p == pattern.size();
}

// The folder key above `key` ("e:\a\b" -> "e:\a", "e:\a" -> "e:\").
std::string ParentKey(const std::string& key) {
    // A slash at index 2 means the key lies straight under the root, and the root itself ("e:\",
    // slash at 2) maps to itself.
    const auto slash = key.rfind('\\');
    return slash <= 2 ? key.substr(0, 3) : key.substr(0, slash);
}

// The root already ends in a backslash. The prefix also keeps the ordered scans of nodes_ from
// taking "e:\ab" as lying inside "e:\a".
std::string ChildPrefix(const std::string& folderKey) {
    return folderKey.size() == 3 ? folderKey : folderKey + '\\';
}

// Callers pass a lowered letter, so the result is already a folded root key.
std::string RootOf(char drive) { return {drive, ':', '\\'}; }

std::uint32_t StoredFileAttributes(std::uint32_t attributes) {
    // A file stored through this never has a zero attribute word: nothing settable left gives
    // kAttrNormal.
    const std::uint32_t kept = attributes & kSettableAttributes;
    return kept == 0 ? kAttrNormal : kept;
}

} // namespace

// The machine starts with fixed drive c: and a two-byte "MZ" file at programPath, so ProgramPath
// names a file that exists.
FakeSystem::FakeSystem() {
    AddDrive('c', kDriveFixed);
    AddFile(programPath, "MZ");
}

// --- the machine -------------------------------------------------------------

void FakeSystem::AddDrive(char letter, int type, std::int64_t freeBytes) {
    // The letter is lowered, so 'E' and 'e' name the same drive.
    if (!IsLetter(letter)) throw std::invalid_argument("AddDrive: not a drive letter");
    const char drive = Lower(letter);
    // Adding a drive again wipes what stood on it and detaches handles, so it starts empty. A
    // CD-ROM starts write-protected.
    ForgetDrive(drive);
    Drive& d = drives_[drive];
    d.type = type;
    d.noMedium = false;
    d.writeProtected = type == kDriveCdRom;
    d.freeBytes = freeBytes;
}

void FakeSystem::SetNoMedium(char letter, bool noMedium) {
    const auto it = drives_.find(Lower(letter));
    if (it == drives_.end()) throw std::invalid_argument("SetNoMedium: drive not added");
    it->second.noMedium = noMedium;
}

void FakeSystem::SetWriteProtected(char letter, bool writeProtected) {
    const auto it = drives_.find(Lower(letter));
    if (it == drives_.end()) throw std::invalid_argument("SetWriteProtected: drive not added");
    it->second.writeProtected = writeProtected;
}

// Besides forgetting the items, the drive's entry goes, so MediumOf finds nothing there
// afterwards.
void FakeSystem::RemoveDrive(char letter) {
    const char drive = Lower(letter);
    ForgetDrive(drive);
    drives_.erase(drive);
}

// nodes_ is ordered by key, so everything on the drive is one run starting at its root. Handles
// are kept but lose their key, so FileLength and ReadBytes on them answer -1 from then on.
void FakeSystem::ForgetDrive(char drive) {
    const std::string prefix = RootOf(drive);
    for (auto it = nodes_.lower_bound(prefix); it != nodes_.end() && it->first.starts_with(prefix);)
        it = nodes_.erase(it);
    for (auto& [handle, file] : handles_)
        if (file.key.starts_with(prefix)) file.key.clear();
}

// The folder is resolved against the old current folder and stored in display case; it need not
// exist.
void FakeSystem::SetCurrentDir(const Path& folder) {
    const Resolved r = Resolve(folder);
    if (!r.valid) throw std::invalid_argument("SetCurrentDir: not a path Windows accepts");
    currentDir_ = r.display;
}

// Makes every missing step as a folder; steps that exist keep their attributes, only the last
// takes kAttrDirectory plus the settable bits of `attributes`. A file in any step throws.
void FakeSystem::AddFolder(const Path& path, std::uint32_t attributes) {
    const Resolved r = Resolve(path);
    if (!r.valid || drives_.count(r.drive) == 0)
        throw std::invalid_argument("AddFolder: bad path or drive not added: " + path);
    const std::vector<std::string> names = Split(r.display.substr(3));
    std::string key = RootOf(r.drive);
    for (std::size_t i = 0; i < names.size(); ++i) {
        key = ChildPrefix(key) + Fold(names[i]);
        Node& node = nodes_[key];
        // A node with order 0 is taken as one operator[] has just made.
        if (node.order == 0) {
            node.name = names[i];
            node.folder = true;
            node.attributes = kAttrDirectory;
            node.order = nextOrder_++;
        } else if (!node.folder) {
            throw std::invalid_argument("AddFolder: a file stands in the way: " + path);
        }
        if (i + 1 == names.size())
            node.attributes = kAttrDirectory | (attributes & kSettableAttributes);
    }
}

void FakeSystem::AddLink(const Path& path, const Path& target, bool shown) {
    // The link's own name is resolved without following its last step, so earlier links on the way
    // are followed but the link itself is named; the target is followed all the way.
    const Resolved r = Resolve(path, false);
    const Resolved to = Resolve(target);
    if (!r.valid || r.root || drives_.count(r.drive) == 0 || !to.valid)
        throw std::invalid_argument("AddLink: bad path or drive not added: " + path);
    if (StoredKind(r.key) != Kind::None) throw std::invalid_argument("AddLink: something stands there: " + path);
    if (OnHeldWay(r.key)) throw std::invalid_argument("AddLink: a held item lies below: " + path);
    const std::string parent = ParentKey(r.key);
    // Missing parents are made as plain folders.
    if (parent.size() > 3) AddFolder(r.display.substr(0, r.display.rfind('\\')));
    Node& node = nodes_[r.key];
    node.name = r.display.substr(r.display.rfind('\\') + 1);
    node.order = nextOrder_++;
    // A link is a folder link unless its target is an existing file, so a link to nothing is a
    // folder. Only a shown link carries kAttrReparsePoint, which ItemOnDrive reports as
    // Reach::Link; an unshown one is followed without trace.
    node.folder = StoredKind(to.key) != Kind::File;
    node.attributes = (node.folder ? kAttrDirectory : kAttrArchive) | (shown ? kAttrReparsePoint : 0);
    // The target is kept in display form and folded again at each follow.
    links_[r.key] = Link{to.display, shown};
}

void FakeSystem::RemoveLink(const Path& path) {
    // Not following the last step finds the link itself rather than its target; its node goes with
    // it.
    const Resolved r = Resolve(path, false);
    if (!r.valid || links_.erase(r.key) == 0) throw std::invalid_argument("RemoveLink: no link: " + path);
    nodes_.erase(r.key);
}

// True when a held key lies strictly below `key`: with "e:\a\b.inf" held, "e:\a" has a held item
// on its way.
bool FakeSystem::OnHeldWay(const std::string& key) const {
    const std::string prefix = ChildPrefix(key);
    return std::any_of(holds_.begin(), holds_.end(),
                       [&](const std::string& held) { return held.starts_with(prefix); });
}

// Checks the drive, then asks each step below the root for its attributes; only if no step is a
// shown link does it open the item, following every link, and hold it while `act` runs.
Reach FakeSystem::ItemOnDrive(const Path& root, const Path& path, const std::function<void()>& act) {
    if (Tick(Op::ItemOnDrive)) return Reach::Unreachable;
    const Resolved top = Resolve(root);
    const Resolved named = ResolveNamed(path); // the steps as written, no link followed
    // `root` must be a root, and the item must be on that drive and the drive must have a medium.
    if (!top.valid || !top.root || !named.valid || named.drive != top.drive || !MediumOf(named))
        return Reach::Unreachable;
    if (named.root) {
        act();
        return Reach::OnDrive;
    }
    // Each step below the root, as its own attribute query reports it.
    for (std::size_t end = named.display.find('\\', 3);; end = named.display.find('\\', end + 1)) {
        // Example: for "e:\a\b" the steps checked are "e:\a", then "e:\a\b". Each is resolved with
        // earlier links followed but the step itself named.
        const std::string stepPath = named.display.substr(0, end == std::string::npos ? named.display.size() : end);
        const Resolved step = Resolve(stepPath, false);
        const Node* node = Find(step);
        if (!step.valid || node == nullptr) return Reach::Unreachable;
        if (node->attributes & kAttrReparsePoint) return Reach::Link;
        if (end == std::string::npos) break;
    }
    // The hook runs between the step checks and the open, so a test can change the drive in that
    // gap.
    if (beforeItemOpen) beforeItemOpen(path);
    // Opened, the item is where every link, shown or not, leads.
    const Resolved opened = Resolve(path);
    // A missing item is unreachable; one that a link carries to another drive is OffDrive.
    if (KindAt(opened) == Kind::None) return Reach::Unreachable;
    if (opened.drive != top.drive) return Reach::OffDrive;
    // holds_ is a stack: nested calls push in turn and the destructor below pops the latest.
    holds_.push_back(opened.key);
    // The hold goes at scope end even if `act` throws. A RemoveFile made while the item was held
    // only marked it pending; the name goes now, unless another hold of the same key is still on
    // the stack.
    struct Release {
        FakeSystem& machine;
        ~Release() {
            const std::string key = machine.holds_.back();
            machine.holds_.pop_back();
            if (machine.pendingDeletes_.erase(key) &&
                std::find(machine.holds_.begin(), machine.holds_.end(), key) == machine.holds_.end())
                machine.nodes_.erase(key);
        }
    } release{*this};
    act();
    return Reach::OnDrive;
}

// A file already there keeps its name spelling and listing order but takes the new contents and
// attributes; a folder there, a root path or a trailing backslash throws.
void FakeSystem::AddFile(const Path& path, const std::string& contents,
                         std::uint32_t attributes) {
    const Resolved r = Resolve(path);
    if (!r.valid || r.root || r.trailingSlash || drives_.count(r.drive) == 0)
        throw std::invalid_argument("AddFile: bad path or drive not added: " + path);
    const std::string parent = ParentKey(r.key);
    if (parent.size() > 3) AddFolder(r.display.substr(0, r.display.rfind('\\')));
    Node& node = nodes_[r.key];
    if (node.order != 0 && node.folder)
        throw std::invalid_argument("AddFile: a folder stands there: " + path);
    if (node.order == 0) {
        node.name = r.display.substr(r.display.rfind('\\') + 1);
        node.order = nextOrder_++;
    }
    node.folder = false;
    node.contents = contents;
    node.attributes = StoredFileAttributes(attributes);
}

// A three-character key is a root, a folder once its drive is added. Unlike KindAt, this ignores a
// missing medium and pending deletes.
FakeSystem::Kind FakeSystem::StoredKind(const std::string& key) const {
    if (key.size() == 3) return drives_.count(key[0]) ? Kind::Folder : Kind::None;
    const auto it = nodes_.find(key);
    if (it == nodes_.end()) return Kind::None;
    return it->second.folder ? Kind::Folder : Kind::File;
}

// A test helper without Tick: it answers from what is stored, so items on a drive with no medium,
// and delete-pending files, still exist here.
bool FakeSystem::Exists(const Path& path) const {
    const Resolved r = Resolve(path);
    if (!r.valid) return false;
    const Kind kind = StoredKind(r.key);
    return kind == Kind::Folder || (kind == Kind::File && !r.trailingSlash);
}

bool FakeSystem::IsFolder(const Path& path) const {
    const Resolved r = Resolve(path);
    return r.valid && StoredKind(r.key) == Kind::Folder;
}

// An empty string for a folder or a missing item as much as for an empty file.
std::string FakeSystem::Contents(const Path& path) const {
    const Resolved r = Resolve(path);
    const Node* node = r.valid ? Find(r) : nullptr;
    return node && !node->folder ? node->contents : std::string();
}

// The last step is not followed, so a link reports its own attributes.
std::uint32_t FakeSystem::AttributesOf(const Path& path) const {
    const Resolved r = Resolve(path, false);
    if (!r.valid) return kInvalidAttributes;
    if (r.root) return drives_.count(r.drive) ? kAttrDirectory : kInvalidAttributes;
    const Node* node = Find(r);
    return node ? node->attributes : kInvalidAttributes;
}

// Rebuilds the display path from the stored name of each step; nodes_.at throws if a step is
// missing. The size check keeps a second backslash from following the root.
std::string FakeSystem::StoredPath(const std::string& key) const {
    std::string out = key.substr(0, 3);
    std::string partial = key.substr(0, 3);
    for (const std::string& part : Split(key.substr(3))) {
        partial = ChildPrefix(partial) + part;
        if (out.size() > 3) out += '\\';
        out += nodes_.at(partial).name;
    }
    return out;
}

// Every item at any depth below `folder`, the folder itself left out, sorted by display path.
std::vector<std::string> FakeSystem::Tree(const Path& folder) const {
    std::vector<std::string> out;
    const Resolved r = Resolve(folder);
    if (!r.valid) return out;
    const std::string prefix = ChildPrefix(r.key);
    for (auto it = nodes_.lower_bound(prefix); it != nodes_.end() && it->first.starts_with(prefix);
         ++it)
        out.push_back(StoredPath(it->first));
    std::sort(out.begin(), out.end());
    return out;
}

// FileLength reports this instead of the content size, and MoveItem carries it along.
void FakeSystem::SetApparentLength(const Path& path, std::int64_t length) {
    apparentLengths_[Resolve(path).key] = length;
}

int FakeSystem::OpenHandleCount() const { return static_cast<int>(handles_.size()); }

int FakeSystem::OpenKeyCount() const { return static_cast<int>(openKeys_.size()); }

// Counts handles only; holds taken by ItemOnDrive are not handles.
bool FakeSystem::IsHeld(const Path& path) const {
    const Resolved r = Resolve(path);
    return r.valid && AnyHandleOn(r.key);
}

// --- path resolution ---------------------------------------------------------

FakeSystem::Resolved FakeSystem::ResolveLiteral(const std::string& path) const {
    // After "\\?\" the rest must start with "x:\". Nothing is normalized: "." and ".." and forward
    // slashes invalidate the path, while names ending in a dot or a space and device names are
    // kept as written.
    Resolved r;
    const std::string rest = path.substr(4);
    if (rest.size() < 3 || !IsLetter(rest[0]) || rest[1] != ':' || rest[2] != '\\') return r;
    if (Utf16Length(path) > kMaxLiteralPath) return r;
    r.drive = Lower(rest[0]);
    // A trailing backslash counts only beyond the root.
    r.trailingSlash = rest.size() > 3 && rest.ends_with("\\");
    const std::vector<std::string> names = Split(std::string_view(rest).substr(3));
    r.display = RootOf(r.drive);
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (names[i] == "." || names[i] == ".." || !ValidName(names[i], false) ||
            names[i].find('/') != std::string::npos)
            return r;
        if (i > 0) r.display += '\\';
        r.display += names[i];
    }
    r.key = Fold(r.display);
    r.root = names.empty();
    r.valid = true;
    return r;
}

// followLast false leaves the last step as named, so a link there is reported rather than
// followed.
FakeSystem::Resolved FakeSystem::Resolve(const Path& path, bool followLast) const {
    Resolved r = ResolveNamed(path);
    FollowLinks(r, followLast);
    return r;
}

// Replaces the first step of the path that is a reparse point by where it
// leads, again and again; a loop of links names nothing.
void FakeSystem::FollowLinks(Resolved& r, bool followLast) const {
    // With no links nothing can change.
    if (links_.empty() || !r.valid) return;
    // Each hop rescans from the root, since the replaced path may start with another link; after
    // 32 hops the result is an invalid Resolved. Example: with "e:\l" leading to "e:\t", "e:\l\x"
    // becomes "e:\t\x".
    for (int hop = 0; hop < 32; ++hop) {
        bool replaced = false;
        for (std::size_t end = r.key.find('\\', 3);; end = r.key.find('\\', end + 1)) {
            const bool last = end == std::string::npos;
            // With followLast false the scan stops before the last step; a root is never replaced.
            if (last && (!followLast || r.key.size() == 3)) break;
            const std::size_t stop = last ? r.key.size() : end;
            const auto link = links_.find(r.key.substr(0, stop));
            if (link != links_.end()) {
                std::string rest = r.display.substr(stop);
                const std::string& base = link->second.target;
                // A target such as "f:\" already ends in a backslash, so "\x" becomes "f:\x"
                // rather than "f:\\x".
                if (base.ends_with("\\") && rest.starts_with("\\")) rest.erase(0, 1);
                r.display = base + rest;
                r.key = Fold(r.display);
                // The drive comes from the new key, since a link may lead to another drive.
                r.drive = r.key[0];
                r.root = r.key.size() == 3;
                replaced = true;
                break;
            }
            if (last) break;
        }
        if (!replaced) return;
    }
    r = Resolved{};
}

FakeSystem::Resolved FakeSystem::ResolveNamed(const Path& path) const {
    Resolved r;
    // The literal form skips every rule below.
    if (path.starts_with("\\\\?\\")) return ResolveLiteral(path);
    if (path.empty()) return r;
    // Decided on the path as given: a long path or a name ending in a dot or a space turns off the
    // device-name check.
    const bool literal = PassedLiterally(path);
    std::string p = path;
    std::replace(p.begin(), p.end(), '/', '\\');
    // Tested after slashes are replaced, so "//server" is refused too.
    if (p.starts_with("\\\\")) return r; // network shares and the \\?\ and \\.\ namespaces

    std::string base; // the folder a relative path starts from, in display case
    std::string rest;
    if (p.size() >= 2 && p[1] == ':') {
        if (!IsLetter(p[0])) return r;
        r.drive = Lower(p[0]);
        rest = p.substr(2);
        const bool onCurrentDrive = Lower(currentDir_[0]) == r.drive;
        base = (rest.starts_with("\\") || !onCurrentDrive) ? RootOf(r.drive) : currentDir_;
    } else {
        r.drive = Lower(currentDir_[0]);
        rest = p;
        base = rest.starts_with("\\") ? RootOf(r.drive) : currentDir_;
    }
    // Remembered for later: a file named with a trailing backslash is not a file.
    r.trailingSlash = rest.ends_with("\\");

    std::vector<std::string> raw = Split(rest);
    // In the plain form the last component may name a device. (No name in
    // it ends in a dot or a space, which the plain form would drop.)
    if (!literal && !raw.empty() && !r.trailingSlash && IsDeviceName(raw.back())) return r;

    // The base's steps come first and the path's steps apply on top; ".." never climbs above the
    // root, so "e:\..\a" names "e:\a".
    std::vector<std::string> names = Split(base.substr(3));
    for (const std::string& part : raw) {
        if (part == ".") continue;
        if (part == "..") {
            if (!names.empty()) names.pop_back();
            continue;
        }
        // A refused character or an overlong step makes the whole path invalid.
        if (!ValidName(part, false)) return r;
        names.push_back(part);
    }

    r.display = RootOf(r.drive);
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (i > 0) r.display += '\\';
        r.display += names[i];
    }
    // The +4 leaves room for the "\\?\" prefix within the literal limit.
    if (Utf16Length(r.display) + 4 > kMaxLiteralPath) return r;
    r.key = Fold(r.display);
    r.root = names.empty();
    r.valid = true;
    return r;
}

// Null for an invalid path, a drive never added or a drive without medium; every System call on
// items goes through it.
const FakeSystem::Drive* FakeSystem::MediumOf(const Resolved& r) const {
    if (!r.valid) return nullptr;
    const auto it = drives_.find(r.drive);
    if (it == drives_.end() || it->second.noMedium) return nullptr;
    return &it->second;
}

// A root has no node; folders and files do.
const FakeSystem::Node* FakeSystem::Find(const Resolved& r) const {
    if (!r.valid || r.root) return nullptr;
    const auto it = nodes_.find(r.key);
    return it == nodes_.end() ? nullptr : &it->second;
}

// Delegates to the const overload.
FakeSystem::Node* FakeSystem::Find(const Resolved& r) {
    return const_cast<Node*>(static_cast<const FakeSystem*>(this)->Find(r));
}

// Unlike StoredKind, a missing medium makes everything absent.
FakeSystem::Kind FakeSystem::KindAt(const Resolved& r) const {
    if (!MediumOf(r)) return Kind::None;
    if (r.root) return Kind::Folder;
    const Node* node = Find(r);
    // A delete-pending file cannot be opened, tested or copied; its name
    // still stands in the way of a new item.
    if (!node || pendingDeletes_.count(r.key)) return Kind::None;
    if (node->folder) return Kind::Folder;
    return r.trailingSlash ? Kind::None : Kind::File;
}

// False for a root itself; an item straight under the root always has a folder above it while the
// drive has a medium.
bool FakeSystem::ParentIsFolder(const Resolved& r) const {
    if (!MediumOf(r) || r.root) return false;
    const std::string parent = ParentKey(r.key);
    if (parent.size() == 3) return true;
    const auto it = nodes_.find(parent);
    return it != nodes_.end() && it->second.folder;
}

// A CD-ROM stays unwritable even if SetWriteProtected clears the flag.
bool FakeSystem::Writable(const Resolved& r) const {
    const Drive* drive = MediumOf(r);
    return drive && drive->type != kDriveCdRom && !drive->writeProtected;
}

// Handles only; ItemOnDrive holds live in holds_.
bool FakeSystem::AnyHandleOn(const std::string& key) const {
    return std::any_of(handles_.begin(), handles_.end(),
                       [&key](const auto& entry) { return entry.second.key == key; });
}

// Only exclusive handles, from OpenExclusive or CreateAndHold, count here.
bool FakeSystem::ExclusiveHandleOn(const std::string& key) const {
    return std::any_of(handles_.begin(), handles_.end(), [&key](const auto& entry) {
        return entry.second.key == key && entry.second.exclusive;
    });
}

// Each handle takes the next number and starts reading at position 0.
Handle FakeSystem::NewHandle(const std::string& key, bool exclusive) {
    const Handle handle = nextHandle_++;
    handles_[handle] = OpenFile{key, exclusive, 0};
    return handle;
}

// --- faults and counts -------------------------------------------------------

bool FakeSystem::Tick(Op op) {
    // Every call is counted, failed or not.
    const int index = static_cast<int>(op);
    ++calls_[index];
    int& left = failures_[index];
    // With no failures queued, the hook, if set, decides.
    if (left == 0) return faultHook && faultHook(op);
    // A negative count is never decremented, so that operation fails until Heal.
    if (left > 0) --left;
    return true;
}

// Fail(op, 2) makes the next two calls fail and the third succeed; a negative count fails every
// call until Heal.
void FakeSystem::Fail(Op op, int times) { failures_[static_cast<int>(op)] = times; }

void FakeSystem::Heal(Op op) { failures_[static_cast<int>(op)] = 0; }

// Only the counts are cleared; queued failures stay.
void FakeSystem::ResetCalls() { std::fill(std::begin(calls_), std::end(calls_), 0); }

// --- drives and files --------------------------------------------------------

int FakeSystem::DriveType(const Path& root) {
    if (Tick(Op::DriveType)) return kDriveUnknown;
    // GetDriveTypeA wants a root with its trailing backslash.
    const bool rootForm = root.size() == 3 && IsLetter(root[0]) && root[1] == ':' &&
                          (root[2] == '\\' || root[2] == '/');
    if (!rootForm) return kDriveNoRootDir;
    const auto it = drives_.find(Lower(root[0]));
    return it == drives_.end() ? kDriveNoRootDir : it->second.type;
}

std::uint32_t FakeSystem::LogicalDrives() {
    if (Tick(Op::LogicalDrives)) return 0;
    std::uint32_t mask = 0;
    // One bit per letter from bit 0 for a:, so c: and e: give 0x14. Drives without medium still
    // count.
    for (const auto& [letter, drive] : drives_) mask |= 1u << (letter - 'a');
    return mask;
}

// Links are followed; a drive without medium holds no folder.
bool FakeSystem::DirectoryExists(const Path& path) {
    if (Tick(Op::DirectoryExists)) return false;
    return KindAt(Resolve(path)) == Kind::Folder;
}

bool FakeSystem::FileExists(const Path& path) {
    if (Tick(Op::FileExists)) return false;
    return KindAt(Resolve(path)) == Kind::File;
}

bool FakeSystem::CreateDir(const Path& path) {
    if (Tick(Op::CreateDir)) return false;
    const Resolved r = Resolve(path);
    // Anything stored under the name, delete-pending files too, blocks the folder; no parents are
    // made.
    if (r.root || !Writable(r) || Find(r) || !ParentIsFolder(r)) return false;
    Node& node = nodes_[r.key];
    node.name = r.display.substr(r.display.rfind('\\') + 1);
    node.folder = true;
    node.attributes = kAttrDirectory;
    node.order = nextOrder_++;
    return true;
}

bool FakeSystem::RemoveFile(const Path& path) {
    if (Tick(Op::RemoveFile)) return false;
    const Resolved r = Resolve(path);
    if (KindAt(r) != Kind::File || !Writable(r)) return false;
    // A read-only file or one with any open handle stays.
    if ((Find(r)->attributes & kAttrReadOnly) || AnyHandleOn(r.key)) return false;
    if (pendingDeletes_.count(r.key)) return false; // delete-pending files cannot be opened
    // Held by ItemOnDrive: the call succeeds, but the node is erased only once the last hold ends.
    if (std::find(holds_.begin(), holds_.end(), r.key) != holds_.end()) {
        // As on a FAT stick: the name goes only when the last handle closes.
        pendingDeletes_.insert(r.key);
        return true;
    }
    nodes_.erase(r.key);
    return true;
}

bool FakeSystem::CopyFileTo(const Path& source, const Path& target) {
    if (Tick(Op::CopyFileTo)) return false;
    // CopyFileTo replaces an existing target, CopyFileNew refuses one.
    return CopyFile(source, target, true);
}

bool FakeSystem::CopyFileNew(const Path& source, const Path& target) {
    if (Tick(Op::CopyFileNew)) return false;
    return CopyFile(source, target, false);
}

bool FakeSystem::CopyFile(const Path& source, const Path& target, bool replace) {
    const Resolved from = Resolve(source);
    const Resolved to = Resolve(target);
    // Only an exclusive handle on the source blocks the copy; readers do not.
    if (KindAt(from) != Kind::File || ExclusiveHandleOn(from.key)) return false;
    // Copying onto itself, or to a path that names a folder with a trailing backslash, fails.
    if (from.key == to.key || !Writable(to) || !ParentIsFolder(to) || to.trailingSlash)
        return false;
    Node* existing = Find(to);
    if (existing) {
        if (!replace) return false; // fail-if-exists: the file or folder stays as it is
        // CopyFileA overwrites only a plain file: access denied otherwise.
        if (existing->folder || AnyHandleOn(to.key)) return false;
        if (existing->attributes & (kAttrReadOnly | kAttrHidden | kAttrSystem)) return false;
    }
    const Node copy = *Find(from);
    Node& node = nodes_[to.key];
    if (!existing) {
        node.name = to.display.substr(to.display.rfind('\\') + 1);
        node.order = nextOrder_++;
    }
    node.folder = false;
    node.contents = copy.contents;
    // The copy drops kAttrNormal and gains kAttrArchive: a normal source gives an archive file, a
    // hidden one hidden plus archive.
    node.attributes = (copy.attributes & ~kAttrNormal) | kAttrArchive;
    return true;
}

std::uint32_t FakeSystem::GetAttributes(const Path& path) {
    if (Tick(Op::GetAttributes)) return kInvalidAttributes;
    // Not following the last step reports a link's own attributes.
    const Resolved r = Resolve(path, false);
    switch (KindAt(r)) {
    case Kind::None: return kInvalidAttributes;
    // A root reports a bare directory; other folders their stored attributes.
    case Kind::Folder: return r.root ? kAttrDirectory : Find(r)->attributes;
    case Kind::File: return Find(r)->attributes;
    }
    return kInvalidAttributes;
}

bool FakeSystem::SetAttributes(const Path& path, std::uint32_t attributes) {
    if (Tick(Op::SetAttributes)) return false;
    const Resolved r = Resolve(path);
    const Kind kind = KindAt(r);
    if (kind == Kind::None || r.root || !Writable(r)) return false;
    Node* node = Find(r);
    // A folder keeps its directory bit; a file goes through StoredFileAttributes.
    node->attributes = kind == Kind::Folder ? kAttrDirectory | (attributes & kSettableAttributes)
                                            : StoredFileAttributes(attributes);
    return true;
}

Handle FakeSystem::OpenExclusive(const Path& path) {
    if (Tick(Op::OpenExclusive)) return kNoHandle;
    const Resolved r = Resolve(path);
    // Any handle on the file, reader or exclusive, refuses this; ItemOnDrive holds do not.
    if (KindAt(r) != Kind::File || AnyHandleOn(r.key)) return kNoHandle;
    return NewHandle(r.key, true);
}

Handle FakeSystem::OpenForRead(const Path& path) {
    if (Tick(Op::OpenForRead)) return kNoHandle;
    const Resolved r = Resolve(path);
    // Only an exclusive handle refuses a reader, so readers share a file.
    if (KindAt(r) != Kind::File || ExclusiveHandleOn(r.key)) return kNoHandle;
    return NewHandle(r.key, false);
}

Handle FakeSystem::CreateAndHold(const Path& path) {
    if (Tick(Op::CreateAndHold)) return kNoHandle;
    const Resolved r = Resolve(path);
    if (r.root || r.trailingSlash || !Writable(r) || !ParentIsFolder(r)) return kNoHandle;
    Node* node = Find(r);
    if (node) {
        // An existing folder, open file, or read-only, hidden or system file refuses it, as
        // CopyFile does for its target.
        if (node->folder || AnyHandleOn(r.key)) return kNoHandle;
        if (node->attributes & (kAttrReadOnly | kAttrHidden | kAttrSystem)) return kNoHandle;
    } else {
        node = &nodes_[r.key];
        node->name = r.display.substr(r.display.rfind('\\') + 1);
        node->order = nextOrder_++;
    }
    // Old or new, the file is emptied, set to archive alone and held exclusively.
    node->contents.clear();
    node->attributes = kAttrArchive;
    return NewHandle(r.key, true);
}

std::int64_t FakeSystem::FileLength(Handle handle) {
    if (Tick(Op::FileLength)) return -1;
    const auto it = handles_.find(handle);
    if (it == handles_.end()) return -1;
    // A handle whose drive was forgotten has an empty key, giving an invalid Resolved and -1; so
    // does a file deleted since.
    Resolved r;
    r.valid = !it->second.key.empty();
    r.key = it->second.key;
    r.drive = r.valid ? r.key[0] : 0;
    if (KindAt(r) != Kind::File) return -1;
    if (const auto apparent = apparentLengths_.find(r.key); apparent != apparentLengths_.end())
        return apparent->second;
    return static_cast<std::int64_t>(Find(r)->contents.size());
}

std::int64_t FakeSystem::ReadBytes(Handle handle, char* buffer, std::int64_t size) {
    if (Tick(Op::ReadBytes)) return -1;
    const auto it = handles_.find(handle);
    // A zero size with a null buffer is allowed and reads nothing.
    if (it == handles_.end() || size < 0 || (size > 0 && buffer == nullptr)) return -1;
    OpenFile& file = it->second;
    Resolved r;
    r.valid = !file.key.empty();
    r.key = file.key;
    r.drive = r.valid ? r.key[0] : 0;
    if (KindAt(r) != Kind::File) return -1;
    const std::string& contents = Find(r)->contents;
    const auto length = static_cast<std::int64_t>(contents.size());
    // At the end the answer is 0, not -1.
    if (file.position >= length) return 0;
    const std::int64_t count = std::min(size, length - file.position);
    std::copy_n(contents.data() + file.position, count, buffer);
    file.position += count;
    // A running total over all handles, for tests to check how much was read.
    bytesRead += count;
    return count;
}

void FakeSystem::CloseFile(Handle handle) {
    // The fault answer is ignored: the handle goes whatever Tick says, and an unknown handle
    // changes nothing.
    Tick(Op::CloseFile);
    handles_.erase(handle);
}

bool FakeSystem::ListDirectory(const Path& pattern,
                               const std::function<bool(const DirEntry&)>& visit) {
    if (Tick(Op::ListDirectory)) return false;
    return List(pattern, false, visit);
}

bool FakeSystem::ListEverything(const Path& pattern,
                                const std::function<bool(const DirEntry&)>& visit) {
    if (Tick(Op::ListEverything)) return false;
    // Differs from ListDirectory only in passing entries IsListedEntry would skip.
    return List(pattern, true, visit);
}

bool FakeSystem::List(const Path& pattern, bool everything,
                      const std::function<bool(const DirEntry&)>& visit) {
    // Example: "e:\a\*.inf" lists "e:\a\" for "*.inf", "e:*" lists e: for "*", and a bare "*.inf"
    // lists the current folder.
    std::string p = pattern;
    std::replace(p.begin(), p.end(), '/', '\\');
    const auto slash = p.rfind('\\');
    std::string folder;
    std::string name;
    if (slash != std::string::npos) {
        folder = p.substr(0, slash + 1);
        name = p.substr(slash + 1);
    } else if (p.size() >= 2 && p[1] == ':') {
        folder = p.substr(0, 2);
        name = p.substr(2);
    } else {
        folder = ".";
        name = p;
    }
    // The name may hold * and ?; an empty name, from a pattern ending in a backslash, fails.
    if (!ValidName(name, true)) return false;
    const Resolved r = Resolve(folder);
    if (KindAt(r) != Kind::Folder) return false;

    std::vector<DirEntry> entries;
    // Listings below a root start with "." and ".."; the ".." of a folder straight under the root
    // reports a bare directory.
    if (!r.root) {
        Resolved parent = r;
        parent.key = ParentKey(r.key);
        parent.root = parent.key.size() == 3;
        entries.push_back({".", Find(r)->attributes});
        entries.push_back({"..", parent.root ? kAttrDirectory : Find(parent)->attributes});
    }
    std::vector<const Node*> children;
    const std::string prefix = ChildPrefix(r.key);
    // Only direct children: no further backslash after the prefix.
    for (auto it = nodes_.lower_bound(prefix); it != nodes_.end() && it->first.starts_with(prefix);
         ++it)
        if (it->first.find('\\', prefix.size()) == std::string::npos)
            children.push_back(&it->second);
    // Children come in creation order, not name order.
    std::sort(children.begin(), children.end(),
              [](const Node* a, const Node* b) { return a->order < b->order; });
    for (const Node* child : children) entries.push_back({child->name, child->attributes});

    // The callback may change the folder; it sees the listing as it stood.
    for (const DirEntry& entry : entries) {
        if (!everything && !IsListedEntry(entry.attributes)) continue;
        if (!WildcardMatch(name, entry.name)) continue;
        // A false from `visit` ends the listing early, and the call still succeeds.
        if (!visit(entry)) break;
    }
    return true;
}

std::int64_t FakeSystem::FreeBytes(const Path& root) {
    if (Tick(Op::FreeBytes)) return -1;
    const Resolved r = Resolve(root);
    // Links are followed; a drive without medium, or a path that is no folder, gives -1.
    if (KindAt(r) != Kind::Folder) return -1;
    return MediumOf(r)->freeBytes;
}

// --- the registry ------------------------------------------------------------

bool FakeSystem::RegPathOk(const std::string& path) {
    // One trailing backslash is allowed and the empty path is the hive's root. Example: "a\b" and
    // "a\" pass; "\a" and "a\\b" fail.
    std::string_view p = path;
    if (p.ends_with("\\")) p.remove_suffix(1);
    if (p.empty()) return true;
    std::size_t start = 0;
    while (true) {
        const auto end = p.find('\\', start);
        if (end == start) return false; // a leading or doubled backslash
        if (end == std::string_view::npos) return true;
        start = end + 1;
        if (start == p.size()) return false;
    }
}

// The folded form keys are stored under, without its trailing backslash.
std::string FakeSystem::RegPath(const std::string& path) {
    std::string p = Fold(path);
    if (p.ends_with("\\")) p.pop_back();
    return p;
}

FakeSystem::RegKeyData* FakeSystem::KeyData(RegRoot root, const std::string& lowerPath) {
    return const_cast<RegKeyData*>(static_cast<const FakeSystem*>(this)->KeyData(root, lowerPath));
}

const FakeSystem::RegKeyData* FakeSystem::KeyData(RegRoot root,
                                                  const std::string& lowerPath) const {
    const auto hive = registry_.find(root);
    if (hive == registry_.end()) return nullptr;
    const auto it = hive->second.find(lowerPath);
    return it == hive->second.end() ? nullptr : &it->second;
}

// Every ancestor is made too: "a\b\c" makes "", "a", "a\b" and "a\b\c".
FakeSystem::RegKeyData& FakeSystem::MakeKey(RegRoot root, const std::string& lowerPath) {
    auto& hive = registry_[root];
    hive[""]; // the root key always exists
    for (std::size_t slash = lowerPath.find('\\'); slash != std::string::npos;
         slash = lowerPath.find('\\', slash + 1))
        hive[lowerPath.substr(0, slash)];
    return hive[lowerPath];
}

void FakeSystem::SetRegValue(RegRoot root, const std::string& key, const std::string& name,
                             std::uint32_t type, const std::string& data) {
    // A test set-up call: a bad path throws, and the key and its ancestors are made as needed.
    if (!RegPathOk(key)) throw std::invalid_argument("SetRegValue: bad key path: " + key);
    auto& values = MakeKey(root, RegPath(key)).values;
    // Values are keyed by folded name; the first spelling stays even when a later call writes the
    // value under another case.
    auto& slot = values[Fold(name)];
    if (slot.first.empty()) slot.first = name;
    slot.second = RegValue{type, data};
}

void FakeSystem::SetRegDword(RegRoot root, const std::string& key, const std::string& name,
                             std::uint32_t value) {
    std::string data(4, '\0');
    // Little-endian: 0x01020304 is stored as the bytes 04 03 02 01.
    for (int i = 0; i < 4; ++i) data[i] = static_cast<char>((value >> (8 * i)) & 0xFF);
    SetRegValue(root, key, name, kRegDword, data);
}

void FakeSystem::SetRegString(RegRoot root, const std::string& key, const std::string& name,
                              const std::string& value) {
    // The terminating NUL is stored, as the registry keeps it; GetRegString cuts it off again.
    SetRegValue(root, key, name, kRegSz, value + '\0');
}

std::optional<RegValue> FakeSystem::GetRegValue(RegRoot root, const std::string& key,
                                                const std::string& name) const {
    // A test read: no Tick and no record in regReads.
    if (!RegPathOk(key)) return std::nullopt;
    const RegKeyData* data = KeyData(root, RegPath(key));
    if (!data) return std::nullopt;
    const auto it = data->values.find(Fold(name));
    if (it == data->values.end()) return std::nullopt;
    return it->second.second;
}

std::optional<std::uint32_t> FakeSystem::GetRegDword(RegRoot root, const std::string& key,
                                                     const std::string& name) const {
    const auto value = GetRegValue(root, key, name);
    // Only a DWORD of exactly four bytes answers.
    if (!value || value->type != kRegDword || value->data.size() != 4) return std::nullopt;
    std::uint32_t out = 0;
    for (int i = 0; i < 4; ++i)
        out |= static_cast<std::uint32_t>(static_cast<unsigned char>(value->data[i])) << (8 * i);
    return out;
}

std::optional<std::string> FakeSystem::GetRegString(RegRoot root, const std::string& key,
                                                    const std::string& name) const {
    const auto value = GetRegValue(root, key, name);
    // REG_SZ or REG_EXPAND_SZ, cut at the first NUL; nothing is expanded.
    if (!value || (value->type != kRegSz && value->type != kRegExpandSz)) return std::nullopt;
    return value->data.substr(0, value->data.find('\0'));
}

bool FakeSystem::RegKeyExists(RegRoot root, const std::string& key) const {
    if (!RegPathOk(key)) return false;
    const std::string path = RegPath(key);
    // The empty path, the hive's root, exists even in a hive never written.
    return path.empty() || KeyData(root, path) != nullptr;
}

void FakeSystem::SetHiveReadOnly(RegRoot root, bool readOnly) {
    if (readOnly)
        readOnlyHives_.insert(root);
    else
        readOnlyHives_.erase(root);
}

long FakeSystem::RegOpen(RegRoot root, const std::string& path, bool create, RegKey& key) {
    // Set first, so every failure leaves kNoKey.
    key = kNoKey;
    if (Tick(Op::RegOpen)) return kErrAccessDenied;
    if (!RegPathOk(path)) return kErrBadPathname;
    const std::string lower = RegPath(path);
    // Opening for all access, as a create does, is refused on a hive the user
    // may only read, whether or not the key exists.
    if (create && readOnlyHives_.count(root)) return kErrAccessDenied;
    if (!RegKeyExists(root, lower)) {
        if (!create) return kErrFileNotFound;
        // A create makes every missing ancestor as well.
        MakeKey(root, lower);
    }
    // An open key holds only its hive and folded path, so each later call looks the key up afresh,
    // and one removed meanwhile answers kErrKeyDeleted.
    key = nextKey_++;
    openKeys_[key] = {root, lower};
    return kErrSuccess;
}

void FakeSystem::RegClose(RegKey key) {
    Tick(Op::RegClose);
    openKeys_.erase(key);
}

long FakeSystem::RegQuery(RegKey key, const std::string& name, std::uint32_t& type,
                          std::string& data) {
    if (Tick(Op::RegQuery)) return kErrAccessDenied;
    const auto open = openKeys_.find(key);
    if (open == openKeys_.end()) return kErrInvalidHandle;
    const auto& [root, path] = open->second;
    if (!RegKeyExists(root, path)) return kErrKeyDeleted;
    // Recorded once the key exists but before the value is looked up, so reads of missing values
    // are recorded too.
    regReads.push_back({root, path, name});
    const auto value = GetRegValue(root, path, name);
    if (!value) return kErrFileNotFound;
    type = value->type;
    data = value->data;
    return kErrSuccess;
}

long FakeSystem::RegValueNames(RegKey key, std::vector<std::string>& names) {
    names.clear();
    const auto open = openKeys_.find(key);
    if (open == openKeys_.end()) return kErrInvalidHandle;
    const auto& [root, path] = open->second;
    const RegKeyData* data = KeyData(root, path);
    if (data == nullptr) return kErrKeyDeleted;
    // Names are given back in their first stored spelling.
    for (const auto& [lower, value] : data->values) names.push_back(value.first);
    return kErrSuccess;
}

long FakeSystem::RegSet(RegKey key, const std::string& name, std::uint32_t type,
                        const std::string& data) {
    if (Tick(Op::RegSet)) return kErrAccessDenied;
    const auto open = openKeys_.find(key);
    if (open == openKeys_.end()) return kErrInvalidHandle;
    const auto& [root, path] = open->second;
    // A read-only hive refuses the write before the key's existence is checked.
    if (readOnlyHives_.count(root)) return kErrAccessDenied;
    if (!RegKeyExists(root, path)) return kErrKeyDeleted;
    SetRegValue(root, path, name, type, data);
    return kErrSuccess;
}

long FakeSystem::RegRemoveValue(RegKey key, const std::string& name) {
    if (Tick(Op::RegRemoveValue)) return kErrAccessDenied;
    const auto open = openKeys_.find(key);
    if (open == openKeys_.end()) return kErrInvalidHandle;
    const auto& [root, path] = open->second;
    if (readOnlyHives_.count(root)) return kErrAccessDenied;
    RegKeyData* data = KeyData(root, path);
    // The root key of a hive never written answers not-found rather than deleted.
    if (!data && !path.empty()) return kErrKeyDeleted;
    if (!data || data->values.erase(Fold(name)) == 0) return kErrFileNotFound;
    return kErrSuccess;
}

long FakeSystem::RegRemoveTree(RegRoot root, const std::string& path) {
    if (Tick(Op::RegRemoveTree)) return kErrAccessDenied;
    if (!RegPathOk(path)) return kErrBadPathname;
    const std::string lower = RegPath(path);
    // The hive's root itself is never deleted.
    if (lower.empty()) return kErrAccessDenied;
    if (!RegKeyExists(root, lower)) return kErrFileNotFound;
    // A missing key is reported before a read-only hive.
    if (readOnlyHives_.count(root)) return kErrAccessDenied;
    auto& hive = registry_[root];
    hive.erase(lower);
    // Subkeys go through the ordered run after "path\"; keys open below it then answer
    // kErrKeyDeleted.
    const std::string prefix = lower + '\\';
    for (auto it = hive.lower_bound(prefix); it != hive.end() && it->first.starts_with(prefix);)
        it = hive.erase(it);
    return kErrSuccess;
}

// --- processes, people, time -------------------------------------------------

bool FakeSystem::Launch(const std::string& commandLine, int show) {
    if (Tick(Op::Launch)) return false;
    // Nothing runs: the command line and show mode are recorded for tests.
    launched.push_back({commandLine, show});
    return true;
}

void FakeSystem::ShellOpen(const std::string& target, const std::string& parameters) {
    // The fault answer is ignored, since the call returns nothing; the request is recorded either
    // way.
    Tick(Op::ShellOpen);
    shellOpens.push_back({target, parameters});
}

void FakeSystem::RunModalHook() {
    // No hook, or a hook already running, does nothing, so a hook that shows a message does not
    // run itself again.
    if (!duringModal || inModal_) return;
    const std::function<void()> hook = duringModal; // the hook may replace itself
    inModal_ = true;
    try {
        hook();
    } catch (...) {
        inModal_ = false;
        throw;
    }
    inModal_ = false;
}

bool FakeSystem::AskOkCancel(const std::string& text, const std::string& caption) {
    if (Tick(Op::AskOkCancel)) return false;
    questions.push_back({text, caption});
    // The hook runs after the question is recorded and before an answer is taken, so it may queue
    // answers.
    RunModalHook();
    // Queued answers come first, in order; with none left, defaultAnswer.
    if (answers.empty()) return defaultAnswer;
    const bool answer = answers.front();
    answers.pop_front();
    return answer;
}

void FakeSystem::ShowMessage(const std::string& text) {
    Tick(Op::ShowMessage);
    messages.push_back(text);
    RunModalHook();
}

std::int64_t FakeSystem::Now() {
    // -1 on a fault, otherwise whatever the test set `now` to.
    if (Tick(Op::Now)) return -1;
    return now;
}

Path FakeSystem::ProgramPath() {
    if (Tick(Op::ProgramPath)) return {};
    return programPath;
}

bool FakeSystem::RemoveDir(const Path& path) {
    if (Tick(Op::RemoveDir)) return false;
    const Resolved r = Resolve(path);
    if (r.root || KindAt(r) != Kind::Folder || !Writable(r)) return false;
    // A read-only folder stays.
    if (Find(r)->attributes & kAttrReadOnly) return false;
    if (OnHeldWay(r.key)) return false; // a held item lies below
    const std::string prefix = ChildPrefix(r.key);
    const auto child = nodes_.lower_bound(prefix);
    // Any item stored below, delete-pending ones too, keeps the folder.
    if (child != nodes_.end() && child->first.starts_with(prefix)) return false; // not empty
    if (AnyHandleOn(r.key)) return false;
    nodes_.erase(r.key);
    return true;
}

bool FakeSystem::MoveItem(const Path& from, const Path& to) {
    // Renames or moves an item with everything below it within one drive; the target must not
    // exist, and nothing inside may be open or held.
    if (Tick(Op::MoveItem)) return false;
    const Resolved source = Resolve(from);
    const Resolved target = Resolve(to);
    if (source.root || target.root || KindAt(source) == Kind::None) return false;
    if (source.drive != target.drive || !Writable(source) || !ParentIsFolder(target)) return false;
    // Find also catches a delete-pending file at the target, which KindAt would not.
    if (KindAt(target) != Kind::None || Find(target) != nullptr) return false;
    const std::string prefix = ChildPrefix(source.key);
    // Moving "e:\a" to "e:\a\b" fails, while "e:\ab" is allowed.
    if (target.key.starts_with(prefix)) return false; // into itself
    if (OnHeldWay(source.key)) return false; // a folder with a held item in it stays
    const auto inside = [&](const std::string& key) { return key == source.key || key.starts_with(prefix); };
    for (const auto& entry : handles_)
        if (inside(entry.second.key)) return false; // MoveFileA refuses an open file
    // Nodes are first taken out and then put back under the new keys, so the scan never meets a
    // key it has just written.
    std::vector<std::pair<std::string, Node>> moved;
    for (auto it = nodes_.begin(); it != nodes_.end();) {
        if (!inside(it->first)) {
            ++it;
            continue;
        }
        // Example: moving "e:\a" to "e:\b" takes "e:\a\x" to "e:\b\x".
        moved.emplace_back(target.key + it->first.substr(source.key.size()), std::move(it->second));
        it = nodes_.erase(it);
    }
    for (auto& [key, node] : moved) {
        // Only the moved item takes the new name and a new order, so it lists last in its new
        // folder; items below keep theirs.
        if (key == target.key) {
            node.name = target.display.substr(target.display.rfind('\\') + 1);
            node.order = nextOrder_++;
        }
        nodes_[key] = std::move(node);
    }
    std::map<std::string, std::int64_t> lengths;
    for (auto& [key, length] : apparentLengths_)
        lengths[inside(key) ? target.key + key.substr(source.key.size()) : key] = length;
    apparentLengths_ = std::move(lengths);
    return true;
}

// The file a write may go to: an existing plain file nobody holds
// exclusively, or a new one in an existing folder; null otherwise.
FakeSystem::Node* FakeSystem::FileToWrite(const Path& path) {
    const Resolved r = Resolve(path);
    // A new node is made here, empty and archive, before the caller writes.
    if (r.root || r.trailingSlash || !Writable(r) || !ParentIsFolder(r)) return nullptr;
    if (Node* node = Find(r)) {
        if (node->folder || (node->attributes & kAttrReadOnly) || ExclusiveHandleOn(r.key) ||
            pendingDeletes_.count(r.key))
            return nullptr;
        return node;
    }
    Node& created = nodes_[r.key];
    created.name = r.display.substr(r.display.rfind('\\') + 1);
    created.attributes = kAttrArchive;
    created.order = nextOrder_++;
    return &created;
}

bool FakeSystem::AppendText(const Path& path, const std::string& text) {
    if (Tick(Op::AppendText)) return false;
    Node* node = FileToWrite(path);
    // Appends to an existing file or to one just made.
    if (node) node->contents += text;
    return node != nullptr;
}

bool FakeSystem::WriteWholeFile(const Path& path, const std::string& bytes) {
    if (Tick(Op::WriteWholeFile)) return false;
    // Created anew: Windows refuses that over a hidden or system file.
    const std::uint32_t existing = AttributesOf(path);
    // AttributesOf does not follow the last step, so for a link its own attributes are checked.
    if (existing != kInvalidAttributes && (existing & (kAttrHidden | kAttrSystem))) return false;
    Node* node = FileToWrite(path);
    // The contents are replaced; an existing file keeps its attributes.
    if (node) node->contents = bytes;
    return node != nullptr;
}

LocalTime FakeSystem::LocalNow() {
    if (Tick(Op::LocalNow)) return {};
    // Days since 1970-01-01 to a civil date (the proleptic Gregorian calendar).
    const std::int64_t t = now + utcOffset;
    std::int64_t days = t / 86400;
    std::int64_t secs = t % 86400;
    // Division truncates toward zero, so a negative time is moved back a day: t = -1 gives day -1
    // at 86399 seconds, 23:59:59.
    if (secs < 0) {
        secs += 86400;
        --days;
    }
    // Traced for t = 0: days 719468, era 4, doe 135080, yoe 369, doy 306, mp 10, day 1, month 1,
    // year 369 + 1600 + 1 = 1970.
    days += 719468;
    // Floor division for negative days, so the era is right before the epoch too.
    const std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    const std::int64_t doe = days - era * 146097;
    const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const std::int64_t mp = (5 * doy + 2) / 153;
    const std::int64_t day = doy - (153 * mp + 2) / 5 + 1;
    // mp counts months from March: 0 is March, 10 January, 11 February, which is why January and
    // February add a year.
    const std::int64_t month = mp < 10 ? mp + 3 : mp - 9;
    const std::int64_t year = yoe + era * 400 + (month <= 2 ? 1 : 0);
    return {static_cast<int>(year), static_cast<int>(month), static_cast<int>(day),
            static_cast<int>(secs / 3600), static_cast<int>(secs / 60 % 60),
            static_cast<int>(secs % 60)};
}

Path FakeSystem::WindowsFolder() {
    if (Tick(Op::WindowsFolder)) return {};
    return windowsFolder;
}

// Links are followed and the display path returned; the item need not exist, and an invalid path
// gives an empty one.
Path FakeSystem::FullPathOf(const Path& path) {
    if (Tick(Op::FullPathOf)) return {};
    const Resolved r = Resolve(path);
    if (!r.valid) return {};
    return r.display;
}

std::string FakeSystem::FromAnsi(std::string_view bytes) {
    // A test-set converter replaces the built-in table.
    if (ansi) return ansi(bytes);
    // 0x80..0x9F of code page 1252; 0 where the page defines nothing.
    static constexpr char16_t kHigh[32] = {
        0x20AC, 0, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
        0x2039, 0x0152, 0, 0x017D, 0, 0, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
        0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0, 0x017E, 0x0178};
    std::u16string wide;
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        // Bytes outside 0x80 to 0x9F become the code unit of the same value; a table entry of 0
        // becomes U+FFFD.
        const char16_t unit = byte >= 0x80 && byte < 0xA0 ? kHigh[byte - 0x80] : byte;
        wide += unit == 0 ? u'\xFFFD' : unit;
    }
    return Utf16ToUtf8(wide);
}

AntivirusResult FakeSystem::ScanWithAntivirus(std::string_view bytes, const std::string& contentName,
                                              int boundMs) {
    // No Tick: every scan is recorded with its bytes, name and bound; the bound is only recorded.
    antivirusScans.push_back({contentName, std::string(bytes), boundMs});
    return antivirus ? antivirus(bytes) : AntivirusResult::Absent;
}

// --- the task service's ---------------------------------------------------------

namespace {

// A definition's bytes as UTF-8, and how to write UTF-8 back in its form.
enum class TaskText { Utf8, Utf8Marked, Utf16Marked, Utf16 };

// Bytes FF FE begin marked UTF-16, EF BB BF marked UTF-8, and "<" followed by a NUL unmarked
// little-endian UTF-16; anything else is taken as UTF-8.
TaskText FormOf(std::string_view bytes) {
    if (bytes.starts_with("\xFF\xFE")) return TaskText::Utf16Marked;
    if (bytes.starts_with("\xEF\xBB\xBF")) return TaskText::Utf8Marked;
    if (bytes.size() >= 2 && bytes[0] == '<' && bytes[1] == '\0') return TaskText::Utf16;
    return TaskText::Utf8;
}

// UTF-16 is read in little-endian pairs; an odd last byte is dropped.
std::string TaskUtf8(std::string_view bytes) {
    const TaskText form = FormOf(bytes);
    if (form == TaskText::Utf8Marked) return std::string(bytes.substr(3));
    if (form == TaskText::Utf8) return std::string(bytes);
    if (form == TaskText::Utf16Marked) bytes.remove_prefix(2);
    std::u16string units;
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2)
        units += static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                       (static_cast<unsigned char>(bytes[i + 1]) << 8));
    return Utf16ToUtf8(units);
}

// The inverse of TaskUtf8: low byte first, with the mark restored when there was one.
std::string TaskBytes(std::string_view text, TaskText form) {
    if (form == TaskText::Utf8) return std::string(text);
    if (form == TaskText::Utf8Marked) return "\xEF\xBB\xBF" + std::string(text);
    std::string out = form == TaskText::Utf16Marked ? "\xFF\xFE" : "";
    for (const char16_t unit : Utf8ToUtf16(text)) {
        out += static_cast<char>(unit & 0xFF);
        out += static_cast<char>(unit >> 8);
    }
    return out;
}

// The settings' <Enabled> of a definition: where its value stands.
bool SettingsEnabled(const std::string& xml, std::size_t& at, std::size_t& length) {
    // Example: in "<Settings><Enabled>false</Enabled></Settings>" settings is 0, the value starts
    // at 10 + 9 = 19 and "</Enabled>" at 24, so length is 5.
    const std::size_t settings = xml.find("<Settings>");
    const std::size_t end = xml.find("</Settings>");
    if (settings == std::string::npos || end == std::string::npos || end < settings) return false;
    // The settings' own <Enabled> (no element inside the settings has one).
    const std::size_t enabled = xml.find("<Enabled>", settings);
    if (enabled != std::string::npos && enabled < end) {
        at = enabled + 9;
        const std::size_t close = xml.find("</Enabled>", at);
        if (close == std::string::npos || close > end) return false;
        length = close - at;
        return true;
    }
    // The insertion point right after "<Settings>" (10 characters), with npos as the length
    // meaning none.
    at = settings + 10;
    length = std::string::npos; // none: Windows' default is enabled
    return true;
}

} // namespace

void FakeSystem::SetEnvironment(const std::string& name, const std::string& value) {
    // Stored and looked up through Lowered, so a value is found under any name Lowered maps to the
    // same key.
    environment_[Lowered(name)] = value;
}

std::string FakeSystem::EnvironmentValue(const std::string& name) {
    if (Tick(Op::EnvironmentValue)) return {};
    const auto it = environment_.find(Lowered(name));
    return it == environment_.end() ? std::string() : it->second;
}

Path FakeSystem::TaskFile(const std::string& name) const {
    // A name must start with a backslash and have more after it; the file path is kept only if
    // TaskNameOf gives a name back for it.
    if (name.size() < 2 || name[0] != '\\') return {};
    const Path file = TaskFolderOf(windowsFolder) + name;
    return TaskNameOf(windowsFolder, file).empty() ? Path() : file;
}

std::optional<bool> FakeSystem::TaskEnabled(const std::string& name) const {
    const Path file = TaskFile(name);
    if (file.empty() || !Exists(file) || IsFolder(file)) return std::nullopt;
    const std::string xml = TaskUtf8(Contents(file));
    std::size_t at = 0, length = 0;
    if (!SettingsEnabled(xml, at, length)) return std::nullopt;
    // No Tick. A missing <Enabled> counts as enabled, and so does any value but exactly "false":
    // "False" counts as enabled.
    return length == std::string::npos || xml.compare(at, length, "false") != 0;
}

bool FakeSystem::ListServiceTasks(
    const std::function<bool(const std::string& name, const std::string& xml)>& visit) {
    // A service that does not answer fails the listing.
    if (Tick(Op::ListServiceTasks) || !taskServiceAnswers) return false;
    // The service reads as the system does, whatever the user may list.
    const Path folder = TaskFolderOf(windowsFolder);
    // Every file at any depth below the task folder, each given by the part of its path after the
    // folder and its text as UTF-8.
    for (const std::string& path : Tree(folder)) {
        if (IsFolder(path)) continue;
        const std::string name = path.substr(folder.size());
        if (!visit(name, TaskUtf8(Contents(path)))) break;
    }
    return true;
}

// Checked in order: fault, no service, missing task, denied, an ignoring service, and only then
// the edit.
TaskAnswer FakeSystem::SetTaskEnabled(const std::string& name, bool enabled) {
    if (Tick(Op::SetTaskEnabled)) return TaskAnswer::Failed;
    if (!taskServiceAnswers) return TaskAnswer::NoService;
    const Path file = TaskFile(name);
    if (file.empty() || !Exists(file) || IsFolder(file)) return TaskAnswer::NotFound;
    if (tasksDenied.count(name)) return TaskAnswer::Denied;
    if (taskServiceIgnoresEnable) return TaskAnswer::Unchanged;
    const std::string bytes = Contents(file);
    std::string xml = TaskUtf8(bytes);
    std::size_t at = 0, length = 0;
    if (!SettingsEnabled(xml, at, length)) return TaskAnswer::Failed;
    const std::string value = enabled ? "true" : "false";
    // With no <Enabled>, one is put right after "<Settings>"; otherwise only the value is
    // replaced.
    if (length == std::string::npos) xml.insert(at, "<Enabled>" + value + "</Enabled>");
    else xml.replace(at, length, value);
    const std::uint32_t attributes = AttributesOf(file);
    // Rewritten in the form it was found in, with its attributes kept.
    AddFile(file, TaskBytes(xml, FormOf(bytes)), attributes);
    return TaskAnswer::Done;
}

TaskAnswer FakeSystem::RemoveTask(const std::string& name) {
    if (Tick(Op::RemoveTask)) return TaskAnswer::Failed;
    if (!taskServiceAnswers) return TaskAnswer::NoService;
    const Path file = TaskFile(name);
    if (file.empty() || !Exists(file) || IsFolder(file)) return TaskAnswer::NotFound;
    if (tasksDenied.count(name)) return TaskAnswer::Denied;
    // The node is erased at once.
    nodes_.erase(Resolve(file).key);
    return TaskAnswer::Done;
}

// An existing task answers Exists before a denied name answers Denied; text without "<Task" fails.
TaskAnswer FakeSystem::RegisterNewTask(const std::string& name, const std::string& xml) {
    if (Tick(Op::RegisterNewTask)) return TaskAnswer::Failed;
    if (!taskServiceAnswers) return TaskAnswer::NoService;
    const Path file = TaskFile(name);
    if (file.empty()) return TaskAnswer::Failed;
    if (Exists(file)) return TaskAnswer::Exists;
    if (tasksDenied.count(name)) return TaskAnswer::Denied;
    if (xml.find("<Task") == std::string::npos) return TaskAnswer::Failed;
    // Stored as marked UTF-16 whatever its form on the way in.
    AddFile(file, TaskBytes(xml, TaskText::Utf16Marked));
    return TaskAnswer::Done;
}

} // namespace rs::test
