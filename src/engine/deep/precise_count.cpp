// The delta map and the count in double-double arithmetic, by the templates of
// precise_steps.h; the tangent and the escape test stay in double.
#include "engine/deep/precise_count.h"

#include "engine/deep/precise_steps.h"

namespace quorvane::deep {
namespace {

// The coefficients are worked out again from the completed point, not widened from those in
// OrbitPoint, whose rounding to double would otherwise carry into every delta step.
PrecisePoint precisePoint(const OrbitPoint& point, const OrbitLow& low) {
    PrecisePoint p;
    // quickTwoSum needs its first argument to be the larger one; a low part is what the rounding
    // of its point left over, so the order of the arguments matters.
    p.x = dd::quickTwoSum(point.x, low.x);
    p.y = dd::quickTwoSum(point.y, low.y);
    // The cast assigns only the coefficients' base part, leaving the x and y set above as they
    // are.
    static_cast<DeltaCoefficients<DoubleDouble>&>(p) = deltaCoefficients(p.x, p.y);
    p.g = point.g;
    return p;
}

bool processorHasFma() {
#if defined(__x86_64__) || defined(__i386__)
    // A function-local static: the processor is asked once, on the first call, and threads
    // arriving together wait for that one answer.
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
                   int n, PixelOutcome* outcomes, PreciseArithmetic arithmetic, int start,
                   const Tangent* tangents, double* grown) {
    if (arithmetic == PreciseArithmetic::Best && processorHasFma()) {
        preciseCountsFused(orbit, us, vs, n, outcomes, start, tangents, grown);
        return;
    }
    // Here the pixels are counted one by one; each gets its own tangent and its own slot of grown,
    // or null where the caller passed no array.
    for (int i = 0; i < n; ++i)
        outcomes[i] = precise::countOf(orbit, us[i], vs[i], start, tangents ? &tangents[i] : nullptr,
                                       grown ? grown + i : nullptr);
}

#if !defined(__x86_64__) && !defined(__i386__)
PixelOutcome preciseCountFused(const PreciseOrbit& orbit, DoubleDouble u, DoubleDouble v) {
    return precise::countOf(orbit, u, v);
}

void preciseCountsFused(const PreciseOrbit& orbit, const DoubleDouble* us, const DoubleDouble* vs,
                        int n, PixelOutcome* outcomes, int start, const Tangent* tangents,
                        double* grown) {
    // Plain keeps preciseCounts from calling back into this function, whatever processorHasFma
    // answers.
    preciseCounts(orbit, us, vs, n, outcomes, PreciseArithmetic::Plain, start, tangents, grown);
}
#endif

namespace {

// Multiplying both halves by the same power of two is exact while they stay in the normal range.
// The exponent must fit an int.
DoubleDouble scaled(DoubleDouble a, long exponent) {
    const int e = static_cast<int>(exponent);
    return {std::ldexp(a.hi, e), std::ldexp(a.lo, e)};
}

}  // namespace

void rescaleStage(PreciseStage& stage) {
    const double largest = std::max({std::fabs(stage.m11.hi), std::fabs(stage.m12.hi),
                                     std::fabs(stage.m21.hi), std::fabs(stage.m22.hi)});
    // A zero or infinite largest entry has no exponent to divide out, so the stage stays as it is.
    if (!(largest > 0) || !std::isfinite(largest)) return;
    const int e = std::ilogb(largest);
    // Entries may drift between 2^-63 and 2^64 before they are touched. With a largest entry of
    // 2^70, e is 70: the matrix is scaled by 2^-70 and the exponent grows by 70, so their product
    // is unchanged.
    if (e > -64 && e < 64) return;
    for (DoubleDouble* m : {&stage.m11, &stage.m12, &stage.m21, &stage.m22}) *m = scaled(*m, -e);
    stage.exponent += e;
}

namespace {

// The stage's reach, from the high parts of its matrix.
long reachExponent(const PreciseStage& stage, const WideStep& step, double columnReach,
                   double rowReach) {
    // The high parts are enough here, since only an exponent is wanted.
    const LinearStage high{stage.passes, stage.m11.hi, stage.m12.hi, stage.m21.hi, stage.m22.hi,
                           stage.exponent};
    return stageReachExponent(high, step, columnReach, rowReach);
}

}  // namespace

PreciseStage preciseStage(const PreciseOrbit& orbit, const WideStep& step, double columnReach,
                          double rowReach) {
    PreciseStage stage;
    // The stage ends at count - 1 at the latest, leaving the count a pass to make: with a count of
    // 5 it stops after 4 passes, and points[4] and points[5] remain.
    while (stage.passes + 1 < orbit.count &&
           reachExponent(stage, step, columnReach, rowReach) < kPreciseStageEnd) {
        const PrecisePoint& z = orbit.points[static_cast<size_t>(stage.passes)];
        if (!stageHolds(z.x.hi, z.y.hi)) break;
        // The matrix is advanced with the point the pass starts from, so passes is raised only
        // afterwards.
        advanceMatrix(stage, z);
        ++stage.passes;
        rescaleStage(stage);
    }
    return stage;
}

void preciseWideCounts(const PreciseOrbit& orbit, const PreciseStage& stage,
                       const DoubleDouble* as, DoubleDouble b, long exponent, int n,
                       PixelOutcome* outcomes, double* grown) {
    // The exponents are added before anything is scaled: 2^-1100 alone is below the doubles'
    // range, but with a stage exponent of 900 the deltas are scaled by 2^-200, which is well
    // inside it.
    const long e = stage.exponent + exponent;
    std::vector<DoubleDouble> us, vs;
    for (int i = 0; i < n; ++i) {
        us.push_back(scaled((stage.m11 * as[i]) + (stage.m12 * b), e));
        vs.push_back(scaled((stage.m21 * as[i]) + (stage.m22 * b), e));
    }
    preciseCounts(orbit, us.data(), vs.data(), n, outcomes, PreciseArithmetic::Best, stage.passes,
                  nullptr, grown);
}

}  // namespace quorvane::deep
