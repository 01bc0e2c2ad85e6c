/*
 * Builds the padded autorun texts declared beside it. MakeJunkAutorun opens with "[autorun]" and
 * lets a Padder append lines of the chosen kind to one string until it holds at least the asked
 * number of bytes. It then closes with a second "[autorun]" section holding one key for each junk
 * program. One seeded mt19937 makes every random choice, in a fixed order, so the same kind, size
 * and seed give the same text.
 */
#include "autorun_junk.h"

#include <algorithm>
#include <random>

namespace rs::test {

namespace {

// Appends to a string it only refers to, so that string must outlive the Padder; every random
// choice comes from its one generator.
class Padder {
public:
    Padder(std::string& text, std::uint32_t seed) : text_(text), random_(seed) {}

    // Below(n) needs n above zero and gives 0 to n-1; Between is inclusive at both ends, so
    // Between(1, 12) gives 1 to 12.
    std::size_t Below(std::size_t n) { return static_cast<std::size_t>(random_() % n); }
    std::size_t Between(std::size_t low, std::size_t high) { return low + Below(high - low + 1); }

    // One break in four on average is a bare LF, the rest CR LF.
    void Break() { text_ += Below(4) == 0 ? "\n" : "\r\n"; }

    // Letters in words of 1 to 12, a space between them.
    void Letters(std::size_t count) {
        // `word` counts the letters left in the current word; when it reaches zero the next step
        // writes a space instead and draws a new length.
        std::size_t word = Between(1, 12);
        for (std::size_t i = 0; i < count; ++i) {
            // The space uses up one of `count`, so exactly `count` characters are appended, spaces
            // included.
            if (word == 0) {
                text_.push_back(' ');
                word = Between(1, 12);
                continue;
            }
            const char base = Below(8) == 0 ? 'A' : 'a';
            text_.push_back(static_cast<char>(base + Below(26)));
            --word;
        }
    }

    void Printable(std::size_t count) {
        // Codes 32 to 126, the printable ASCII range, so "=", dots and letters turn up often.
        for (std::size_t i = 0; i < count; ++i) text_.push_back(static_cast<char>(32 + Below(95)));
    }

    // A comment line of letters, or now and then a blank or space-only line.
    void LetterLine() {
        // Draws 0 to 9: one in ten lines is blank, one in ten spaces only, and the other eight are
        // comments of up to 5000 letters.
        switch (Below(10)) {
        case 0: break;                                          // blank
        case 1: text_.append(Between(1, 80), ' '); break;       // spaces only
        default: text_ += ';'; Letters(Between(1, 5000)); break;
        }
        Break();
    }

    void Key(std::size_t program) {
        static constexpr const char* kKeys[] = {"open=", "icon=", "shellexecute = ",
                                                "shell\\open\\command=",
                                                "shell\\explore\\command="};
        // A random key spelling, then the program chosen by `program`; the scattered keys pass a
        // running count, so they cycle through the programs in order.
        text_ += kKeys[Below(std::size(kKeys))];
        text_ += kJunkPrograms[program % kJunkPrograms.size()];
        Break();
    }

private:
    std::string& text_;
    std::mt19937 random_;
};

} // namespace

const char* JunkKindName(JunkKind kind) {
    switch (kind) {
    case JunkKind::LetterComments: return "letters";
    case JunkKind::LongLines: return "long-lines";
    case JunkKind::ScatteredKeys: return "scattered-keys";
    case JunkKind::RandomPrintable: return "random-printable";
    }
    return "?";
}

std::string MakeJunkAutorun(JunkKind kind, std::size_t bytes, std::uint32_t seed) {
    std::string text;
    // The slack covers the last line, which may run past `bytes` (a long line by up to 20000), and
    // the closing section.
    text.reserve(bytes + 25000);
    Padder pad(text, seed);
    text += "[autorun]";
    pad.Break();
    // About sixteen keys over the whole file, wherever it ends: a worm
    // repeats its few keys among the padding, it does not fill it with them.
    const std::size_t spacing = std::max<std::size_t>(bytes / 16, 2000);
    std::size_t nextKey = text.size() + pad.Between(spacing / 2, spacing * 3 / 2);
    std::size_t keys = 0;
    // The size is checked only before each line, so the text ends at or beyond `bytes` by at most
    // one line.
    while (text.size() < bytes) {
        switch (kind) {
        case JunkKind::LetterComments: pad.LetterLine(); break;
        case JunkKind::LongLines:
            pad.Letters(pad.Between(1000, 20000));
            pad.Break();
            break;
        case JunkKind::ScatteredKeys:
            if (text.size() >= nextKey) {
                pad.Key(keys++);
                nextKey = text.size() + pad.Between(spacing / 2, spacing * 3 / 2);
            }
            pad.LetterLine();
            break;
        case JunkKind::RandomPrintable:
            text += ';';
            pad.Printable(pad.Between(1, 5000));
            pad.Break();
            break;
        }
    }
    text += "[autorun]";
    pad.Break();
    // The closing section names every program once, "virus.exe" first.
    for (std::size_t i = 0; i < kJunkPrograms.size(); ++i) pad.Key(i);
    return text;
}

} // namespace rs::test
