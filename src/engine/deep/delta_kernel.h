#pragma once
// Escape counts of pixels perturbed against one reference orbit, by the scalar loop or by
// vector instructions that give the same count for every pixel, bit for bit.

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>

#include "engine/deep/orbit.h"
#include "engine/map.h"
#include "engine/deep/pixel_outcome.h"
#include "engine/deep/series.h"
#include "engine/kernel.h"

namespace quorvane::deep {

// Each pixel also carries its tangent (engine/map.h), started as large as its start
// (DeltaStart). The errors of the pixel's delta are a share of its tangent: those of its
// start and the rounding every pass adds, each some units of the last place of the delta
// (more where the map stretches one direction far more than the other, or where a series
// took the passes), grown since as the tangent grew. After n passes with rounding unit
// `unit` they are at most kErrorUnitsPerPass · n · unit of the tangent, as measured
// against the exact iteration with room to spare: the series' passes are the costliest.
inline constexpr double kErrorUnitsPerPass = 8;
// The unit of the double kernels' rounding.
inline constexpr double kDoubleUnit = 0x1p-53;

// The outcome of a pixel that escaped after `passes`, at x² + y² = r2 (r2Before the pass
// before), its point's error at most `error`: counted when that error could not have
// carried it across the escape circle at either of the two passes, else uncertain (its
// count may be wrong, and it needs more digits). A pixel that escaped at its first pass
// has no earlier pass to keep inside.
inline PixelOutcome escapedWithin(int passes, double r2, double r2Before, double error) {
    const double radius = std::sqrt(kEscapeRadius2);
    const double inside = passes > 1 ? radius - std::sqrt(r2Before) : INFINITY;
    return error < std::min(std::sqrt(r2) - radius, inside) ? PixelOutcome::counted(passes)
                                                             : PixelOutcome::uncertain();
}

// The same for a pixel with tangent (tx, ty), its errors weighing `weight` times as much:
// kErrorUnitsPerPass units of `unit` of the tangent for every pass.
inline PixelOutcome escapedCount(int passes, double r2, double r2Before, double tx, double ty,
                                 double unit = kDoubleUnit, double weight = 1) {
    const double error = ((std::fabs(tx) + std::fabs(ty)) * weight) *
                         ((kErrorUnitsPerPass * static_cast<double>(passes)) * unit);
    return escapedWithin(passes, r2, r2Before, error);
}

// The pixels of one row to count against a reference: pixel `column` starts at the delta
// ((column - referenceColumn) × dx, dv) from the reference's start, both rounded once, or
// with a series, at the pass the series reaches, from the delta to the reference it gives.
struct DeltaRow {
    const ReferenceOrbit* orbit = nullptr;
    int referenceColumn = 0;
    double dx = 0;
    double dv = 0;
    SeriesRow series;
};

// Where pixel `column` of the row starts: the series' start where the row has one, else
// its own delta, whose tangent is the delta itself.
inline DeltaStart deltaStart(const DeltaRow& row, int column) {
    if (row.series.passes() > 0) return row.series.start(column);
    const double u = static_cast<double>(column - row.referenceColumn) * row.dx;
    return {u, row.dv, 0, u, row.dv};
}

// The outcome of pixel `column` of the row that escaped after `passes`: as escapedCount
// weighs it, or where that leaves it uncertain and its series carried its linear terms in
// double-double, with the series' passes weighed by the errors its start is known to have
// (SeriesRow::startShare) instead of kErrorUnitsPerPass each.
inline PixelOutcome escapedFrom(const DeltaRow& row, int column, int passes, double r2,
                                double r2Before, double tx, double ty) {
    const PixelOutcome outcome = escapedCount(passes, r2, r2Before, tx, ty);
    if (!outcome.isUncertain() || row.series.passes() == 0) return outcome;
    const double share = row.series.startShare(column);
    if (!std::isfinite(share)) return outcome;
    const double units =
        (kErrorUnitsPerPass * static_cast<double>(passes - row.series.passes())) + share;
    return escapedWithin(passes, r2, r2Before, (std::fabs(tx) + std::fabs(ty)) * (units * kDoubleUnit));
}

// The outcomes of the pixels columns[0 .. n) into outcomes[column]. With a stop flag the
// work ends early once the flag is seen set and the result is false. An unavailable path
// falls back to the best available one.
bool deltaCounts(SimdPath path, const DeltaRow& row, const int* columns, int n,
                 PixelOutcome* outcomes, const std::atomic<bool>* stop = nullptr);

// Where the kernel of `path` starts the pixels columns[0 .. n): for tests, which hold the
// vector paths to deltaStart. An unavailable path falls back to the best available one.
void deltaStarts(SimdPath path, const DeltaRow& row, const int* columns, int n, DeltaStart* starts);

// The scalar outcome of pixel `column` of the row.
PixelOutcome deltaCount(const DeltaRow& row, int column);

// The count of a pixel that outlives the reference: followed against the reference to its
// end, then on in plain double from the point reached, as long as the map's derivatives
// along that rest keep its errors small enough to decide the count; unresolved otherwise
// (and for any pixel the reference cannot decide for another reason).
PixelOutcome outlivedCount(const DeltaRow& row, int column);

}  // namespace quorvane::deep
