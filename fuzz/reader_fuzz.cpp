// Fuzzes the autorun reader: the input is the whole of e:\Autorun.inf on a
// removable drive that holds a few programs.
//
// The input is taken as Windows takes the file: UTF-16 of either order
// after its byte-order mark (unpaired surrogates kept, an odd last byte
// U+FFFD), UTF-8 after its mark, else ANSI (code page 1252 here), and the
// model decodes it so too before it searches the lines.
//
// Each input is read three times:
//   1. as a whole: the paths the reader tests must be exactly those the
//      literal search on the reversed line yields (the model below), the
//      visits exactly those of them that exist;
//   2. handed out in short reads of a size taken from the input: the same
//      paths, since where the reads end may not matter;
//   3. with a read that fails part way: what was found is a prefix of the
//      whole read's findings and holds at least every line that had been
//      read up to its break.
// Every time the file is closed again and the drive is left as it was.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "autorun/reader.h"
#include "core/utf.h"
#include "short_reads.h"

namespace rs::fuzz {
namespace {

const Path kRoot = "e:\\";
const Path kAutorun = "e:\\Autorun.inf";

[[noreturn]] void Fail(const char* what) {
    std::fprintf(stderr, "reader_fuzz: %s\n", what);
    std::abort();
}

void Check(bool ok, const char* what) {
    if (!ok) Fail(what);
}

// The drive: programs the lines of a typical worm name, in a sub-folder and
// hidden ones too, and a folder with a program's name.
void SetUpDrive(ShortReadSystem& system, std::string_view contents) {
    system.AddDrive('e', kDriveRemovable);
    system.AddFile("e:\\virus.exe", "MZ program");
    system.AddFile("e:\\sys\\run.exe", "MZ program");
    system.AddFile("e:\\x.vbs", "WScript.Echo 1");
    system.AddFile("e:\\Hidden.COM", "MZ", kAttrHidden | kAttrSystem);
    system.AddFile("e:\\b=c.bat", "@echo off");
    system.AddFolder("e:\\dir.exe");
    system.AddFile(kAutorun, std::string(contents), kAttrHidden | kAttrReadOnly);
}

char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// The text of a file: decoded by its mark; `ansi` for none.
std::string Decoded(std::string_view file, bool& ansi) {
    ansi = false;
    const bool little = file.starts_with("\xFF\xFE");
    if (little || file.starts_with("\xFE\xFF")) {
        std::u16string units;
        for (std::size_t i = 2; i + 1 < file.size(); i += 2) {
            const auto a = static_cast<unsigned char>(file[i]), b = static_cast<unsigned char>(file[i + 1]);
            units.push_back(static_cast<char16_t>(little ? (b << 8 | a) : (a << 8 | b)));
        }
        return Utf16ToUtf8(units) + (file.size() % 2 ? "\xEF\xBF\xBD" : "");
    }
    if (file.starts_with("\xEF\xBB\xBF")) return std::string(file.substr(3));
    ansi = true;
    return std::string(file);
}

// The candidates of a text as the reader's contract states them, done the
// slow, literal way: CR LF read as LF, lines cut at LF and into pieces of
// 999 bytes, each piece cut at a zero byte, then per extension in table
// order its first occurrence on the reversed, lowered piece, turned forward
// again and taken from behind the first "=", the blanks and tabs after it
// and an opening double quote (or a single one the piece's last non-blank
// byte closes); an ANSI name converted, a UTF-8 one with its stray bytes
// as U+FFFD, and lowered.
std::vector<Path> ModelOfText(std::string_view text, bool ansi) {
    static test::FakeSystem cp1252;
    std::vector<std::string> lines(1);
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
        if (c == '\n') {
            lines.emplace_back();
            continue;
        }
        if (lines.back().size() == 999) lines.emplace_back();
        lines.back().push_back(c);
    }
    const auto lower = [](std::string t) {
        for (char& c : t) c = Lower(c);
        return t;
    };
    std::vector<Path> candidates;
    for (std::string& line : lines) {
        line.resize(std::min(line.size(), line.find('\0')));
        const std::string lowered = lower(line);
        const std::string reversed(lowered.rbegin(), lowered.rend());
        for (const std::string_view entry : ReversedExtensions) {
            const std::size_t at = reversed.find(entry);
            if (at == std::string::npos) continue;
            const std::size_t length = reversed.size() - at;
            const std::size_t equals = line.substr(0, length).find('=');
            if (equals == std::string::npos) continue;
            std::size_t start = equals + 1;
            while (line[start] == ' ' || line[start] == '\t') ++start;
            if (line[start] == '"') {
                ++start;
            } else if (line[start] == '\'') {
                const std::size_t last = line.find_last_not_of(" \t\r");
                if (last > start && line[last] == '\'') ++start;
            }
            const std::string name = line.substr(start, length - start);
            const std::string converted =
                ansi ? cp1252.FromAnsi(name) : (IsUtf8(name) ? name : Utf16ToUtf8(Utf8ToUtf16(name)));
            candidates.push_back(kRoot + lower(converted));
        }
    }
    return candidates;
}

std::vector<Path> ModelCandidates(std::string_view file) {
    bool ansi = false;
    const std::string text = Decoded(file, ansi);
    return ModelOfText(text, ansi);
}

bool IsPrefix(const std::vector<Path>& prefix, const std::vector<Path>& whole) {
    if (prefix.size() > whole.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i)
        if (prefix[i] != whole[i]) return false;
    return true;
}

struct Run {
    std::vector<Path> probed;
    std::vector<Path> visited;
};

// One read of the file on a fresh drive, with the checks every read must pass.
Run Read(std::string_view contents, std::int64_t readCap, int failingRead) {
    ShortReadSystem system;
    SetUpDrive(system, contents);
    const std::vector<std::string> before = system.Tree(kRoot);
    system.readCap = readCap;
    system.failingRead = failingRead;

    Run run;
    FindLinkedFiles(system, kRoot, kAutorun, [&](const Path& candidate) {
        Check(candidate.starts_with(kRoot), "a visited path lies outside the root");
        Check(!system.probed.empty() && system.probed.back() == candidate,
              "a visit of a path other than the one just tested");
        run.visited.push_back(candidate);
    });
    run.probed = std::move(system.probed);

    Check(system.OpenHandleCount() == 0, "the file is still open afterwards");
    Check(system.Tree(kRoot) == before, "the drive changed");
    Check(system.Contents(kAutorun) == contents, "the file changed");
    std::vector<Path> existing;
    for (const Path& path : run.probed)
        if (system.FakeSystem::FileExists(path)) existing.push_back(path);
    Check(run.visited == existing, "the visits are not the tested paths that exist");
    return run;
}

} // namespace
} // namespace rs::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace rs::fuzz;
    const std::string_view contents(reinterpret_cast<const char*>(data), size);
    const std::uint32_t hash = HashOf(contents);

    const Run whole = Read(contents, 0, 0);
    Check(whole.probed == ModelCandidates(contents),
          "the tested paths differ from the literal reversed search");

    // Sizes around and across the 999-byte pieces and the read buffer.
    const std::int64_t cap = 1 + static_cast<std::int64_t>(hash % 2100);
    Check(Read(contents, cap, 0).probed == whole.probed,
          "short reads change the tested paths");

    const std::int64_t failCap = 1 + static_cast<std::int64_t>((hash >> 11) % 4096);
    const std::int64_t readsNeeded = static_cast<std::int64_t>(size) / failCap + 2;
    const int failing = 1 + static_cast<int>((hash >> 3) % static_cast<std::uint32_t>(readsNeeded));
    const Run cut = Read(contents, failCap, failing);
    Check(IsPrefix(cut.probed, whole.probed),
          "a failed read yields what the whole read does not");
    // The lines complete in the text of the bytes read before the failure
    // (in the form the whole file has; under three bytes nothing is complete).
    const std::size_t readBytes =
        std::min(size, static_cast<std::size_t>(failCap) * static_cast<std::size_t>(failing - 1));
    bool ansi = false;
    const std::string text = Decoded(contents.substr(0, readBytes), ansi);
    const std::size_t lastBreak = text.rfind('\n');
    const std::string complete = lastBreak == std::string::npos ? std::string() : text.substr(0, lastBreak + 1);
    Check(IsPrefix(ModelOfText(complete, ansi), cut.probed),
          "a failed read loses lines that were read whole before it");
    return 0;
}
