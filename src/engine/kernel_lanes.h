#pragma once
// The vector form of the iteration, shared by the kernel files of each instruction set.
//
// Each lane of the vectors follows one pixel. The arithmetic per lane is the scalar loop's:
// the same operations, in the same order and grouping, each rounded once (2 × y is written
// y + y, which is the same exact doubling). What differs is the bookkeeping around it:
//
// - Passes are counted once for all lanes (one number, `passes`); a lane remembers the
//   pass at which its pixel started, and its count is the difference. No lane carries a
//   counter of its own.
// - A lane can reach the cap of 32767 passes only 32767 passes after it started, so the cap
//   is not tested on every pass: the passes run in blocks that end where the oldest lane
//   reaches it.
// - Within a block, each pass makes one escape test over all vectors together; only when
//   some lane has escaped does the kernel look at the lanes one by one. It stores their
//   counts and hands the lanes the next pixels of the row at once, so lanes never wait
//   for slower neighbours.
// - When the row has no pixel left for a lane, the lane follows a copy of a live lane's
//   pixel: it escapes when that one does and so never stops the passes on its own.

#include <algorithm>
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
bool rowCountsAvx512(double xstr1, double dx, double y0, int columns, int16_t* counts,
                     const std::atomic<bool>* stop);

#ifdef QUORVANE_KERNEL_LANES
// Only a kernel file defines QUORVANE_KERNEL_LANES, after choosing its instruction set:
// its copy of the template below is compiled for that set, and the anonymous namespace
// keeps the copies of different files apart.
namespace {

// Passes between two looks at the stop flag while no lane escapes.
inline constexpr int64_t kPassesBetweenStopChecks = 4096;

// The iteration state of one vector of lanes: the point and its squares (kept from one
// pass to the next, where they are the first factors of the new x).
template <typename V>
struct Orbits {
    V x, y, xx, yy;
};

// Passes of all K vectors from `passes` on, until the pass at which some lane escapes (true)
// or until blockEnd (false). The state is copied into locals so that it stays in registers
// for the whole block.
template <typename V, int K, typename Ops>
inline bool passesUntilEscape(Orbits<V> (&orbits)[K], int64_t& passes, int64_t blockEnd) {
    Orbits<V> o[K];  // the block's working copy
#pragma GCC unroll 16
    for (int k = 0; k < K; ++k) o[k] = orbits[k];
    int64_t pass = passes;
    bool escaped = false;
    while (pass < blockEnd) {
        typename Ops::Mask any{};
#pragma GCC unroll 16
        for (int k = 0; k < K; ++k) {
            const V x = o[k].x, y = o[k].y;
            const V xn = ((o[k].xx * (1.0 - (0.9 * y))) - (o[k].yy * (1.0 - (0.9 * x)))) + (-0.7);
            const V yn = ((y + y) * x) + 0.27;
            o[k] = {xn, yn, xn * xn, yn * yn};
            const typename Ops::Mask out = Ops::escaped(o[k].xx + o[k].yy);
            any = k == 0 ? out : Ops::either(any, out);
        }
        ++pass;
        if (Ops::bits(any) != 0) {
            escaped = true;
            break;
        }
    }
#pragma GCC unroll 16
    for (int k = 0; k < K; ++k) orbits[k] = o[k];
    passes = pass;
    return escaped;
}

// Rank of each lane among the lanes set in a mask of L lanes (the lanes below it that are
// set), for every mask: the kernels of narrow vectors look the ranks up here.
template <int L>
struct LaneRanks {
    alignas(64) double of[1 << L][L];
    constexpr LaneRanks() : of{} {
        for (int mask = 0; mask < (1 << L); ++mask)
            for (int l = 0, rank = 0; l < L; ++l) {
                of[mask][l] = rank;
                if (mask & (1 << l)) ++rank;
            }
    }
};

// V: a vector of doubles (GCC vector extension). K: vectors iterated side by side, so that
// the processor overlaps their chains of dependent operations. Ops: the instruction set's
// lane operations, with
//   Ops::Mask                   a set of lanes of one vector,
//   Ops::escaped(r2)            lanes whose r2 is not below 20 (a NaN counts as escaped),
//   Ops::atLeast(v, bound)      lanes whose v is at least bound,
//   Ops::either(a, b)           lanes in a or in b,
//   Ops::bits(mask)             one bit per lane, lane 0 lowest,
//   Ops::blend(old, new, mask)  new in the lanes of mask, old elsewhere,
//   Ops::ranks(mask)            each lane's rank among the lanes of mask.
template <typename V, int K, typename Ops>
bool iterateLanes(double xstr1, double dx, double y0, int columns, int16_t* counts,
                  const std::atomic<bool>* stop) {
    constexpr int L = sizeof(V) / sizeof(double);
    constexpr int N = K * L;
    constexpr uint64_t kVector = (uint64_t{1} << L) - 1;
    constexpr uint64_t kAll = N == 64 ? ~uint64_t{0} : (uint64_t{1} << N) - 1;
    static_assert(N <= 64, "one bit per lane");
    using Mask = typename Ops::Mask;

    V lane;  // 0, 1, ..., L-1
    for (int l = 0; l < L; ++l) lane[l] = l;
    Orbits<V> orbit[K];
    // Per lane, as whole numbers held in doubles (exact far beyond these ranges): the pixel
    // it follows and the value of `passes` when that pixel started.
    V column[K], startedAt[K];
    constexpr double kNever = 1e300;
    uint64_t live = 0;     // lanes following a pixel of their own
    int64_t passes = 0;    // passes made by every lane so far
    int next = 0;          // next pixel to hand out

    // Starts the whole vector k on pixels next .. next+L-1.
    const auto loadVector = [&](int k) {
        column[k] = lane + static_cast<double>(next);
        orbit[k].x = xstr1 + column[k] * dx;
        orbit[k].y = V{} + y0;
        orbit[k].xx = orbit[k].x * orbit[k].x;
        orbit[k].yy = orbit[k].y * orbit[k].y;
        startedAt[k] = V{} + static_cast<double>(passes);
        live |= kVector << (k * L);
        next += L;
    };
    // Starts one lane on pixel next, or retires it when the row has no pixel left.
    const auto loadLane = [&](int k, int l) {
        const int bit = k * L + l;
        if (next >= columns) {
            live &= ~(uint64_t{1} << bit);
            startedAt[k][l] = kNever;
            return;
        }
        const double x0 = xstr1 + static_cast<double>(next) * dx;
        orbit[k].x[l] = x0;
        orbit[k].y[l] = y0;
        orbit[k].xx[l] = x0 * x0;
        orbit[k].yy[l] = y0 * y0;
        column[k][l] = next++;
        startedAt[k][l] = static_cast<double>(passes);
        live |= uint64_t{1} << bit;
    };
    // Retired lanes take over the state of a live lane, so that they escape with it.
    const auto shadowLiveLane = [&] {
        const int from = __builtin_ctzll(live);
        const int fk = from / L, fl = from % L;
        for (int bit = 0; bit < N; ++bit) {
            if (live & (uint64_t{1} << bit)) continue;
            const int k = bit / L, l = bit % L;
            orbit[k].x[l] = orbit[fk].x[fl];
            orbit[k].y[l] = orbit[fk].y[fl];
            orbit[k].xx[l] = orbit[fk].xx[fl];
            orbit[k].yy[l] = orbit[fk].yy[fl];
        }
    };
    // The pass at which the oldest live lane reaches the cap (retired lanes started "never").
    const auto capPass = [&] {
        V oldest = startedAt[0];
        for (int k = 1; k < K; ++k) oldest = oldest < startedAt[k] ? oldest : startedAt[k];
        double least = oldest[0];
        for (int l = 1; l < L; ++l) least = std::min(least, oldest[l]);
        return static_cast<int64_t>(least) + kMaxCount;
    };

    for (int k = 0; k < K; ++k) {
        if (next + L <= columns) {
            loadVector(k);
        } else {
            orbit[k] = Orbits<V>{V{}, V{}, V{}, V{}};
            column[k] = V{};
            startedAt[k] = V{} + static_cast<double>(passes);
            for (int l = 0; l < L; ++l) loadLane(k, l);
        }
    }
    if (live == 0) return true;
    if (live != kAll) shadowLiveLane();
    int64_t capAt = capPass();
    const V y0Lanes = V{} + y0;
    const V yy0 = V{} + y0 * y0;

    for (;;) {
        // A block of passes: no lane reaches the cap before capAt, and the stop flag waits
        // for the block's end.
        const int64_t blockEnd = std::min(capAt, passes + kPassesBetweenStopChecks);
        const bool escaped = passesUntilEscape<V, K, Ops>(orbit, passes, blockEnd);
        if (stop && stop->load(std::memory_order_relaxed)) return false;
        if (!escaped && passes < capAt) continue;

        const V passesMade = V{} + static_cast<double>(passes);
        for (int k = 0; k < K; ++k) {
            const V made = passesMade - startedAt[k];
            Mask done = Ops::escaped(orbit[k].xx + orbit[k].yy);
            if (passes >= capAt) done = Ops::either(done, Ops::atLeast(made, kMaxCount));
            const uint64_t mine = Ops::bits(done) & (live >> (k * L)) & kVector;
            // Which lanes are done is as good as random: walk their bits, test no lane.
            for (uint64_t rest = mine; rest != 0; rest &= rest - 1) {
                const int l = __builtin_ctzll(rest);
                counts[static_cast<int>(column[k][l])] = static_cast<int16_t>(made[l]);
            }
            const int taken = __builtin_popcountll(mine);
            if (live == kAll && next + taken <= columns) {
                // Every lane of the vector follows a pixel: the done ones (if any) take the
                // next pixels in lane order, all in one go.
                const V pixel = static_cast<double>(next) + Ops::ranks(done);
                const V x0 = xstr1 + pixel * dx;
                column[k] = Ops::blend(column[k], pixel, done);
                startedAt[k] = Ops::blend(startedAt[k], passesMade, done);
                orbit[k].x = Ops::blend(orbit[k].x, x0, done);
                orbit[k].y = Ops::blend(orbit[k].y, y0Lanes, done);
                orbit[k].xx = Ops::blend(orbit[k].xx, x0 * x0, done);
                orbit[k].yy = Ops::blend(orbit[k].yy, yy0, done);
                next += taken;
            } else {
                for (uint64_t rest = mine; rest != 0; rest &= rest - 1)
                    loadLane(k, __builtin_ctzll(rest));
            }
        }
        if (live == 0) return true;
        if (live != kAll) shadowLiveLane();
        capAt = capPass();
    }
}

}  // namespace
#endif

}  // namespace quorvane
