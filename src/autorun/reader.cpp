#include "autorun/reader.h"

#include "autorun/byte_scan_blocks.h"
#include "core/utf.h"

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

// The 32-byte scan drops the dots that no extension can start at, by the
// same bytes: kAfterDot the letters right after the dot of an extension,
// kSecondAfterDot those after them.
constexpr bool IsTheSetOf(const char* set, std::size_t letter) {
    for (int byte = 0; byte < 256; ++byte) {
        bool listed = false;
        for (const char* c = set; *c; ++c) listed = listed || static_cast<unsigned char>(*c) == byte;
        bool used = false;
        for (const std::string_view entry : ReversedExtensions) {
            const char wanted = entry[entry.size() - 1 - letter];
            used = used || byte == wanted || byte == wanted - 'a' + 'A';
        }
        if (listed != used) return false;
    }
    return true;
}
static_assert(IsTheSetOf(kAfterDot, 1), "kAfterDot is the set of first letters of the extensions");
static_assert(IsTheSetOf(kSecondAfterDot, 2), "kSecondAfterDot is the set of their second letters");

// And the 64-byte scan by the pairs of those letters: kDotPairs holds the
// first two letters of every extension, each pair once.
constexpr bool AreThePairsOfTheExtensions() {
    for (const std::string_view entry : ReversedExtensions) {
        std::size_t found = 0;
        for (const char* pair : kDotPairs)
            found += pair[0] == entry[entry.size() - 2] && pair[1] == entry[entry.size() - 3];
        if (found != 1) return false;
    }
    for (const char* pair : kDotPairs) {
        bool used = false;
        for (const std::string_view entry : ReversedExtensions)
            used = used || (pair[0] == entry[entry.size() - 2] && pair[1] == entry[entry.size() - 3]);
        if (!used || pair[2] != '\0') return false;
    }
    return true;
}
static_assert(AreThePairsOfTheExtensions(), "kDotPairs is the set of the extensions' first two letters");

// Four bytes of a line as one number, the first the lowest, whatever the
// machine's byte order.
inline std::uint32_t WordAt(const char* p) {
    const auto* b = reinterpret_cast<const unsigned char*>(p);
    return static_cast<std::uint32_t>(b[0]) | static_cast<std::uint32_t>(b[1]) << 8 |
           static_cast<std::uint32_t>(b[2]) << 16 | static_cast<std::uint32_t>(b[3]) << 24;
}

// Setting bit 5 of a byte lowers an upper-case letter and changes no other
// byte into a letter, and every extension is a dot and lower-case letters:
// so a word with this set equals an extension's exactly when the bytes
// equal it in any case.
constexpr std::uint32_t kLowerAfterDot = 0x20202000u;

// Each extension, dot first, as WordAt reads it, with the mask of its bytes
// (an extension of two letters has three).
struct ExtensionWord {
    std::uint32_t word;
    std::uint32_t mask;
};
constexpr std::array<ExtensionWord, ReversedExtensions.size()> MakeExtensionWords() {
    std::array<ExtensionWord, ReversedExtensions.size()> words{};
    for (std::size_t k = 0; k < ReversedExtensions.size(); ++k) {
        const std::string_view entry = ReversedExtensions[k];
        for (std::size_t j = 0; j < entry.size(); ++j) {
            const auto byte = static_cast<unsigned char>(entry[entry.size() - 1 - j]);
            words[k].word |= static_cast<std::uint32_t>(byte) << (8 * j);
            words[k].mask |= std::uint32_t{0xFF} << (8 * j);
        }
    }
    return words;
}
constexpr std::array<ExtensionWord, ReversedExtensions.size()> kExtensionWords =
    MakeExtensionWords();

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
// runs forward, fed the line's special bytes in order (its dots and its
// first zero byte): the last occurrence of every extension behind the first
// "=" (each begins with its dot) gives the same names in the same order,
// without building R. The first "=" is looked for when a dot asks for it.
//
// A zero byte ends the line, and a carriage return before the line feed
// matters to nobody: every extension ends in a letter, so no name ever
// reaches either.
class LineSearch {
public:
    LineSearch(System& system, const Path& root, const LinkedFileVisit& visit)
        : system_(system), root_(root), visit_(visit) {}

    // The text's bytes are in the system's ANSI code page (else UTF-8).
    void SetAnsi(bool ansi) { ansi_ = ansi; }

    // A new line starts.
    void Reset() {
        firstEquals_ = kNone;
        searchedForEquals_ = 0;
        touched_ = false;
        ended_ = false;
        found_ = 0;
        pendingCount_ = 0;
    }

    // Whether a zero byte ended the line; after it nothing more counts.
    bool Ended() const { return ended_; }
    void Zero() {
        ended_ = true;
        touched_ = true;
    }
    // Whether the line has shown the search neither a dot nor a zero byte:
    // then the search holds nothing, and the line may end without it.
    bool Untouched() const { return !touched_; }

    // A dot at `at` of the line, of which the first `known` bytes have been
    // read. A dot whose extension may reach past them waits for more bytes.
    // Only a dot behind the line's first "=" counts. That "=" is looked for
    // only now, in the part of the line not yet searched for it, as most
    // lines never come to a dot that may start an extension.
    void Dot(std::string_view known, std::size_t at) {
        if (ended_) return;
        touched_ = true;
        if (firstEquals_ == kNone) {
            const void* equals = std::memchr(known.data() + searchedForEquals_, '=', at - searchedForEquals_);
            if (equals == nullptr) {
                searchedForEquals_ = at;
                return;
            }
            firstEquals_ = static_cast<std::size_t>(static_cast<const char*>(equals) - known.data());
        }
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
            // The extension's dot is no blank and no quote, so the name
            // keeps at least the extension.
            std::size_t start = firstEquals_ + 1;
            while (line[start] == ' ' || line[start] == '\t') ++start;
            if (line[start] == '"' || (line[start] == '\'' && EnclosedInSingleQuotes(line, start))) ++start;
            Path candidate = root_;
            candidate.reserve(root_.size() + (end - start));
            unsigned char high = 0;
            for (std::size_t i = start; i < end; ++i) {
                candidate.push_back(LowerAscii(line[i]));
                high |= static_cast<unsigned char>(line[i]);
            }
            if (high & 0x80) {
                candidate.resize(root_.size());
                AppendName(candidate, line.substr(start, end - start));
            }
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

    // Whether the line's value, from the single quote at `quote` to the
    // line's end less blanks, stands in single quotes, which the profile
    // functions drop as they drop double ones.
    static bool EnclosedInSingleQuotes(std::string_view line, std::size_t quote) {
        std::size_t last = std::min(line.size(), line.find('\0'));
        while (last > quote + 1 && (line[last - 1] == ' ' || line[last - 1] == '\t' || line[last - 1] == '\r'))
            --last;
        return last > quote + 1 && line[last - 1] == '\'';
    }

    // A name that is not ASCII as UTF-8, lowered: an ANSI one converted, a
    // UTF-8 one with each byte that is not UTF-8 (a piece cut inside a
    // character) replaced by U+FFFD.
    void AppendName(Path& candidate, std::string_view name) {
        const std::string text =
            ansi_ ? system_.FromAnsi(name) : (IsUtf8(name) ? std::string(name) : Utf16ToUtf8(Utf8ToUtf16(name)));
        for (const char c : text) candidate.push_back(LowerAscii(c));
    }

    // Records the extensions that begin at the dot at `at`. Dots may come
    // out of order (one that waited is judged after later ones), so each
    // extension keeps the furthest.
    void Judge(std::string_view line, std::size_t at) {
        if (at + 1 >= line.size()) return;
        const auto next = static_cast<unsigned char>(line[at + 1]);
        unsigned mask = kBySecondByte[next];
        if (mask == 0) return;
        if (line.size() - at >= kLongestEntry) {
            // The dot and the three bytes after it as one word, the three
            // lowered: one compare per extension that starts so.
            const std::uint32_t word = WordAt(line.data() + at) | kLowerAfterDot;
            for (; mask != 0; mask &= mask - 1) {
                const auto k = static_cast<std::size_t>(std::countr_zero(mask));
                if ((word & kExtensionWords[k].mask) == kExtensionWords[k].word) Record(k, at);
            }
            return;
        }
        for (; mask != 0; mask &= mask - 1) {
            const auto k = static_cast<std::size_t>(std::countr_zero(mask));
            if (ExtensionAt(line, at, ReversedExtensions[k])) Record(k, at);
        }
    }

    void Record(std::size_t k, std::size_t at) {
        if (!(found_ & (1u << k)) || at > last_[k]) last_[k] = at;
        found_ |= 1u << k;
    }

    System& system_;
    const Path& root_;
    const LinkedFileVisit& visit_;
    bool ansi_ = true;
    std::size_t firstEquals_ = kNone;   // once a dot has asked for it
    std::size_t searchedForEquals_ = 0; // the line before it holds no "="
    bool touched_ = false;              // a dot or a zero byte was met
    bool ended_ = false;                // a zero byte was met
    unsigned found_ = 0; // one bit per table index with an occurrence
    std::array<std::size_t, ReversedExtensions.size()> last_{};
    // Dots near the end of what has been read; a dot waits only while fewer
    // than kLongestEntry bytes follow it, so never more than three.
    std::array<std::size_t, kLongestEntry> pending_{};
    std::size_t pendingCount_ = 0;
};

// Below(n): the bits of a block's bytes before byte n (n at most 64).
inline std::uint64_t Below(std::size_t n) {
    return n >= 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << n) - 1;
}

// The walk over the blocks of one chunk, each with its marks, lines and
// pieces cut as it goes. The line being walked starts at `line`, which lies
// in the chunk or in the room before it (its start from earlier chunks).
class ChunkWalk {
public:
    ChunkWalk(LineSearch& search, const char*& line) : search_(search), line_(line) {}

    void Start(const char* chunk, std::size_t size) {
        chunk_ = chunk;
        end_ = chunk + size;
    }

    // What the walk loops keep in registers between two blocks that need
    // the walk: where the current piece ends (as an offset into the chunk)
    // and which marks the current line can use.
    struct Wants {
        std::size_t limit;  // a block ending at or before it holds no cut
        std::uint64_t rest; // all ones unless a zero byte ended the line
        bool untouched;     // the line's search holds nothing
        // The marks of a block that the line can use: its line feeds
        // always; unless a zero byte has ended it, zero bytes and dots.
        std::uint64_t Interest(const BlockMarks& marks) const {
            return marks.lineFeeds | ((marks.zeros | marks.dots) & rest);
        }
    };
    Wants Now() const {
        return {static_cast<std::size_t>(line_ + kLineLimit - chunk_),
                search_.Ended() ? std::uint64_t{0} : ~std::uint64_t{0}, search_.Untouched()};
    }

    // Whether the last chunk had a special byte in at least a quarter of its
    // blocks. Then testing each block for one first costs more than it
    // saves, and every block is marked at once.
    bool Dense() const { return dense_; }

    // Whether a block with these marks only ends or cuts a line that has
    // shown its search nothing, and holds no dot or zero byte itself. Then
    // the search has nothing to do (Finish of such a line finds nothing),
    // and Pass takes the block.
    static bool OnlyEndsAPlainLine(const Wants& wants, const BlockMarks& marks) {
        return wants.untouched && (marks.dots | marks.zeros) == 0;
    }
    // The next line starts after the block's last line feed; with none, the
    // piece is cut where the block holds its limit before the block's end.
    void Pass(std::size_t base, std::uint64_t lineFeeds, const Wants& wants) {
        if (lineFeeds)
            line_ = chunk_ + base + static_cast<std::size_t>(64 - std::countl_zero(lineFeeds));
        else if (wants.limit < base + 64)
            line_ += kLineLimit;
    }
    // A whole block of a vector loop, at `base`, with its marks: passed over
    // when the line can use nothing of it and it holds no cut, passed by
    // Pass when it only ends lines that showed the search nothing, walked
    // otherwise; `wants` follows.
    void Take(std::size_t base, const BlockMarks& marks, Wants& wants) {
        if (wants.Interest(marks) == 0 && wants.limit >= base + 64) return;
        if (OnlyEndsAPlainLine(wants, marks))
            Pass(base, marks.lineFeeds, wants);
        else
            Block(base, base + 64, marks);
        wants = Now();
    }

    // The chunk of `size` bytes was walked; `specials` of its blocks held a
    // special byte.
    void Walked(std::size_t size, std::size_t specials) {
        dense_ = size >= 64 && specials * 4 >= size / 64;
    }

    // The block of bytes [base, blockEnd) of the chunk, with its marks.
    // Within it: the line feeds and 999-byte limits cut the lines; of each
    // line's part of the block, its first zero byte counts and the dots
    // before it.
    void Block(std::size_t base, std::size_t blockEnd, const BlockMarks& marks) {
        std::size_t pos = base;
        for (;;) {
            const std::uint64_t after = ~Below(pos - base);
            const std::uint64_t lineFeeds = marks.lineFeeds & after;
            const std::size_t lineFeed =
                lineFeeds ? base + static_cast<std::size_t>(std::countr_zero(lineFeeds)) : blockEnd;
            const auto limit = static_cast<std::size_t>(line_ + kLineLimit - chunk_);
            const std::size_t stop = std::min({lineFeed, limit, blockEnd});
            if (!search_.Ended()) {
                const std::uint64_t part = after & Below(stop - base);
                const std::uint64_t zero = marks.zeros & part;
                // The part before a zero byte.
                const std::uint64_t live = zero ? part & ((zero & -zero) - 1) : part;
                std::uint64_t dots = marks.dots & live;
                if (dots) {
                    const std::string_view known = Known();
                    for (; dots != 0; dots &= dots - 1) {
                        const std::size_t at = base + static_cast<std::size_t>(std::countr_zero(dots));
                        search_.Dot(known, static_cast<std::size_t>(chunk_ + at - line_));
                    }
                }
                if (zero) search_.Zero();
            }
            if (stop == lineFeed && lineFeed < blockEnd) {
                // A line feed ends the line, a full piece's too.
                search_.Finish(std::string_view(line_, static_cast<std::size_t>(chunk_ + stop - line_)));
                line_ = chunk_ + stop + 1;
                pos = stop + 1;
            } else if (stop == limit && limit < blockEnd) {
                // A full piece with more of its line after it is a line of its own.
                search_.Finish(std::string_view(line_, kLineLimit));
                line_ += kLineLimit;
                pos = stop;
            } else {
                return;
            }
        }
    }

    // The bytes of the current line read so far, at most a piece of them.
    std::string_view Known() const {
        return std::string_view(line_, std::min<std::size_t>(end_ - line_, kLineLimit));
    }

private:
    LineSearch& search_;
    const char*& line_;
    const char* chunk_ = nullptr;
    const char* end_ = nullptr;
    bool dense_ = false;
};

// One loop per scan over the whole blocks of a chunk, each taking its block
// marker inline; the tail of the chunk goes a byte at a time.
void WalkTail(ChunkWalk& walk, const char* chunk, std::size_t from, std::size_t size,
              std::size_t specials) {
    if (from < size) walk.Block(from, size, MarkBlockPlain(chunk + from, size - from));
    walk.Walked(size, specials);
}

void WalkPlain(ChunkWalk& walk, const char* chunk, std::size_t size) {
    std::size_t base = 0;
    for (; base + 64 <= size; base += 64) walk.Block(base, base + 64, MarkBlockPlain(chunk + base, 64));
    WalkTail(walk, chunk, base, size, 0);
}

// The dots of the block at `base` that a scan reading the two bytes after
// the block keeps whatever follows them: the last two, where those bytes
// are past the chunk's end.
inline std::uint64_t KeptDots(std::size_t base, std::size_t size) {
    return base + 66 <= size ? 0 : std::uint64_t{3} << 62;
}

// The vector loops. Where special bytes are few, a block is first tested
// for any, which is cheap. Where they are many, each block is first asked
// for all its marks in one mask (the two bytes after it are read too, so
// the chunk's last block is marked apart), and how many blocks would pass
// the cheap test is counted in one block of four. Either way a block with
// nothing the line can use is passed over, and one that only ends lines
// that showed the search nothing moves the line's start.
#define RS_WALK_BLOCKS(vector)                                                              \
    std::size_t base = 0;                                                                   \
    std::size_t specials = 0;                                                               \
    ChunkWalk::Wants wants = walk.Now();                                                    \
    if (walk.Dense()) {                                                                     \
        for (; base + 66 <= size; base += 64) {                                             \
            if (base % 256 == 0) specials += 4 * vector::AnySpecial(chunk + base);          \
            if (vector::SpecialBits(chunk + base) == 0 && wants.limit >= base + 64) continue; \
            walk.Take(base, vector::MarkBlock(chunk + base, 0), wants);                     \
        }                                                                                   \
        for (; base + 64 <= size; base += 64) {                                             \
            specials += vector::AnySpecial(chunk + base);                                   \
            walk.Take(base, vector::MarkBlock(chunk + base, KeptDots(base, size)), wants);  \
        }                                                                                   \
    } else {                                                                                \
        for (; base + 64 <= size; base += 64) {                                             \
            if (!vector::AnySpecial(chunk + base) && wants.limit >= base + 64) continue;    \
            ++specials;                                                                     \
            walk.Take(base, vector::MarkBlockOfFew(chunk + base, KeptDots(base, size)), wants); \
        }                                                                                   \
    }                                                                                       \
    WalkTail(walk, chunk, base, size, specials)

#if RS_BYTE_SCAN_SSE2
void WalkSse2(ChunkWalk& walk, const char* chunk, std::size_t size) { RS_WALK_BLOCKS(sse2); }
#endif

#if RS_BYTE_SCAN_AVX2
RS_AVX2_REGION_BEGIN
void WalkAvx2(ChunkWalk& walk, const char* chunk, std::size_t size) { RS_WALK_BLOCKS(avx2); }
RS_AVX2_REGION_END
#endif

#if RS_BYTE_SCAN_AVX512
RS_AVX512_REGION_BEGIN
void WalkAvx512(ChunkWalk& walk, const char* chunk, std::size_t size) { RS_WALK_BLOCKS(avx512); }
RS_AVX512_REGION_END
#endif

#undef RS_WALK_BLOCKS

using ChunkWalker = void (*)(ChunkWalk& walk, const char* chunk, std::size_t size);

ChunkWalker WalkerOf(ByteScan scan) {
    switch (scan) {
#if RS_BYTE_SCAN_SSE2
    case ByteScan::Sse2: return &WalkSse2;
#endif
#if RS_BYTE_SCAN_AVX2
    case ByteScan::Avx2: return ByteScanRuns(ByteScan::Avx2) ? &WalkAvx2 : &WalkSse2;
#endif
#if RS_BYTE_SCAN_AVX512
    case ByteScan::Avx512:
        return ByteScanRuns(ByteScan::Avx512) ? &WalkAvx512 : WalkerOf(ByteScan::Avx2);
#endif
    default: return &WalkPlain;
    }
}

// The forms an Autorun.inf is read in, told by its first bytes as the
// profile functions tell them: a UTF-16 byte-order mark of either order, the
// UTF-8 one, else none (the system's ANSI code page).
enum class TextForm { Ansi, Utf8, Utf16Le, Utf16Be };

struct FormOfFile {
    TextForm form;
    std::size_t markSize;
};

FormOfFile FormOf(const unsigned char* bytes, std::size_t size) {
    if (size >= 2 && bytes[0] == 0xFF && bytes[1] == 0xFE) return {TextForm::Utf16Le, 2};
    if (size >= 2 && bytes[0] == 0xFE && bytes[1] == 0xFF) return {TextForm::Utf16Be, 2};
    if (size >= 3 && bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF) return {TextForm::Utf8, 3};
    return {TextForm::Ansi, 0};
}

// UTF-16 bytes to UTF-8 as they come, in pieces of any size: a unit split
// between two pieces and a surrogate pair split between two units' pieces
// are joined. An unpaired surrogate becomes the generalised UTF-8 of itself
// (core/utf.h), as a file name keeps it; an odd last byte at the end of the
// file becomes U+FFFD. Each piece of n bytes gives at most MostOut(n)
// bytes.
class Utf16Decoder {
public:
    explicit Utf16Decoder(bool bigEndian) : bigEndian_(bigEndian) {}

    static constexpr std::size_t MostOut(std::size_t in) { return 3 * (in / 2 + 2); }

    // Decodes `in` into `out`; the count of bytes written. The state is
    // kept in locals meanwhile: every byte written may alias a member.
    std::size_t Decode(const unsigned char* in, std::size_t size, char* out) {
        char* const start = out;
        const bool big = bigEndian_;
        char16_t high = pendingHigh_;
        std::size_t i = 0;
        if (pendingByte_ >= 0 && size > 0) {
            const unsigned char first = static_cast<unsigned char>(pendingByte_);
            pendingByte_ = -1;
            out = Unit(Join(big, first, in[0]), high, out);
            i = 1;
        }
        for (;;) {
            if (high == 0) {
                const std::size_t ascii = AsciiRun(big, in + i, size - i, out);
                i += 2 * ascii;
                out += ascii;
            }
            if (i + 2 > size) break;
            // At most a block's worth one unit at a time before the next run.
            const std::size_t stop = std::min(size - (size - i) % 2, i + 32);
            for (; i < stop; i += 2) {
                const char16_t unit = Join(big, in[i], in[i + 1]);
                if constexpr (std::endian::native == std::endian::little) {
                    if (high == 0 && (unit & 0xF800) != 0xD800) {
                        out = PutBmp(unit, out);
                        continue;
                    }
                }
                out = Unit(unit, high, out);
            }
        }
        if (i < size) pendingByte_ = in[i];
        pendingHigh_ = high;
        return static_cast<std::size_t>(out - start);
    }

    // The end of the text: what waits for more is written as it stands.
    std::size_t Flush(char* out) {
        char* const start = out;
        if (pendingHigh_ != 0) out = Put(pendingHigh_, out);
        pendingHigh_ = 0;
        if (pendingByte_ >= 0) out = Put(0xFFFD, out);
        pendingByte_ = -1;
        return static_cast<std::size_t>(out - start);
    }

private:
    static char16_t Join(bool big, unsigned char first, unsigned char second) {
        return big ? static_cast<char16_t>(first << 8 | second) : static_cast<char16_t>(second << 8 | first);
    }

    static char* Put(char32_t c, char* out) {
        if (c < 0x80) {
            *out++ = static_cast<char>(c);
        } else if (c < 0x800) {
            *out++ = static_cast<char>(0xC0 | (c >> 6));
            *out++ = static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            *out++ = static_cast<char>(0xE0 | (c >> 12));
            *out++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            *out++ = static_cast<char>(0x80 | (c & 0x3F));
        } else {
            *out++ = static_cast<char>(0xF0 | (c >> 18));
            *out++ = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            *out++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            *out++ = static_cast<char>(0x80 | (c & 0x3F));
        }
        return out;
    }

    // A character of the BMP other than a surrogate, without a branch on
    // its length (text that mixes ASCII and other characters at random
    // would have one mispredicted for nearly every character): its one to
    // three bytes formed at once and written as one word, of which only
    // they count. The word's fourth byte lands in the room after the
    // chunk at most.
    static char* PutBmp(char16_t unit, char* out) {
        const std::uint32_t c = unit;
        const std::uint32_t two = (0xC0 | c >> 6) | (0x80 | (c & 0x3F)) << 8;
        const std::uint32_t three =
            (0xE0 | c >> 12) | (0x80 | ((c >> 6) & 0x3F)) << 8 | (0x80 | (c & 0x3F)) << 16;
        // Masks, not a choice: a compiler turns a choice back into branches.
        const std::uint32_t atLeast2 = 0u - static_cast<std::uint32_t>(c >= 0x80);
        const std::uint32_t atLeast3 = 0u - static_cast<std::uint32_t>(c >= 0x800);
        const std::uint32_t word = (c & ~atLeast2) | (two & atLeast2 & ~atLeast3) | (three & atLeast3);
        std::memcpy(out, &word, 4);
        return out + 1 + (atLeast2 & 1) + (atLeast3 & 1);
    }

    // One unit, `high` the high surrogate that waits for its partner (0
    // for none).
    static char* Unit(char16_t unit, char16_t& high, char* out) {
        if (high != 0) {
            if (unit >= 0xDC00 && unit <= 0xDFFF) {
                const char32_t c = 0x10000 + ((static_cast<char32_t>(high) - 0xD800) << 10) + (unit - 0xDC00);
                high = 0;
                return Put(c, out);
            }
            out = Put(high, out);
            high = 0;
        }
        if (unit >= 0xD800 && unit <= 0xDBFF) {
            high = unit;
            return out;
        }
        return Put(unit, out);
    }

    // The units below U+0080 at the start of `in`, as many as come in whole
    // blocks of 16, each written as its one byte; how many.
    static std::size_t AsciiRun(bool big, const unsigned char* in, std::size_t size, char* out) {
        std::size_t units = 0;
#if RS_BYTE_SCAN_SSE2
        const __m128i high = _mm_set1_epi16(big ? static_cast<short>(0x80FF) : static_cast<short>(0xFF80));
        for (; 2 * units + 32 <= size; units += 16) {
            __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 2 * units));
            __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 2 * units + 16));
            if (_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_and_si128(_mm_or_si128(a, b), high), _mm_setzero_si128())) != 0xFFFF)
                break;
            if (big) {
                a = _mm_srli_epi16(a, 8);
                b = _mm_srli_epi16(b, 8);
            }
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + units), _mm_packus_epi16(a, b));
        }
#else
        for (; 2 * units + 32 <= size; units += 16) {
            unsigned any = 0;
            for (std::size_t j = 0; j < 32; j += 2)
                any |= big ? (in[2 * units + j] | (in[2 * units + j + 1] & 0x80u))
                                  : (in[2 * units + j + 1] | (in[2 * units + j] & 0x80u));
            if (any != 0) break;
            for (std::size_t j = 0; j < 16; ++j)
                out[units + j] = static_cast<char>(in[2 * (units + j) + (big ? 1 : 0)]);
        }
#endif
        return units;
    }

    bool bigEndian_;
    int pendingByte_ = -1;     // the first byte of a unit, its second not read yet
    char16_t pendingHigh_ = 0; // a high surrogate, its partner not read yet
};

// Tells the pacer of the read on every way out of FindLinkedFiles.
class PacedRead {
public:
    PacedRead(ReadPacer* pacer, const Path& path, std::int64_t total) : pacer_(pacer) {
        if (pacer_) pacer_->Begin(path, total);
    }
    ~PacedRead() {
        if (pacer_) pacer_->End();
    }
    PacedRead(const PacedRead&) = delete;
    PacedRead& operator=(const PacedRead&) = delete;
    bool Continue(std::int64_t done) const { return pacer_ == nullptr || pacer_->Continue(done); }

private:
    ReadPacer* pacer_;
};

} // namespace

void FindLinkedFiles(System& system, const Path& root, const Path& autorunPath,
                     const LinkedFileVisit& visit) {
    FindLinkedFiles(system, root, autorunPath, visit, FastestByteScan(), nullptr);
}

void FindLinkedFiles(System& system, const Path& root, const Path& autorunPath,
                     const LinkedFileVisit& visit, ByteScan scan) {
    FindLinkedFiles(system, root, autorunPath, visit, scan, nullptr);
}

ReadEnd FindLinkedFiles(System& system, const Path& root, const Path& autorunPath,
                        const LinkedFileVisit& visit, ReadPacer* pacer) {
    return FindLinkedFiles(system, root, autorunPath, visit, FastestByteScan(), pacer);
}

// Lines end at a line feed. A read that fails in the middle of the file ends
// the reading there: the lines already complete have been searched, the
// unfinished one is dropped.
//
// Each chunk is read in behind the unfinished line of the chunks before it,
// which is moved down to stand right before it, so a line is always one run
// of bytes. Each block of the chunk is scanned once for its special bytes,
// and walked at once: of its marks only those that count, a line's line
// feed, its first "=" and first zero byte, and the dots between the two.
// A UTF-16 file is read into a buffer of its own and decoded into the
// chunk piece by piece, each piece walked as a chunk.
//
// A pacer is asked after every read (after the first ones together while
// they have not yet shown the byte-order mark); the file's length is asked
// for it only, so an unpaced read costs what it always did.
ReadEnd FindLinkedFiles(System& system, const Path& root, const Path& autorunPath,
                        const LinkedFileVisit& visit, ByteScan scan, ReadPacer* pacer) {
    const Handle handle = system.OpenForRead(autorunPath);
    if (handle == kNoHandle) return ReadEnd::AtEnd;
    const OpenFile closer(system, handle);
    // Ended (and the pacer told) before the file is closed.
    const PacedRead paced(pacer, autorunPath, pacer ? system.FileLength(handle) : -1);
    ReadEnd end = ReadEnd::AtEnd;
    std::int64_t done = 0;

    static_assert(kCarryRoom >= kLineLimit, "an unfinished piece fits before the chunk");
    // The chunk starts on a 64-byte boundary, so that no block of it
    // straddles two cache lines, and 64 bytes after it may be read.
    std::vector<char> buffer(kCarryRoom + 64 + kChunkSize + 64);
    char* const chunk = buffer.data() + kCarryRoom +
                        (64 - reinterpret_cast<std::uintptr_t>(buffer.data() + kCarryRoom) % 64) % 64;
    const ChunkWalker walker = WalkerOf(scan);

    LineSearch search(system, root, visit);
    const char* line = chunk; // start of the current line (or piece)
    ChunkWalk walk(search, line);
    walk.Start(chunk, 0);

    // Walks the `size` bytes of text in the chunk.
    const auto walkChunk = [&](std::size_t size) {
        walk.Start(chunk, size);
        search.MoreKnown(walk.Known());
        walker(walk, chunk, size);
        // The unfinished line (at most a piece) moves down before the next chunk.
        const auto left = static_cast<std::size_t>(chunk + size - line);
        char* const moved = chunk - left;
        std::memmove(moved, line, left);
        line = moved;
        walk.Start(chunk, 0);
    };

    // The first reads, until they show whether the file has a mark.
    std::size_t have = 0;
    bool atEnd = false;
    while (have < 3) {
        const std::int64_t count = system.ReadBytes(handle, chunk + have,
                                                    static_cast<std::int64_t>(kChunkSize - have));
        if (count < 0) return end;
        if (count == 0) {
            atEnd = true;
            break;
        }
        have += static_cast<std::size_t>(count);
    }
    done = static_cast<std::int64_t>(have);
    const FormOfFile form = FormOf(reinterpret_cast<const unsigned char*>(chunk), have);
    search.SetAnsi(form.form == TextForm::Ansi);

    if (form.form == TextForm::Ansi || form.form == TextForm::Utf8) {
        if (form.markSize > 0) std::memmove(chunk, chunk + form.markSize, have - form.markSize);
        if (have > form.markSize) walkChunk(have - form.markSize);
        bool going = have == 0 || paced.Continue(done);
        while (going && !atEnd) {
            const std::int64_t count =
                system.ReadBytes(handle, chunk, static_cast<std::int64_t>(kChunkSize));
            if (count < 0) return end;
            if (count == 0) break;
            done += count;
            walkChunk(static_cast<std::size_t>(count));
            going = paced.Continue(done);
        }
        if (!going) end = ReadEnd::Cancelled;
    } else {
        // Pieces of the raw bytes whose text fits the chunk.
        constexpr std::size_t kPiece = (kChunkSize / 3 - 2) * 2;
        static_assert(Utf16Decoder::MostOut(kPiece) <= kChunkSize);
        Utf16Decoder decoder(form.form == TextForm::Utf16Be);
        // On a 64-byte boundary too, for the copy into it.
        std::vector<unsigned char> rawBuffer(kChunkSize + 64);
        unsigned char* const raw =
            rawBuffer.data() + (64 - reinterpret_cast<std::uintptr_t>(rawBuffer.data()) % 64) % 64;
        std::memcpy(raw, chunk + form.markSize, have - form.markSize);
        std::size_t rawSize = have - form.markSize;
        bool going = true;
        for (;;) {
            for (std::size_t at = 0; at < rawSize; at += kPiece) {
                const std::size_t text =
                    decoder.Decode(raw + at, std::min(kPiece, rawSize - at), chunk);
                if (text > 0) walkChunk(text);
            }
            going = paced.Continue(done);
            if (!going || atEnd) break;
            const std::int64_t count =
                system.ReadBytes(handle, reinterpret_cast<char*>(raw), static_cast<std::int64_t>(kChunkSize));
            if (count < 0) return end;
            if (count == 0) break;
            done += count;
            rawSize = static_cast<std::size_t>(count);
        }
        if (const std::size_t text = decoder.Flush(chunk); text > 0) walkChunk(text);
        if (!going) end = ReadEnd::Cancelled;
    }
    // The last line, with or without a break after it; empty after a final break.
    search.Finish(walk.Known());
    return end;
}

} // namespace rs
