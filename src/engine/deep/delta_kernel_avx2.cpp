// The four-lane perturbed kernel for processors with AVX2. Everything after the target
// pragma is compiled for AVX2 (and only that: no fused multiply-add); deltaCounts calls it
// only after checking the processor.
#include <atomic>
#include <cstdint>

// Every header but the kernel's own code is read before the target pragma, so that only
// the kernel is compiled for the instruction set (clang refuses to give the target to a
// function already defined, such as the standard library's).
#include "engine/deep/delta_kernel.h"
#include "engine/map.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>

#ifdef __clang__
#pragma clang attribute push(__attribute__((target("avx2"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx2")
#endif

#define QUORVANE_DELTA_LANES
#include "engine/deep/delta_lanes.h"
#define QUORVANE_LANE_BITS_AVX2
#include "engine/deep/lane_bits.h"

namespace quorvane::deep {
namespace {

typedef double Double4 __attribute__((vector_size(32)));

}  // namespace

bool deltaCountsAvx2(const DeltaRow& row, const int* columns, int n, PixelOutcome* outcomes,
                     const std::atomic<bool>* stop) {
    return deltaLanes<Double4, 2, Bits4>(row, columns, n, outcomes, stop);
}

void deltaStartsAvx2(const DeltaRow& row, const int* columns, int n, DeltaStart* starts) {
    deltaStartLanes<Double4, Bits4>(row, columns, n, starts);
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

bool deltaCountsAvx2(const DeltaRow&, const int*, int, PixelOutcome*, const std::atomic<bool>*) {
    return false;
}

void deltaStartsAvx2(const DeltaRow&, const int*, int, DeltaStart*) {}

}  // namespace quorvane::deep
#endif
