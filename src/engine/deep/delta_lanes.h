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
bool deltaCountsSse2(const DeltaRow& row, const int* columns, int n, PixelOutcome* outcomes,
                     const std::atomic<bool>* stop);
bool deltaCountsAvx2(const DeltaRow& row, const int* columns, int n, PixelOutcome* outcomes,
                     const std::atomic<bool>* stop);
bool deltaCountsAvx512(const DeltaRow& row, const int* columns, int n, PixelOutcome* outcomes,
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
class DeltaLanes {
public:
    DeltaLanes(const DeltaRow& row, const int* columns, int count, PixelOutcome* outcomes)
        : points_(row.orbit->points.data()), passesHeld_(row.orbit->count),
          startPass_(row.series.passes()), row_(row), columns_(columns), count_(count),
          outcomes_(outcomes) {}

    bool run(const std::atomic<bool>* stop) {
#pragma GCC unroll 8
        for (int k = 0; k < K; ++k) loadVector(k);
        while (live_ != 0) {
            const unsigned done = pass();
            if (done == 0) continue;
            if (stop && stop->load(std::memory_order_relaxed)) return false;
            settle(done);
        }
        return true;
    }

private:
    static constexpr int L = sizeof(V) / sizeof(double);
    static constexpr unsigned kFull = (1u << L) - 1;
    static_assert(K * L <= 32, "one bit per lane");

    // Starts vector k on the next pixels; lanes beyond the last pixel stay decided.
    void loadVector(int k) {
        u_[k] = v_[k] = tx_[k] = ty_[k] = V{};
        passes_[k] = startPass_;
        const OrbitPoint& z0 = points_[startPass_];
        for (int l = 0; l < L && next_ < count_; ++l) {
            const int c = columns_[next_++];
            const DeltaStart start = deltaStart(row_, c);
            u_[k][l] = start.u;
            v_[k][l] = start.v;
            tx_[k][l] = start.tangentX;
            ty_[k][l] = start.tangentY;
            column_[k * L + l] = c;
            live_ |= 1u << (k * L + l);
        }
        px_[k] = z0.x + u_[k];
        py_[k] = z0.y + v_[k];
        r2_[k] = (px_[k] * px_[k]) + (py_[k] * py_[k]);
    }

    // One pass of every vector; the lanes it decided, L bits per vector: escaped (also a
    // NaN) or glitched, and every lane once the cap or the end of the reference orbit is
    // reached.
    unsigned pass() {
        unsigned done = 0;
#pragma GCC unroll 8
        for (int k = 0; k < K; ++k) {
            const OrbitPoint& z = points_[passes_[k]];
            tangentStep(tx_[k], ty_[k], px_[k], py_[k]);
            deltaStep(u_[k], v_[k], z);
            // A vector with no live lane stays at the start of the orbit.
            const unsigned mine = (live_ >> (k * L)) & kFull;
            passes_[k] += mine != 0;
            const OrbitPoint& z1 = points_[passes_[k]];
            const V x = z1.x + u_[k];
            const V y = z1.y + v_[k];
            r2Before_[k] = r2_[k];
            r2_[k] = (x * x) + (y * y);
            px_[k] = x;
            py_[k] = y;
            unsigned out = Bits::of(~(r2_[k] < kEscapeRadius2) | (r2_[k] < z1.g));
            if (passes_[k] >= kMaxCount || passes_[k] >= passesHeld_) out = kFull;
            done |= (out & mine) << (k * L);
        }
        return done;
    }

    // The outcomes of the decided lanes, in the order of the scalar loop's tests; a vector
    // left with no live lane takes the next pixels.
    void settle(unsigned done) {
        for (int k = 0; k < K; ++k) {
            const unsigned decided = (done >> (k * L)) & kFull;
            if (decided == 0) continue;
            const int n = passes_[k];
            for (int l = 0; l < L; ++l)
                if (decided & (1u << l)) outcomes_[column_[k * L + l]] = outcome(k, l, n);
            live_ &= ~(decided << (k * L));
            if (((live_ >> (k * L)) & kFull) == 0) loadVector(k);
        }
    }

    PixelOutcome outcome(int k, int l, int n) const {
        if (!(r2_[k][l] < kEscapeRadius2))
            return escapedCount(n, r2_[k][l], r2Before_[k][l], tx_[k][l], ty_[k][l]);
        if (n >= kMaxCount) return PixelOutcome::counted(kMaxCount);
        return n >= passesHeld_ ? PixelOutcome::outlived() : PixelOutcome::glitched();
    }

    const OrbitPoint* const points_;
    const int passesHeld_;
    const int startPass_;
    const DeltaRow& row_;
    const int* const columns_;
    const int count_;
    PixelOutcome* const outcomes_;
    V u_[K], v_[K], r2_[K], r2Before_[K];  // x² + y² after the last pass and the one before
    V tx_[K], ty_[K], px_[K], py_[K];  // each pixel's tangent, and its point before the next pass
    int passes_[K];       // steps of the reference orbit made by vector k
    unsigned live_ = 0;   // lanes whose pixel is not decided yet, L bits per vector
    int column_[K * L];
    int next_ = 0;
};

template <typename V, int K, typename Bits>
bool deltaLanes(const DeltaRow& row, const int* columns, int count, PixelOutcome* outcomes,
                const std::atomic<bool>* stop) {
    return DeltaLanes<V, K, Bits>(row, columns, count, outcomes).run(stop);
}

}  // namespace
#endif

}  // namespace quorvane::deep
