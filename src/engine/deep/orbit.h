#pragma once
// The map iterated in arbitrary precision: the reference orbits of the deep render, stored
// as doubles with the coefficients of the delta map, and the direct count of one point.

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

// The orbit of (x0, y0) rounded to `bits`, iterated from that precision, and with more where
// the growth of its errors needs them: then the start's rounding, grown along the orbit,
// stays as far below the orbit's points as each pass's rounding does. A start of more
// digits than its view's pixels need costs no more than one of just those.
ReferenceOrbit referenceOrbitAt(const Real& x0, const Real& y0, long bits,
                                PassBits passBits = PassBits::Fitted);

// The point of the orbit of (x0, y0) after `passes` passes, iterated at `bits`.
std::pair<Real, Real> orbitPointAfter(const Real& x0, const Real& y0, int passes, long bits);

// The escape count of (x0, y0) iterated directly, at the precision referenceOrbit would
// take.
int16_t directCount(const Real& x0, const Real& y0, long bitsHint = 0);

}  // namespace quorvane::deep
