/*
 * Walks a UTF-8 name one character at a time and returns true only when every character is a blank
 * one: single bytes below 0x20, space and 0x7F, C2 A0 and C2 AD, or a three-byte sequence that
 * decodes to a listed code point.
 */
#include "core/blank_name.h"

namespace rs {

bool IsBlankName(std::string_view name) {
    if (name.empty()) return false;
    for (std::size_t i = 0; i < name.size();) {
        const auto byte = [&](std::size_t at) {
            return at < name.size() ? static_cast<unsigned char>(name[at]) : 0u;
        };
        const unsigned lead = byte(i);
        if (lead < 0x20 || lead == ' ' || lead == 0x7F) {
            i += 1;
            continue;
        }
        if (lead == 0xC2 && (byte(i + 1) == 0xA0 || byte(i + 1) == 0xAD)) {
            i += 2; // U+00A0 no-break space, U+00AD soft hyphen
            continue;
        }
        if (i + 3 > name.size()) return false;
        // E3 80 80 decodes to 0x3000; the `three` test then rejects bytes that only look like such
        // a sequence.
        const unsigned c = (lead & 0x0Fu) << 12 | (byte(i + 1) & 0x3Fu) << 6 | (byte(i + 2) & 0x3Fu);
        const bool three = (lead & 0xF0) == 0xE0 && (byte(i + 1) & 0xC0) == 0x80 &&
                           (byte(i + 2) & 0xC0) == 0x80;
        const bool blank = (c >= 0x2000 && c <= 0x200F) || c == 0x2028 || c == 0x2029 ||
                           c == 0x202F || c == 0x205F || c == 0x2060 || c == 0x2800 ||
                           c == 0x3000 || c == 0x3164 || c == 0xFEFF;
        if (!three || !blank) return false;
        i += 3;
    }
    return true;
}

} // namespace rs
