#pragma once
// The vector form of the iteration, shared by the kernel files of each instruction set.
//
// Each lane of the vectors follows one pixel. When a lane's pixel has escaped (or reached
// the cap of 32767 passes), its count is stored and the lane takes the next pixel of the
// row at once, so lanes never wait for slower neighbours. The arithmetic per lane is the
// scalar loop's: the same operations, in the same order and grouping, each rounded once.

#include <atomic>
#include <cstdint>

#include "engine/colour_ramp.h"

namespace quorvane {

// Entry points of the kernel files; each may only be called where its instruction set is
// available (rowCounts checks).
bool rowCountsSse2(double xstr1, double dx, double y0, int columns, int16_t* counts,
                   const std::atomic<bool>* stop);
bool rowCountsAvx2(double xstr1, double dx, double y0, int columns, int16_t* counts,
                   const std::atomic<bool>* stop);

#ifdef QUORVANE_KERNEL_LANES
// Only a kernel file defines QUORVANE_KERNEL_LANES, after choosing its instruction set:
// its copy of the template below is compiled for that set, and the anonymous namespace
// keeps the copies of different files apart.
namespace {

// V: a vector of doubles (GCC vector extension). K: vectors iterated side by side, so
// that the processor overlaps their chains of dependent operations. Bits::of(mask) turns a
// comparison mask of V into one bit per lane.
template <typename V, int K, typename Bits>
bool iterateLanes(double xstr1, double dx, double y0, int columns, int16_t* counts,
                  const std::atomic<bool>* stop) {
    constexpr int L = sizeof(V) / sizeof(double);
    constexpr int N = K * L;
    constexpr unsigned kFull = (1u << L) - 1;
    static_assert(N <= 32, "one bit per lane");

    V lane;  // 0, 1, ..., L-1
    for (int l = 0; l < L; ++l) lane[l] = l;
    V x[K], y[K], xx[K], yy[K], n[K];
    int column[N];
    unsigned live = 0;  // lanes following a pixel
    int next = 0;       // next pixel to hand out

    const auto stopped = [stop] { return stop && stop->load(std::memory_order_relaxed); };
    // Starts the whole vector k on pixels next .. next+L-1.
    const auto loadVector = [&](int k) {
        x[k] = xstr1 + (lane + static_cast<double>(next)) * dx;
        y[k] = V{} + y0;
        xx[k] = x[k] * x[k];
        yy[k] = y[k] * y[k];
        n[k] = V{};
        for (int l = 0; l < L; ++l) column[k * L + l] = next + l;
        live |= kFull << (k * L);
        next += L;
    };
    // Starts one lane on pixel next, or retires it when the row has no pixel left.
    const auto loadLane = [&](int k, int l) {
        const int bit = k * L + l;
        if (next >= columns) {
            live &= ~(1u << bit);
            return;
        }
        const double x0 = xstr1 + static_cast<double>(next) * dx;
        x[k][l] = x0;
        y[k][l] = y0;
        xx[k][l] = x0 * x0;
        yy[k][l] = y0 * y0;
        n[k][l] = 0;
        column[bit] = next++;
        live |= 1u << bit;
    };

    for (int k = 0; k < K; ++k) {
        if (next + L <= columns) {
            loadVector(k);
        } else {
            x[k] = y[k] = xx[k] = yy[k] = n[k] = V{};
            for (int l = 0; l < L; ++l) loadLane(k, l);
        }
    }

    while (live != 0) {
        unsigned done = 0;
        for (int k = 0; k < K; ++k) {
            const V xn = ((xx[k] * (1.0 - (0.9 * y[k]))) - (yy[k] * (1.0 - (0.9 * x[k])))) + (-0.7);
            const V yn = ((2.0 * y[k]) * x[k]) + 0.27;
            x[k] = xn;
            y[k] = yn;
            xx[k] = xn * xn;
            yy[k] = yn * yn;
            const V r2 = xx[k] + yy[k];
            n[k] += 1.0;
            // Another pass while r2 < 20 (false for a NaN) and the cap is not reached.
            const auto again = (r2 < 20.0) & (n[k] < static_cast<double>(kMaxCount));
            done |= Bits::of(~again) << (k * L);
        }
        done &= live;
        if (done == 0) continue;
        if (stopped()) return false;
        for (int k = 0; k < K; ++k) {
            const unsigned mine = (done >> (k * L)) & kFull;
            if (mine == 0) continue;
            for (int l = 0; l < L; ++l)
                if (mine & (1u << l)) counts[column[k * L + l]] = static_cast<int16_t>(n[k][l]);
            if (mine == kFull && next + L <= columns) {
                loadVector(k);
            } else {
                for (int l = 0; l < L; ++l)
                    if (mine & (1u << l)) loadLane(k, l);
            }
        }
    }
    return true;
}

}  // namespace
#endif

}  // namespace quorvane
