// The eight-lane perturbed kernel for processors with AVX-512 (F and DQ). Everything after
// the target pragma is compiled for those sets (no fused multiply-add is ever formed: the
// build forbids contraction); deltaCounts calls it only after checking the processor.
#include <atomic>
#include <cstdint>

// Every header but the kernel's own code is read before the target pragma, so that only
// the kernel is compiled for the instruction set (clang refuses to give the target to a
// function already defined, such as the standard library's).
#include "engine/deep/delta_kernel.h"
#include "engine/map.h"

#if defined(__x86_64__)
#include <immintrin.h>

#ifdef __clang__
#pragma clang attribute push(__attribute__((target("avx512f,avx512dq"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx512f,avx512dq")
#endif

#define QUORVANE_DELTA_LANES
#include "engine/deep/delta_lanes.h"

namespace quorvane::deep {
namespace {

typedef double Double8 __attribute__((vector_size(64)));

struct Bits8 {
    template <typename Mask>
    static unsigned of(Mask mask) {
        return static_cast<unsigned>(_mm512_movepi64_mask(reinterpret_cast<__m512i>(mask)));
    }
    // The lanes with !(r2 < limit) or r2 < g, compared straight into mask registers (the
    // comparison of vectors would make a vector of each mask and take it apart again).
    template <typename V>
    static unsigned outOrBelow(V r2, double limit, double g) {
        const __m512d r = reinterpret_cast<__m512d>(r2);
        return static_cast<unsigned>(_mm512_cmp_pd_mask(r, _mm512_set1_pd(limit), _CMP_NLT_UQ) |
                                     _mm512_cmp_pd_mask(r, _mm512_set1_pd(g), _CMP_LT_OQ));
    }
};

}  // namespace

bool deltaCountsAvx512(const DeltaRow& row, const int* columns, int n, PixelOutcome* outcomes,
                       const std::atomic<bool>* stop) {
    return deltaLanes<Double8, 3, Bits8>(row, columns, n, outcomes, stop);
}

void deltaStartsAvx512(const DeltaRow& row, const int* columns, int n, DeltaStart* starts) {
    deltaStartLanes<Double8, Bits8>(row, columns, n, starts);
}

}  // namespace quorvane::deep

#ifdef __clang__
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif

#else
#include "engine/deep/delta_lanes.h"

namespace quorvane::deep {

bool deltaCountsAvx512(const DeltaRow&, const int*, int, PixelOutcome*, const std::atomic<bool>*) {
    return false;
}

void deltaStartsAvx512(const DeltaRow&, const int*, int, DeltaStart*) {}

}  // namespace quorvane::deep
#endif
