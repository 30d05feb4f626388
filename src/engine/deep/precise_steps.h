#pragma once
// The double-double count of precise_count.h as templates over the double-double type, so
// that the plain build and the one for processors with fused multiply-add (whose exact
// products are the same doubles, only cheaper) run one text. D is a double-double with
// members hi and lo and the operators of double_double.h; the orbit's points are
// DoubleDouble, which D's operators take beside D.

#include <algorithm>
#include <cmath>

#include "engine/deep/delta_kernel.h"
#include "engine/deep/delta_step.h"
#include "engine/deep/precise_count.h"
#include "engine/map.h"

namespace quorvane::deep::precise {

// The unit of a double-double's rounding, with a few bits to spare for its sums and
// products, which are not rounded exactly.
inline constexpr double kPreciseUnit = 0x1p-103;
// A pixel may come this much closer (squared) to 0 than the reference, which costs its
// delta up to 40 of its 106 bits against the point; closer, it is left undecided.
inline constexpr double kMostCloser = 0x1p80;

template <typename D>
inline double toDouble(D a) {
    return a.hi + a.lo;
}

// The size of a pixel's tangent where its count escaped, into *grown where asked: how far
// the pixel's orbit stretched its start, which a count with more digits needs to know.
inline PixelOutcome escapedGrown(int passes, double r2, double r2Before, double tx, double ty,
                                 double weight, double* grown) {
    if (grown) *grown = std::fabs(tx) + std::fabs(ty);
    return escapedCount(passes, r2, r2Before, tx, ty, kPreciseUnit, weight);
}

// The outcome of a pixel that outlived the reference, at (x, y) after `passes`, its errors
// weighing `weight` times as much: the map iterated on from there in double-double.
template <typename D>
PixelOutcome continuedCount(D x, D y, int passes, double tx, double ty, double weight, double r2,
                            double* grown = nullptr) {
    while (passes < kMaxCount) {
        tangentStep(tx, ty, toDouble(x), toDouble(y));
        const D p = x * y;
        const D xn = mapXOfProduct(x, y, x * x, y * y, p);
        y = mapYOfProduct(p);
        x = xn;
        ++passes;
        const double xe = toDouble(x), ye = toDouble(y);
        const double r2Before = r2;
        r2 = (xe * xe) + (ye * ye);
        if (!(r2 < kEscapeRadius2)) return escapedGrown(passes, r2, r2Before, tx, ty, weight, grown);
    }
    return PixelOutcome::counted(kMaxCount);
}

// preciseCount (precise_count.h) in the arithmetic of D, from pass `start` (a view below
// the doubles' range starts its pixels where its linear stage brings them, a series start
// where its series does), its tangent from `tangent` where given, else from the delta; the
// tangent's size where the pixel escaped into *grown where asked.
template <typename D>
PixelOutcome countOf(const PreciseOrbit& orbit, D u, D v, int start = 0,
                     const Tangent* tangent = nullptr, double* grown = nullptr) {
    const PrecisePoint* z = orbit.points.data() + start;
    int passes = start;
    double tx = tangent ? tangent->x : toDouble(u), ty = tangent ? tangent->y : toDouble(v);
    double x = z->x.hi + toDouble(u), y = z->y.hi + toDouble(v);
    double r2 = (x * x) + (y * y);
    // The most the pixel's point came closer to 0 than the reference's, squared: the
    // delta's errors then weigh that much more against the point.
    double closest = 1;
    for (;;) {
        tangentStep(tx, ty, x, y);
        deltaStep(u, v, *z);
        ++passes;
        ++z;
        x = toDouble(z->x + u);
        y = toDouble(z->y + v);
        const double r2Before = r2;
        r2 = (x * x) + (y * y);
        if (!(r2 < kEscapeRadius2))
            return escapedGrown(passes, r2, r2Before, tx, ty, std::sqrt(closest), grown);
        if (passes >= kMaxCount) return PixelOutcome::counted(kMaxCount);
        if (r2 < z->g) {
            closest = std::max(closest, (z->g / kGlitchTolerance) / r2);
            if (!(closest <= kMostCloser)) return PixelOutcome::glitched();
        }
        if (passes >= orbit.count)
            return continuedCount<D>(z->x + u, z->y + v, passes, tx, ty, std::sqrt(closest), r2, grown);
    }
}

}  // namespace quorvane::deep::precise
