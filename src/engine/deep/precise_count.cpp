// The delta map and the count in double-double arithmetic, by the templates of
// precise_steps.h; the tangent and the escape test stay in double.
#include "engine/deep/precise_count.h"

#include "engine/deep/precise_steps.h"

namespace quorvane::deep {
namespace {

PrecisePoint precisePoint(const OrbitPoint& point, const OrbitLow& low) {
    PrecisePoint p;
    p.x = dd::quickTwoSum(point.x, low.x);
    p.y = dd::quickTwoSum(point.y, low.y);
    static_cast<DeltaCoefficients<DoubleDouble>&>(p) = deltaCoefficients(p.x, p.y);
    p.g = point.g;
    return p;
}

bool processorHasFma() {
#if defined(__x86_64__) || defined(__i386__)
    static const bool has = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("fma") != 0;
    }();
    return has;
#else
    return false;
#endif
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

PixelOutcome preciseCount(const PreciseOrbit& orbit, DoubleDouble u, DoubleDouble v,
                          PreciseArithmetic arithmetic) {
    if (arithmetic == PreciseArithmetic::Best && processorHasFma())
        return preciseCountFused(orbit, u, v);
    return precise::countOf(orbit, u, v);
}

void preciseCounts(const PreciseOrbit& orbit, const DoubleDouble* us, const DoubleDouble* vs,
                   int n, PixelOutcome* outcomes, PreciseArithmetic arithmetic) {
    if (arithmetic == PreciseArithmetic::Best && processorHasFma()) {
        preciseCountsFused(orbit, us, vs, n, outcomes);
        return;
    }
    for (int i = 0; i < n; ++i) outcomes[i] = precise::countOf(orbit, us[i], vs[i]);
}

#if !defined(__x86_64__) && !defined(__i386__)
PixelOutcome preciseCountFused(const PreciseOrbit& orbit, DoubleDouble u, DoubleDouble v) {
    return precise::countOf(orbit, u, v);
}

void preciseCountsFused(const PreciseOrbit& orbit, const DoubleDouble* us, const DoubleDouble* vs,
                        int n, PixelOutcome* outcomes) {
    preciseCounts(orbit, us, vs, n, outcomes, PreciseArithmetic::Plain);
}
#endif

}  // namespace quorvane::deep
