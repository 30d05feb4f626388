// The delta map and the count in double-double arithmetic, by the templates of
// delta_step.h and engine/map.h; the tangent and the escape test stay in double.
#include "engine/deep/precise_count.h"

#include <algorithm>
#include <cmath>

#include "engine/map.h"
#include "engine/deep/delta_kernel.h"
#include "engine/deep/delta_step.h"

namespace quorvane::deep {
namespace {

using dd::add;

// The unit of a double-double's rounding, with a few bits to spare for its sums and
// products, which are not rounded exactly.
constexpr double kPreciseUnit = 0x1p-103;
// A pixel may come this much closer (squared) to 0 than the reference, which costs its
// delta up to 40 of its 106 bits against the point; closer, it is left undecided.
constexpr double kMostCloser = 0x1p80;

PrecisePoint precisePoint(const OrbitPoint& point, const OrbitLow& low) {
    PrecisePoint p;
    p.x = dd::quickTwoSum(point.x, low.x);
    p.y = dd::quickTwoSum(point.y, low.y);
    static_cast<DeltaCoefficients<DoubleDouble>&>(p) = deltaCoefficients(p.x, p.y);
    p.g = point.g;
    return p;
}

// The outcome of a pixel that outlived the reference, at (x, y) after `passes`, its errors
// weighing `weight` times as much: the map iterated on from there in double-double.
PixelOutcome continuedCount(DoubleDouble x, DoubleDouble y, int passes, double tx, double ty,
                            double weight, double r2) {
    while (passes < kMaxCount) {
        tangentStep(tx, ty, dd::toDouble(x), dd::toDouble(y));
        const DoubleDouble p = x * y;
        const DoubleDouble xn = mapXOfProduct(x, y, x * x, y * y, p);
        y = mapYOfProduct(p);
        x = xn;
        ++passes;
        const double xe = dd::toDouble(x), ye = dd::toDouble(y);
        const double r2Before = r2;
        r2 = (xe * xe) + (ye * ye);
        if (!(r2 < kEscapeRadius2))
            return escapedCount(passes, r2, r2Before, tx, ty, kPreciseUnit, weight);
    }
    return PixelOutcome::counted(kMaxCount);
}

}  // namespace

PreciseOrbit preciseOrbit(const ReferenceOrbit& orbit) {
    PreciseOrbit precise;
    precise.count = orbit.count;
    precise.points.reserve(orbit.points.size());
    for (size_t i = 0; i < orbit.points.size(); ++i)
        precise.points.push_back(
            precisePoint(orbit.points[i], i < orbit.lows.size() ? orbit.lows[i] : OrbitLow{0, 0}));
    return precise;
}

PixelOutcome preciseCount(const PreciseOrbit& orbit, DoubleDouble u, DoubleDouble v) {
    const PrecisePoint* z = orbit.points.data();
    int passes = 0;
    double tx = dd::toDouble(u), ty = dd::toDouble(v);
    double x = z->x.hi + dd::toDouble(u), y = z->y.hi + dd::toDouble(v);
    double r2 = (x * x) + (y * y);
    // The most the pixel's point came closer to 0 than the reference's, squared: the
    // delta's errors then weigh that much more against the point.
    double closest = 1;
    for (;;) {
        tangentStep(tx, ty, x, y);
        deltaStep(u, v, *z);
        ++passes;
        ++z;
        x = dd::toDouble(add(z->x, u));
        y = dd::toDouble(add(z->y, v));
        const double r2Before = r2;
        r2 = (x * x) + (y * y);
        if (!(r2 < kEscapeRadius2))
            return escapedCount(passes, r2, r2Before, tx, ty, kPreciseUnit, std::sqrt(closest));
        if (passes >= kMaxCount) return PixelOutcome::counted(kMaxCount);
        if (r2 < z->g) {
            closest = std::max(closest, (z->g / kGlitchTolerance) / r2);
            if (!(closest <= kMostCloser)) return PixelOutcome::glitched();
        }
        if (passes >= orbit.count)
            return continuedCount(add(z->x, u), add(z->y, v), passes, tx, ty, std::sqrt(closest), r2);
    }
}

}  // namespace quorvane::deep
