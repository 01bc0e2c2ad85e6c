// The one pass of the autorun reader over each chunk it reads: for every
// byte at which a line's search has something to do (a line feed, an "=",
// a dot or a zero byte), a bit in the map of its kind. The reader then
// walks the set bits only, and of each kind only those it needs.
#pragma once

#include <cstddef>
#include <cstdint>

#if defined(__SSE2__) || defined(_M_X64)
#define RS_BYTE_SCAN_SSE2 1
#endif

namespace rs {

// Four bit maps over the same bytes: bit i % 64 of word i / 64 stands for
// byte i. Each holds at least (size + 63) / 64 words. With each map its
// summary, one bit per word: bit w % 64 of summary word w / 64 is set when
// word w of the map has any bit set, so a walk skips 4 KB without a mark in
// one step. A summary holds at least (size + 4095) / 4096 words.
struct ByteMarks {
    enum Kind { kLineFeed, kEquals, kDot, kZero, kKinds };
    std::uint64_t* maps[kKinds];
    std::uint64_t* summaries[kKinds];
};

// Sets bit i of each map exactly when data[i] is its byte ("\n", "=", ".",
// "\0"), for every i below `size`, and the summaries to match; the bits
// past `size` in the last word are clear, the words after it untouched.
using SpecialByteScan = void (*)(const char* data, std::size_t size, const ByteMarks& marks);

// A byte at a time; what every compiler can build.
void MarkSpecialBytesPlain(const char* data, std::size_t size, const ByteMarks& marks);

#if RS_BYTE_SCAN_SSE2
// 64 bytes at a time with 16-byte compares, the tail a byte at a time.
void MarkSpecialBytesSse2(const char* data, std::size_t size, const ByteMarks& marks);
#endif

// The fastest scan this build has.
inline constexpr SpecialByteScan kMarkSpecialBytes =
#if RS_BYTE_SCAN_SSE2
    &MarkSpecialBytesSse2;
#else
    &MarkSpecialBytesPlain;
#endif

} // namespace rs
