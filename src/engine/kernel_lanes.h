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
// - Escape is tested after every second pass only. Escape is absorbing for this map: a
//   point with x² + y² ≥ 20 (as rounded) maps to one with x'² + y'² ≥ 20 again, or to an
//   infinity or a NaN, which count as escaped too (the proof is a test of its own,
//   escape_absorbing_test.cpp). So a lane that is out after the second pass of a pair
//   left at the first or the second, and the first pass's squares, kept until the test,
//   tell which: its count is exact. The first pass's x² + y² is never added up unless a
//   lane is out, which spares one addition and one comparison in every second pass.
// - The pairs run until enough lanes are out (more where orbits are short, see
//   iterateLanes), with one test per pair for all vectors; then the counts of the lanes
//   that are out are stored and those lanes take the next pixels of the row, all lanes of
//   a vector in one go. Refills therefore fall on pair
//   boundaries, so every lane's passes pair up from its first pass on.
// - A lane can reach the cap of 32767 passes only 32767 passes after it started, so the
//   cap is not tested per pass either: the pairs stop at the pair that holds the pass at
//   which the oldest lane reaches it. That pair may go one pass beyond the cap; a lane that
//   has not left by pass 32766 counts 32767 whether it leaves at 32767, at 32768 or not.
// - When the row has no pixel left for a lane, the lane follows a copy of a live lane's
//   pixel: it leaves when that one does and so never ends the pairs on its own.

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

// The iteration state of one vector of lanes: the point and its squares (kept from one
// pass to the next, where they are the first factors of the new x).
template <typename V>
struct Orbits {
    V x, y, xx, yy;
};

// One application of the map to every lane of o.
template <typename V>
inline Orbits<V> mapped(const Orbits<V>& o) {
    const V xn = mapX(o.x, o.y, o.xx, o.yy);
    const V yn = mapY(o.x, o.y);
    return {xn, yn, xn * xn, yn * yn};
}

// Pairs of passes of all K vectors from `passes` on, until `wanted` of the live lanes are
// out or `passes` reaches capAt. A lane that is out after a pair has its pass noted in
// escapedAt (the pair's first pass where it was out after that one already) and goes on
// computing values nobody reads; `done` gathers the lanes that are out. The state is
// copied into locals so that it stays in registers for the run. Never inlined: the pairs
// keep every vector register busy, and their allocation then does not hang on the code
// around the call (inlined, a change there put the squares on the stack, 5 % slower).
template <typename V, int K, typename Ops>
__attribute__((noinline)) void passPairs(Orbits<V> (&orbits)[K], V (&escapedAt)[K],
                                         uint64_t& done, int64_t& passes, int64_t capAt,
                                         uint64_t live, int wanted) {
    constexpr int L = sizeof(V) / sizeof(double);
    Orbits<V> o[K];
#pragma GCC unroll 16
    for (int k = 0; k < K; ++k) o[k] = orbits[k];
    int64_t p = passes;
    uint64_t out = done;
    while (p < capAt) {
        // All vectors' first passes, then all second passes: the processor overlaps the
        // vectors' chains only within the reach of its scheduler.
        Orbits<V> half[K];
        typename Ops::Mask second[K];
#pragma GCC unroll 16
        for (int k = 0; k < K; ++k) half[k] = mapped(o[k]);
        uint64_t fresh = 0;
#pragma GCC unroll 16
        for (int k = 0; k < K; ++k) {
            o[k] = mapped(half[k]);
            second[k] = Ops::escaped(o[k].xx + o[k].yy);
            fresh |= Ops::bits(second[k]) << (k * L);
        }
        p += 2;
        fresh &= ~out;
        if (fresh != 0) {
            const V secondPass = V{} + static_cast<double>(p);
#pragma GCC unroll 16
            for (int k = 0; k < K; ++k) {
                const V at = Ops::blend(secondPass, secondPass - 1.0,
                                        Ops::escaped(half[k].xx + half[k].yy));
                // The lanes out before keep their earlier pass.
                escapedAt[k] = Ops::blend(escapedAt[k], at < escapedAt[k] ? at : escapedAt[k],
                                          second[k]);
            }
            out |= fresh;
            if (__builtin_popcountll(out & live) >= wanted) break;
        }
    }
#pragma GCC unroll 16
    for (int k = 0; k < K; ++k) orbits[k] = o[k];
    passes = p;
    done = out;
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

// A start value of a retired lane: it never reaches the cap.
inline constexpr double kNever = 1e300;

// Writes the lanes of `mask` of `count` and `column`, in lane order, to the first places of
// outCount and outColumn (which have room for L more), and returns how many. With no
// branch on the mask: an instruction set's packing instruction where it has one
// (Ops::pack), else every lane written and the place advanced past the lanes of the mask.
template <typename V, typename Ops>
inline int appendLanes(typename Ops::Mask mask, V count, V column, double* outCount,
                       double* outColumn) {
    constexpr int L = sizeof(V) / sizeof(double);
    if constexpr (requires { Ops::pack(mask, count); }) {
        const V packedCount = Ops::pack(mask, count), packedColumn = Ops::pack(mask, column);
        __builtin_memcpy(outCount, &packedCount, sizeof(V));
        __builtin_memcpy(outColumn, &packedColumn, sizeof(V));
        return __builtin_popcountll(Ops::bits(mask));
    } else {
        const uint64_t bits = Ops::bits(mask);
        int n = 0;
        for (int l = 0; l < L; ++l) {
            outCount[n] = count[l];
            outColumn[n] = column[l];
            n += static_cast<int>((bits >> l) & 1);
        }
        return n;
    }
}

// V: a vector of doubles (GCC vector extension). K: vectors iterated side by side, so that
// the processor overlaps their chains of dependent operations. Ops: the instruction set's
// lane operations, with
//   Ops::Mask                   a set of lanes of one vector,
//   Ops::escaped(r2)            lanes whose r2 is not below 20 (a NaN counts as escaped),
//   Ops::below(v, bound)        lanes whose v is below bound,
//   Ops::atLeast(v, bound)      lanes whose v is at least bound,
//   Ops::bits(mask)             one bit per lane, lane 0 lowest,
//   Ops::blend(old, new, mask)  new in the lanes of mask, old elsewhere,
//   Ops::ranks(mask)            each lane's rank among the lanes of mask,
//   Ops::pack(mask, v)          (optional) the lanes of mask moved to the lowest lanes.
template <typename V, int K, typename Ops>
bool iterateLanes(double xstr1, double dx, double y0, int columns, int16_t* counts,
                  const std::atomic<bool>* stop) {
    constexpr int L = sizeof(V) / sizeof(double);
    constexpr int N = K * L;
    constexpr uint64_t kVector = (uint64_t{1} << L) - 1;
    constexpr uint64_t kAll = N == 64 ? ~uint64_t{0} : (uint64_t{1} << N) - 1;
    static_assert(N <= 64, "one bit per lane");
    using Mask = typename Ops::Mask;

    // The state between runs of pairs (which work on a copy in registers).
    Orbits<V> orbit[K];
    // Per lane, as whole numbers held in doubles (exact far beyond these ranges): the pixel
    // it follows and the value of `passes` when that pixel started.
    V column[K], startedAt[K], escapedAt[K];
    uint64_t live = 0;     // lanes following a pixel of their own
    int64_t passes = 0;    // passes made by every lane so far (always even)
    int next = 0;          // next pixel to hand out

    // Starts one lane on pixel next, or retires it when the row has no pixel left.
    const auto loadLane = [&](int k, int l) {
        const int bit = k * L + l;
        if (next >= columns) {
            live &= ~(uint64_t{1} << bit);
            startedAt[k][l] = kNever;
            escapedAt[k][l] = kNever;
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
    // Retired lanes take over the state of a live lane, so that they leave with it.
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
#pragma GCC unroll 16
        for (int k = 1; k < K; ++k) oldest = oldest < startedAt[k] ? oldest : startedAt[k];
        double least = oldest[0];
        for (int l = 1; l < L; ++l) least = std::min(least, oldest[l]);
        return static_cast<int64_t>(least) + kMaxCount;
    };

    for (int k = 0; k < K; ++k) {
        orbit[k] = Orbits<V>{V{}, V{}, V{}, V{}};
        column[k] = startedAt[k] = V{};
        escapedAt[k] = V{} + kNever;
        for (int l = 0; l < L; ++l) loadLane(k, l);
    }
    if (live == 0) return true;
    if (live != kAll) shadowLiveLane();
    const V y0Lanes = V{} + y0;
    const V yy0 = V{} + y0 * y0;
    const V cap = V{} + static_cast<double>(kMaxCount);
    const V nevers = V{} + kNever;
    // Lanes out before the pairs stop and the done lanes take new pixels. A stop costs a
    // mispredicted branch, the refill and the chains' restart, about what every lane's
    // waiting 2.5 pairs would; a lane out costs the pairs it waits. With lanes leaving at r
    // a pair, stopping once w are out costs each lane about stop / w + w / (2r), least at
    // w² = 2 · stop · r = 5 N r. r is taken over the last runs (each run weighing 8/7 of the
    // one before, in 64ths): on the deep view that gives a tenth of the lanes (4 of 40, as
    // measured fastest there), on the start-up view's short orbits up to half of them.
    constexpr int fewest = N / 10 > 1 ? N / 10 : 1;
    constexpr int most = N / 2;
    int wanted = fewest;
    int64_t recentOut = 0, recentPairs = 0;
    // Counts and pixels of the lanes done after a run of pairs, packed.
    alignas(64) double doneCount[N + L], doneColumn[N + L];

    int64_t capAt = capPass();
    for (;;) {
        uint64_t out = 0;
        const int64_t runStart = passes;
        passPairs<V, K, Ops>(orbit, escapedAt, out, passes, capAt, live,
                             std::min(wanted, __builtin_popcountll(live)));
        if (stop && stop->load(std::memory_order_relaxed)) return false;
        recentOut = recentOut * 7 / 8 + __builtin_popcountll(out) * 64;
        recentPairs = recentPairs * 7 / 8 + (passes - runStart) / 2 * 64;
        wanted = fewest;
        while (wanted < most && wanted * wanted * recentPairs < 5 * N * recentOut) ++wanted;
        const V passesMade = V{} + static_cast<double>(passes);

        if (passes < capAt && live == kAll && next + N <= columns) {
            // The usual case, with no branch per vector or lane: no lane is at the cap
            // (made < 32767), every lane follows a pixel and the row has a pixel for each.
            // The done lanes' counts are packed and stored, and the done lanes take the
            // next pixels in lane order.
            int done = 0;
#pragma GCC unroll 16
            for (int k = 0; k < K; ++k) {
                const Mask mine = Ops::below(escapedAt[k], kNever);
                done += appendLanes<V, Ops>(mine, escapedAt[k] - startedAt[k], column[k],
                                            doneCount + done, doneColumn + done);
                const V pixel = static_cast<double>(next) + Ops::ranks(mine);
                const V x0 = xstr1 + pixel * dx;
                column[k] = Ops::blend(column[k], pixel, mine);
                startedAt[k] = Ops::blend(startedAt[k], passesMade, mine);
                escapedAt[k] = Ops::blend(escapedAt[k], nevers, mine);
                orbit[k].x = Ops::blend(orbit[k].x, x0, mine);
                orbit[k].y = Ops::blend(orbit[k].y, y0Lanes, mine);
                orbit[k].xx = Ops::blend(orbit[k].xx, x0 * x0, mine);
                orbit[k].yy = Ops::blend(orbit[k].yy, yy0, mine);
                const auto taken = static_cast<unsigned>(Ops::bits(mine));
                next += L <= 4 ? kLanesIn[taken] : __builtin_popcount(taken);
            }
            for (int i = 0; i < done; ++i)
                counts[static_cast<int>(doneColumn[i])] = static_cast<int16_t>(doneCount[i]);
            capAt = capPass();
            continue;
        }

        // Everything else: lanes at the cap, retired lanes, the row's last pixels. No count
        // exceeds the cap.
        const bool capped = passes >= capAt;
        uint64_t finished = 0;
        for (int k = 0; k < K; ++k) {
            const V ended = escapedAt[k] < passesMade ? escapedAt[k] : passesMade;
            V count = ended - startedAt[k];
            uint64_t mine = Ops::bits(Ops::below(escapedAt[k], kNever));
            if (capped) mine |= Ops::bits(Ops::atLeast(count, kMaxCount));
            count = count < cap ? count : cap;
            mine &= live >> (k * L) & kVector;
            for (uint64_t rest = mine; rest != 0; rest &= rest - 1) {
                const int l = __builtin_ctzll(rest);
                counts[static_cast<int>(column[k][l])] = static_cast<int16_t>(count[l]);
            }
            finished |= mine << (k * L);
        }
        for (uint64_t rest = finished; rest != 0; rest &= rest - 1) {
            const int bit = __builtin_ctzll(rest);
            loadLane(bit / L, bit % L);
        }
        if (live == 0) return true;
        if (live != kAll) shadowLiveLane();
        capAt = capPass();
    }
}

}  // namespace
#endif

}  // namespace quorvane
