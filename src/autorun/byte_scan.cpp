/*
 * Holds the out-of-line block markers and chooses among them at run time. The plain marker flags
 * line feeds, dots and zero bytes one byte at a time. Each vector wrapper calls the inline marker
 * of byte_scan_blocks.h from inside its target region. FastestByteScan asks ByteScanRuns from the
 * widest scan down and keeps the first that runs.
 */
#include "autorun/byte_scan.h"

#include "autorun/byte_scan_blocks.h"

namespace rs {

BlockMarks MarkBlockPlain(const char* data, std::size_t size) {
    BlockMarks marks;
    // At most 64 bytes are read, and the bits past size stay clear: size 3 over "a.\n" gives dots
    // 0b010 and lineFeeds 0b100.
    for (std::size_t i = 0; i < size && i < 64; ++i) {
        const std::uint64_t bit = std::uint64_t{1} << i;
        switch (data[i]) {
        case '\n': marks.lineFeeds |= bit; break;
        case '.': marks.dots |= bit; break;
        case '\0': marks.zeros |= bit; break;
        default: break;
        }
    }
    return marks;
}

#if RS_BYTE_SCAN_SSE2
BlockMarks MarkBlockSse2(const char* data) { return sse2::MarkBlock(data); }
#endif

#if RS_BYTE_SCAN_AVX2
RS_AVX2_REGION_BEGIN
BlockMarks MarkBlockAvx2(const char* data) { return avx2::MarkBlock(data); }
RS_AVX2_REGION_END
#endif

#if RS_BYTE_SCAN_AVX512
RS_AVX512_REGION_BEGIN
BlockMarks MarkBlockAvx512(const char* data) { return avx512::MarkBlock(data, 0); }
std::uint64_t SpecialBitsAvx512(const char* data) { return avx512::SpecialBits(data); }
RS_AVX512_REGION_END
#endif

bool ByteScanRuns(ByteScan scan) {
    switch (scan) {
    case ByteScan::Plain: return true;
    case ByteScan::Sse2: return RS_BYTE_SCAN_SSE2 + 0 != 0;
    case ByteScan::Avx2:
#if RS_BYTE_SCAN_AVX2
        // The runtime library asks the processor, and the system whether it
        // keeps the 32-byte registers across a switch of threads.
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi") &&
               __builtin_cpu_supports("bmi2");
#else
        return false;
#endif
    case ByteScan::Avx512:
#if RS_BYTE_SCAN_AVX512
        // Both ask the system too: a processor's 64-byte registers count only
        // where it keeps them across a switch of threads.
        __builtin_cpu_init();
        // The AVX-512 region is also built for AVX2, BMI and BMI2, so the processor must pass
        // those checks as well.
        return ByteScanRuns(ByteScan::Avx2) && __builtin_cpu_supports("avx512f") &&
               __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512vbmi");
#else
        return false;
#endif
    }
    return false;
}

ByteScan FastestByteScan() {
    // A function-local static, so the processor is asked only on the first call.
    static const ByteScan fastest = ByteScanRuns(ByteScan::Avx512) ? ByteScan::Avx512
                                    : ByteScanRuns(ByteScan::Avx2) ? ByteScan::Avx2
                                    : ByteScanRuns(ByteScan::Sse2) ? ByteScan::Sse2
                                                                   : ByteScan::Plain;
    return fastest;
}

} // namespace rs
