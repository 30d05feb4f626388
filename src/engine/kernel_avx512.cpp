// The eight-lane row kernel for processors with AVX-512 (F and DQ). Everything in this file
// after the target pragma is compiled for those sets and the population count (no fused
// multiply-add is ever formed: the build forbids contraction); rowCounts calls it only
// after checking the processor.

// What kernel_lanes.h includes from the standard library comes first, outside the region
// compiled for the wider set; the map's templates (engine/map.h) are compiled inside it.
#include <algorithm>
#include <atomic>
#include <cstdint>


#if defined(__x86_64__)
#include <immintrin.h>

// GCC takes a target pragma; clang ignores it and takes a target attribute on every
// function declared from here on.
#ifdef __clang__
#pragma clang attribute push(__attribute__((target("avx512f,avx512dq,popcnt"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx512f,avx512dq,popcnt")
#endif

#define QUORVANE_KERNEL_LANES
#include "engine/kernel_lanes.h"

namespace quorvane {
namespace {

typedef double Double8 __attribute__((vector_size(64)));

// Vectors in flight: enough to cover the latency of one pass (five measured fastest); the
// 32 vector registers hold them all.
constexpr int kVectors = 5;

// Lane sets live in mask registers, one bit per lane.
struct Ops8 {
    using Mask = __mmask8;
    static Mask escaped(Double8 r2) {
        return _mm512_cmp_pd_mask(r2, _mm512_set1_pd(20.0), _CMP_NLT_UQ);
    }
    static Mask below(Double8 v, double bound) {
        return _mm512_cmp_pd_mask(v, _mm512_set1_pd(bound), _CMP_LT_OQ);
    }
    static Mask atLeast(Double8 v, double bound) {
        return _mm512_cmp_pd_mask(v, _mm512_set1_pd(bound), _CMP_GE_OQ);
    }
    static uint64_t bits(Mask mask) { return mask; }
    static Double8 blend(Double8 old, Double8 now, Mask mask) {
        return _mm512_mask_mov_pd(old, mask, now);
    }
    static Double8 pack(Mask mask, Double8 v) { return _mm512_maskz_compress_pd(mask, v); }
    // The lanes of the mask, in order, take 0, 1, 2, ...
    static Double8 ranks(Mask mask) {
        return _mm512_maskz_expand_pd(mask, _mm512_setr_pd(0, 1, 2, 3, 4, 5, 6, 7));
    }
};

}  // namespace

bool rowCountsAvx512(double xstr1, double dx, double y0, int columns, int16_t* counts,
                     const std::atomic<bool>* stop) {
    return iterateLanes<Double8, kVectors, Ops8>(xstr1, dx, y0, columns, counts, stop);
}

}  // namespace quorvane

#ifdef __clang__
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif

#endif  // x86
