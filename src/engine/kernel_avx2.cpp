// The four-lane row kernel for processors with AVX2. Everything in this file after the
// target pragma is compiled for AVX2 (and only that: no fused multiply-add); rowCounts
// calls it only after checking the processor.

#include <atomic>
#include <cstdint>

#include "engine/colour_ramp.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>

// GCC takes a target pragma; clang ignores it and takes a target attribute on every
// function declared from here on.
#ifdef __clang__
#pragma clang attribute push(__attribute__((target("avx2"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx2")
#endif

#define QUORVANE_KERNEL_LANES
#include "engine/kernel_lanes.h"
#define QUORVANE_LANE_BITS_AVX2
#include "engine/lane_bits.h"

namespace quorvane {
namespace {

typedef double Double4 __attribute__((vector_size(32)));

}  // namespace

bool rowCountsAvx2(double xstr1, double dx, double y0, int columns, int16_t* counts,
                   const std::atomic<bool>* stop) {
    return iterateLanes<Double4, 4, Bits4>(xstr1, dx, y0, columns, counts, stop);
}

}  // namespace quorvane

#ifdef __clang__
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif

#else
#include "engine/kernel_lanes.h"

namespace quorvane {

// No AVX2 on this target: simdPathAvailable never offers the path.
bool rowCountsAvx2(double, double, double, int, int16_t*, const std::atomic<bool>*) {
    return false;
}

}  // namespace quorvane
#endif
