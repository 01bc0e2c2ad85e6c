#include "autorun/byte_scan.h"

#if RS_BYTE_SCAN_SSE2
#include <emmintrin.h>
#endif

namespace rs {

namespace {

bool IsSpecial(char c) { return c == '\n' || c == '=' || c == '.' || c == '\0'; }

} // namespace

void MarkSpecialBytesPlain(const char* data, std::size_t size, std::uint64_t* bits) {
    for (std::size_t word = 0; word * 64 < size; ++word) {
        const std::size_t base = word * 64;
        const std::size_t count = size - base < 64 ? size - base : 64;
        std::uint64_t mask = 0;
        for (std::size_t i = 0; i < count; ++i)
            mask |= static_cast<std::uint64_t>(IsSpecial(data[base + i])) << i;
        bits[word] = mask;
    }
}

#if RS_BYTE_SCAN_SSE2
void MarkSpecialBytesSse2(const char* data, std::size_t size, std::uint64_t* bits) {
    const __m128i lineFeed = _mm_set1_epi8('\n');
    const __m128i equals = _mm_set1_epi8('=');
    const __m128i dot = _mm_set1_epi8('.');
    const __m128i zero = _mm_setzero_si128();
    std::size_t base = 0;
    for (; size - base >= 64; base += 64) {
        std::uint64_t mask = 0;
        for (int part = 0; part < 4; ++part) {
            const __m128i bytes =
                _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + base + 16 * part));
            const __m128i hits =
                _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(bytes, lineFeed),
                                          _mm_cmpeq_epi8(bytes, equals)),
                             _mm_or_si128(_mm_cmpeq_epi8(bytes, dot), _mm_cmpeq_epi8(bytes, zero)));
            mask |= static_cast<std::uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(hits)) &
                                               0xFFFFu)
                    << (16 * part);
        }
        bits[base / 64] = mask;
    }
    if (base < size) MarkSpecialBytesPlain(data + base, size - base, bits + base / 64);
}
#endif

} // namespace rs
