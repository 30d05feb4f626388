#pragma once
// The map iterated in arbitrary precision: the reference orbits of the deep render, stored
// as doubles with the coefficients of the delta map, and the direct count of one point.

#include <atomic>
#include <cstdint>
#include <utility>
#include <vector>

#include "engine/deep/real.h"

namespace quorvane::deep {

// A pixel orbit counts as glitched when it comes this much closer (squared) to the
// critical point 0 than the reference orbit at the same step: the deltas then no longer
// hold the digits that decide the pixel's fate.
inline constexpr double kGlitchTolerance = 1e-6;

// One point Z = (x, y) of a reference orbit, rounded to double, with the coefficients of
// the delta map at Z (delta_step.h) and the glitch bound g = kGlitchTolerance · (x² + y²),
// computed in double from the rounded point in this grouping.
struct OrbitPoint {
    double x, y;
    double twoX, twoY, ux, vx, uu, vv, uv;  // as DeltaCoefficients names them
    double g;
};

// What a point of a reference orbit lost in its rounding to double: the point is
// (x + lowX, y + lowY) to about 106 bits.
struct OrbitLow {
    double x, y;
};

struct ReferenceOrbit {
    // points[n] is the n-th image of the start (points[0] the start itself).
    std::vector<OrbitPoint> points;
    // lows[n] completes points[n].
    std::vector<OrbitLow> lows;
    // Passes until the orbit escaped, or the cap of kMaxCount: points holds
    // count + 1 entries.
    int count = 0;
    // The precision the orbit was iterated at.
    long bits = 0;
};

// The orbit of (x0, y0) iterated at the precision of the wider of the two, or at
// `bitsHint` when that is more (the precision a neighbouring orbit needed: an orbit that
// starts short of it is mostly iterated again). The result depends only on the start and
// the hint.
ReferenceOrbit referenceOrbit(const Real& x0, const Real& y0, long bitsHint = 0);

// How the passes of an orbit are rounded: each at the fewest bits that keep the orbit as
// good as one carried at its starting precision throughout (orbit.cpp), or all at that
// precision (to hold the first against).
enum class PassBits { Fitted, Full };

// An orbit handed on pass by pass while it is computed, so that work along it (the series)
// can follow it on another thread instead of waiting for its end. Only the first try at the
// starting precision is handed on: where the orbit must be computed again with more bits
// (or its computation fails), the feed is dropped, and what followed it is to be done again
// from the finished orbit. The points handed on stay where they are until the feed ends.
class OrbitFeed {
public:
    OrbitFeed() = default;
    OrbitFeed(const OrbitFeed&) = delete;
    OrbitFeed& operator=(const OrbitFeed&) = delete;

    // Whether the orbit makes more than `passes` passes (then points(), lows() hold its
    // first passes + 2 entries), waiting until that is known; false once it is known not
    // to, or the feed was dropped.
    bool goesPast(int passes) const;
    bool dropped() const { return state_.load(std::memory_order_acquire) == kDropped; }
    const OrbitPoint* points() const { return points_; }
    const OrbitLow* lows() const { return lows_; }

    // What the orbit's computation tells the feed: the storage its entries are written to
    // (which must not move while the feed is running), each entry once written, its end
    // (the count of passes), and a try given up, whose storage the feed keeps.
    void begin(const OrbitPoint* points, const OrbitLow* lows);
    void recorded(int entries) { entries_.store(entries, std::memory_order_release); }
    void finish(int count);
    void drop(std::vector<OrbitPoint> points, std::vector<OrbitLow> lows);

private:
    enum State { kRunning, kFinished, kDropped };
    std::atomic<int> entries_{0};
    std::atomic<int> state_{kRunning};
    int count_ = 0;  // set before the state turns finished
    const OrbitPoint* points_ = nullptr;
    const OrbitLow* lows_ = nullptr;
    std::vector<OrbitPoint> keptPoints_;
    std::vector<OrbitLow> keptLows_;
};

// A finished orbit read as an OrbitFeed is, by the work that follows either.
struct FinishedOrbit {
    const ReferenceOrbit& orbit;
    bool goesPast(int passes) const { return passes < orbit.count; }
    const OrbitPoint* points() const { return orbit.points.data(); }
    const OrbitLow* lows() const { return orbit.lows.data(); }
};

// The orbit of (x0, y0) rounded to `bits`, iterated from that precision, and with more where
// the growth of its errors needs them: then the start's rounding, grown along the orbit,
// stays as far below the orbit's points as each pass's rounding does. A start of more
// digits than its view's pixels need costs no more than one of just those. With a feed, the
// first try is handed on to it pass by pass; the orbit is the same.
ReferenceOrbit referenceOrbitAt(const Real& x0, const Real& y0, long bits,
                                PassBits passBits = PassBits::Fitted, OrbitFeed* feed = nullptr);

// The point of the orbit of (x0, y0) after `passes` passes, iterated at `bits`.
std::pair<Real, Real> orbitPointAfter(const Real& x0, const Real& y0, int passes, long bits);

// The escape count of (x0, y0) iterated directly, at the precision referenceOrbit would
// take; with `bits`, the precision of the try that counted it into *bits (more than the
// first where that fell short).
int16_t directCount(const Real& x0, const Real& y0, long bitsHint = 0, long* bits = nullptr);

}  // namespace quorvane::deep
