#include "autorun/reader.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstddef>
#include <string>
#include <vector>

namespace rs {
namespace {

// A line holds at most this many bytes, the line break not counted. A longer
// line is taken in pieces of this size, each piece searched as a line of its
// own, as a fixed 1000-byte line buffer hands them out.
constexpr std::size_t kLineLimit = 999;

// The file is streamed through a buffer of this size; it is never loaded
// whole, however large it is.
constexpr std::size_t kChunkSize = 64 * 1024;

char LowerAscii(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// Closes the autorun file on every way out of FindLinkedFiles, a visit that
// throws included.
class OpenFile {
public:
    OpenFile(System& system, Handle handle) : system_(system), handle_(handle) {}
    ~OpenFile() { system_.CloseFile(handle_); }
    OpenFile(const OpenFile&) = delete;
    OpenFile& operator=(const OpenFile&) = delete;

private:
    System& system_;
    Handle handle_;
};

static_assert(ReversedExtensions.size() <= 16, "one bit per entry in a 16-bit mask");

// For each byte, the entries of ReversedExtensions whose extension has it,
// in lower case, right after the dot: one bit per table index.
constexpr std::array<std::uint16_t, 256> MakeSecondByteTable() {
    std::array<std::uint16_t, 256> table{};
    for (std::size_t k = 0; k < ReversedExtensions.size(); ++k) {
        const std::string_view entry = ReversedExtensions[k];
        table[static_cast<unsigned char>(entry[entry.size() - 2])] |=
            static_cast<std::uint16_t>(1u << k);
    }
    return table;
}
constexpr std::array<std::uint16_t, 256> kBySecondByte = MakeSecondByteTable();

// Whether the extension stored backwards as `entry` occurs, in any case, at
// `dot` of the line.
bool ExtensionAt(std::string_view line, std::size_t dot, std::string_view entry) {
    if (line.size() - dot < entry.size()) return false;
    for (std::size_t j = 1; j < entry.size(); ++j) {
        if (LowerAscii(line[dot + j]) != entry[entry.size() - 1 - j]) return false;
    }
    return true;
}

// The search of one line. Taken on the reversed, lowered line R, it is: for
// each entry of ReversedExtensions in table order, all starting from the same
// R, find the entry's first occurrence in R, turn the rest of R from there
// forward again and take the name behind its first "=" and the spaces after
// it. The first occurrence of an entry in R is the last occurrence of the
// extension in the line, and the part of R from there, read forward, is the
// line up to the end of that occurrence; its first "=" is the line's first
// "=", or there is none when the occurrence stands before it. So the search
// runs forward: one walk over the dots behind the first "=" finds the last
// occurrence of every extension (each begins with its dot), and the same
// names come out in the same order, without building R.
class LineSearch {
public:
    LineSearch(System& system, const Path& root, const LinkedFileVisit& visit)
        : system_(system), root_(root), visit_(visit) {}

    // Searches one line (break removed) for every extension of the table.
    void operator()(std::string_view line) {
        const std::size_t firstEquals = line.find('=');
        if (firstEquals == std::string_view::npos) return; // no extension has "=" in front
        // A zero byte ends the line.
        const std::size_t zero = line.find('\0');
        if (zero < firstEquals) return;
        line = line.substr(0, zero);

        std::array<std::size_t, ReversedExtensions.size()> last{};
        unsigned found = 0; // one bit per table index with an occurrence
        for (std::size_t dot = line.find('.', firstEquals + 1); dot != std::string_view::npos;
             dot = line.find('.', dot + 1)) {
            if (dot + 1 == line.size()) break;
            const auto next = static_cast<unsigned char>(LowerAscii(line[dot + 1]));
            for (unsigned mask = kBySecondByte[next]; mask != 0; mask &= mask - 1) {
                const auto k = static_cast<std::size_t>(std::countr_zero(mask));
                if (ExtensionAt(line, dot, ReversedExtensions[k])) {
                    last[k] = dot;
                    found |= 1u << k;
                }
            }
        }

        // Lowest bit first: table order.
        for (; found != 0; found &= found - 1) {
            const auto k = static_cast<std::size_t>(std::countr_zero(found));
            const std::size_t end = last[k] + ReversedExtensions[k].size();
            std::size_t start = firstEquals + 1;
            while (start < end && line[start] == ' ') ++start; // spaces only, not tabs
            Path candidate = root_;
            candidate.reserve(root_.size() + (end - start));
            for (std::size_t i = start; i < end; ++i) candidate.push_back(LowerAscii(line[i]));
            // Tested now, so that what an earlier visit did is in effect.
            if (system_.FileExists(candidate)) visit_(candidate);
        }
    }

private:
    System& system_;
    const Path& root_;
    const LinkedFileVisit& visit_;
};

// Where the line (or piece of a long line) holding byte `at` of the chunk
// starts, for a line that starts at `from`: behind the last line feed
// before `at`, or, with none, at the last multiple of 999 bytes from `from`.
std::size_t StartOfLineAt(std::string_view data, std::size_t from, std::size_t at) {
    if (data.substr(from, at - from).find('\n') != std::string_view::npos) {
        for (std::size_t i = at; i > from; --i) {
            if (data[i - 1] == '\n') return i;
        }
    }
    return from + (at - from) / kLineLimit * kLineLimit;
}

} // namespace

// Lines end at a line feed; a carriage return right before it goes with it.
// A read that fails in the middle of the file ends the reading there: the
// lines already complete have been searched, the unfinished one is dropped.
void FindLinkedFiles(System& system, const Path& root, const Path& autorunPath,
                     const LinkedFileVisit& visit) {
    const Handle handle = system.OpenForRead(autorunPath);
    if (handle == kNoHandle) return;
    const OpenFile closer(system, handle);

    LineSearch search(system, root, visit);
    std::vector<char> chunk(kChunkSize);
    std::string line; // the unfinished line carried over from an earlier chunk
    line.reserve(kLineLimit);

    // Hands a complete line to the search, dropping the CR of a CR LF.
    const auto finish = [&search](std::string_view text) {
        if (!text.empty() && text.back() == '\r') text.remove_suffix(1);
        search(text);
    };

    for (;;) {
        const std::int64_t count =
            system.ReadBytes(handle, chunk.data(), static_cast<std::int64_t>(chunk.size()));
        if (count < 0) return;
        if (count == 0) break;
        const std::string_view data(chunk.data(), static_cast<std::size_t>(count));
        std::size_t nextEquals = data.find('=');
        std::size_t pos = 0;
        while (pos < data.size()) {
            if (line.empty()) {
                // Lines without "=" yield nothing: go straight to the start of
                // the line, or 999-byte piece, that holds the chunk's next "=".
                if (nextEquals < pos) nextEquals = data.find('=', pos);
                pos = StartOfLineAt(data, pos, std::min(nextEquals, data.size()));
                if (pos == data.size()) break;
            }
            const std::size_t room = kLineLimit - line.size();
            // One byte past the room: a full line may still be followed by its break.
            const std::size_t look = std::min(data.size() - pos, room + 1);
            const std::size_t lf = data.substr(pos, look).find('\n');
            if (lf != std::string_view::npos) {
                if (!line.empty()) {
                    line.append(data.substr(pos, lf));
                    finish(line);
                    line.clear();
                } else {
                    finish(data.substr(pos, lf));
                }
                pos += lf + 1;
            } else if (look > room) {
                // A full line that goes on: its piece is a line of its own.
                line.append(data.substr(pos, room));
                search(line);
                line.clear();
                pos += room;
            } else {
                line.append(data.substr(pos));
                pos = data.size();
            }
        }
    }
    // The last line, with or without a break after it; empty after a final break.
    search(line);
}

} // namespace rs
