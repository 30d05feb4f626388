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
// - The passes run in blocks with no test that branches inside them. A lane that escapes
//   in a block notes the pass (one minimum per vector and pass) and goes on computing
//   values nobody reads until the block ends; then the done lanes' counts are stored and
//   the lanes take the next pixels of the row, all lanes of a vector in one go.
// - A lane can reach the cap of 32767 passes only 32767 passes after it started, so the
//   cap is not tested per pass either: a block never runs past the pass at which the
//   oldest lane reaches it.
// - When the row has no pixel left for a lane, the lane follows a copy of a live lane's
//   pixel: it escapes when that one does and so never ends a block on its own.

#include <algorithm>
#include <atomic>
#include <cstdint>

#include "engine/map.h"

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

// Passes in a block. Lanes that escape wait for its end, and every block that ends with
// escaped lanes costs a mispredicted branch and a look at every lane, so blocks should be
// long where orbits are long and short where they are short. The length adapts: it halves
// after a block at whose end more than a quarter of the lanes were done and doubles after
// one where fewer than an eighth were, from 1 up to kLongestBlock (measured on the views
// of bench/: long blocks for the deep view, short ones for the view outside the circle).
inline constexpr int64_t kLongestBlock = 64;

// The iteration state of one vector of lanes: the point and its squares (kept from one
// pass to the next, where they are the first factors of the new x).
template <typename V>
struct Orbits {
    V x, y, xx, yy;
};

// Inside a block the lanes never wait: a lane that escapes records the pass at which it
// first did (escapedAt, "never" until then) and goes on computing, its values no longer
// looked at, until the block ends and its count is taken.
inline constexpr double kNever = 1e300;

// Passes of all K vectors from `passes` to blockEnd. Returns whether some lane has escaped
// by then. The state is copied into locals so that it stays in registers for the block.
template <typename V, int K, typename Ops>
inline bool passBlock(Orbits<V> (&orbits)[K], V (&escapedAt)[K], int64_t& passes,
                      int64_t blockEnd) {
    Orbits<V> o[K];  // the block's working copy
    V e[K];
#pragma GCC unroll 16
    for (int k = 0; k < K; ++k) {
        o[k] = orbits[k];
        e[k] = escapedAt[k];
    }
    V pass = V{} + static_cast<double>(passes);  // number of the pass being made
    for (int64_t p = passes; p < blockEnd; ++p) {
        pass += 1.0;
#pragma GCC unroll 16
        for (int k = 0; k < K; ++k) {
            const V x = o[k].x, y = o[k].y;
            const V xn = mapX(x, y, o[k].xx, o[k].yy);
            const V yn = mapY(x, y);
            o[k] = {xn, yn, xn * xn, yn * yn};
            e[k] = Ops::firstEscape(e[k], o[k].xx + o[k].yy, pass);
        }
    }
    V first = e[0];
#pragma GCC unroll 16
    for (int k = 0; k < K; ++k) {
        orbits[k] = o[k];
        escapedAt[k] = e[k];
        first = first < e[k] ? first : e[k];
    }
    passes = blockEnd;
    return Ops::bits(Ops::below(first, kNever)) != 0;
}

// Number of lanes set in a mask of up to four lanes (the two-lane kernel has no population
// count instruction).
inline constexpr int kLanesIn[16] = {0, 1, 1, 2, 1, 2, 2, 3, 1, 2, 2, 3, 2, 3, 3, 4};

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
//   Ops::firstEscape(e, r2, p)  the lower of e and p in the lanes where r2 is not below 20
//                               (a NaN counts as escaped), e elsewhere,
//   Ops::below(v, bound)        lanes whose v is below bound,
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
    V column[K], startedAt[K], escapedAt[K];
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
        escapedAt[k] = V{} + kNever;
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
        escapedAt[k][l] = kNever;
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
            escapedAt[k][l] = escapedAt[fk][fl];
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
            escapedAt[k] = V{} + kNever;
            for (int l = 0; l < L; ++l) loadLane(k, l);
        }
    }
    if (live == 0) return true;
    if (live != kAll) shadowLiveLane();
    int64_t capAt = capPass();
    int64_t blockPasses = 1;
    const V y0Lanes = V{} + y0;
    const V nevers = V{} + kNever;
    const V yy0 = V{} + y0 * y0;

    for (;;) {
        // A block of passes: no lane reaches the cap before capAt.
        const int64_t blockEnd = std::min(capAt, passes + blockPasses);
        const bool escaped = passBlock<V, K, Ops>(orbit, escapedAt, passes, blockEnd);
        if (stop && stop->load(std::memory_order_relaxed)) return false;
        if (!escaped) blockPasses = std::min(2 * blockPasses, kLongestBlock);
        if (!escaped && passes < capAt) continue;
        int finished = 0;

        const V passesMade = V{} + static_cast<double>(passes);
        for (int k = 0; k < K; ++k) {
            const V ended = escapedAt[k] < passesMade ? escapedAt[k] : passesMade;
            const V made = ended - startedAt[k];
            Mask done = Ops::below(escapedAt[k], kNever);
            if (passes >= capAt) done = Ops::either(done, Ops::atLeast(made, kMaxCount));
            const uint64_t mine = Ops::bits(done) & (live >> (k * L)) & kVector;
            // Which lanes are done is as good as random: walk their bits, test no lane.
            for (uint64_t rest = mine; rest != 0; rest &= rest - 1) {
                const int l = __builtin_ctzll(rest);
                counts[static_cast<int>(column[k][l])] = static_cast<int16_t>(made[l]);
            }
            const int taken = L <= 4 ? kLanesIn[mine] : __builtin_popcountll(mine);
            finished += taken;
            if (live == kAll && next + taken <= columns) {
                // Every lane of the vector follows a pixel: the done ones (if any) take the
                // next pixels in lane order, all in one go.
                const V pixel = static_cast<double>(next) + Ops::ranks(done);
                const V x0 = xstr1 + pixel * dx;
                column[k] = Ops::blend(column[k], pixel, done);
                startedAt[k] = Ops::blend(startedAt[k], passesMade, done);
                escapedAt[k] = Ops::blend(escapedAt[k], nevers, done);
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
        if (finished * 4 > N) blockPasses = std::max<int64_t>(1, blockPasses / 2);
        if (finished * 8 < N) blockPasses = std::min(2 * blockPasses, kLongestBlock);
        if (live == 0) return true;
        if (live != kAll) shadowLiveLane();
        capAt = capPass();
    }
}

}  // namespace
#endif

}  // namespace quorvane
