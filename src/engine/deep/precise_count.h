#pragma once
// The perturbed count of one pixel with about 106 bits instead of 53: the reference orbit
// and the delta both as double-doubles. It serves the few pixels the double kernels cannot
// decide: those whose double errors may have grown enough to move their escape
// (kUncertainCount), and those that come too near 0 or outlive the reference.

#include <cstdint>
#include <vector>

#include "engine/deep/double_double.h"
#include "engine/deep/delta_step.h"
#include "engine/deep/orbit.h"
#include "engine/deep/pixel_outcome.h"
#include "engine/deep/wide_start.h"

namespace quorvane::deep {

// A point of a reference orbit and the delta map's coefficients there (OrbitPoint), each
// a double-double.
struct PrecisePoint : DeltaCoefficients<DoubleDouble> {
    DoubleDouble x, y;
    double g;  // the glitch bound, as the double kernels use it
};

struct PreciseOrbit {
    std::vector<PrecisePoint> points;
    int count = 0;
};

// The double-double form of `orbit`, from its points and their lows (taken as 0 where it has
// none).
PreciseOrbit preciseOrbit(const ReferenceOrbit& orbit);

// The outcome of the pixel starting at the delta (u, v) from the orbit's start (past the
// orbit's end the map is iterated on from the pixel's point; a pass near 0 is followed on,
// its cost in bits weighed at the end): its count, or glitched where a pass comes far too
// near 0, or uncertain where its errors may have grown beyond even these bits.
// Best takes fused multiply-adds for the exact products where the processor has them:
// the same doubles as the plain splitting of the factors gives, in fewer operations.
enum class PreciseArithmetic { Best, Plain };
PixelOutcome preciseCount(const PreciseOrbit& orbit, DoubleDouble u, DoubleDouble v,
                          PreciseArithmetic arithmetic = PreciseArithmetic::Best);

// The outcomes of n pixels, pixel i starting at (us[i], vs[i]), each the one preciseCount
// gives; where the processor has fused multiply-adds, up to four are counted side by side.
// With `start`, the deltas are those after that many passes of the orbit; with `tangents`,
// pixel i's tangent starts at tangents[i] (as PreciseStart gives it) instead of its delta.
// With `grown`, grown[i] is the size (|x| + |y|) of pixel i's tangent at the pass it escaped
// (left as it was where it did not escape): how much its orbit stretched its start, and so
// how many bits a count in arbitrary precision needs for it.
struct Tangent {
    double x, y;
};
void preciseCounts(const PreciseOrbit& orbit, const DoubleDouble* us, const DoubleDouble* vs,
                   int n, PixelOutcome* outcomes, PreciseArithmetic arithmetic = PreciseArithmetic::Best,
                   int start = 0, const Tangent* tangents = nullptr, double* grown = nullptr);

// The same with fused multiply-adds; only for processors that have them.
PixelOutcome preciseCountFused(const PreciseOrbit& orbit, DoubleDouble u, DoubleDouble v);
void preciseCountsFused(const PreciseOrbit& orbit, const DoubleDouble* us, const DoubleDouble* vs,
                        int n, PixelOutcome* outcomes, int start = 0, const Tangent* tangents = nullptr,
                        double* grown = nullptr);

// The linear first stage of a view below the doubles' range (wide_start.h) in double-double:
// M · 2^exponent after `passes` passes: until the view's largest delta reaches
// 2^kPreciseStageEnd (its terms beyond the linear ones are then below 2^-140 of those, far
// beneath the double-double's rounding), or the pass before the orbit's end, or a point near
// 0 or the escape circle (stageHolds), so that a pixel's count in double-double starts late.
inline constexpr int kPreciseStageEnd = -140;
struct PreciseStage {
    int passes = 0;
    DoubleDouble m11{1, 0}, m12{0, 0}, m21{0, 0}, m22{1, 0};
    long exponent = 0;
};
PreciseStage preciseStage(const PreciseOrbit& orbit, const WideStep& step, double columnReach,
                          double rowReach);

// The stage's matrix brought back near 1 by a power of two, as the double stage does.
void rescaleStage(PreciseStage& stage);

// The outcomes of n pixels starting at (as[i], b) · 2^exponent from the orbit's start, in a
// view below the doubles' range: counted as preciseCounts from where the stage brings them,
// each tangent starting at the pixel's delta there (in plane units).
void preciseWideCounts(const PreciseOrbit& orbit, const PreciseStage& stage,
                       const DoubleDouble* as, DoubleDouble b, long exponent, int n,
                       PixelOutcome* outcomes, double* grown = nullptr);

}  // namespace quorvane::deep
