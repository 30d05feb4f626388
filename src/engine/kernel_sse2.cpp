// The two-lane row kernel: SSE2 on x86-64, where every processor has it; the same vector
// code elsewhere, for whatever two-lane instructions the target offers.

#include <atomic>
#include <cstdint>
#if defined(__x86_64__) || defined(__i386__)
#include <emmintrin.h>
#endif

#define QUORVANE_KERNEL_LANES
#include "engine/kernel_lanes.h"
#include "engine/lane_bits.h"

namespace quorvane {
namespace {

typedef double Double2 __attribute__((vector_size(16)));

}  // namespace

bool rowCountsSse2(double xstr1, double dx, double y0, int columns, int16_t* counts,
                   const std::atomic<bool>* stop) {
    return iterateLanes<Double2, 4, Bits2>(xstr1, dx, y0, columns, counts, stop);
}

}  // namespace quorvane
