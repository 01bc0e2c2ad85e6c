// The vector block markers as inline functions, for the reader's walk to
// take into its own loop. Only the autorun reader and byte_scan.cpp include
// this. The 32-byte marker is compiled for AVX2 between the region marks
// below, and so is every function that is to take it inline; nothing
// outside the region runs it unless the processor has been asked.
#pragma once

#include "autorun/byte_scan.h"

#include <iterator>

#if RS_BYTE_SCAN_SSE2
#include <emmintrin.h>
#endif
#if RS_BYTE_SCAN_AVX2
#include <immintrin.h>
#endif

#if RS_BYTE_SCAN_AVX2
#if defined(__clang__)
#define RS_AVX2_REGION_BEGIN \
    _Pragma("clang attribute push (__attribute__((target(\"avx2,bmi,bmi2\"))), apply_to = function)")
#define RS_AVX2_REGION_END _Pragma("clang attribute pop")
#else
#define RS_AVX2_REGION_BEGIN _Pragma("GCC push_options") _Pragma("GCC target(\"avx2,bmi,bmi2\")")
#define RS_AVX2_REGION_END _Pragma("GCC pop_options")
#endif
#endif

#if RS_BYTE_SCAN_AVX512
#if defined(__clang__)
#define RS_AVX512_REGION_BEGIN \
    _Pragma("clang attribute push (__attribute__((target(\"avx2,bmi,bmi2,avx512f,avx512bw,avx512vbmi\"))), apply_to = function)")
#define RS_AVX512_REGION_END _Pragma("clang attribute pop")
#else
#define RS_AVX512_REGION_BEGIN \
    _Pragma("GCC push_options") _Pragma("GCC target(\"avx2,bmi,bmi2,avx512f,avx512bw,avx512vbmi\")")
#define RS_AVX512_REGION_END _Pragma("GCC pop_options")
#endif
#endif

namespace rs {

#if RS_BYTE_SCAN_SSE2
namespace sse2 {

inline std::uint64_t Bits(__m128i a, __m128i b, __m128i c, __m128i d) {
    const auto part = [](__m128i hits) {
        return static_cast<std::uint64_t>(static_cast<std::uint16_t>(_mm_movemask_epi8(hits)));
    };
    return part(a) | part(b) << 16 | part(c) << 32 | part(d) << 48;
}

inline BlockMarks MarkBlock(const char* data) {
    const auto* block = reinterpret_cast<const __m128i*>(data);
    const __m128i v0 = _mm_loadu_si128(block), v1 = _mm_loadu_si128(block + 1),
                  v2 = _mm_loadu_si128(block + 2), v3 = _mm_loadu_si128(block + 3);
    const auto hits = [&](char byte) {
        const __m128i wanted = _mm_set1_epi8(byte);
        return Bits(_mm_cmpeq_epi8(v0, wanted), _mm_cmpeq_epi8(v1, wanted),
                    _mm_cmpeq_epi8(v2, wanted), _mm_cmpeq_epi8(v3, wanted));
    };
    return {hits('\n'), hits('.'), hits('\0')};
}
// The same, for the walk loops, which tell every scan which dots to keep
// whatever follows them: this one keeps all.
inline BlockMarks MarkBlock(const char* data, std::uint64_t) { return MarkBlock(data); }
inline BlockMarks MarkBlockOfFew(const char* data, std::uint64_t) { return MarkBlock(data); }
// The bits of the three masks in one.
inline std::uint64_t SpecialBits(const char* data) {
    const BlockMarks marks = MarkBlock(data);
    return marks.lineFeeds | marks.dots | marks.zeros;
}

// Whether any of the 64 bytes is special: one mask for all three kinds, so
// that a block of plain text costs a third of the moves.
inline bool AnySpecial(const char* data) {
    const auto* block = reinterpret_cast<const __m128i*>(data);
    const __m128i lineFeed = _mm_set1_epi8('\n'), dot = _mm_set1_epi8('.'), zero = _mm_setzero_si128();
    __m128i any = _mm_setzero_si128();
    for (int i = 0; i < 4; ++i) {
        const __m128i v = _mm_loadu_si128(block + i);
        any = _mm_or_si128(any, _mm_or_si128(_mm_cmpeq_epi8(v, lineFeed),
                                             _mm_or_si128(_mm_cmpeq_epi8(v, dot), _mm_cmpeq_epi8(v, zero))));
    }
    return _mm_movemask_epi8(any) != 0;
}

} // namespace sse2
#endif

#if RS_BYTE_SCAN_AVX2
namespace avx2 {

// Nibble tables for a shuffle: a byte's entry in `low` (by its low nibble)
// and in `high` (by its high nibble) share a bit exactly when the byte is
// in the set that bit stands for. Each table twice, once for each 16-byte
// lane of the shuffle.
struct NibbleTables {
    alignas(32) unsigned char low[32];
    alignas(32) unsigned char high[32];
};

// The tables of kAfterDot and kSecondAfterDot for a byte with bit 5 set (a
// letter in lower case, high nibble 6 or 7): bit 7 stands for kAfterDot and
// bit 6 for kSecondAfterDot among the letters of high nibble 6, bits 5 and 4
// for the same among those of high nibble 7.
constexpr NibbleTables MakeLetterTables() {
    NibbleTables tables{};
    const char* const sets[] = {kAfterDot, kSecondAfterDot};
    for (int set = 0; set < 2; ++set)
        for (const char* c = sets[set]; *c; ++c) {
            const auto byte = static_cast<unsigned char>(*c | 0x20);
            const unsigned bit = 0x80u >> (set + 2 * ((byte >> 4) - 6));
            tables.low[byte & 15] |= static_cast<unsigned char>(bit);
            tables.low[16 + (byte & 15)] |= static_cast<unsigned char>(bit);
        }
    for (int lane = 0; lane < 32; lane += 16) {
        tables.high[lane + 6] = 0xC0;
        tables.high[lane + 7] = 0x30;
    }
    return tables;
}
inline constexpr NibbleTables kLetterTables = MakeLetterTables();

// For a shuffle by the byte itself: the special byte whose low nibble is the
// entry's index (the three have three different low nibbles), 0x80 where
// none has it. A byte with bit 7 set shuffles to 0 and never equals it, so
// a byte equals its entry exactly when it is special. Twice, once for each
// 16-byte lane.
inline constexpr unsigned char kSpecialBytes[] = {'\n', '.', '\0'};
struct SpecialTable {
    alignas(32) unsigned char bytes[32];
};
constexpr SpecialTable MakeSpecialTable() {
    SpecialTable table{};
    for (unsigned char& entry : table.bytes) entry = 0x80;
    for (int lane = 0; lane < 32; lane += 16)
        for (const unsigned char special : kSpecialBytes) table.bytes[lane + (special & 15)] = special;
    return table;
}
inline constexpr SpecialTable kSpecialTable = MakeSpecialTable();

} // namespace avx2

RS_AVX2_REGION_BEGIN
namespace avx2 {

inline std::uint64_t Bits(__m256i low, __m256i high) {
    return static_cast<std::uint64_t>(static_cast<std::uint32_t>(_mm256_movemask_epi8(low))) |
           static_cast<std::uint64_t>(static_cast<std::uint32_t>(_mm256_movemask_epi8(high))) << 32;
}

// The bytes of `v` in kAfterDot with bit 7 set, those in kSecondAfterDot
// with bit 6 set (the other bits are of no meaning).
inline __m256i AfterDotLetters(__m256i v) {
    const __m256i lowTable = _mm256_load_si256(reinterpret_cast<const __m256i*>(kLetterTables.low));
    const __m256i highTable = _mm256_load_si256(reinterpret_cast<const __m256i*>(kLetterTables.high));
    const __m256i lowered = _mm256_or_si256(v, _mm256_set1_epi8(0x20));
    const __m256i highNibbles = _mm256_and_si256(_mm256_srli_epi16(lowered, 4), _mm256_set1_epi8(0x0F));
    const __m256i shared = _mm256_and_si256(_mm256_shuffle_epi8(lowTable, lowered),
                                            _mm256_shuffle_epi8(highTable, highNibbles));
    // Bits 5 and 4 up to 7 and 6: a shift of the 16-bit lanes carries bits
    // into the next byte's bits 0 and 1 only.
    return _mm256_or_si256(shared, _mm256_slli_epi16(shared, 2));
}

inline BlockMarks MarkBlock(const char* data) {
    const auto* block = reinterpret_cast<const __m256i*>(data);
    const __m256i low = _mm256_loadu_si256(block), high = _mm256_loadu_si256(block + 1);
    const __m256i lineFeed = _mm256_set1_epi8('\n'), dot = _mm256_set1_epi8('.'),
                  zero = _mm256_setzero_si256();
    // A dot counts when the two bytes after it may start an extension; the
    // block's last two dots always, as those bytes lie outside.
    const __m256i lettersLow = AfterDotLetters(low), lettersHigh = AfterDotLetters(high);
    const std::uint64_t afterDot =
        (Bits(lettersLow, lettersHigh) >> 1 | std::uint64_t{1} << 63) &
        (Bits(_mm256_add_epi8(lettersLow, lettersLow), _mm256_add_epi8(lettersHigh, lettersHigh)) >> 2 |
         std::uint64_t{3} << 62);
    return {Bits(_mm256_cmpeq_epi8(low, lineFeed), _mm256_cmpeq_epi8(high, lineFeed)),
            Bits(_mm256_cmpeq_epi8(low, dot), _mm256_cmpeq_epi8(high, dot)) & afterDot,
            Bits(_mm256_cmpeq_epi8(low, zero), _mm256_cmpeq_epi8(high, zero))};
}
// The same, for the walk loops: this scan keeps the last two dots always.
inline BlockMarks MarkBlock(const char* data, std::uint64_t) { return MarkBlock(data); }
inline BlockMarks MarkBlockOfFew(const char* data, std::uint64_t) { return MarkBlock(data); }
// The bits of the three masks in one.
inline std::uint64_t SpecialBits(const char* data) {
    const BlockMarks marks = MarkBlock(data);
    return marks.lineFeeds | marks.dots | marks.zeros;
}

// Whether any of the 64 bytes is special: one shuffle and one compare for
// each 32 (see kSpecialTable).
inline bool AnySpecial(const char* data) {
    const __m256i table = _mm256_load_si256(reinterpret_cast<const __m256i*>(kSpecialTable.bytes));
    const auto* block = reinterpret_cast<const __m256i*>(data);
    const __m256i low = _mm256_loadu_si256(block), high = _mm256_loadu_si256(block + 1);
    const __m256i any = _mm256_or_si256(_mm256_cmpeq_epi8(_mm256_shuffle_epi8(table, low), low),
                                        _mm256_cmpeq_epi8(_mm256_shuffle_epi8(table, high), high));
    return !_mm256_testz_si256(any, any);
}

} // namespace avx2
RS_AVX2_REGION_END
#endif

#if RS_BYTE_SCAN_AVX512
RS_AVX512_REGION_BEGIN
namespace avx512 {

// The 32-byte scan's work on all 64 bytes at once, into masks of 64 bits,
// and the dots as kDotPairs says: a byte permute
// over 64 entries (VBMI) gives the byte after a dot its class of first
// letter and the byte after that its class of second letter, and the two
// share a bit exactly when they are a pair of the table. A bit stands for
// the second letters that follow the same first letters ("m" and "o" both
// follow only "c"), so the bits are exact; the pairs need nine such
// groups, one more than a byte has bits, so the last pair, "ln", is
// compared for itself. The permute takes the low six bits of a byte; the
// bytes outside 0x40 to 0x7F, which would pass for letters so, are turned
// away by their top two bits.
struct PairTables {
    alignas(64) unsigned char first[64];
    alignas(64) unsigned char second[64];
};
constexpr unsigned Letter(char c) { return static_cast<unsigned>(c - 'a'); }
constexpr PairTables MakePairTables() {
    constexpr std::size_t tabled = std::size(kDotPairs) - 1; // the last is compared
    const auto firstsOf = [&](char second) {
        std::uint32_t firsts = 0;
        for (std::size_t k = 0; k < tabled; ++k)
            if (kDotPairs[k][1] == second) firsts |= 1u << Letter(kDotPairs[k][0]);
        return firsts;
    };
    PairTables tables{};
    std::uint32_t groups[8] = {};
    std::size_t groupCount = 0;
    for (std::size_t k = 0; k < tabled; ++k) {
        const char second = kDotPairs[k][1];
        const std::uint32_t firsts = firstsOf(second);
        std::size_t group = 0;
        while (group < groupCount && groups[group] != firsts) ++group;
        if (group == groupCount) {
            if (groupCount == 8) throw "more groups of second letters than a byte has bits";
            groups[groupCount++] = firsts;
        }
        const auto bit = static_cast<unsigned char>(1u << group);
        // A letter's entries in either case: bit 5 is the case.
        for (const unsigned caseBit : {0u, 0x20u}) {
            tables.first[(static_cast<unsigned>(kDotPairs[k][0]) & 63) ^ caseBit] |= bit;
            tables.second[(static_cast<unsigned>(second) & 63) ^ caseBit] |= bit;
        }
    }
    return tables;
}
inline constexpr PairTables kPairTables = MakePairTables();
inline constexpr char kComparedPair[] = {kDotPairs[std::size(kDotPairs) - 1][0],
                                         kDotPairs[std::size(kDotPairs) - 1][1]};

// avx2::kSpecialTable once for each of the four lanes.
struct SpecialLanes {
    alignas(64) unsigned char bytes[64];
};
constexpr SpecialLanes MakeSpecialLanes() {
    SpecialLanes lanes{};
    for (int i = 0; i < 64; ++i) lanes.bytes[i] = avx2::kSpecialTable.bytes[i % 16];
    return lanes;
}
inline constexpr SpecialLanes kSpecialLanes = MakeSpecialLanes();

// The compares below are kept in vector registers as long as they can be:
// each of these vectors is zero in exactly the bytes where its condition
// holds, so that an "or" of two is zero where both hold and their minimum
// where either does. A processor that runs a 64-byte instruction as two
// halves has fewer ways to make a mask than to combine vectors, and the
// block then costs one mask instead of nine.
inline __m512i Bytes(char byte) { return _mm512_set1_epi8(byte); }

// Zero where the two bytes after the byte, in either case, are a pair of
// kDotPairs (the 64 bytes at `data` and the two after them are read).
inline __m512i NotBeforeAPair(const char* data) {
    const __m512i next = _mm512_loadu_si512(data + 1), after = _mm512_loadu_si512(data + 2);
    // (The zeroing form with every byte kept is the plain permute; the plain
    // intrinsic itself trips a false warning of GCC 12.)
    constexpr __mmask64 all = ~__mmask64{0};
    const __m512i firsts = _mm512_maskz_permutexvar_epi8(all, next, _mm512_load_si512(kPairTables.first));
    const __m512i seconds = _mm512_maskz_permutexvar_epi8(all, after, _mm512_load_si512(kPairTables.second));
    const __m512i notTabled = _mm512_subs_epu8(Bytes(1), _mm512_and_si512(firsts, seconds));
    const __m512i lower = Bytes(0x20);
    const __m512i notCompared =
        _mm512_or_si512(_mm512_xor_si512(_mm512_or_si512(next, lower), Bytes(kComparedPair[0])),
                        _mm512_xor_si512(_mm512_or_si512(after, lower), Bytes(kComparedPair[1])));
    const __m512i top = Bytes(static_cast<char>(0xC0)), letters = Bytes(0x40);
    const __m512i notLetters = _mm512_or_si512(_mm512_xor_si512(_mm512_and_si512(next, top), letters),
                                               _mm512_xor_si512(_mm512_and_si512(after, top), letters));
    return _mm512_or_si512(notLetters, _mm512_min_epu8(notTabled, notCompared));
}

inline std::uint64_t ZeroBytes(__m512i v) { return _mm512_testn_epi8_mask(v, v); }

// The dots at `data` whose two next bytes are a pair of kDotPairs.
inline std::uint64_t PairDots(const char* data) { return ZeroBytes(NotBeforeAPair(data)); }

// The marks of the 64 bytes at `data`; the two bytes after them are read
// too, and the dots of `keep` (the last two, where those bytes are not yet
// known) are marked whatever follows them.
inline BlockMarks MarkBlock(const char* data, std::uint64_t keep) {
    const __m512i v = _mm512_loadu_si512(data);
    return {_mm512_cmpeq_epi8_mask(v, Bytes('\n')),
            _mm512_cmpeq_epi8_mask(v, Bytes('.')) & (PairDots(data) | keep), ZeroBytes(v)};
}

// The same where special bytes are few: a block without a dot, as most
// are then, skips the dots' tables.
inline BlockMarks MarkBlockOfFew(const char* data, std::uint64_t keep) {
    const __m512i v = _mm512_loadu_si512(data);
    BlockMarks marks{_mm512_cmpeq_epi8_mask(v, Bytes('\n')), _mm512_cmpeq_epi8_mask(v, Bytes('.')),
                     ZeroBytes(v)};
    if (marks.dots != 0) marks.dots &= PairDots(data) | keep;
    return marks;
}

// The three masks of MarkBlock(data, 0) in one: whether a block needs
// marking at all, for one mask.
inline std::uint64_t SpecialBits(const char* data) {
    const __m512i v = _mm512_loadu_si512(data);
    const __m512i notPairDot = _mm512_or_si512(_mm512_xor_si512(v, Bytes('.')), NotBeforeAPair(data));
    return ZeroBytes(_mm512_min_epu8(_mm512_min_epu8(notPairDot, _mm512_xor_si512(v, Bytes('\n'))), v));
}

// Whether any of the 64 bytes is special (see avx2::kSpecialTable).
inline bool AnySpecial(const char* data) {
    const __m512i v = _mm512_loadu_si512(data);
    return _mm512_cmpeq_epi8_mask(_mm512_shuffle_epi8(_mm512_load_si512(kSpecialLanes.bytes), v), v) != 0;
}

} // namespace avx512
RS_AVX512_REGION_END
#endif

} // namespace rs
