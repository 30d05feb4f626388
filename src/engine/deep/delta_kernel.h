#pragma once
// Escape counts of pixels perturbed against one reference orbit, by the scalar loop or by
// vector instructions that give the same count for every pixel, bit for bit.

#include <atomic>
#include <cmath>
#include <cstdint>

#include "engine/deep/orbit.h"
#include "engine/deep/series.h"
#include "engine/kernel.h"

namespace quorvane::deep {

// A pixel that this reference cannot decide gets a negative count: minus the passes made
// when its orbit came too close to 0 (a glitch) or outlived the reference orbit (then
// minus the reference's count), or kUncertainCount below.
inline bool isUnresolved(int16_t count) { return count < 0; }

// Each pixel also carries its tangent (delta_step.h), started as large as the errors of
// its start (DeltaStart): its size estimates how far the double rounding errors made so
// far have grown, about 2^-50 of it. A pixel that escapes with a tangent
// beyond this bound has the count kUncertainCount (unresolved too): its errors may have
// moved its escape, and it needs more digits.
inline constexpr double kTangentBound = 0x1p44;
inline constexpr int16_t kUncertainCount = INT16_MIN;

// The count of a pixel that escaped after `passes` with tangent (tx, ty), its errors
// weighing `weight` times as much: uncertain when they may have grown enough to move the
// escape, beyond `bound`.
inline int16_t escapedCount(int passes, double tx, double ty, double bound = kTangentBound,
                            double weight = 1) {
    return (std::fabs(tx) + std::fabs(ty)) * weight <= bound ? static_cast<int16_t>(passes)
                                                             : kUncertainCount;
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

// Where pixel `column` of the row starts: its delta, the passes already made, and its
// tangent (as big as the errors of the delta, against 2^-50 of it: the delta itself, or
// where a series gives the start, the larger of the series' own part and its offset).
struct DeltaStart {
    double u, v;
    int passes;
    double tangentX, tangentY;
};

inline DeltaStart deltaStart(const DeltaRow& row, int column) {
    if (row.series.passes() > 0) return row.series.start(column);
    const double u = static_cast<double>(column - row.referenceColumn) * row.dx;
    return {u, row.dv, 0, u, row.dv};
}

// Counts of the pixels columns[0 .. n) into counts[column], each a count from 1 to 32767
// or an unresolved (negative) one. With a stop flag the work ends early once the flag is seen set and the
// result is false. An unavailable path falls back to the best available one.
bool deltaCounts(SimdPath path, const DeltaRow& row, const int* columns, int n, int16_t* counts,
                 const std::atomic<bool>* stop = nullptr);

// The scalar count of pixel `column` of the row.
int16_t deltaCount(const DeltaRow& row, int column);

// The count of a pixel that outlives the reference: followed against the reference to its
// end, then on in plain double from the point reached, as long as the map's derivatives
// along that rest keep its errors small enough to decide the count; unresolved otherwise
// (and for any pixel the reference cannot decide for another reason).
int16_t outlivedCount(const DeltaRow& row, int column);

}  // namespace quorvane::deep
