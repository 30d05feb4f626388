// The delta map and the count in double-double arithmetic, in the grouping of
// delta_step.h; the tangent and the escape test stay in double.
#include "engine/deep/precise_count.h"

#include <algorithm>
#include <cmath>

#include "engine/map.h"
#include "engine/deep/delta_kernel.h"
#include "engine/deep/delta_step.h"

namespace quorvane::deep {
namespace {

using dd::add;
using dd::multiply;
using dd::subtract;

// The tangent may grow this much further than in the double kernels: 53 more bits.
constexpr double kPreciseTangentBound = kTangentBound * 0x1p53;
// A pixel may come this much closer (squared) to 0 than the reference, which costs its
// delta up to 40 of its 106 bits against the point; closer, it is left undecided.
constexpr double kMostCloser = 0x1p80;

PrecisePoint precisePoint(const OrbitPoint& point, const OrbitLow& low) {
    const DoubleDouble x = dd::quickTwoSum(point.x, low.x), y = dd::quickTwoSum(point.y, low.y);
    const DoubleDouble one{1, 0};
    PrecisePoint p;
    p.x = x;
    p.y = y;
    p.twoX = add(x, x);
    p.twoY = add(y, y);
    p.ux = subtract(p.twoX, multiply(multiply(subtract(p.twoX, y), y), kCross));
    p.vx = add(p.twoY, multiply(multiply(subtract(x, p.twoY), x), kCross));
    p.uu = subtract(one, multiply(y, kCross));
    p.vv = subtract(one, multiply(x, kCross));
    p.uv = multiply(subtract(x, y), -2 * kCross);
    p.g = point.g;
    return p;
}

void preciseStep(DoubleDouble& u, DoubleDouble& v, const PrecisePoint& z) {
    const DoubleDouble uv = multiply(u, v);
    const DoubleDouble un =
        add(subtract(multiply(u, add(z.ux, multiply(u, z.uu))), multiply(v, add(z.vx, multiply(v, z.vv)))),
            multiply(uv, add(z.uv, multiply(subtract(v, u), kCross))));
    const DoubleDouble vn = add(multiply(z.twoX, v), multiply(u, add(z.twoY, add(v, v))));
    u = un;
    v = vn;
}

// The count of a pixel that outlived the reference, at (x, y) after `passes`, its errors
// weighing `weight` times as much: the map iterated on from there in double-double.
int16_t continuedCount(DoubleDouble x, DoubleDouble y, int passes, double tx, double ty,
                       double weight) {
    const DoubleDouble shiftX{kShiftX, 0}, shiftY{kShiftY, 0};
    while (passes < kMaxCount) {
        tangentStep(tx, ty, dd::toDouble(x), dd::toDouble(y));
        const DoubleDouble xy = multiply(x, y);
        const DoubleDouble cubic = multiply(multiply(xy, subtract(x, y)), kCross);
        const DoubleDouble xn = add(subtract(subtract(multiply(x, x), multiply(y, y)), cubic), shiftX);
        y = add(add(xy, xy), shiftY);
        x = xn;
        ++passes;
        const double xe = dd::toDouble(x), ye = dd::toDouble(y);
        if (!((xe * xe) + (ye * ye) < kEscape))
            return escapedCount(passes, tx, ty, kPreciseTangentBound, weight);
    }
    return kMaxCount;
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

int16_t preciseCount(const PreciseOrbit& orbit, DoubleDouble u, DoubleDouble v) {
    const PrecisePoint* z = orbit.points.data();
    int passes = 0;
    double tx = dd::toDouble(u), ty = dd::toDouble(v);
    double x = z->x.hi + dd::toDouble(u), y = z->y.hi + dd::toDouble(v);
    // The most the pixel's point came closer to 0 than the reference's, squared: the
    // delta's errors then weigh that much more against the point.
    double closest = 1;
    for (;;) {
        tangentStep(tx, ty, x, y);
        preciseStep(u, v, *z);
        ++passes;
        ++z;
        x = dd::toDouble(add(z->x, u));
        y = dd::toDouble(add(z->y, v));
        const double r2 = (x * x) + (y * y);
        if (!(r2 < kEscape))
            return escapedCount(passes, tx, ty, kPreciseTangentBound, std::sqrt(closest));
        if (passes >= kMaxCount) return kMaxCount;
        if (r2 < z->g) {
            closest = std::max(closest, (z->g / kGlitchTolerance) / r2);
            if (!(closest <= kMostCloser)) return static_cast<int16_t>(-passes);
        }
        if (passes >= orbit.count)
            return continuedCount(add(z->x, u), add(z->y, v), passes, tx, ty, std::sqrt(closest));
    }
}

}  // namespace quorvane::deep
