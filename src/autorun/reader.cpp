#include "autorun/reader.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstddef>
#include <cstring>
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

// Room before the chunk for the unfinished line of the chunks before it.
constexpr std::size_t kCarryRoom = 1024;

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
// in either case, right after the dot: one bit per table index.
constexpr std::array<std::uint16_t, 256> MakeSecondByteTable() {
    std::array<std::uint16_t, 256> table{};
    for (std::size_t k = 0; k < ReversedExtensions.size(); ++k) {
        const std::string_view entry = ReversedExtensions[k];
        const char second = entry[entry.size() - 2]; // a lower-case letter
        const auto bit = static_cast<std::uint16_t>(1u << k);
        table[static_cast<unsigned char>(second)] |= bit;
        table[static_cast<unsigned char>(second - 'a' + 'A')] |= bit;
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
// runs forward, fed the line's special bytes in order (its first "=", its
// dots, its first zero byte): the last occurrence of every extension behind
// the first "=" (each begins with its dot) gives the same names in the same
// order, without building R.
//
// A zero byte ends the line, and a carriage return before the line feed
// matters to nobody: every extension ends in a letter, so no name ever
// reaches either.
class LineSearch {
public:
    LineSearch(System& system, const Path& root, const LinkedFileVisit& visit)
        : system_(system), root_(root), visit_(visit) {}

    // A new line starts.
    void Reset() {
        firstEquals_ = kNone;
        ended_ = false;
        found_ = 0;
        pendingCount_ = 0;
    }

    // Whether the line's first "=" has been met, and whether a zero byte
    // ended it; after a zero byte nothing more counts.
    bool HasEquals() const { return firstEquals_ != kNone; }
    bool Ended() const { return ended_; }
    void Equals(std::size_t at) {
        if (firstEquals_ == kNone && !ended_) firstEquals_ = at;
    }
    void Zero() { ended_ = true; }

    // A dot at `at` of the line, of which the first `known` bytes have been
    // read. A dot whose extension may reach past them waits for more bytes.
    void Dot(std::string_view known, std::size_t at) {
        if (firstEquals_ == kNone || ended_) return;
        if (at + kLongestEntry > known.size()) {
            if (at + 1 < known.size() &&
                kBySecondByte[static_cast<unsigned char>(known[at + 1])] == 0)
                return; // no extension starts so
            if (pendingCount_ < pending_.size()) {
                pending_[pendingCount_++] = at;
                return;
            }
        }
        Judge(known, at);
    }

    // More of the line is known: the dots that waited for it are judged.
    void MoreKnown(std::string_view known) {
        std::size_t kept = 0;
        for (std::size_t i = 0; i < pendingCount_; ++i) {
            const std::size_t at = pending_[i];
            if (at + kLongestEntry > known.size())
                pending_[kept++] = at;
            else
                Judge(known, at);
        }
        pendingCount_ = kept;
    }

    // The whole line is `line`: what waited is judged, and the candidates
    // are tested and visited in table order.
    void Finish(std::string_view line) {
        for (std::size_t i = 0; i < pendingCount_; ++i) Judge(line, pending_[i]);
        pendingCount_ = 0;
        // Lowest bit first: table order.
        for (unsigned found = found_; found != 0; found &= found - 1) {
            const auto k = static_cast<std::size_t>(std::countr_zero(found));
            const std::size_t end = last_[k] + ReversedExtensions[k].size();
            std::size_t start = firstEquals_ + 1;
            while (start < end && line[start] == ' ') ++start; // spaces only, not tabs
            Path candidate = root_;
            candidate.reserve(root_.size() + (end - start));
            for (std::size_t i = start; i < end; ++i) candidate.push_back(LowerAscii(line[i]));
            // Tested now, so that what an earlier visit did is in effect.
            if (system_.FileExists(candidate)) visit_(candidate);
        }
        Reset();
    }

private:
    static constexpr std::size_t kNone = static_cast<std::size_t>(-1);
    static constexpr std::size_t kLongestEntry = 4;
    static_assert(std::ranges::all_of(ReversedExtensions,
                                      [](std::string_view e) { return e.size() <= kLongestEntry; }));

    // Records the extensions that begin at the dot at `at`. Dots may come
    // out of order (one that waited is judged after later ones), so each
    // extension keeps the furthest.
    void Judge(std::string_view line, std::size_t at) {
        if (at + 1 >= line.size()) return;
        const auto next = static_cast<unsigned char>(line[at + 1]);
        for (unsigned mask = kBySecondByte[next]; mask != 0; mask &= mask - 1) {
            const auto k = static_cast<std::size_t>(std::countr_zero(mask));
            if (!ExtensionAt(line, at, ReversedExtensions[k])) continue;
            if (!(found_ & (1u << k)) || at > last_[k]) last_[k] = at;
            found_ |= 1u << k;
        }
    }

    System& system_;
    const Path& root_;
    const LinkedFileVisit& visit_;
    std::size_t firstEquals_ = kNone;
    bool ended_ = false; // a zero byte was met
    unsigned found_ = 0; // one bit per table index with an occurrence
    std::array<std::size_t, ReversedExtensions.size()> last_{};
    // Dots near the end of what has been read; a dot waits only while fewer
    // than kLongestEntry bytes follow it, so never more than three.
    std::array<std::size_t, kLongestEntry> pending_{};
    std::size_t pendingCount_ = 0;
};

// The first byte of `kind` at or after `from` and before `to`, or `to`;
// words of the map without a mark are passed over through the summary.
std::size_t NextMark(const ByteMarks& marks, ByteMarks::Kind kind, std::size_t from,
                     std::size_t to) {
    if (from >= to) return to;
    const std::uint64_t* map = marks.maps[kind];
    const std::uint64_t* summary = marks.summaries[kind];
    std::size_t word = from / 64;
    std::uint64_t bits = map[word] & (~std::uint64_t{0} << (from % 64));
    const std::size_t lastWord = (to - 1) / 64;
    while (bits == 0) {
        if (++word > lastWord) return to;
        const std::uint64_t marked = summary[word / 64] & (~std::uint64_t{0} << (word % 64));
        if (marked == 0) {
            word = (word / 64 + 1) * 64 - 1; // on to the next summary word
            continue;
        }
        word = word / 64 * 64 + static_cast<std::size_t>(std::countr_zero(marked));
        if (word > lastWord) return to;
        bits = map[word];
    }
    const std::size_t at = word * 64 + static_cast<std::size_t>(std::countr_zero(bits));
    return at < to ? at : to;
}

} // namespace

void FindLinkedFiles(System& system, const Path& root, const Path& autorunPath,
                     const LinkedFileVisit& visit) {
    FindLinkedFiles(system, root, autorunPath, visit, kMarkSpecialBytes);
}

// Lines end at a line feed. A read that fails in the middle of the file ends
// the reading there: the lines already complete have been searched, the
// unfinished one is dropped.
//
// Each chunk is read in behind the unfinished line of the chunks before it,
// which is moved down to stand right before it, so a line is always one run
// of bytes. The chunk is scanned once for its special bytes; the walk then
// takes each line (or 999-byte piece) in turn and of its marks only those
// that count: its line feed, its first "=" and first zero byte, and the dots
// between the two.
void FindLinkedFiles(System& system, const Path& root, const Path& autorunPath,
                     const LinkedFileVisit& visit, SpecialByteScan scan) {
    const Handle handle = system.OpenForRead(autorunPath);
    if (handle == kNoHandle) return;
    const OpenFile closer(system, handle);

    static_assert(kCarryRoom >= kLineLimit, "an unfinished piece fits before the chunk");
    std::vector<char> buffer(kCarryRoom + kChunkSize);
    char* const chunk = buffer.data() + kCarryRoom;
    constexpr std::size_t kWords = kChunkSize / 64;
    constexpr std::size_t kSummaryWords = (kWords + 63) / 64;
    std::vector<std::uint64_t> store(ByteMarks::kKinds * (kWords + kSummaryWords));
    ByteMarks marks{};
    for (int kind = 0; kind < ByteMarks::kKinds; ++kind) {
        marks.maps[kind] = store.data() + kind * kWords;
        marks.summaries[kind] = store.data() + ByteMarks::kKinds * kWords + kind * kSummaryWords;
    }

    LineSearch search(system, root, visit);
    const char* line = chunk; // start of the current line (or piece)
    const char* end = chunk;  // end of what has been read

    // The bytes of the current line read so far, at most a piece of them.
    const auto known = [&line, &end] {
        return std::string_view(line, std::min<std::size_t>(end - line, kLineLimit));
    };

    for (;;) {
        const std::int64_t count =
            system.ReadBytes(handle, chunk, static_cast<std::int64_t>(kChunkSize));
        if (count < 0) return;
        if (count == 0) break;
        const auto size = static_cast<std::size_t>(count);
        end = chunk + size;
        search.MoreKnown(known());
        scan(chunk, size, marks);

        std::size_t pos = 0; // the first byte of the chunk not yet walked
        std::size_t nextLineFeed = NextMark(marks, ByteMarks::kLineFeed, 0, size);
        std::size_t nextZero = NextMark(marks, ByteMarks::kZero, 0, size);
        std::size_t nextEquals = NextMark(marks, ByteMarks::kEquals, 0, size);
        for (;;) {
            if (nextLineFeed < pos) nextLineFeed = NextMark(marks, ByteMarks::kLineFeed, pos, size);
            if (nextZero < pos) nextZero = NextMark(marks, ByteMarks::kZero, pos, size);
            // The current piece's part of the chunk: up to its line feed, its
            // 999th byte or the end of the chunk.
            const auto limit = static_cast<std::size_t>(line + kLineLimit - chunk);
            const std::size_t stop = std::min({nextLineFeed, limit, size});
            const std::size_t live = std::min(stop, nextZero); // before a zero byte
            std::size_t from = pos;
            if (!search.HasEquals() && !search.Ended()) {
                if (nextEquals < pos) nextEquals = NextMark(marks, ByteMarks::kEquals, pos, size);
                from = nextEquals;
                if (from < live) search.Equals(static_cast<std::size_t>(chunk + from - line));
                ++from;
            }
            if (search.HasEquals() && !search.Ended() && from < live) {
                const std::string_view view = known();
                for (std::size_t at = NextMark(marks, ByteMarks::kDot, from, live); at < live;
                     at = NextMark(marks, ByteMarks::kDot, at + 1, live))
                    search.Dot(view, static_cast<std::size_t>(chunk + at - line));
            }
            if (nextZero < stop) search.Zero();

            if (stop == nextLineFeed && stop < size) {
                // A line feed ends the line, a full piece's too.
                search.Finish(std::string_view(line, static_cast<std::size_t>(chunk + stop - line)));
                line = chunk + stop + 1;
                pos = stop + 1;
            } else if (stop == limit && stop < size) {
                // A full piece with more of its line after it is a line of its own.
                search.Finish(std::string_view(line, kLineLimit));
                line += kLineLimit;
                pos = stop;
            } else {
                break;
            }
        }

        // The unfinished line (at most a piece) moves down before the next chunk.
        const auto left = static_cast<std::size_t>(end - line);
        char* const moved = chunk - left;
        std::memmove(moved, line, left);
        line = moved;
        end = chunk;
    }
    // The last line, with or without a break after it; empty after a final break.
    search.Finish(known());
}

} // namespace rs
