#pragma once
// One bit per lane of a vector comparison mask, for the perturbed vector kernels. A
// kernel file includes this after choosing its instruction set; Bits4 exists only where
// the including file has defined QUORVANE_LANE_BITS_AVX2 inside its AVX2 region.

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace quorvane::deep {
namespace {

struct Bits2 {
    // The lanes with !(r2 < limit) or r2 < g.
    template <typename V>
    static unsigned outOrBelow(V r2, double limit, double g) {
        return of(~(r2 < limit) | (r2 < g));
    }
    template <typename Mask>
    static unsigned of(Mask mask) {
#if defined(__SSE2__)
        return static_cast<unsigned>(_mm_movemask_pd(reinterpret_cast<__m128d>(mask)));
#else
        return (mask[0] ? 1u : 0u) | (mask[1] ? 2u : 0u);
#endif
    }
};

#ifdef QUORVANE_LANE_BITS_AVX2
struct Bits4 {
    template <typename V>
    static unsigned outOrBelow(V r2, double limit, double g) {
        return of(~(r2 < limit) | (r2 < g));
    }
    template <typename Mask>
    static unsigned of(Mask mask) {
        return static_cast<unsigned>(_mm256_movemask_pd(reinterpret_cast<__m256d>(mask)));
    }
};
#endif

}  // namespace
}  // namespace quorvane::deep
