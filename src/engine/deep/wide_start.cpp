// The linear first stage of views finer than the doubles' range.
#include "engine/deep/wide_start.h"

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
    if (!(largest > 0) || !std::isfinite(largest)) return;
    const int e = std::ilogb(largest);
    if (e > -kRescaleExponent && e < kRescaleExponent) return;
    stage.m11 = std::ldexp(stage.m11, -e);
    stage.m12 = std::ldexp(stage.m12, -e);
    stage.m21 = std::ldexp(stage.m21, -e);
    stage.m22 = std::ldexp(stage.m22, -e);
    stage.exponent += e;
}

// One pass: M := J(z) · M, with J the delta map's linear part, Δu = ux u - vx v and
// Δv = 2y u + 2x v (delta_step.h).
void advance(LinearStage& stage, const OrbitPoint& z) {
    const double n11 = (z.ux * stage.m11) - (z.vx * stage.m21);
    const double n12 = (z.ux * stage.m12) - (z.vx * stage.m22);
    const double n21 = (z.twoY * stage.m11) + (z.twoX * stage.m21);
    const double n22 = (z.twoY * stage.m12) + (z.twoX * stage.m22);
    stage.m11 = n11, stage.m12 = n12, stage.m21 = n21, stage.m22 = n22;
    ++stage.passes;
    rescale(stage);
}

}  // namespace

long stageReachExponent(const LinearStage& stage, const WideStep& step, double columnReach,
                        double rowReach) {
    const double u = (std::fabs(stage.m11 * step.dx) * columnReach) +
                     (std::fabs(stage.m12 * step.dy) * rowReach);
    const double v = (std::fabs(stage.m21 * step.dx) * columnReach) +
                     (std::fabs(stage.m22 * step.dy) * rowReach);
    const double reach = std::max(u, v);
    if (!(reach > 0) || !std::isfinite(reach)) return LONG_MIN / 2;
    return std::ilogb(reach) + stage.exponent + step.exponent;
}

LinearStage linearStage(const ReferenceOrbit& orbit, const WideStep& step, double columnReach,
                        double rowReach) {
    LinearStage stage;
    const OrbitPoint* points = orbit.points.data();
    while (stage.passes + 1 < orbit.count &&
           stageReachExponent(stage, step, columnReach, rowReach) < kWideEndExponent) {
        const OrbitPoint& z = points[stage.passes];
        if (!(std::fabs(z.x) + std::fabs(z.y) >= kWideNearest)) break;
        advance(stage, z);
    }
    return stage;
}

}  // namespace quorvane::deep
