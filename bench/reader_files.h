// The reader's benchmark files besides the padding kinds of
// tests/support/autorun_junk.h, shared by the native and the Windows
// benchmarks: UTF-16 of any text, the padding's letters turned into letters
// beyond ASCII, and a typical worm's Autorun.inf of under 4 KB. Portable.
#pragma once

#include <cstdint>
#include <random>
#include <string>
#include <string_view>

#include "core/utf.h"

namespace rs::bench {

// `text` (UTF-8) as UTF-16 with the byte-order mark of that order.
inline std::string Utf16Bytes(std::string_view text, bool bigEndian) {
    std::string bytes = bigEndian ? "\xFE\xFF" : "\xFF\xFE";
    const std::u16string units = Utf8ToUtf16(text);
    bytes.reserve(2 + 2 * units.size());
    for (const char16_t unit : units) {
        const char low = static_cast<char>(unit & 0xFF), high = static_cast<char>(unit >> 8);
        bytes += bigEndian ? high : low;
        bytes += bigEndian ? low : high;
    }
    return bytes;
}

// The letters of the comment lines (those starting with ";"), half of them
// at random turned into CJK letters, one in sixteen of those of Extension
// B, beyond the BMP: text mixing CJK and ASCII, as a worm made on such a
// system pads.
inline std::string WithLettersBeyondAscii(std::string_view text, std::uint32_t seed) {
    std::mt19937 random(seed);
    std::string out;
    out.reserve(3 * text.size());
    bool comment = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (i == 0 || text[i - 1] == '\n') comment = c == ';';
        const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        const unsigned pick = random() % 16;
        if (!comment || !letter || pick < 8) {
            out += c;
        } else if (pick < 15) {
            const char32_t cjk = 0x4E00 + random() % 0x5000;
            out += static_cast<char>(0xE0 | (cjk >> 12));
            out += static_cast<char>(0x80 | ((cjk >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cjk & 0x3F));
        } else {
            // CJK Extension B: a surrogate pair.
            const char32_t rare = 0x20000 + random() % 0xA6E0;
            out += static_cast<char>(0xF0 | (rare >> 18));
            out += static_cast<char>(0x80 | ((rare >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((rare >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (rare & 0x3F));
        }
    }
    return out;
}

// The program every key of the typical file names, and how many keys do.
inline constexpr const char* kTypicalProgram = "autorun.exe";
inline constexpr int kTypicalKeys = 5;

// A typical worm's Autorun.inf: its section, a few comment lines of
// padding, five keys that name its program, the icon and the action text;
// 3 to 4 KB.
inline std::string TypicalAutorun() {
    std::mt19937 random(11);
    std::string text = "[AutoRun]\r\n";
    for (int line = 0; line < 40; ++line) {
        text += ';';
        for (int i = 0; i < 70; ++i) text += static_cast<char>('a' + random() % 26);
        text += "\r\n";
    }
    text += "open=autorun.exe\r\n"
            "shellexecute=autorun.exe\r\n"
            "shell\\open\\command=autorun.exe\r\n"
            "shell\\explore\\command=autorun.exe\r\n"
            "shell\\autoplay\\command=autorun.exe\r\n"
            "icon=%SystemRoot%\\system32\\SHELL32.dll,4\r\n"
            "action=Open folder to view files\r\n";
    return text;
}

} // namespace rs::bench
