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

struct Bits2 {
    template <typename Mask>
    static unsigned of(Mask mask) {
#if defined(__SSE2__)
        return static_cast<unsigned>(_mm_movemask_pd(reinterpret_cast<__m128d>(mask)));
#else
        return (mask[0] ? 1u : 0u) | (mask[1] ? 2u : 0u);
#endif
    }
};

}  // namespace

bool rowCountsSse2(double xstr1, double dx, double y0, int columns, int16_t* counts,
                   const std::atomic<bool>* stop) {
    return iterateLanes<Double2, 4, Bits2>(xstr1, dx, y0, columns, counts, stop);
}

}  // namespace quorvane
