#pragma once
// Escape counts of pixels perturbed against one reference orbit, by the scalar loop or by
// vector instructions that give the same count for every pixel, bit for bit.

#include <atomic>
#include <cmath>
#include <cstdint>

#include "engine/deep/orbit.h"
#include "engine/deep/pixel_outcome.h"
#include "engine/deep/series.h"
#include "engine/kernel.h"

namespace quorvane::deep {

// Each pixel also carries its tangent (delta_step.h), started as large as the errors of
// its start (DeltaStart): its size estimates how far the double rounding errors made so
// far have grown, about 2^-50 of it. A pixel that escapes with a tangent beyond this
// bound is uncertain: its errors may have moved its escape, and it needs more digits.
inline constexpr double kTangentBound = 0x1p44;

// The outcome of a pixel that escaped after `passes` with tangent (tx, ty), its errors
// weighing `weight` times as much: uncertain when they may have grown enough to move the
// escape, beyond `bound`.
inline PixelOutcome escapedCount(int passes, double tx, double ty, double bound = kTangentBound,
                                 double weight = 1) {
    return (std::fabs(tx) + std::fabs(ty)) * weight <= bound ? PixelOutcome::counted(passes)
                                                             : PixelOutcome::uncertain();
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

// The outcomes of the pixels columns[0 .. n) into outcomes[column]. With a stop flag the
// work ends early once the flag is seen set and the result is false. An unavailable path
// falls back to the best available one.
bool deltaCounts(SimdPath path, const DeltaRow& row, const int* columns, int n,
                 PixelOutcome* outcomes, const std::atomic<bool>* stop = nullptr);

// The scalar outcome of pixel `column` of the row.
PixelOutcome deltaCount(const DeltaRow& row, int column);

// The count of a pixel that outlives the reference: followed against the reference to its
// end, then on in plain double from the point reached, as long as the map's derivatives
// along that rest keep its errors small enough to decide the count; unresolved otherwise
// (and for any pixel the reference cannot decide for another reason).
PixelOutcome outlivedCount(const DeltaRow& row, int column);

}  // namespace quorvane::deep
