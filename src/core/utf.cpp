/*
 * Converts between UTF-8 and UTF-16 and folds names for comparing. Put writes one code point as
 * one to four bytes, and Next reads one back, giving length 0 at a malformed start. Utf16ToUtf8
 * joins surrogate pairs before calling Put, while Utf8ToUtf16 turns each bad byte into U+FFFD and
 * splits code points past U+FFFF into pairs. FoldCase passes non-ASCII text through UTF-16 so that
 * FoldUnit can work unit by unit.
 */
#include "core/utf.h"

namespace rs {
namespace {

// There is no surrogate check, so a lone U+D800 takes the three-byte branch and becomes ED A0 80.
void Put(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// The code point at `at` and its length in bytes; length 0 for a byte that
// starts no well-formed sequence (overlong forms and values past U+10FFFF
// refused; surrogates, paired or not, accepted one by one).
char32_t Next(std::string_view text, std::size_t at, std::size_t& length) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(at);
    length = 0;
    if (lead < 0x80) {
        length = 1;
        return lead;
    }
    std::size_t size = 0;
    char32_t c = 0;
    char32_t least = 0;
    // For C3 A9: size 2, c = 0x03, then (0x03 << 6) | 0x29 = 0xE9, so U+00E9 of length 2. C0 80
    // gives 0, which is below least, so it is refused as overlong.
    if ((lead & 0xE0) == 0xC0) {
        size = 2, c = lead & 0x1F, least = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        size = 3, c = lead & 0x0F, least = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        size = 4, c = lead & 0x07, least = 0x10000;
    } else {
        return 0;
    }
    // A sequence cut short by the end of the text is refused before any read past that end.
    if (at + size > text.size()) return 0;
    for (std::size_t i = 1; i < size; ++i) {
        if ((byte(at + i) & 0xC0) != 0x80) return 0;
        c = (c << 6) | (byte(at + i) & 0x3F);
    }
    if (c < least || c > 0x10FFFF) return 0;
    length = size;
    return c;
}

// One UTF-16 unit as names compare: ASCII letters lower-case, the letters of
// Latin-1, Latin Extended-A, Greek and Cyrillic in the upper case NTFS's
// upcase table gives them. Letters whose case partner is ASCII (dotless i,
// long s, dotted capital I) stay themselves, as there.
char16_t FoldUnit(char16_t c) {
    if (c < 0x80) return (c >= u'A' && c <= u'Z') ? static_cast<char16_t>(c + 0x20) : c;
    // Odd offsets from `from` are the lower-case halves: 0x101 folds to 0x100, and in 0x139..0x148
    // it is 0x13A that folds to 0x139.
    const auto pairEvenUpper = [c](char16_t from, char16_t to) {
        return c >= from && c <= to && ((c - from) & 1) ? static_cast<char16_t>(c - 1) : c;
    };
    if ((c >= 0xE0 && c <= 0xFE && c != 0xF7)) return static_cast<char16_t>(c - 0x20);
    if (c == 0xFF) return 0x178;
    if (c >= 0x100 && c <= 0x12F) return pairEvenUpper(0x100, 0x12F);
    if (c >= 0x132 && c <= 0x137) return pairEvenUpper(0x132, 0x137);
    if (c >= 0x139 && c <= 0x148) return pairEvenUpper(0x139, 0x148);
    if (c >= 0x14A && c <= 0x177) return pairEvenUpper(0x14A, 0x177);
    if (c >= 0x179 && c <= 0x17E) return pairEvenUpper(0x179, 0x17E);
    if (c == 0x3AC) return 0x386;
    if (c >= 0x3AD && c <= 0x3AF) return static_cast<char16_t>(c - 0x25);
    // Checked before the range below, which would give 0x3A2 instead.
    if (c == 0x3C2) return 0x3A3; // final sigma
    if (c >= 0x3B1 && c <= 0x3CB) return static_cast<char16_t>(c - 0x20);
    if (c == 0x3CC) return 0x38C;
    if (c == 0x3CD || c == 0x3CE) return static_cast<char16_t>(c - 0x3F);
    if (c >= 0x430 && c <= 0x44F) return static_cast<char16_t>(c - 0x20);
    if (c >= 0x450 && c <= 0x45F) return static_cast<char16_t>(c - 0x50);
    if (c >= 0x460 && c <= 0x481) return pairEvenUpper(0x460, 0x481);
    if (c >= 0x48A && c <= 0x4BF) return pairEvenUpper(0x48A, 0x4BF);
    if (c >= 0x4C1 && c <= 0x4CE) return pairEvenUpper(0x4C1, 0x4CE);
    if (c == 0x4CF) return 0x4C0;
    if (c >= 0x4D0 && c <= 0x52F) return pairEvenUpper(0x4D0, 0x52F);
    return c;
}

} // namespace

std::string Utf16ToUtf8(std::u16string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        char32_t c = text[i];
        // D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600 and consumes both units; a high
        // surrogate with no low one after it stays alone.
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
            text[i + 1] <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        }
        Put(out, c); // a lone surrogate as itself
    }
    return out;
}

std::u16string Utf8ToUtf16(std::string_view text) {
    std::u16string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        std::size_t length = 0;
        const char32_t c = Next(text, i, length);
        // Skipping only one byte lets a valid sequence right after a stray byte still be read.
        if (length == 0) {
            out += u'\xFFFD';
            ++i;
            continue;
        }
        i += length;
        if (c >= 0x10000) {
            // 0x1F600 - 0x10000 = 0xF600, which gives 0xD800 + 0x3D and 0xDC00 + 0x200.
            out += static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10));
            out += static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
        } else {
            out += static_cast<char16_t>(c);
        }
    }
    return out;
}

bool IsUtf8(std::string_view text) {
    for (std::size_t i = 0; i < text.size();) {
        std::size_t length = 0;
        Next(text, i, length);
        if (length == 0) return false;
        i += length;
    }
    return true;
}

std::string FoldCase(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    bool ascii = true;
    for (const char c : text) ascii = ascii && static_cast<unsigned char>(c) < 0x80;
    // ASCII-only text is lowered without any conversion; FoldUnit lowers ASCII letters the same
    // way, so both paths agree.
    if (ascii) {
        for (const char c : text) out += (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 0x20) : c;
        return out;
    }
    // Bad bytes become U+FFFD here, so the result for such text no longer converts back to its
    // original bytes.
    std::u16string wide = Utf8ToUtf16(text);
    for (char16_t& c : wide) c = FoldUnit(c);
    return Utf16ToUtf8(wide);
}

} // namespace rs
