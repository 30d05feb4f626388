#pragma once
// The perturbed count of one pixel with about 106 bits instead of 53: the reference orbit
// and the delta both as double-doubles. It serves the few pixels the double kernels cannot
// decide: those whose double errors may have grown enough to move their escape
// (kUncertainCount), and those that come too near 0 or outlive the reference.

#include <cstdint>
#include <vector>

#include "engine/deep/double_double.h"
#include "engine/deep/orbit.h"

namespace quorvane::deep {

// A point of a reference orbit and the delta map's coefficients there (OrbitPoint), each
// a double-double.
struct PrecisePoint {
    DoubleDouble x, y, twoX, twoY, ux, vx, uu, vv, uv;
    double g;  // the glitch bound, as the double kernels use it
};

struct PreciseOrbit {
    std::vector<PrecisePoint> points;
    int count = 0;
};

// The double-double form of `orbit`, from its points and their lows (taken as 0 where it has
// none).
PreciseOrbit preciseOrbit(const ReferenceOrbit& orbit);

// The count of the pixel starting at the delta (u, v) from the orbit's start (past the
// orbit's end the map is iterated on from the pixel's point; a pass near 0 is followed on,
// its cost in bits weighed at the end): from 1 to 32767, or unresolved (negative) where
// this cannot decide it: a pass far too near 0, or errors grown beyond even these bits
// (kUncertainCount).
int16_t preciseCount(const PreciseOrbit& orbit, DoubleDouble u, DoubleDouble v);

}  // namespace quorvane::deep
