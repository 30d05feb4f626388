// The two-lane row kernel: SSE2 on x86-64, where every processor has it; the same vector
// code elsewhere, for whatever two-lane instructions the target offers.

#include <atomic>
#include <cstdint>
#if defined(__x86_64__) || defined(__i386__)
#include <emmintrin.h>
#endif

#define QUORVANE_KERNEL_LANES
#include "engine/kernel_lanes.h"

namespace quorvane {
namespace {

typedef double Double2 __attribute__((vector_size(16)));

// Vectors in flight: enough to cover the latency of one pass; five measured fastest, even
// though their state does not all fit in the sixteen vector registers.
constexpr int kVectors = 5;

#if defined(__SSE2__)
struct Ops2 {
    using Mask = __m128d;
    static Mask escaped(Double2 r2) { return _mm_cmpnlt_pd(r2, _mm_set1_pd(20.0)); }
    static Mask below(Double2 v, double bound) { return _mm_cmplt_pd(v, _mm_set1_pd(bound)); }
    static Mask atLeast(Double2 v, double bound) { return _mm_cmpge_pd(v, _mm_set1_pd(bound)); }
    static uint64_t bits(Mask mask) { return static_cast<uint64_t>(_mm_movemask_pd(mask)); }
    static Double2 blend(Double2 old, Double2 now, Mask mask) {
        return _mm_or_pd(_mm_and_pd(mask, now), _mm_andnot_pd(mask, old));
    }
    static Double2 ranks(Mask mask) { return _mm_load_pd(kRanks.of[bits(mask)]); }
    static constexpr LaneRanks<2> kRanks{};
};
#else
struct Ops2 {
    typedef int64_t Mask __attribute__((vector_size(16)));
    static Mask escaped(Double2 r2) { return !(r2 < 20.0); }
    static Mask atLeast(Double2 v, double bound) { return v >= bound; }
    static uint64_t bits(Mask mask) { return (mask[0] ? 1u : 0u) | (mask[1] ? 2u : 0u); }
    static Double2 blend(Double2 old, Double2 now, Mask mask) { return mask ? now : old; }
    static Double2 ranks(Mask mask) {
        return Double2{kRanks.of[bits(mask)][0], kRanks.of[bits(mask)][1]};
    }
    static constexpr LaneRanks<2> kRanks{};
};
#endif

}  // namespace

bool rowCountsSse2(double xstr1, double dx, double y0, int columns, int16_t* counts,
                   const std::atomic<bool>* stop) {
    return iterateLanes<Double2, kVectors, Ops2>(xstr1, dx, y0, columns, counts, stop);
}

}  // namespace quorvane
