// The two-lane perturbed kernel: SSE2 on x86-64, the same vector code elsewhere.
#include <atomic>
#include <cstdint>
#if defined(__x86_64__) || defined(__i386__)
#include <emmintrin.h>
#endif

#define QUORVANE_DELTA_LANES
#include "engine/deep/delta_lanes.h"
#include "engine/deep/lane_bits.h"

namespace quorvane::deep {
namespace {

typedef double Double2 __attribute__((vector_size(16)));

}  // namespace

bool deltaCountsSse2(const DeltaRow& row, const int* columns, int n, PixelOutcome* outcomes,
                     const std::atomic<bool>* stop) {
    return deltaLanes<Double2, 4, Bits2>(row, columns, n, outcomes, stop);
}

void deltaStartsSse2(const DeltaRow& row, const int* columns, int n, DeltaStart* starts) {
    deltaStartLanes<Double2, Bits2>(row, columns, n, starts);
}

}  // namespace quorvane::deep
