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
void deltaStartsSse2(const DeltaRow& row, const int* columns, int n, DeltaStart* starts);
void deltaStartsAvx2(const DeltaRow& row, const int* columns, int n, DeltaStart* starts);
void deltaStartsAvx512(const DeltaRow& row, const int* columns, int n, DeltaStart* starts);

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
          startPass_(row.series.passes()), row_(row), terms_(row.series.terms()),
          columns_(columns), count_(count), outcomes_(outcomes) {}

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

    // The starts the lanes give the pixels, L at a time, without counting them.
    void starts(DeltaStart* out) {
        while (next_ < count_) {
            const int first = next_;
            loadVector(0);
            for (int l = 0; l < next_ - first; ++l)
                out[first + l] = {u_[0][l], v_[0][l], startPass_, tx_[0][l], ty_[0][l]};
        }
        live_ = 0;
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
        int taken = 0;
        for (; taken < L && next_ < count_; ++taken) {
            column_[k * L + taken] = columns_[next_++];
            live_ |= 1u << (k * L + taken);
        }
        if (terms_.passes > 0 && terms_.scale != 0)
            seriesStarts(k, taken);
        else
            for (int l = 0; l < taken; ++l) {
                const DeltaStart start = deltaStart(row_, column_[k * L + l]);
                u_[k][l] = start.u;
                v_[k][l] = start.v;
                tx_[k][l] = start.tangentX;
                ty_[k][l] = start.tangentY;
            }
        px_[k] = z0.x + u_[k];
        py_[k] = z0.y + v_[k];
        r2_[k] = (px_[k] * px_[k]) + (py_[k] * py_[k]);
    }

    // The lanes' starts from the row's series: SeriesRow::start lane by lane, the same
    // operations in the same order (the power of two is a product, as exact as ldexp).
    void seriesStarts(int k, int taken) {
        const SeriesRow::Terms& t = terms_;
        V a{};
        for (int l = 0; l < taken; ++l) a[l] = static_cast<double>(column_[k * L + l] - t.originColumn);
        a = (a * t.dx) * t.scale;
        V u = V{} + t.u[kSeriesDegree], v = V{} + t.v[kSeriesDegree];
        V size = V{} + (t.uSize[kSeriesDegree] + t.vSize[kSeriesDegree]);
        const V aSize = magnitude(a);
        for (int i = kSeriesDegree - 1; i >= 0; --i) {
            u = (u * a) + t.u[i];
            v = (v * a) + t.v[i];
            size = (size * aSize) + (t.uSize[i] + t.vSize[i]);
        }
        const V own = magnitude(u) + magnitude(v);
        const auto offsetsLarger = !(own >= (std::fabs(t.offsetU) + std::fabs(t.offsetV)));
        const V scale = ((own > 0) & (size > own)) ? size / own : V{} + 1.0;
        const V keep = used(taken);
        u_[k] = ((t.offsetU + u) * keep);
        v_[k] = ((t.offsetV + v) * keep);
        tx_[k] = (offsetsLarger ? V{} + t.offsetU : u * scale) * keep;
        ty_[k] = (offsetsLarger ? V{} + t.offsetV : v * scale) * keep;
    }

    // |x| lane by lane: the sign bit cleared, as fabs does.
    static V magnitude(V x) {
        typedef long long Bits64 __attribute__((vector_size(sizeof(V))));
        return reinterpret_cast<V>(reinterpret_cast<Bits64>(x) & ~(Bits64{} + (1ll << 63)));
    }

    // 1 in the lanes that hold a pixel, 0 in the others.
    static V used(int taken) {
        V keep{};
        for (int l = 0; l < taken; ++l) keep[l] = 1;
        return keep;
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
            unsigned out = Bits::outOrBelow(r2_[k], kEscapeRadius2, z1.g);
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
            return escapedFrom(row_, column_[k * L + l], n, r2_[k][l], r2Before_[k][l], tx_[k][l],
                               ty_[k][l]);
        if (n >= kMaxCount) return PixelOutcome::counted(kMaxCount);
        return n >= passesHeld_ ? PixelOutcome::outlived() : PixelOutcome::glitched();
    }

    const OrbitPoint* const points_;
    const int passesHeld_;
    const int startPass_;
    const DeltaRow& row_;
    const SeriesRow::Terms terms_;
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

template <typename V, typename Bits>
void deltaStartLanes(const DeltaRow& row, const int* columns, int count, DeltaStart* starts) {
    DeltaLanes<V, 1, Bits>(row, columns, count, nullptr).starts(starts);
}

}  // namespace
#endif

}  // namespace quorvane::deep
