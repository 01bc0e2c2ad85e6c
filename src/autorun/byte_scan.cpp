#include "autorun/byte_scan.h"

#include <algorithm>

#if RS_BYTE_SCAN_SSE2
#include <emmintrin.h>
#endif

namespace rs {

namespace {

constexpr char kBytes[ByteMarks::kKinds] = {'\n', '=', '.', '\0'};

void ClearSummaries(std::size_t size, const ByteMarks& marks) {
    for (std::uint64_t* summary : marks.summaries)
        for (std::size_t w = 0; w * 4096 < size; ++w) summary[w] = 0;
}

// Stores word `word` of map `kind` and notes it in the summary.
void Store(const ByteMarks& marks, int kind, std::size_t word, std::uint64_t bits) {
    marks.maps[kind][word] = bits;
    marks.summaries[kind][word / 64] |= static_cast<std::uint64_t>(bits != 0) << (word % 64);
}

// The plain loop over the bytes from `from`, whose summaries are clear or
// already hold the words before it.
void MarkPlainFrom(const char* data, std::size_t from, std::size_t size, const ByteMarks& marks) {
    for (std::size_t word = from / 64; word * 64 < size; ++word) {
        const std::size_t base = word * 64;
        const std::size_t count = size - base < 64 ? size - base : 64;
        std::uint64_t bits[ByteMarks::kKinds] = {};
        for (std::size_t i = 0; i < count; ++i) {
            const char c = data[base + i];
            for (int kind = 0; kind < ByteMarks::kKinds; ++kind)
                bits[kind] |= static_cast<std::uint64_t>(c == kBytes[kind]) << i;
        }
        for (int kind = 0; kind < ByteMarks::kKinds; ++kind) Store(marks, kind, word, bits[kind]);
    }
}

} // namespace

void MarkSpecialBytesPlain(const char* data, std::size_t size, const ByteMarks& marks) {
    ClearSummaries(size, marks);
    MarkPlainFrom(data, 0, size, marks);
}

#if RS_BYTE_SCAN_SSE2
namespace {

// The 64 bits of four 16-byte compare results.
inline std::uint64_t Bits(__m128i a, __m128i b, __m128i c, __m128i d) {
    const auto part = [](__m128i hits) {
        return static_cast<std::uint64_t>(static_cast<std::uint16_t>(_mm_movemask_epi8(hits)));
    };
    return part(a) | part(b) << 16 | part(c) << 32 | part(d) << 48;
}

} // namespace

void MarkSpecialBytesSse2(const char* data, std::size_t size, const ByteMarks& marks) {
    ClearSummaries(size, marks);
    const __m128i lineFeed = _mm_set1_epi8('\n');
    const __m128i equals = _mm_set1_epi8('=');
    const __m128i dot = _mm_set1_epi8('.');
    const __m128i zero = _mm_setzero_si128();
    // Copied out, since a store through one map might otherwise be taken to
    // change where the maps are.
    std::uint64_t* const lineFeeds = marks.maps[ByteMarks::kLineFeed];
    std::uint64_t* const equalsSigns = marks.maps[ByteMarks::kEquals];
    std::uint64_t* const dots = marks.maps[ByteMarks::kDot];
    std::uint64_t* const zeros = marks.maps[ByteMarks::kZero];
    // Without branches: where "=" and dots are dense a test per block costs
    // more than it saves. The summary bits of 64 words are kept in registers.
    const std::size_t whole = size / 64;
    for (std::size_t group = 0; group * 64 < whole; ++group) {
        std::uint64_t anyLineFeed = 0, anyEquals = 0, anyDot = 0, anyZero = 0;
        const std::size_t last = std::min(whole, group * 64 + 64);
        for (std::size_t word = group * 64; word < last; ++word) {
            const auto* block = reinterpret_cast<const __m128i*>(data + word * 64);
            const __m128i v0 = _mm_loadu_si128(block), v1 = _mm_loadu_si128(block + 1),
                          v2 = _mm_loadu_si128(block + 2), v3 = _mm_loadu_si128(block + 3);
            const __m128i l0 = _mm_cmpeq_epi8(v0, lineFeed), l1 = _mm_cmpeq_epi8(v1, lineFeed),
                          l2 = _mm_cmpeq_epi8(v2, lineFeed), l3 = _mm_cmpeq_epi8(v3, lineFeed);
            const __m128i e0 = _mm_cmpeq_epi8(v0, equals), e1 = _mm_cmpeq_epi8(v1, equals),
                          e2 = _mm_cmpeq_epi8(v2, equals), e3 = _mm_cmpeq_epi8(v3, equals);
            const __m128i d0 = _mm_cmpeq_epi8(v0, dot), d1 = _mm_cmpeq_epi8(v1, dot),
                          d2 = _mm_cmpeq_epi8(v2, dot), d3 = _mm_cmpeq_epi8(v3, dot);
            const __m128i z0 = _mm_cmpeq_epi8(v0, zero), z1 = _mm_cmpeq_epi8(v1, zero),
                          z2 = _mm_cmpeq_epi8(v2, zero), z3 = _mm_cmpeq_epi8(v3, zero);
            const __m128i any = _mm_or_si128(
                _mm_or_si128(_mm_or_si128(_mm_or_si128(l0, l1), _mm_or_si128(l2, l3)),
                             _mm_or_si128(_mm_or_si128(e0, e1), _mm_or_si128(e2, e3))),
                _mm_or_si128(_mm_or_si128(_mm_or_si128(d0, d1), _mm_or_si128(d2, d3)),
                             _mm_or_si128(_mm_or_si128(z0, z1), _mm_or_si128(z2, z3))));
            if (_mm_movemask_epi8(any) == 0) {
                lineFeeds[word] = equalsSigns[word] = dots[word] = zeros[word] = 0;
                continue;
            }
            const std::uint64_t l = Bits(l0, l1, l2, l3), e = Bits(e0, e1, e2, e3),
                                d = Bits(d0, d1, d2, d3), z = Bits(z0, z1, z2, z3);
            lineFeeds[word] = l;
            equalsSigns[word] = e;
            dots[word] = d;
            zeros[word] = z;
            const unsigned shift = word % 64;
            anyLineFeed |= static_cast<std::uint64_t>(l != 0) << shift;
            anyEquals |= static_cast<std::uint64_t>(e != 0) << shift;
            anyDot |= static_cast<std::uint64_t>(d != 0) << shift;
            anyZero |= static_cast<std::uint64_t>(z != 0) << shift;
        }
        marks.summaries[ByteMarks::kLineFeed][group] = anyLineFeed;
        marks.summaries[ByteMarks::kEquals][group] = anyEquals;
        marks.summaries[ByteMarks::kDot][group] = anyDot;
        marks.summaries[ByteMarks::kZero][group] = anyZero;
    }
    if (whole * 64 < size) MarkPlainFrom(data, whole * 64, size, marks);
}
#endif

} // namespace rs
