// The one pass of the autorun reader over each chunk it reads: for every
// block of 64 bytes, a bit for each byte at which a line's search has
// something to do (a line feed, a dot or a zero byte), one mask of each
// kind. The reader walks the set bits of a block while the block is still
// in registers, and of each kind only those it needs. A line's first "="
// counts only once a dot of the line may start an extension, and most
// lines never come to one; the reader looks for it then.
#pragma once

#include <cstddef>
#include <cstdint>

#if defined(__SSE2__) || defined(_M_X64)
#define RS_BYTE_SCAN_SSE2 1
#endif

// The 32-byte compares are built beside the 16-byte ones and chosen at run
// time: the program cannot assume a processor that has them.
#if RS_BYTE_SCAN_SSE2 && (defined(__GNUC__) || defined(__clang__)) && \
    (defined(__x86_64__) || defined(__i386__))
#define RS_BYTE_SCAN_AVX2 1
// And the 64-byte ones (AVX-512 with its byte instructions) beside both.
#define RS_BYTE_SCAN_AVX512 1
#endif

namespace rs {

// Bit i of each mask stands for byte i of the block.
struct BlockMarks {
    std::uint64_t lineFeeds = 0; // "\n"
    std::uint64_t dots = 0;      // "." (the 32- and 64-byte scans: see below)
    std::uint64_t zeros = 0;     // "\0"
};

// The bytes that can follow the dot of an executable extension (its first
// letter, in either case), and the bytes that can follow those (its second
// letter). The 32-byte scan marks a dot only when the next byte is in the
// first set and the one after in the second, or when those bytes lie past
// the block's end; in random text that leaves a dot in twenty.
inline constexpr char kAfterDot[] = "bcejlmprsvwBCEJLMPRSVW";
inline constexpr char kSecondAfterDot[] = "abceimnosxABCEIMNOSX";

// The 64-byte scan is exact about it: a dot is marked only when the two
// bytes after it, in either case, are the first two letters of an
// extension, one of these pairs. That leaves a dot in about 170 in random
// printable text.
inline constexpr const char* kDotPairs[] = {"ex", "cm", "co", "ba", "ja", "js", "ms",
                                            "pi", "re", "sc", "vb", "ws", "ln"};

// The ways this build has to mark a block; the reader gives the same visits
// with each of them.
enum class ByteScan {
    Plain, // a byte at a time; what every compiler can build
    Sse2,  // four 16-byte compares per kind
    Avx2,  // two 32-byte compares per kind, where the processor has them
    Avx512, // 64-byte compares into 64-bit masks, where it has them
};

// The marks of the `size` bytes at `data` (at most 64); the bits past
// `size` are clear.
BlockMarks MarkBlockPlain(const char* data, std::size_t size);

#if RS_BYTE_SCAN_SSE2
// The marks of the 64 bytes at `data`, which need no alignment.
BlockMarks MarkBlockSse2(const char* data);
#endif
#if RS_BYTE_SCAN_AVX2
// The same, with the dots as kAfterDot says; only where
// ByteScanRuns(ByteScan::Avx2).
BlockMarks MarkBlockAvx2(const char* data);
#endif

// Whether this build has the scan and this processor can run it.
bool ByteScanRuns(ByteScan scan);

#if RS_BYTE_SCAN_AVX512
// The marks of the 64 bytes at `data`, reading the two bytes after them
// too, with the dots as kDotPairs says; only where
// ByteScanRuns(ByteScan::Avx512).
BlockMarks MarkBlockAvx512(const char* data);
// The bits of all three masks of MarkBlockAvx512 at once.
std::uint64_t SpecialBitsAvx512(const char* data);
#endif

// The fastest scan that runs here, asked of the processor once.
ByteScan FastestByteScan();

} // namespace rs
