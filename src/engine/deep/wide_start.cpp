// The linear first stage of views finer than the doubles' range.
#include "engine/deep/wide_start.h"

#include "engine/map.h"

#include <algorithm>
#include <climits>

namespace quorvane::deep {
namespace {

// The matrix is brought back near 1 whenever its largest entry leaves 2^±64: by a power of
// two, exactly (entries far below the largest may lose digits, as they would beside it).
constexpr int kRescaleExponent = 64;

void rescale(LinearStage& stage) {
    const double largest = std::max({std::fabs(stage.m11), std::fabs(stage.m12),
                                     std::fabs(stage.m21), std::fabs(stage.m22)});
    // A matrix of zeros, or one holding an infinity, has no usable binary exponent, so it stays as
    // it is.
    if (!(largest > 0) || !std::isfinite(largest)) return;
    const int e = std::ilogb(largest);
    // With a largest entry of 2^70, e is 70: the entries are multiplied by 2^-70 and the exponent
    // gains 70, so M · 2^exponent keeps its value.
    if (e > -kRescaleExponent && e < kRescaleExponent) return;
    stage.m11 = std::ldexp(stage.m11, -e);
    stage.m12 = std::ldexp(stage.m12, -e);
    stage.m21 = std::ldexp(stage.m21, -e);
    stage.m22 = std::ldexp(stage.m22, -e);
    stage.exponent += e;
}


}  // namespace

bool stageHolds(double x, double y) {
    const double distance = std::sqrt((x * x) + (y * y));
    // A NaN coordinate fails the first comparison, so it ends the stage too.
    return std::fabs(x) + std::fabs(y) >= kWideNearest &&
           std::sqrt(kEscapeRadius2) - distance > kWideMargin;
}

bool isWide(const DeepGrid& grid) {
    const double finer = std::min(std::fabs(grid.dx.toDouble()), std::fabs(grid.dy.toDouble()));
    return finer < kWideStep;
}

WideStep wideStepOf(const DeepGrid& grid) {
    WideStep step;
    // Sharing the larger exponent means the finer step is scaled to the smaller number, instead of
    // the coarser one growing out of range.
    step.exponent = std::max(grid.dx.exponent(), grid.dy.exponent());
    step.dx = grid.dx.scaledDouble(-step.exponent);
    step.dy = grid.dy.scaledDouble(-step.exponent);
    return step;
}

DoubleDouble preciseStepOf(const Real& step, long exponent) {
    const Real scaled = step.scaled(-exponent);
    const double hi = scaled.toDouble();
    // The remainder is taken in Real, before any rounding, so the low part holds digits that hi
    // lost.
    return {hi, (scaled - hi).toDouble()};
}

long stageReachExponent(const LinearStage& stage, const WideStep& step, double columnReach,
                        double rowReach) {
    // Absolute values add up the worst corner of the view, whatever the signs of the entries.
    const double u = (std::fabs(stage.m11 * step.dx) * columnReach) +
                     (std::fabs(stage.m12 * step.dy) * rowReach);
    const double v = (std::fabs(stage.m21 * step.dx) * columnReach) +
                     (std::fabs(stage.m22 * step.dy) * rowReach);
    const double reach = std::max(u, v);
    // A reach of 0 counts as far below kWideEndExponent, so it does not end the stage.
    if (!(reach > 0) || !std::isfinite(reach)) return LONG_MIN / 2;
    // Exponents are added as integers, so the tiny delta itself is never formed: 3 + 128 - 1000
    // gives -869, and the stage goes on.
    return std::ilogb(reach) + stage.exponent + step.exponent;
}

namespace {

// The stage along an orbit finished or still computed (OrbitFeed), which tells how far it
// goes.
template <typename Orbit>
LinearStage stageAlong(const Orbit& orbit, const WideStep& step, double columnReach, double rowReach) {
    LinearStage stage;
    while (orbit.goesPast(stage.passes + 1) &&
           stageReachExponent(stage, step, columnReach, rowReach) < kWideEndExponent) {
        const OrbitPoint& z = orbit.points()[stage.passes];
        // The point is tested before the matrix moves through it, so `passes` counts only passes
        // made from points that hold; if the first fails, the identity comes back with 0 passes.
        if (!stageHolds(z.x, z.y)) break;
        advanceMatrix(stage, z);
        ++stage.passes;
        rescale(stage);
    }
    return stage;
}

}  // namespace

LinearStage linearStage(const FinishedOrbit& orbit, const WideStep& step, double columnReach,
                        double rowReach) {
    return stageAlong(orbit, step, columnReach, rowReach);
}

LinearStage linearStage(const OrbitFeed& feed, const WideStep& step, double columnReach,
                        double rowReach) {
    return stageAlong(feed, step, columnReach, rowReach);
}

}  // namespace quorvane::deep
