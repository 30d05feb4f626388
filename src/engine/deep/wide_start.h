#pragma once
// The first stage of a view whose pixels are closer than the doubles' range holds
// (kWideStep), before the pixels' deltas can be doubles.
//
// Form: a double with an exponent of its own (the 2 × 2 matrix below carries one shared
// exponent; so do the view's pixel steps). While every delta of the view is below 2^-120
// of the reference point, the terms of the delta map beyond the linear ones are below
// 2^-120 of those, far beneath a double's rounding: the delta of every pixel after n passes
// is M_n · d0, with M_n the product of the delta map's linear parts along the reference and
// d0 the pixel's start against it. So the whole view moves as one matrix, iterated once per
// reference for every pixel, and each pixel takes a double delta where the stage ends: from
// there on the counts are those of the series and of the plain double kernels with their
// vector paths, unchanged. The other choice, doubles of every pixel rescaled every few
// hundred passes, would iterate each pixel through passes that this stage takes once for
// the whole view.
//
// Sound because no pixel can escape or come near 0 in those passes: its point is within
// 2^-120 of the reference's, which stays at least kWideMargin inside the escape circle and
// at least kWideNearest from 0 (the stage ends before a point that does not).

#include <cmath>

#include "engine/deep/deep_view.h"
#include "engine/deep/double_double.h"
#include "engine/deep/orbit.h"

namespace quorvane::deep {

// Pixel steps at least this far apart keep the double deltas; finer ones take this stage.
inline constexpr double kWideStep = 1e-290;
// The stage ends once the view's largest delta reaches 2^kWideEndExponent.
inline constexpr int kWideEndExponent = -120;
// The stage ends before a reference point nearer 0 than this.
inline constexpr double kWideNearest = 0x1p-100;
// The stage ends before a reference point nearer the escape circle than this (far beyond
// the rounding of the point to double).
inline constexpr double kWideMargin = 0x1p-40;

// The pixel steps of a grid: dx · 2^exponent and dy · 2^exponent.
struct WideStep {
    double dx = 0, dy = 0;
    long exponent = 0;
};

// One pass of a stage's matrix, M := J(z) · M, with J the delta map's linear part,
// Δu = ux u - vx v and Δv = 2y u + 2x v (delta_step.h): in double, or in double-double.
template <typename Stage, typename Point>
void advanceMatrix(Stage& stage, const Point& z) {
    const auto n11 = (z.ux * stage.m11) - (z.vx * stage.m21);
    const auto n12 = (z.ux * stage.m12) - (z.vx * stage.m22);
    const auto n21 = (z.twoY * stage.m11) + (z.twoX * stage.m21);
    const auto n22 = (z.twoY * stage.m12) + (z.twoX * stage.m22);
    stage.m11 = n11, stage.m12 = n12, stage.m21 = n21, stage.m22 = n22;
}

// Whether the view's pixels stay at the reference point z through the stage: far from 0
// and inside the escape circle.
bool stageHolds(double x, double y);

// Whether the grid's finer step is below kWideStep.
bool isWide(const DeepGrid& grid);

// The grid's steps as doubles beside one exponent, that of the larger.
WideStep wideStepOf(const DeepGrid& grid);

// A step times 2^-exponent in double-double.
DoubleDouble preciseStepOf(const Real& step, long exponent);

// M_n · 2^exponent after `passes` passes of a reference orbit, the linear part of the delta
// map: the delta (u, v) of a pixel starting at d0 is then M · d0 · 2^exponent.
struct LinearStage {
    int passes = 0;
    double m11 = 1, m12 = 0, m21 = 0, m22 = 1;
    long exponent = 0;
};

// The stage along `orbit` for a view reaching columnReach columns and rowReach rows from
// the reference's pixel: until the largest delta of the view reaches 2^kWideEndExponent,
// or the pass before the orbit's end, or a point nearer 0 than kWideNearest or nearer the
// escape circle than kWideMargin.
LinearStage linearStage(const FinishedOrbit& orbit, const WideStep& step, double columnReach,
                        double rowReach);
// The same along an orbit still being computed (it ends sooner where the feed is dropped).
LinearStage linearStage(const OrbitFeed& feed, const WideStep& step, double columnReach,
                        double rowReach);

// The largest delta of the view after the stage, as its binary exponent (ilogb).
long stageReachExponent(const LinearStage& stage, const WideStep& step, double columnReach,
                        double rowReach);

}  // namespace quorvane::deep
