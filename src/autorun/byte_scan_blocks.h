// The vector block markers as inline functions, for the reader's walk to
// take into its own loop. Only the autorun reader and byte_scan.cpp include
// this. The 32-byte marker is compiled for AVX2 between the region marks
// below, and so is every function that is to take it inline; nothing
// outside the region runs it unless the processor has been asked.
#pragma once

#include "autorun/byte_scan.h"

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
    return {hits('\n'), hits('='), hits('.'), hits('\0')};
}

// Whether any of the 64 bytes is special: one mask for all four kinds, so
// that a block of plain text costs a quarter of the moves.
inline bool AnySpecial(const char* data) {
    const auto* block = reinterpret_cast<const __m128i*>(data);
    const __m128i lineFeed = _mm_set1_epi8('\n'), equals = _mm_set1_epi8('='),
                  dot = _mm_set1_epi8('.'), zero = _mm_setzero_si128();
    __m128i any = _mm_setzero_si128();
    for (int i = 0; i < 4; ++i) {
        const __m128i v = _mm_loadu_si128(block + i);
        any = _mm_or_si128(any, _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, lineFeed),
                                                          _mm_cmpeq_epi8(v, equals)),
                                             _mm_or_si128(_mm_cmpeq_epi8(v, dot),
                                                          _mm_cmpeq_epi8(v, zero))));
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

// The nibble tables of the four special bytes: a bit for each, set in the
// entry of its low nibble and of its high nibble.
constexpr NibbleTables MakeSpecialTables() {
    NibbleTables tables{};
    const unsigned char specials[] = {'\n', '=', '.', '\0'};
    for (int lane = 0; lane < 32; lane += 16)
        for (unsigned k = 0; k < 4; ++k) {
            tables.low[lane + (specials[k] & 15)] |= static_cast<unsigned char>(1u << k);
            tables.high[lane + (specials[k] >> 4)] |= static_cast<unsigned char>(1u << k);
        }
    return tables;
}
inline constexpr NibbleTables kSpecialTables = MakeSpecialTables();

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
    const __m256i lineFeed = _mm256_set1_epi8('\n'), equals = _mm256_set1_epi8('='),
                  dot = _mm256_set1_epi8('.'), zero = _mm256_setzero_si256();
    // A dot counts when the two bytes after it may start an extension; the
    // block's last two dots always, as those bytes lie outside.
    const __m256i lettersLow = AfterDotLetters(low), lettersHigh = AfterDotLetters(high);
    const std::uint64_t afterDot =
        (Bits(lettersLow, lettersHigh) >> 1 | std::uint64_t{1} << 63) &
        (Bits(_mm256_add_epi8(lettersLow, lettersLow), _mm256_add_epi8(lettersHigh, lettersHigh)) >> 2 |
         std::uint64_t{3} << 62);
    return {Bits(_mm256_cmpeq_epi8(low, lineFeed), _mm256_cmpeq_epi8(high, lineFeed)),
            Bits(_mm256_cmpeq_epi8(low, equals), _mm256_cmpeq_epi8(high, equals)),
            Bits(_mm256_cmpeq_epi8(low, dot), _mm256_cmpeq_epi8(high, dot)) & afterDot,
            Bits(_mm256_cmpeq_epi8(low, zero), _mm256_cmpeq_epi8(high, zero))};
}

// Whether any of the 64 bytes is special, by the nibble tables of the four
// special bytes (none has bit 7, so a byte with it finds nothing in the low
// table): fewer steps than four compares.
inline bool AnySpecial(const char* data) {
    const __m256i lowTable = _mm256_load_si256(reinterpret_cast<const __m256i*>(kSpecialTables.low));
    const __m256i highTable = _mm256_load_si256(reinterpret_cast<const __m256i*>(kSpecialTables.high));
    const __m256i nibble = _mm256_set1_epi8(0x0F);
    const auto* block = reinterpret_cast<const __m256i*>(data);
    const __m256i low = _mm256_loadu_si256(block), high = _mm256_loadu_si256(block + 1);
    const auto classes = [&](__m256i v) {
        return _mm256_and_si256(_mm256_shuffle_epi8(lowTable, v),
                                _mm256_shuffle_epi8(highTable, _mm256_and_si256(_mm256_srli_epi16(v, 4), nibble)));
    };
    const __m256i any = _mm256_or_si256(classes(low), classes(high));
    return !_mm256_testz_si256(any, any);
}

} // namespace avx2
RS_AVX2_REGION_END
#endif

} // namespace rs
