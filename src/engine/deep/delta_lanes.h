#pragma once
// The vector form of the perturbed iteration, shared by the kernel files of each
// instruction set. Per lane the arithmetic is the scalar loop's (deltaStep), so the counts
// are the same bit for bit.

#include <atomic>
#include <cstdint>

#include "engine/map.h"
#include "engine/deep/delta_kernel.h"
#include "engine/deep/delta_step.h"

namespace quorvane::deep {

// Entry points of the kernel files; each may only be called where its instruction set is
// available (deltaCounts checks).
bool deltaCountsSse2(const DeltaRow& row, const int* columns, int n, int16_t* counts,
                     const std::atomic<bool>* stop);
bool deltaCountsAvx2(const DeltaRow& row, const int* columns, int n, int16_t* counts,
                     const std::atomic<bool>* stop);
bool deltaCountsAvx512(const DeltaRow& row, const int* columns, int n, int16_t* counts,
                       const std::atomic<bool>* stop);

#ifdef QUORVANE_DELTA_LANES
namespace {

// V: a vector of doubles (GCC vector extension). K: vectors iterated side by side, so that
// the processor overlaps their chains of dependent operations. Bits::of(mask) turns a
// comparison mask of V into one bit per lane.
//
// The lanes of one vector start together on neighbouring pixels and so stay at the same
// step of the reference orbit: each step's point is read once and broadcast. A lane whose
// pixel is decided waits, masked, until every lane of its vector is decided, and then the
// vector takes the next pixels. Neighbouring pixels of a deep view have nearly the same
// count, so little is lost in waiting, and much is saved in reading the orbit.
template <typename V, int K, typename Bits>
bool deltaLanes(const DeltaRow& row, const int* columns, int count, int16_t* counts,
                const std::atomic<bool>* stop) {
    constexpr int L = sizeof(V) / sizeof(double);
    constexpr unsigned kFull = (1u << L) - 1;
    static_assert(K * L <= 32, "one bit per lane");

    const OrbitPoint* const points = row.orbit->points.data();
    const int passesHeld = row.orbit->count;
    const int startPass = row.series.passes();
    V u[K], v[K], r2[K];
    V tx[K], ty[K], px[K], py[K];  // each pixel's tangent, and its point before the next pass
    int passes[K];     // steps of the reference orbit made by vector k
    unsigned live = 0; // lanes whose pixel is not decided yet, L bits per vector
    int column[K * L];
    int next = 0;

    const auto stopped = [stop] { return stop && stop->load(std::memory_order_relaxed); };
    // Starts vector k on the next pixels; lanes beyond the last pixel stay decided.
    const auto loadVector = [&](int k) {
        u[k] = v[k] = tx[k] = ty[k] = V{};
        passes[k] = startPass;
        const OrbitPoint& z0 = points[startPass];
        for (int l = 0; l < L && next < count; ++l) {
            const int c = columns[next++];
            const DeltaStart start = deltaStart(row, c);
            u[k][l] = start.u;
            v[k][l] = start.v;
            tx[k][l] = start.tangentX;
            ty[k][l] = start.tangentY;
            column[k * L + l] = c;
            live |= 1u << (k * L + l);
        }
        px[k] = z0.x + u[k];
        py[k] = z0.y + v[k];
    };
#pragma GCC unroll 8
    for (int k = 0; k < K; ++k) loadVector(k);

    while (live != 0) {
        unsigned done = 0;
#pragma GCC unroll 8
        for (int k = 0; k < K; ++k) {
            const OrbitPoint& z = points[passes[k]];
            tangentStep(tx[k], ty[k], px[k], py[k]);
            deltaStep(u[k], v[k], z);
            // A vector with no live lane stays at the start of the orbit.
            const unsigned mine = (live >> (k * L)) & kFull;
            passes[k] += mine != 0;
            const OrbitPoint& z1 = points[passes[k]];
            const V x = z1.x + u[k];
            const V y = z1.y + v[k];
            r2[k] = (x * x) + (y * y);
            px[k] = x;
            py[k] = y;
            // Decided: escaped (also a NaN) or glitched; every lane once the cap or the
            // end of the reference orbit is reached.
            unsigned out = Bits::of(~(r2[k] < kEscape) | (r2[k] < z1.g));
            if (passes[k] >= kMaxCount || passes[k] >= passesHeld) out = kFull;
            done |= (out & mine) << (k * L);
        }
        if (done == 0) continue;
        if (stopped()) return false;
        for (int k = 0; k < K; ++k) {
            const unsigned decided = (done >> (k * L)) & kFull;
            if (decided == 0) continue;
            const auto n = static_cast<int16_t>(passes[k]);
            for (int l = 0; l < L; ++l) {
                if (!(decided & (1u << l))) continue;
                int16_t result = static_cast<int16_t>(-n);
                if (!(r2[k][l] < kEscape)) {
                    result = escapedCount(n, tx[k][l], ty[k][l]);
                } else if (n >= kMaxCount) {
                    result = kMaxCount;
                }
                counts[column[k * L + l]] = result;
            }
            live &= ~(decided << (k * L));
            if (((live >> (k * L)) & kFull) == 0) loadVector(k);
        }
    }
    return true;
}

}  // namespace
#endif

}  // namespace quorvane::deep
