#include "autorun/reader.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>

#include "core/utf.h"

namespace rs {
namespace {

// A line holds at most this many bytes of UTF-8, the line break not
// counted. A longer line is taken in pieces of this size, each piece
// searched as a line of its own, as a fixed 1000-byte line buffer hands
// them out.
constexpr std::size_t kLineLimit = 999;

// The file is read in chunks of this size; it is never loaded whole,
// however large it is.
constexpr std::size_t kChunkSize = 64 * 1024;

template <class Unit>
Unit LowerAscii(Unit c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<Unit>(c - 'A' + 'a') : c;
}

// For each ASCII letter, in either case, the entries of ReversedExtensions
// whose extension starts with it: one bit per table index.
static_assert(ReversedExtensions.size() <= 16, "one bit per entry in a 16-bit mask");
constexpr std::array<std::uint16_t, 128> MakeFirstLetterTable() {
    std::array<std::uint16_t, 128> table{};
    for (std::size_t k = 0; k < ReversedExtensions.size(); ++k) {
        const std::string_view entry = ReversedExtensions[k];
        const char first = entry[entry.size() - 2]; // a lower-case letter
        table[static_cast<unsigned char>(first)] |= static_cast<std::uint16_t>(1u << k);
        table[static_cast<unsigned char>(first - 'a' + 'A')] |= static_cast<std::uint16_t>(1u << k);
    }
    return table;
}
constexpr std::array<std::uint16_t, 128> kByFirstLetter = MakeFirstLetterTable();

// The first `unit` in [from, to), or null. Both run on the C library's
// memchr: a UTF-16 unit is looked for by its low byte, and a hit that is
// the other byte of a unit, or of another unit, is passed over.
const char* Find(const char* from, const char* to, char c) {
    return static_cast<const char*>(std::memchr(from, c, static_cast<std::size_t>(to - from)));
}
const char16_t* Find(const char16_t* from, const char16_t* to, char16_t unit) {
    const auto* const base = reinterpret_cast<const unsigned char*>(from);
    const auto* const end = reinterpret_cast<const unsigned char*>(to);
    for (const unsigned char* at = base; at < end;) {
        const auto* hit = static_cast<const unsigned char*>(
            std::memchr(at, unit & 0xFF, static_cast<std::size_t>(end - at)));
        if (hit == nullptr) return nullptr;
        const char16_t* const candidate = from + (hit - base) / 2;
        if (*candidate == unit) return candidate;
        at = hit + 1;
    }
    return nullptr;
}
// A zero unit is asked for only in a piece that has a candidate: in UTF-16
// of ASCII every other byte is zero, so memchr would only cost.
const char* FirstZero(const char* from, const char* to) { return Find(from, to, '\0'); }
const char16_t* FirstZero(const char16_t* from, const char16_t* to) {
    const char16_t* zero = std::find(from, to, u'\0');
    return zero == to ? nullptr : zero;
}

// The search of one piece (a line, or a 999-byte part of a longer one).
// Stated on the reversed, lowered piece R it is: for each entry of
// ReversedExtensions in table order, all starting from the same R, find the
// entry's first occurrence in R, turn the rest of R from there forward
// again and take the name behind its first "=". The first occurrence of an
// entry in R is the last occurrence of the extension in the piece, and the
// part of R from there, read forward, is the piece up to the end of that
// occurrence; its first "=" is the piece's first "=", or there is none when
// the occurrence stands before it. So the search runs forward: the last
// occurrence of each extension behind the piece's first "=" (each begins
// with its dot, and no "=" lies inside one) gives the same names in the
// same order, without building R.
//
// A carriage return before the line feed matters to nobody: every
// extension ends in a letter, so no name reaches it, and the quote rule
// passes over it.
template <class Unit>
class PieceSearch {
public:
    PieceSearch(System& system, const Path& root, const LinkedFileVisit& visit, bool ansi)
        : system_(system), root_(root), visit_(visit), ansi_(ansi) {}

    // Searches [begin, end). `cutInside` tells that the piece's bytes go on
    // after `end` with the first bytes of a character that the piece's end
    // cut (UTF-16 only): the piece then ends in no quote.
    void Piece(const Unit* begin, const Unit* end, bool cutInside) {
        const Unit* const equals = Find(begin, end, Unit('='));
        if (equals == nullptr) return;
        Occurrences last{};
        unsigned found = Extensions(equals + 1, end, last);
        if (found == 0) return;
        // A zero ends the piece.
        if (const Unit* zero = FirstZero(begin, end)) {
            if (zero < equals) return;
            end = zero;
            cutInside = false;
            found = Extensions(equals + 1, end, last);
        }
        // The extension's dot is no blank and no quote, so the name keeps
        // at least the extension.
        const Unit* start = equals + 1;
        while (*start == ' ' || *start == '\t') ++start;
        if (*start == '"' || (*start == '\'' && !cutInside && ClosedBySingleQuote(start, end))) ++start;
        // Lowest bit first: table order.
        for (; found != 0; found &= found - 1) {
            const auto k = static_cast<std::size_t>(std::countr_zero(found));
            const Path candidate = root_ + Name(start, last[k] + ReversedExtensions[k].size());
            // Tested now, so that what an earlier visit did is in effect.
            if (system_.FileExists(candidate)) visit_(candidate);
        }
    }

    // Whether an extension occurs in [from, to): every piece's candidate
    // is such an occurrence behind the line's first "=".
    static bool AnyExtension(const Unit* from, const Unit* to) {
        Occurrences last{};
        return Extensions(from, to, last) != 0;
    }

private:
    using Occurrences = std::array<const Unit*, ReversedExtensions.size()>;

    // The last occurrence of each extension in [from, to), by its dot; the
    // extensions that occur, one bit per table index.
    static unsigned Extensions(const Unit* from, const Unit* to, Occurrences& last) {
        unsigned found = 0;
        for (const Unit* dot = Find(from, to, Unit('.')); dot != nullptr && to - dot >= 3;
             dot = Find(dot + 1, to, Unit('.'))) {
            const auto first = static_cast<std::make_unsigned_t<Unit>>(dot[1]);
            if (first >= kByFirstLetter.size()) continue;
            for (unsigned maybe = kByFirstLetter[first]; maybe != 0; maybe &= maybe - 1) {
                const auto k = static_cast<std::size_t>(std::countr_zero(maybe));
                if (ExtensionAt(dot, to, ReversedExtensions[k])) {
                    last[k] = dot;
                    found |= 1u << k;
                }
            }
        }
        return found;
    }

    // Whether the extension stored backwards as `entry` occurs, in any
    // case, at `dot`; its first letter is known to match.
    static bool ExtensionAt(const Unit* dot, const Unit* to, std::string_view entry) {
        if (static_cast<std::size_t>(to - dot) < entry.size()) return false;
        for (std::size_t j = 2; j < entry.size(); ++j)
            if (LowerAscii(dot[j]) != static_cast<Unit>(entry[entry.size() - 1 - j])) return false;
        return true;
    }

    // Whether the value from the single quote at `quote` to the piece's
    // end, less blanks, tabs and carriage returns, stands in single quotes,
    // which the profile functions drop as they drop double ones.
    static bool ClosedBySingleQuote(const Unit* quote, const Unit* end) {
        while (end > quote + 1 && (end[-1] == ' ' || end[-1] == '\t' || end[-1] == '\r')) --end;
        return end > quote + 1 && end[-1] == '\'';
    }

    // The name as UTF-8, ASCII letters lowered: an ANSI one converted when
    // it is not ASCII, a UTF-8 one with each byte that is not UTF-8 as
    // U+FFFD, a UTF-16 one decoded.
    std::string Name(const Unit* from, const Unit* to) const {
        std::string name;
        if constexpr (sizeof(Unit) == 1) {
            const std::string_view bytes(from, static_cast<std::size_t>(to - from));
            const bool ascii = std::none_of(bytes.begin(), bytes.end(), [](char c) { return c & 0x80; });
            if (ascii) name = bytes;
            else if (ansi_) name = system_.FromAnsi(bytes);
            else name = IsUtf8(bytes) ? std::string(bytes) : Utf16ToUtf8(Utf8ToUtf16(bytes));
        } else {
            name = Utf16ToUtf8(std::u16string_view(from, static_cast<std::size_t>(to - from)));
        }
        for (char& c : name) c = LowerAscii(c);
        return name;
    }

    System& system_;
    const Path& root_;
    const LinkedFileVisit& visit_;
    bool ansi_;
};

// Searches the complete lines of [line, end), cutting them into pieces;
// returns where the unfinished one starts: fewer than 999 bytes.
const char* ByteLines(PieceSearch<char>& search, const char* line, const char* end) {
    for (;;) {
        const char* const lineFeed = Find(line, end, '\n');
        const char* const stop = lineFeed ? lineFeed : end;
        for (; static_cast<std::size_t>(stop - line) >= kLineLimit; line += kLineLimit)
            search.Piece(line, line + kLineLimit, false);
        if (lineFeed == nullptr) return line;
        search.Piece(line, lineFeed, false);
        line = lineFeed + 1;
    }
}

// The lines of UTF-16 text as units in the machine's order. A line's
// pieces are cut by the bytes of UTF-8 each unit makes; a line of at most
// 333 units is one piece without that count, and one with no extension
// behind its first "=" yields nothing however it is cut.
class Utf16Lines {
public:
    explicit Utf16Lines(PieceSearch<char16_t>& search) : search_(search) {}

    // As ByteLines. The unfinished line may be long; once it is longer than
    // `room` units its complete pieces are searched, and what is left is
    // shorter than 999 units.
    const char16_t* Lines(const char16_t* line, const char16_t* end, std::size_t room) {
        for (const char16_t* lineFeed; (lineFeed = Find(line, end, u'\n')) != nullptr; line = lineFeed + 1) {
            Line(line, lineFeed);
            lead_ = 0;
        }
        if (static_cast<std::size_t>(end - line) > room) line = Pieces(line, end, false);
        return line;
    }

    // The rest of a line, from the start of a piece, up to its end.
    void Line(const char16_t* begin, const char16_t* end) {
        if (3 * static_cast<std::size_t>(end - begin) + lead_ <= kLineLimit)
            search_.Piece(begin, end, false);
        else if (const char16_t* equals = Find(begin, end, u'=');
                 equals != nullptr && PieceSearch<char16_t>::AnyExtension(equals + 1, end))
            Pieces(begin, end, true);
    }

private:
    // Cuts [begin, end) into pieces and searches each; `whole` when the
    // line ends at `end`, else the unfinished last piece is left and its
    // start returned. `lead_` counts the bytes of a character cut by the
    // end of the piece before, which the first piece starts with.
    const char16_t* Pieces(const char16_t* begin, const char16_t* end, bool whole) {
        const char16_t* piece = begin;
        std::size_t bytes = lead_;
        for (const char16_t* at = begin; at < end;) {
            const char16_t unit = *at;
            std::size_t units = 1, length = unit < 0x80 ? 1 : unit < 0x800 ? 2 : 3;
            if (unit >= 0xD800 && unit <= 0xDBFF) {
                if (at + 1 == end && !whole) break; // its partner may follow
                if (at + 1 < end && at[1] >= 0xDC00 && at[1] <= 0xDFFF) units = 2, length = 4;
            }
            if (bytes == kLineLimit) { // full: the character starts the next piece
                search_.Piece(piece, at, false);
                piece = at;
                bytes = lead_ = 0;
            } else if (bytes + length > kLineLimit) { // cut: its halves belong to no name
                search_.Piece(piece, at, true);
                at += units;
                piece = at;
                bytes = lead_ = bytes + length - kLineLimit;
                continue;
            }
            bytes += length;
            at += units;
        }
        if (!whole) return piece;
        search_.Piece(piece, end, false);
        return end;
    }

    PieceSearch<char16_t>& search_;
    std::size_t lead_ = 0; // of the current line's current piece
};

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

// What the reads of a file share: the handle, the pacer and the count of
// bytes read.
struct Reading {
    System& system;
    Handle handle;
    const PacedRead& paced;
    std::int64_t done = 0;

    // A read of at most `size` bytes into `into`: the count, 0 at the end,
    // -1 for a failure.
    std::int64_t Read(char* into, std::size_t size) {
        const std::int64_t count = system.ReadBytes(handle, into, static_cast<std::int64_t>(size));
        if (count > 0) done += count;
        return count;
    }
};

// The ANSI or UTF-8 text: [text, text + size) of `chunk` is what the first
// reads gave after the mark. Each chunk is read in behind the unfinished
// piece of the chunks before it, which is moved down to stand right before
// it, so a piece is always one run of bytes.
ReadEnd ReadBytesText(Reading& reading, PieceSearch<char>& search, char* chunk, const char* text,
                      std::size_t size, bool going, bool atEnd) {
    const char* line = text;
    for (;;) {
        const char* const end = text + size;
        line = ByteLines(search, line, end);
        const auto left = static_cast<std::size_t>(end - line);
        std::memmove(chunk - left, line, left);
        line = chunk - left;
        if (!going || atEnd) break;
        const std::int64_t count = reading.Read(chunk, kChunkSize);
        if (count < 0) return ReadEnd::AtEnd;
        if (count == 0) break;
        text = chunk;
        size = static_cast<std::size_t>(count);
        going = reading.paced.Continue(reading.done);
    }
    // The last line, with or without a break after it; empty after a final break.
    search.Piece(line, chunk, false);
    return going ? ReadEnd::AtEnd : ReadEnd::Cancelled;
}

// The UTF-16 text after the mark: `first` holds what the first reads gave.
// Its bytes are read straight into units, turned to the machine's order
// where the file's differs; an odd byte waits for the next read, and at the
// end of the file is U+FFFD.
ReadEnd ReadUtf16Text(Reading& reading, PieceSearch<char16_t>& search, std::string_view first,
                      bool bigEndian, bool going, bool atEnd) {
    constexpr std::size_t kUnits = kChunkSize / 2;
    // Room before the chunk for an unfinished line of up to a chunk's units.
    const auto buffer = std::make_unique_for_overwrite<char16_t[]>(2 * kUnits);
    char16_t* const chunk = buffer.get() + kUnits;
    char* const bytes = reinterpret_cast<char*>(chunk);
    const bool swap = bigEndian != (std::endian::native == std::endian::big);
    Utf16Lines lines(search);
    const char16_t* line = chunk;
    std::memcpy(bytes, first.data(), first.size());
    std::size_t have = first.size();
    for (;;) {
        std::size_t units = have / 2;
        if (swap)
            for (std::size_t i = 0; i < units; ++i)
                chunk[i] = static_cast<char16_t>(chunk[i] << 8 | chunk[i] >> 8);
        const bool odd = have % 2 != 0;
        const char oddByte = odd ? bytes[2 * units] : '\0';
        if (odd && (atEnd || !going)) chunk[units++] = u'\xFFFD';
        line = lines.Lines(line, chunk + units, kUnits);
        const auto left = static_cast<std::size_t>(chunk + units - line);
        std::memmove(chunk - left, line, left * sizeof(char16_t));
        line = chunk - left;
        if (!going || atEnd) break;
        have = odd ? 1 : 0;
        bytes[0] = oddByte;
        const std::int64_t count = reading.Read(bytes + have, kChunkSize - have);
        if (count < 0) return ReadEnd::AtEnd;
        atEnd = count == 0;
        have += static_cast<std::size_t>(count);
        if (!atEnd) going = reading.paced.Continue(reading.done);
    }
    lines.Line(line, chunk);
    return going ? ReadEnd::AtEnd : ReadEnd::Cancelled;
}

} // namespace

void FindLinkedFiles(System& system, const Path& root, const Path& autorunPath,
                     const LinkedFileVisit& visit) {
    FindLinkedFiles(system, root, autorunPath, visit, nullptr);
}

// Lines end at a line feed. A read that fails in the middle of the file ends
// the reading there: the lines already complete have been searched, the
// unfinished one is dropped. The form of the text is told by its first
// bytes as the profile functions tell it: a UTF-16 byte-order mark of
// either order, the UTF-8 one, else none (the system's ANSI code page).
//
// A pacer is asked after every read (after the first ones together while
// they have not yet shown the byte-order mark); the file's length is asked
// for it only, so an unpaced read costs what it always did.
ReadEnd FindLinkedFiles(System& system, const Path& root, const Path& autorunPath,
                        const LinkedFileVisit& visit, ReadPacer* pacer) {
    const Handle handle = system.OpenForRead(autorunPath);
    if (handle == kNoHandle) return ReadEnd::AtEnd;
    const OpenFile closer(system, handle);
    // Ended (and the pacer told) before the file is closed.
    const PacedRead paced(pacer, autorunPath, pacer ? system.FileLength(handle) : -1);
    Reading reading{system, handle, paced};

    // Room before the chunk for an unfinished piece; nothing is read from
    // it before it is written.
    const auto buffer = std::make_unique_for_overwrite<char[]>(kLineLimit + kChunkSize);
    char* const chunk = buffer.get() + kLineLimit;
    std::size_t have = 0;
    bool atEnd = false;
    while (have < 3 && !atEnd) {
        const std::int64_t count = reading.Read(chunk + have, kChunkSize - have);
        if (count < 0) return ReadEnd::AtEnd;
        atEnd = count == 0;
        have += static_cast<std::size_t>(count);
    }
    const bool going = have == 0 || paced.Continue(reading.done);
    const std::string_view start(chunk, have);

    if (start.starts_with("\xFF\xFE") || start.starts_with("\xFE\xFF")) {
        PieceSearch<char16_t> search(system, root, visit, false);
        return ReadUtf16Text(reading, search, start.substr(2), start[0] == '\xFE', going, atEnd);
    }
    const std::size_t mark = start.starts_with("\xEF\xBB\xBF") ? 3 : 0;
    PieceSearch<char> search(system, root, visit, mark == 0);
    return ReadBytesText(reading, search, chunk, chunk + mark, have - mark, going, atEnd);
}

} // namespace rs
