// The four-lane row kernel for processors with AVX2. Everything in this file after the
// target pragma is compiled for AVX2 and the population count (and only that: no fused
// multiply-add); rowCounts
// calls it only after checking the processor.

// What kernel_lanes.h includes from the standard library comes first, outside the region
// compiled for the wider set; the map's templates (engine/map.h) are compiled inside it.
#include <algorithm>
#include <atomic>
#include <cstdint>


#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>

// GCC takes a target pragma; clang ignores it and takes a target attribute on every
// function declared from here on.
#ifdef __clang__
#pragma clang attribute push(__attribute__((target("avx2,popcnt"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx2,popcnt")
#endif

#define QUORVANE_KERNEL_LANES
#include "engine/kernel_lanes.h"

namespace quorvane {
namespace {

typedef double Double4 __attribute__((vector_size(32)));

// Vectors in flight: enough to cover the latency of one pass (six measured fastest; their
// state does not all fit in the sixteen vector registers, but the spills cost less than
// the idle units would).
constexpr int kVectors = 6;

struct Ops4 {
    using Mask = __m256d;
    static Mask escaped(Double4 r2) {
        return _mm256_cmp_pd(r2, _mm256_set1_pd(20.0), _CMP_NLT_UQ);
    }
    static Mask below(Double4 v, double bound) {
        return _mm256_cmp_pd(v, _mm256_set1_pd(bound), _CMP_LT_OQ);
    }
    static Mask atLeast(Double4 v, double bound) {
        return _mm256_cmp_pd(v, _mm256_set1_pd(bound), _CMP_GE_OQ);
    }
    static uint64_t bits(Mask mask) { return static_cast<uint64_t>(_mm256_movemask_pd(mask)); }
    static Double4 blend(Double4 old, Double4 now, Mask mask) {
        return _mm256_blendv_pd(old, now, mask);
    }
    static Double4 ranks(Mask mask) { return _mm256_load_pd(kRanks.of[bits(mask)]); }
    static constexpr LaneRanks<4> kRanks{};
};

}  // namespace

bool rowCountsAvx2(double xstr1, double dx, double y0, int columns, int16_t* counts,
                   const std::atomic<bool>* stop) {
    return iterateLanes<Double4, kVectors, Ops4>(xstr1, dx, y0, columns, counts, stop);
}

}  // namespace quorvane

#ifdef __clang__
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif

#endif  // x86
