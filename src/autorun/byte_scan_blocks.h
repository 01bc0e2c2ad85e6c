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

// The two nibble tables of a set of letters (either case) for a byte with
// bit 5 set (a letter in lower case): the low nibble's entry has bit 0
// where the letter with high nibble 6 is in the set, bit 1 where the one
// with high nibble 7 is; the high nibble's entry is bit 0 for 6 and bit 1
// for 7. A byte is in the set exactly when its two entries share a bit.
// Each table twice, once for each 16-byte lane of the shuffle.
struct NibbleTables {
    alignas(32) unsigned char low[32];
    alignas(32) unsigned char high[32];
};
constexpr NibbleTables MakeNibbleTables(const char* letters) {
    NibbleTables tables{};
    for (const char* c = letters; *c; ++c) {
        const auto byte = static_cast<unsigned char>(*c | 0x20);
        const unsigned bit = 1u << ((byte >> 4) - 6);
        tables.low[byte & 15] |= static_cast<unsigned char>(bit);
        tables.low[16 + (byte & 15)] |= static_cast<unsigned char>(bit);
    }
    for (int lane = 0; lane < 32; lane += 16) {
        tables.high[lane + 6] = 1;
        tables.high[lane + 7] = 2;
    }
    return tables;
}
inline constexpr NibbleTables kAfterDotTables = MakeNibbleTables(kAfterDot);
inline constexpr NibbleTables kSecondAfterDotTables = MakeNibbleTables(kSecondAfterDot);

} // namespace avx2

RS_AVX2_REGION_BEGIN
namespace avx2 {

// The bytes of `v` that are in the set of `tables`, as 0xFF.
inline __m256i InSet(__m256i v, const NibbleTables& tables) {
    const __m256i lowTable = _mm256_load_si256(reinterpret_cast<const __m256i*>(tables.low));
    const __m256i highTable = _mm256_load_si256(reinterpret_cast<const __m256i*>(tables.high));
    const __m256i lowered = _mm256_or_si256(v, _mm256_set1_epi8(0x20));
    const __m256i highNibbles = _mm256_and_si256(_mm256_srli_epi16(lowered, 4), _mm256_set1_epi8(0x0F));
    const __m256i shared = _mm256_and_si256(_mm256_shuffle_epi8(lowTable, lowered),
                                            _mm256_shuffle_epi8(highTable, highNibbles));
    return _mm256_cmpgt_epi8(shared, _mm256_setzero_si256());
}

inline std::uint64_t Bits(__m256i low, __m256i high) {
    return static_cast<std::uint64_t>(static_cast<std::uint32_t>(_mm256_movemask_epi8(low))) |
           static_cast<std::uint64_t>(static_cast<std::uint32_t>(_mm256_movemask_epi8(high))) << 32;
}

inline BlockMarks MarkBlock(const char* data) {
    const auto* block = reinterpret_cast<const __m256i*>(data);
    const __m256i low = _mm256_loadu_si256(block), high = _mm256_loadu_si256(block + 1);
    const __m256i lineFeed = _mm256_set1_epi8('\n'), equals = _mm256_set1_epi8('='),
                  dot = _mm256_set1_epi8('.'), zero = _mm256_setzero_si256();
    // A dot counts when the two bytes after it may start an extension; the
    // block's last two dots always, as those bytes lie outside.
    const std::uint64_t afterDot =
        (Bits(InSet(low, kAfterDotTables), InSet(high, kAfterDotTables)) >> 1 | std::uint64_t{1} << 63) &
        (Bits(InSet(low, kSecondAfterDotTables), InSet(high, kSecondAfterDotTables)) >> 2 |
         std::uint64_t{3} << 62);
    return {Bits(_mm256_cmpeq_epi8(low, lineFeed), _mm256_cmpeq_epi8(high, lineFeed)),
            Bits(_mm256_cmpeq_epi8(low, equals), _mm256_cmpeq_epi8(high, equals)),
            Bits(_mm256_cmpeq_epi8(low, dot), _mm256_cmpeq_epi8(high, dot)) & afterDot,
            Bits(_mm256_cmpeq_epi8(low, zero), _mm256_cmpeq_epi8(high, zero))};
}

inline bool AnySpecial(const char* data) {
    const auto* block = reinterpret_cast<const __m256i*>(data);
    const __m256i low = _mm256_loadu_si256(block), high = _mm256_loadu_si256(block + 1);
    const __m256i lineFeed = _mm256_set1_epi8('\n'), equals = _mm256_set1_epi8('='),
                  dot = _mm256_set1_epi8('.'), zero = _mm256_setzero_si256();
    const __m256i any = _mm256_or_si256(
        _mm256_or_si256(
            _mm256_or_si256(_mm256_cmpeq_epi8(low, lineFeed), _mm256_cmpeq_epi8(high, lineFeed)),
            _mm256_or_si256(_mm256_cmpeq_epi8(low, equals), _mm256_cmpeq_epi8(high, equals))),
        _mm256_or_si256(
            _mm256_or_si256(_mm256_cmpeq_epi8(low, dot), _mm256_cmpeq_epi8(high, dot)),
            _mm256_or_si256(_mm256_cmpeq_epi8(low, zero), _mm256_cmpeq_epi8(high, zero))));
    return !_mm256_testz_si256(any, any);
}

} // namespace avx2
RS_AVX2_REGION_END
#endif

} // namespace rs
