/*
 * Finds the files this PC starts and, among them, copies of a payload. FilesOfCommand turns one
 * command line into existing full-path files. FilesStartedOnThisPc gathers those files from the
 * start-up commands, the start-up folder items with their shortcut targets, and the listed
 * scheduled tasks, with each path kept once regardless of case. PcCopies holds such paths as
 * candidates, gathered at the first CopiesOf call unless they were given at construction. It
 * caches each candidate's size and hash, so later payloads reread nothing.
 */
#include "app/pc_copies.h"

#include "core/text.h"
#include "repair/scheduled_tasks.h"
#include "repair/startup_items.h"
#include "shortcut/shell_link.h"

namespace rs {
namespace {

// A drive letter, a colon and either slash: "C:\x.exe" passes; "\\server\x", "x.exe" and "C:x" do
// not.
bool IsFullPath(std::string_view path) {
    return path.size() >= 3 && ((path[0] >= 'a' && path[0] <= 'z') || (path[0] >= 'A' && path[0] <= 'Z')) &&
           path[1] == ':' && (path[2] == '\\' || path[2] == '/');
}

struct Word {
    std::string text;
    bool quoted = false;
};

// The words of a command line, split at spaces and tabs outside quotes.
std::vector<Word> Words(const std::string& command) {
    std::vector<Word> words;
    Word word;
    // `any` marks a word as begun even when it holds nothing, so "" yields one empty quoted word.
    // A quote toggles without ending the word, so a"b c"d is the single word ab cd.
    bool inQuotes = false, any = false;
    for (const char c : command) {
        if (c == '"') {
            inQuotes = !inQuotes;
            word.quoted = true;
            any = true;
        } else if ((c == ' ' || c == '\t') && !inQuotes) {
            if (any) words.push_back(word);
            word = {};
            any = false;
        } else {
            word.text += c;
            any = true;
        }
    }
    if (any) words.push_back(word);
    return words;
}

// A linear search that ignores case, so C:\A.exe and c:\a.EXE are kept once, the first spelling
// winning.
void AddOnce(std::vector<Path>& paths, const Path& path) {
    for (const Path& known : paths)
        if (SameNoCase(known, path)) return;
    paths.push_back(path);
}

} // namespace

std::vector<Path> FilesOfCommand(System& system, const std::string& command) {
    std::vector<Path> files;
    const std::vector<Word> words = Words(ExpandEnvironment(system, command));
    if (words.empty()) return files;
    const auto consider = [&](std::string path) {
        // A rundll32 argument such as "C:\x.dll,Entry" is cut to C:\x.dll before the check.
        if (const std::size_t comma = path.find(','); comma != std::string::npos) path.resize(comma);
        if (IsFullPath(path) && system.FileExists(path)) AddOnce(files, path);
    };
    // An unquoted program with spaces in its path: Windows tries the words
    // joined one by one.
    if (!words[0].quoted) {
        std::string program;
        for (const Word& word : words) {
            if (word.quoted) break;
            // For unquoted C:\Program Files\app.exe -x, "C:\Program" is tried first and fails,
            // then "C:\Program Files\app.exe" is found and the loop stops; a quoted word ends the
            // joining.
            program += program.empty() ? word.text : " " + word.text;
            if (IsFullPath(program) && system.FileExists(program)) {
                AddOnce(files, program);
                break;
            }
        }
    }
    // Every word is also checked alone, and AddOnce keeps the program found above from being added
    // a second time.
    for (const Word& word : words) consider(word.text);
    return files;
}

std::vector<Path> FilesStartedOnThisPc(System& system) {
    std::vector<Path> files;
    for (const std::string& command : StartupCommands(system))
        for (const Path& file : FilesOfCommand(system, command)) AddOnce(files, file);
    for (const Path& folder : StartupFolders(system)) {
        std::vector<Path> items;
        system.ListEverything(folder + "\\*", [&](const DirEntry& entry) {
            if (!(entry.attributes & kAttrDirectory)) items.push_back(folder + "\\" + entry.name);
            return true;
        });
        for (const Path& item : items) {
            AddOnce(files, item);
            if (!EndsWithNoCase(item, ".lnk")) continue;
            if (const auto link = ReadShortcut(system, item)) {
                std::string started = TargetOf(*link);
                // The target is quoted so that a path with spaces stays the first word once the
                // arguments follow it.
                if (!link->arguments.empty()) started = "\"" + started + "\" " + link->arguments;
                for (const Path& file : FilesOfCommand(system, started)) AddOnce(files, file);
            }
        }
    }
    // What the listed scheduled tasks start: the files their actions name,
    // already resolved as the command interpreter would (never the host).
    for (const ScheduledTask& task : ListSuspiciousTasks(system))
        for (const Path& file : task.starts) AddOnce(files, file);
    return files;
}

// collected_ starts true so that CopiesOf never adds FilesStartedOnThisPc to the given list.
PcCopies::PcCopies(System& system, std::vector<Path> started) : system_(system), collected_(true) {
    for (Path& path : started) candidates_.push_back({std::move(path), std::nullopt, std::nullopt});
}

std::vector<Path> PcCopies::CopiesOf(const Path& payload, const PayloadFacts& facts) {
    std::vector<Path> copies;
    // Without a hash or with a negative size there is nothing to compare, and this returns before
    // anything of the PC is read.
    if (facts.sha256.empty() || facts.size < 0) return copies;
    if (!collected_) {
        collected_ = true;
        for (Path& path : FilesStartedOnThisPc(system_))
            candidates_.push_back({std::move(path), std::nullopt, std::nullopt});
    }
    const Path payloadFull = system_.FullPathOf(payload);
    for (Candidate& candidate : candidates_) {
        if (!candidate.size) {
            const Handle handle = system_.OpenForRead(candidate.path);
            // An unreadable file gets -1, which can never equal a payload size that passed the
            // check above, so it is never hashed.
            candidate.size = handle == kNoHandle ? -1 : system_.FileLength(handle);
            system_.CloseFile(handle);
        }
        if (*candidate.size != facts.size) continue;
        // The payload itself, when it is one of the started files, is not its own copy; full paths
        // are compared without case.
        if (SameNoCase(system_.FullPathOf(candidate.path), payloadFull)) continue;
        // A file is hashed only after its size matched, and the hash is kept for later payloads.
        if (!candidate.sha256) candidate.sha256 = ExaminePayload(system_, candidate.path, false).sha256;
        if (*candidate.sha256 == facts.sha256) copies.push_back(candidate.path);
    }
    return copies;
}

} // namespace rs
