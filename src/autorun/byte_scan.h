// The one pass of the autorun reader over each chunk it reads: a bit for
// every byte at which a line's search has something to do (a line feed, an
// "=", a dot or a zero byte). The reader then walks the set bits only.
#pragma once

#include <cstddef>
#include <cstdint>

#if defined(__SSE2__) || defined(_M_X64)
#define RS_BYTE_SCAN_SSE2 1
#endif

namespace rs {

// Sets bit i % 64 of bits[i / 64] exactly when data[i] is one of "\n", "=",
// "." and "\0", for every i below `size`; the bits past `size` in the last
// word are clear. `bits` holds at least (size + 63) / 64 words.
using SpecialByteScan = void (*)(const char* data, std::size_t size, std::uint64_t* bits);

// A byte at a time; what every compiler can build.
void MarkSpecialBytesPlain(const char* data, std::size_t size, std::uint64_t* bits);

#if RS_BYTE_SCAN_SSE2
// 64 bytes at a time with 16-byte compares, the tail a byte at a time.
void MarkSpecialBytesSse2(const char* data, std::size_t size, std::uint64_t* bits);
#endif

// The fastest scan this build has.
inline constexpr SpecialByteScan kMarkSpecialBytes =
#if RS_BYTE_SCAN_SSE2
    &MarkSpecialBytesSse2;
#else
    &MarkSpecialBytesPlain;
#endif

} // namespace rs
